// tk-dump OUTPUT: prints the results of an output file as tab-separated
// sections (see OutputFileDump). Exit status 0 on success, 1 with the error
// message on standard error, 2 for a wrong command line.

#include <cstdio>
#include <iostream>

#include "core/KnException.h"
#include "engine/regmodel/TableIntervalEngine.h"
#include "tools/OutputFileDump.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tk-dump OUTPUT\n");
    return 2;
  }
  // The AAPCs the run did not store are computed again for the dump.
  registerTableIntervalEngine();
  try {
    OutputFileDump::Write(argv[1], std::cout);
    return 0;
  } catch (const KnException& e) {
    std::fprintf(stderr, "tk-dump: %s: %s\n", argv[1], e.GetErrorMessage());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tk-dump: %s: %s\n", argv[1], e.what());
  } catch (...) {
    std::fprintf(stderr, "tk-dump: %s: unknown error\n", argv[1]);
  }
  return 1;
}
