#!/bin/sh
# Rejects idioms that break the rules of the widget-free folders.
# Usage: banned_idioms.sh <source root>
root=${1:-.}
status=0
check() {
  pattern=$1; hint=$2; shift 2
  hits=$(cd "$root" && grep -rnE --include='*.h' --include='*.cpp' "$pattern" "$@" 2>/dev/null)
  if [ -n "$hits" ]; then
    echo "$hits"
    echo "hint: $hint"
    echo
    status=1
  fi
}
dirs=""
for d in core records stats session results engine input display export forms; do
  [ -d "$root/$d" ] && dirs="$dirs $d"
done
[ -z "$dirs" ] && exit 0
check '#include *<Q[A-Za-z]*>' "Qt belongs in the window folders and platform/, not in native code" $dirs
# The report's feeds and definitions are plain C++; only its layout engine
# (report/kn*) draws with Qt.
plain_report=$(cd "$root" && ls report/Report*.h report/Report*.cpp 2>/dev/null)
[ -n "$plain_report" ] && check '#include *<Q[A-Za-z]*>' "the report feeds and definitions are plain C++; Qt belongs in the layout engine (report/kn*)" $plain_report
# The report library links Qt Gui alone: no widgets, no printing (the print
# dialog and preview are the windows' own).
[ -d "$root/report" ] && check '#include *<(QPrint[A-Za-z]*|QPageSetupDialog|QWidget|QApplication|QDialog|QtWidgets/?[A-Za-z]*|QtPrintSupport/?[A-Za-z]*)>' "the report library links no widgets and no print support" report
check 'setlocale *\(LC_(ALL|NUMERIC) *, *""' "the numeric locale stays \"C\"; read separators with newlocale/nl_langinfo_l" $dirs
check '(^|[^a-z_])(tmpnam|tempnam|mktemp) *\(' "create temporary files with mkstemp" $dirs
check 'std::mt19937' "random numbers come from RandomZeroToOne (the 1998 reference seeding)" $dirs
check '(^|[^A-Za-z_])rand *\( *\)' "random numbers come from RandomZeroToOne" $dirs
check '#include *[<"]([^>"]*/)?(newmat|KnNewmat)' "matrices are core/KnMatrix.h (Eigen); newmat is not used" \
  --exclude-dir=build --exclude-dir=.git .
check '(NEWMAT|RBD_COMMON|tknm)::|KnNewmatGuard|KnRunMatrixCode' "matrices are kn:: types of core/KnMatrix.h, with no lock" \
  --exclude-dir=build --exclude-dir=.git .
# Only tools/ and app/ write to standard output and standard error; the
# windows too say what a shell user reads through the program's terminal.
sink="library code sends diagnostics to the debug sink and messages for a shell user to the terminal (core/KnDebugSink.h), not to standard output or error"
stream_dirs=$dirs
[ -d "$root/ui" ] && stream_dirs="$stream_dirs ui"
check '(std::(cout|cerr|clog)|(^|[^A-Za-z0-9_])(stdout|stderr)([^A-Za-z0-9_]|$))' "$sink" $stream_dirs
check '(^[[:space:]]*|[;{}()=,!][[:space:]]*)(std::|::)?(printf|puts|putchar|perror) *\(' "$sink" $stream_dirs
# The sink writes to standard error; a child process points its own at /dev/null.
check '(STDOUT_FILENO|STDERR_FILENO)' "$sink" --exclude=KnDebugSink.cpp --exclude=knChildProcess.cpp $stream_dirs
exit $status
