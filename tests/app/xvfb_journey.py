#!/usr/bin/env python3
"""The real program on an X server, driven from outside as a user would.

Starts the built `trendknot` under xvfb-run in a private HOME (its own
XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_RUNTIME_DIR and TMPDIR, the start-up
notices turned off in Settings.ini) and drives it with xdotool: the start
page's Open, a copy of samples/sample.ini typed into the file dialog, the
session window's three pages, Execute (its question answered), the output
window and its tabs, another model checked, the output saved, every text
export, the session closed (its save question answered with Yes and a file
name), the output closed. Then it checks the files, that the exports agree
with tk-dump of the saved output, that TMPDIR is empty and that Settings.ini
holds the recent files.

Keys, mnemonics and window titles drive every step; no step clicks.

Screenshots of the main steps go to --screenshots (journey_xvfb_*.png).
With --scale 2 the program runs under QT_SCALE_FACTOR=2 (the pictures of
the same journey at high DPI).

Exit status: 0 passed, 1 failed, 77 skipped (xvfb-run, xdotool or
ImageMagick's import missing).
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77


class Failure(Exception):
    pass


class Journey:
    def __init__(self, args, root):
        self.args = args
        self.scale = args.scale
        self.root = root
        self.work = os.path.join(root, "work")
        self.tmp = os.path.join(root, "tmp")
        self.runtime = os.path.join(root, "runtime")
        self.config = os.path.join(root, "config")
        for d in (self.work, self.tmp, self.runtime, self.config, os.path.join(root, "data"),
                  os.path.join(self.config, "Trendknot")):
            os.makedirs(d, exist_ok=True)
        os.chmod(self.runtime, 0o700)
        os.chmod(self.tmp, 0o700)
        for name in ("sample.ini", "sample.txt"):
            shutil.copy(os.path.join(args.source, "samples", name), self.work)
        with open(os.path.join(self.config, "Trendknot", "Settings.ini"), "w") as f:
            f.write("[Nag Options]\nSplashscreen=false\nNew Features 4910=false\nKN Tips=false\n"
                    "[UserData]\nWelcome To Trendknot Shown#=99\n")
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("QT_QPA_PLATFORM", "TRENDKNOT_CONFIG_DIR", "TRENDKNOT_DATA_DIR",
                                 "QT_SCALE_FACTOR", "SESSION_MANAGER")}
        self.env.update({
            "HOME": root,
            "XDG_CONFIG_HOME": self.config,
            "XDG_DATA_HOME": os.path.join(root, "data"),
            "XDG_CACHE_HOME": os.path.join(root, "cache"),
            "XDG_RUNTIME_DIR": self.runtime,
            "TMPDIR": self.tmp,
            "TRENDKNOT_INSTANCE_NAME": "trendknot-xvfb-journey-%d" % os.getpid(),
        })
        if self.scale != 1:
            self.env["QT_SCALE_FACTOR"] = str(self.scale)
        self.log_path = os.path.join(root, "trendknot.log")
        self.program = None
        self.step = "start"

    # ---- xdotool and screenshots ----------------------------------------------
    def xdo(self, *argv, check=True):
        r = subprocess.run(["xdotool", *argv], capture_output=True, text=True)
        if check and r.returncode != 0 and argv[0] != "search":
            raise Failure("xdotool %s: %s" % (" ".join(argv), r.stderr.strip()))
        return r.stdout

    def windows(self, pattern):
        out = self.xdo("search", "--onlyvisible", "--name", pattern, check=False)
        return [w for w in out.split()]

    def name(self, window):
        return self.xdo("getwindowname", window, check=False).strip()

    def wait_window(self, pattern, timeout=120.0, exclude=None):
        end = time.monotonic() + timeout * self.args.slow
        while time.monotonic() < end:
            for w in self.windows(pattern):
                if exclude is None or not re.search(exclude, self.name(w)):
                    time.sleep(0.3)  # its first paint
                    return w
            if self.program is not None and self.program.poll() is not None:
                raise Failure("%s: the program ended (status %s) while waiting for a window named /%s/"
                              % (self.step, self.program.returncode, pattern))
            time.sleep(0.1)
        raise Failure("%s: no window named /%s/ within %.0f s (windows: %s)"
                      % (self.step, pattern, timeout, self.all_names()))

    def wait_gone(self, window, timeout=60.0):
        end = time.monotonic() + timeout * self.args.slow
        while time.monotonic() < end:
            if window not in self.windows("."):
                return
            time.sleep(0.1)
        raise Failure("%s: the window '%s' is still open" % (self.step, self.name(window)))

    def all_names(self):
        return [self.name(w) for w in self.windows(".")]

    def focus(self, window):
        self.xdo("windowraise", window)
        self.xdo("windowfocus", "--sync", window)
        time.sleep(0.2)

    def keys(self, window, *keys):
        self.focus(window)
        self.xdo("key", "--delay", "60", *keys)
        time.sleep(0.3)

    def type(self, window, text):
        self.focus(window)
        self.xdo("type", "--delay", "10", text)
        time.sleep(0.2)

    def shot(self, name):
        os.makedirs(self.args.screenshots, exist_ok=True)
        suffix = "" if self.scale == 1 else "_x%g" % self.scale
        path = os.path.join(self.args.screenshots, "journey_xvfb_%s%s.png" % (name, suffix))
        subprocess.run(["import", "-window", "root", path], check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    # ---- the journey ---------------------------------------------------------------
    def run(self):
        log = open(self.log_path, "w")
        self.program = subprocess.Popen([self.args.binary], cwd=self.work, env=self.env,
                                        stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        try:
            self.drive()
            self.step = "the program ends"
            try:
                status = self.program.wait(timeout=60 * self.args.slow)
            except subprocess.TimeoutExpired:
                raise Failure("the program is still running after its last window closed (windows: %s)"
                              % self.all_names())
            if status != 0:
                raise Failure("the program ended with status %d" % status)
        finally:
            if self.program.poll() is None:
                self.shot("failure")
                self.program.kill()
                self.program.wait()
            log.close()
        self.check()

    def drive(self):
        work = self.work
        self.step = "start page"
        start = self.wait_window(r"^Trendknot Regression Program$", 60)
        self.shot("start_page")

        # The title bar's Open is the frame's first focus.
        self.step = "open the sample"
        self.keys(start, "space")
        dialog = self.wait_window(r"^Open$")
        self.shot("open_dialog")
        self.type(dialog, os.path.join(work, "sample.ini"))
        self.keys(dialog, "Return")
        session = self.wait_window(r"^Trendknot Session - .*sample\.ini")
        self.shot("session_page0")

        # Focus order from the title bar's Open: Help, the ribbon tabs, Open,
        # New, Options, Save, Close, Save & Close, Print, Execute, Execute
        # Silent, Verify, then the page buttons Input File, Method And
        # Parameters, Advanced Analysis Tools.
        self.step = "the session window's pages"
        self.keys(session, *["Tab"] * 14, "space")
        self.shot("session_page1")
        self.keys(session, "Tab", "space")
        self.shot("session_page2")
        self.keys(session, "shift+Tab", "shift+Tab", "space")

        self.step = "execute"
        self.keys(session, *["shift+Tab"] * 3, "space")
        question = self.wait_window(r"^Empirical Quantile Method")
        self.shot("empq_question")
        self.keys(question, "alt+x")  # "E&xecute Using EmpQ For All Models"
        self.step = "the run"
        output = self.wait_window(r"^Trendknot - sample\.txt$", 600)
        end = time.monotonic() + 60 * self.args.slow
        while self.windows(r"^Trendknot Progress") and time.monotonic() < end:
            time.sleep(0.1)

        # The output window's focus: the title bar's Open, Help, the ribbon
        # tabs, the Output page's ten buttons (Retrieve Session, New, Open,
        # Save, Close, Save & Close, Print, Export, Options, Output
        # Properties), Filter Cohorts, the two model arrows, the cohort tree,
        # the result tabs.
        self.step = "the output window's tabs"
        self.keys(output, *["Tab"] * 17)
        for tab in range(5):
            self.shot("output_tab%d" % tab)
            self.keys(output, "Right")
        self.keys(output, *["Left"] * 5)

        # Another model of the first cohort: the tree's third row holds the
        # selected model, the fourth the next one.
        self.step = "check another model"
        self.keys(output, "shift+Tab", "Home", "Down", "Down", "Down", "space")
        self.shot("output_other_model")

        self.step = "save the output"
        # From the tree back over the arrows, Filter Cohorts, Output
        # Properties, Options, Export, Print, Save & Close and Close.
        self.keys(output, *["shift+Tab"] * 10, "space")
        save = self.wait_window(r"^Save")
        self.type(save, os.path.join(work, "Journey.kno"))
        self.keys(save, "Return")
        self.wait_gone(save)
        # The output is written after the dialog has gone and then read back:
        # keys sent before that ends may reach a window that is being rebuilt.
        saved = os.path.join(work, "Journey.kno")
        end = time.monotonic() + 60 * self.args.slow
        while not os.path.exists(saved) and time.monotonic() < end:
            time.sleep(0.1)
        if not os.path.exists(saved):
            raise Failure("save the output: no Journey.kno (windows: %s)" % self.all_names())
        time.sleep(1.0 * self.args.slow)

        # The export dialog's focus: the file name box, Browse, the eight
        # enabled export boxes (the run summary and the graph last), Export All.
        self.step = "export"
        # The focus came back to Save: Close, Save & Close, Print, Export.
        self.keys(output, *["Tab"] * 4, "space")
        export = self.wait_window(r"^Export$")
        self.keys(export, "ctrl+a")
        self.type(export, os.path.join(work, "Journey"))
        self.keys(export, *["Tab"] * 10, "space")
        # Export All leaves the run summary (the box before the graph's) alone.
        self.keys(export, "shift+Tab", "shift+Tab", "space")
        self.shot("export_dialog")
        self.keys(export, "Return")
        done = self.wait_window(r"^Export Complete$", 300)
        self.shot("export_complete")
        self.keys(done, "Return")
        self.wait_gone(done)

        # Close the session: from Execute, Close is three back. It asks to
        # save; Yes asks for a name.
        self.step = "close the session"
        self.keys(session, *["shift+Tab"] * 3, "space")
        ask = self.wait_window(r"^Confirm$", 60)
        self.shot("close_question")
        self.keys(ask, "alt+y")
        save = self.wait_window(r"^Save")
        self.type(save, os.path.join(work, "Journey.kns"))
        self.keys(save, "Return")
        self.wait_gone(session)

        self.step = "close the output"
        # The focus came back to Export: Print, Save & Close, Close.
        self.keys(output, *["shift+Tab"] * 3, "space")
        self.wait_gone(output)

    # ---- the files ----------------------------------------------------------------
    def check(self):
        self.step = "check"
        work = self.work
        errors = []
        for name in ("Journey.kno", "Journey.kns"):
            if not os.path.exists(os.path.join(work, name)):
                errors.append("no %s" % name)
        exports = sorted(n for n in os.listdir(work) if n.startswith("Journey.Export."))
        wanted = ["Journey.Export.%s.txt" % n for n in
                  ("Data", "APC", "AAPC", "Model.Estimates", "Model.Selection", "Final.Selected.Model",
                   "Run.Summary")]
        for name in wanted:
            if name not in exports:
                errors.append("no %s (exports: %s)" % (name, exports))
        graph = os.path.join(work, "Journey.Export.Graph.bmp")
        if not os.path.exists(graph):
            errors.append("no Journey.Export.Graph.bmp (the displayed graph)")
        else:
            with open(graph, "rb") as f:
                if f.read(2) != b"BM" or os.path.getsize(graph) < 10000:
                    errors.append("Journey.Export.Graph.bmp is no bitmap")
        if errors:
            raise Failure("; ".join(errors))

        dump = subprocess.run([self.args.tk_dump, os.path.join(work, "Journey.kno")], capture_output=True,
                              text=True, env=self.env)
        if dump.returncode != 0:
            raise Failure("tk-dump failed: %s" % dump.stderr)
        errors += compare_exports(dump.stdout, work)

        left = []
        for base, dirs, files in os.walk(self.tmp):
            left += [os.path.join(base, n) for n in dirs + files]
        if left:
            errors.append("left in TMPDIR: %s" % left)

        with open(os.path.join(self.config, "Trendknot", "Settings.ini"), encoding="utf-8") as f:
            settings = f.read()
        recent = re.findall(r"^MRU File \d+=(.*?)\r?$", settings, re.M)
        for name in ("sample.ini", "Journey.kno", "Journey.kns"):
            if os.path.join(work, name) not in recent:
                errors.append("%s is not among the recent files %s" % (name, recent))
        if errors:
            raise Failure("\n".join(errors))


def tab_rows(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = [l.rstrip("\r\n") for l in f]
    return [l.split("\t") for l in lines[1:] if l.strip()]


def tab_columns(path):
    """The position of each column of the header line, by its name."""
    with open(path, encoding="utf-8", errors="replace") as f:
        header = f.readline().rstrip("\r\n").split("\t")
    return {name.strip('"'): i for i, name in reversed(list(enumerate(header)))}


def number(text):
    return float(text.strip().replace("*", "").replace("^", ""))


def compare_exports(dump, work):
    """The APC and Data exports against tk-dump's models and APCs."""
    errors = []
    rows = [l.split("\t") for l in dump.splitlines()]
    best = {}  # cohort -> selected k
    for r in rows:
        if r[0] == "model" and r[4] == "1":
            best[int(r[1])] = int(r[3])
    apcs = {}  # (cohort, k) -> [(start, end, apc, lower, upper, p)]
    for r in rows:
        if r[0] == "apc":
            apcs.setdefault((int(r[1]), int(r[2])), []).append(
                tuple(float(r[i]) for i in (4, 5, 6, 7, 8, 9)))
    if not best or not apcs:
        return ["tk-dump gave no models or APCs"]

    cohorts = {}

    def cohort(r):
        return cohorts.setdefault((r[0], r[1]), len(cohorts))

    apc_rows = tab_rows(os.path.join(work, "Journey.Export.APC.txt"))
    segments = 0
    for r in apc_rows:
        c = cohort(r)
        k = int(number(r[2]))
        if best.get(c) != k:
            errors.append("APC export: cohort %d has model %d, tk-dump selects %s" % (c, k, best.get(c)))
            continue
        s = int(number(r[3]))
        seg = apcs[(c, k)][s]
        if (number(r[4]), number(r[5])) != (seg[0], seg[1]):
            errors.append("APC export: cohort %d segment %d years %s-%s, tk-dump %g-%g" % (c, s, r[4], r[5], seg[0], seg[1]))
        for v in range(3):
            if abs(number(r[6 + v]) - seg[2 + v]) > 0.05 + 1e-9:
                errors.append("APC export: cohort %d segment %d value %d %s, tk-dump %.6g" % (c, s, v, r[6 + v], seg[2 + v]))
        if abs(number(r[11]) - seg[5]) > 0.0005 + 1e-9:
            errors.append("APC export: cohort %d segment %d p-value %s, tk-dump %.6g" % (c, s, r[11], seg[5]))
        segments += 1
    expected = sum(len(apcs[(c, k)]) for c, k in best.items())
    if segments != expected:
        errors.append("APC export has %d segments, tk-dump's selected models %d" % (segments, expected))

    # Data: each cohort's selected model; the modelled values rise from
    # year to year by the segment's APC (values rounded to 2 decimals).
    # Columns by their names: which the file has follows the display options
    # (the standard errors are shown only when the user's defaults say so).
    cohorts.clear()
    data_path = os.path.join(work, "Journey.Export.Data.txt")
    data = tab_rows(data_path)
    col = tab_columns(data_path)
    checked = 0
    for i, r in enumerate(data):
        c = cohort(r)
        k = int(number(r[col["Trendknots"]]))
        final = r[col["Final Selected Model"]]
        if k != best.get(c) or int(number(final)) != best.get(c):
            errors.append("Data export: cohort %d row %d gives model %d/%s, tk-dump selects %s" % (c, i, k, final, best.get(c)))
            break
        if i + 1 == len(data) or data[i + 1][:2] != r[:2]:
            continue
        year = number(r[2])
        for seg in apcs[(c, k)]:
            if seg[0] <= year and year + 1 <= seg[1]:
                rise = 100.0 * (number(data[i + 1][col["Model"]]) / number(r[col["Model"]]) - 1.0)
                if abs(rise - seg[2]) > 0.05:
                    errors.append("Data export: cohort %d year %g rises %.3f %%, APC %.3f" % (c, year, rise, seg[2]))
                checked += 1
    if len(cohorts) != len(best) or checked < 100:
        errors.append("Data export: %d cohorts (tk-dump %d), %d year-to-year rises checked"
                      % (len(cohorts), len(best), checked))
    return errors


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--tk-dump", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--screenshots", required=True)
    parser.add_argument("--scale", type=float, default=1)
    parser.add_argument("--slow", type=float, default=float(os.environ.get("TK_JOURNEY_SLOW", "1")),
                        help="multiplies every wait (sanitizer builds)")
    parser.add_argument("--keep", action="store_true", help="keep the private folder")
    parser.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--mark", help=argparse.SUPPRESS)
    args = parser.parse_args()
    for key in ("binary", "tk_dump", "source", "screenshots"):
        setattr(args, key, os.path.abspath(getattr(args, key)))

    for tool in ("xvfb-run", "xdotool", "import", "xauth"):
        if shutil.which(tool) is None:
            print("skipped: %s is not installed" % tool)
            return SKIP
    if not args.inside:
        # A server number of its own (xvfb-run -a races other tests that start
        # one at the same moment); another number when that one is taken. The
        # journey leaves a mark when it runs, so a server that did not start
        # is told from a failed journey.
        size = "%dx%dx24" % (1400 * args.scale, 1000 * args.scale)
        mark = tempfile.NamedTemporaryFile(prefix="trendknot-xvfb-journey.", delete=False)
        mark.close()
        try:
            for attempt in range(8):
                os.truncate(mark.name, 0)
                server = 200 + (os.getpid() * 7 + attempt * 131) % 700
                status = subprocess.run(["xvfb-run", "-n", str(server), "-s", "-screen 0 %s -nolisten tcp" % size,
                                         sys.executable, os.path.abspath(__file__), "--inside", "--mark", mark.name,
                                         *sys.argv[1:]]).returncode
                if os.path.getsize(mark.name) > 0:
                    return status
                print("the X server :%d did not start; another number" % server)
            print("FAILED: no X server could be started")
            return 1
        finally:
            os.unlink(mark.name)
    with open(args.mark, "w") as f:
        f.write("started\n")

    root = tempfile.mkdtemp(prefix="trendknot-xvfb-journey.")
    journey = Journey(args, root)
    try:
        journey.run()
        print("passed: the journey under Xvfb (scale %g); screenshots in %s" % (args.scale, args.screenshots))
        return 0
    except Failure as e:
        print("FAILED at step '%s': %s" % (journey.step, e))
        with open(journey.log_path, errors="replace") as f:
            tail = f.read()[-3000:]
        print("program's standard error (end):\n" + tail)
        return 1
    finally:
        if args.keep:
            print("kept " + root)
        else:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
