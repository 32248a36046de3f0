#pragma once
// ExportTool: the tk-export tool. Writes the text exports of an output file
// with the batch export's options (numeric by-variables, all models in one
// column, "." as the missing value, flags and best-model marks kept, a
// header row, no by-group headers) into a folder:
//   tk-export OUTPUT --all --dir DIR [--delimiter tab|comma|semicolon] [--crlf]
// Every text file that applies to the output is written (run summary and
// final selected model included), named DIR/<output name>.Export.<kind>.txt;
// lines end in LF unless --crlf is given. The written files are listed on
// standard output, one a line.
// Exit status 0 on success, 1 with the error on standard error (naming the
// files already written), 2 for a wrong command line.
// Thread safety: stateless.

#include <ostream>

class ExportTool {
 public:
  static int Main(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
};
