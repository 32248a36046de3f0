// tk-dump OUTPUT: prints the results of an output file as tab-separated
// sections (see OutputFileDump). Exit status 0 on success (and for
// --help), 1 with the error message on standard error, 2 for a wrong
// command line.

#include <iostream>

#include "engine/regmodel/TableIntervalEngine.h"
#include "tools/OutputFileDump.h"

int main(int argc, char** argv) {
  // The AAPCs the run did not store are computed again for the dump.
  registerTableIntervalEngine();
  return OutputFileDump::Main(argc, argv, std::cout, std::cerr);
}
