// tk-tables OUTPUT [--cohort C] [--model K] [--tab NAME]: prints the result
// tables of an output file as tab-separated rows (see TableDump). Exit status
// 0 on success, 1 with the error message on standard error, 2 for a wrong
// command line.

#include <iostream>

#include "engine/regmodel/TableIntervalEngine.h"
#include "tools/TableDump.h"

int main(int argc, char** argv) {
  // The AAPCs the run did not store are computed again for the tables.
  registerTableIntervalEngine();
  return TableDump::Main(argc, argv, std::cout, std::cerr);
}
