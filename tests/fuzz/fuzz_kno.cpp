// Output files (.kno) through the readers of the windows' side: the text
// exports, the result tables, the graphs and the report. One harness per
// reader, each writing the input as an output file first.
#include <sstream>
#include <stdexcept>
#include <string>

#include "engine/regmodel/TableIntervalEngine.h"
#include "fuzz/TkFuzz.h"
#include "results/knCalcHandler.h"
#include "tools/ExportTool.h"
#include "tools/GraphRender.h"
#include "tools/ReportTool.h"
#include "tools/TableDump.h"

namespace {

// The AAPCs a run did not store are computed again, as the tools do.
std::string WriteOutput(const uint8_t* data, size_t size) {
  static const bool registered = (registerTableIntervalEngine(), true);
  (void)registered;
  return tkfuzz::WriteScratch("output.kno", data, size);
}

}  // namespace

TK_FUZZ_HARNESS(export) {
  const std::string path = WriteOutput(data, size);
  const std::string dir = tkfuzz::Scratch();
  const char* argv[] = {"tk-export", path.c_str(), "--all", "--dir", dir.c_str()};
  std::ostringstream out, err;
  ExportTool::Main(5, argv, out, err);
}

TK_FUZZ_HARNESS(tables) {
  const std::string path = WriteOutput(data, size);
  const char* argv[] = {"tk-tables", path.c_str()};
  std::ostringstream out, err;
  TableDump::Main(2, argv, out, err);
}

TK_FUZZ_HARNESS(graphs) {
  tkfuzz::EnsureQtApplication();
  const std::string path = WriteOutput(data, size);
  tkfuzz::Refusable([&] {
    knCalcHandler handler(path.c_str(), nullptr);
    for (int cohort = 0; cohort < handler.GetNumBaseCohorts() && cohort < 2; ++cohort) {
      tkfuzz::Refusable([&] {
        try {
          GraphRender::Write(handler, cohort, -1, 400, 300, tkfuzz::Scratch() + "/graph.png");
        } catch (const std::runtime_error&) {  // the image was not written, and says so
        }
      });
    }
  });
}

TK_FUZZ_HARNESS(report) {
  tkfuzz::EnsureQtApplication();
  const std::string path = WriteOutput(data, size);
  tkfuzz::Refusable([&] {
    knCalcHandler handler(path.c_str(), nullptr);
    ReportTool::Write(handler, ReportTool::Choice{}, tkfuzz::Scratch() + "/report.pdf");
  });
}
