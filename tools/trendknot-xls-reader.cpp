// trendknot-xls-reader CPU_SECONDS ADDRESS_SPACE_BYTES WORKBOOK: the .xls
// reader's own program (see input/knXlsCells.h). It applies the limits its
// parent gives, reads the workbook's first sheet with freexl and writes the
// cells to standard output. Started by knXlsWorkbook, not by a person.

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "input/knChildProcess.h"
#include "input/knXlsCells.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  char* end = nullptr;
  errno = 0;
  const long long cpu = std::strtoll(argv[1], &end, 10);
  if (errno != 0 || *end != '\0' || cpu <= 0 || cpu > 86400) return 2;
  const long long space = std::strtoll(argv[2], &end, 10);
  if (errno != 0 || *end != '\0' || space <= 0) return 2;
  knChildLimits limits;
  limits.cpuSeconds = static_cast<int32_t>(cpu);
  limits.addressSpaceBytes = space;
  knChildProcess::ApplyLimits(limits);
  int code = 125;  // freexl could not be opened
  try {
    code = knXlsCells::Send(argv[3], STDOUT_FILENO);
  } catch (...) {
  }
  // Everything went out through write(); no exit handlers and no leak check
  // (freexl keeps what it allocated for a workbook it refused).
  ::_exit(code);
}
