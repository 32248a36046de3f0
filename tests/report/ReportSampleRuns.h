#pragma once
// Outputs of the bundled sample for the report tests, made once per test
// program with tk-run: the sample itself and variants of its options.

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/regmodel/TableIntervalEngine.h"
#include "support/TkTestSupport.h"
#include "tools/TkRun.h"

namespace tktest {

// Output of a command (poppler's pdfinfo and pdftotext for the report tests).
inline std::string CommandOutput(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// The text of a PDF (all pages, or page `page`), laid out.
inline std::string PdfText(const std::string& pdf, int page = 0) {
  const std::string range = page > 0 ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
  return CommandOutput("pdftotext -layout" + range + " '" + pdf + "' -");
}

inline int PdfPages(const std::string& pdf) {
  const std::string info = CommandOutput("pdfinfo '" + pdf + "'");
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

class ReportSampleRuns {
 public:
  ReportSampleRuns() {
    registerTableIntervalEngine();
    char pattern[] = "/tmp/tk_report_outputs_XXXXXX";
    dir_ = mkdtemp(pattern);
    const std::string sample = ReadFileBytes(DataPath("../../samples/sample.txt"));
    WriteFileBytes(dir_ + "/sample.txt", sample);
    // The last cohort (Female, South) keeps two years only: it cannot be
    // analysed.
    WriteFileBytes(dir_ + "/cut.txt", Cut(sample, "2\t3\t"));
    // So does the second (Male, Central) in cut1.txt.
    WriteFileBytes(dir_ + "/cut1.txt", Cut(sample, "1\t2\t"));
    std::string line;
    // Delay-adjusted columns beside the rates: rate and SE times
    // exp(0.02 (year - 1990)).
    std::istringstream rows(sample);
    std::string delay;
    bool heading = true;
    while (std::getline(rows, line)) {
      if (heading) {
        delay += line + "\tDelay Rate\tDelay SE\n";
        heading = false;
        continue;
      }
      std::istringstream fields(line);
      std::string sex, region;
      int year = 0;
      double rate = 0.0, se = 0.0;
      std::getline(fields, sex, '\t');
      std::getline(fields, region, '\t');
      fields >> year >> rate >> se;
      const double g = std::exp(0.02 * (year - 1990));
      char extra[64];
      std::snprintf(extra, sizeof extra, "\t%.4f\t%.4f", rate * g, se * g);
      delay += line + extra + "\n";
    }
    WriteFileBytes(dir_ + "/delay.txt", delay);
  }
  ~ReportSampleRuns() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  // The data with two years only of the by-group whose lines start so.
  static std::string Cut(const std::string& sample, const std::string& group) {
    std::istringstream lines(sample);
    std::string line, cut;
    int kept = 0;
    while (std::getline(lines, line)) {
      if (line.rfind(group, 0) == 0 && ++kept > 2) continue;
      cut += line + "\n";
    }
    return cut;
  }
  // Runs the sample with extra session options (and another data file).
  std::string Run(const std::string& name, const std::string& options, const std::string& data = "sample.txt") {
    std::string ini = ReadFileBytes(DataPath("../../samples/sample.ini"));
    const std::string key = "Datafile name=sample.txt";
    ini.replace(ini.find(key), key.size(), "Datafile name=" + data);
    if (data == "delay.txt") {
      const std::string last = "Var5Name=Standard Error";
      ini.replace(ini.find(last), last.size(), last + "\nVar6Name=Delay Rate\nVar7Name=Delay SE");
    }
    WriteFileBytes(dir_ + "/" + name + ".ini", ini + options);
    const std::string out = dir_ + "/" + name + ".kno";
    std::ostringstream err;
    EXPECT_EQ(TkRun::Main({dir_ + "/" + name + ".ini", "-o", out, "--quiet", "--threads", "4"}, err),
              TkRun::kExitOk)
        << err.str();
    return out;
  }
  // The output of that name, run on first use.
  const std::string& Output(const std::string& name, const std::string& options,
                            const std::string& data = "sample.txt") {
    auto found = outputs_.find(name);
    if (found == outputs_.end()) found = outputs_.emplace(name, Run(name, options, data)).first;
    return found->second;
  }
  const std::string& Dir() const { return dir_; }

 private:
  std::string dir_;
  std::map<std::string, std::string> outputs_;
};

}  // namespace tktest
