// tk-report OUTPUT [--all-cohorts] [--final] -o FILE.pdf: the printed report
// of an output file as a PDF (see tools/ReportTool.h).

#include "tools/ReportTool.h"

int main(int argc, char** argv) { return ReportTool::Main(argc, argv); }
