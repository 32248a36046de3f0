// tk-export OUTPUT --all --dir DIR [--delimiter tab|comma|semicolon] [--crlf]:
// writes the text exports of an output file (see ExportTool).

#include <iostream>

#include "engine/regmodel/TableIntervalEngine.h"
#include "tools/ExportTool.h"

int main(int argc, char** argv) {
  // The AAPC export computes the AAPCs the run did not store.
  registerTableIntervalEngine();
  return ExportTool::Main(argc, argv, std::cout, std::cerr);
}
