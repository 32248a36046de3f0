#pragma once
// Outputs for the tests of the output window and its saving, made with
// tk-run's code (tests linking tk_tools).
//   RunSample   the bundled sample (samples/sample.ini, options appended)
//               run in a folder; the output written as folder/outName.
//   RunCohorts  n cohorts of one by-variable ("C1" ...), 12 years each, up
//               to one trendknot; the output written as folder/n<n>.kno.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/TkTestSupport.h"
#include "tools/TkRun.h"

namespace tktest {

inline std::string RunSample(const std::string& folder, const std::string& outName, const std::string& options = "") {
  const std::string samples = DataPath("../../samples");
  WriteFileBytes(folder + "/sample.txt", ReadFileBytes(samples + "/sample.txt"));
  const std::string ini = folder + "/" + outName + ".ini";
  WriteFileBytes(ini, ReadFileBytes(samples + "/sample.ini") + options);
  const std::string out = folder + "/" + outName;
  std::ostringstream err;
  EXPECT_EQ(TkRun::Main({ini, "-o", out, "--quiet", "--threads", "2"}, err), TkRun::kExitOk) << err.str();
  return out;
}

inline std::string RunCohorts(const std::string& folder, int n) {
  std::string data = "Cohort\tYear\tRate\tStandard Error\n";
  std::string ini =
      "[Datafile Options]\nDatafile name=cohorts.txt\nFile format=UNIX\nField delimiter=tab\n"
      "Missing character=period\nFields with delimiter in quotes=false\nVariable names included=true\n\n"
      "[Variables]\nVar1Name=Cohort\nVar1Type=by-var\nVar2Name=Year\nVar2Type=independent variable\n"
      "Var3Name=Age-Adjusted Rate\nVar3Type=dependent variable\nVar4Name=Standard Error\n\n[Format=Cohort]\n";
  for (int c = 1; c <= n; ++c) {
    ini += std::to_string(c) + "=C" + std::to_string(c) + "\n";
    for (int y = 0; y < 12; ++y) {
      const double rate = 40.0 + c + 0.7 * y + ((y * 7 + c) % 5) * 0.3;
      data += std::to_string(c) + "\t" + std::to_string(2000 + y) + "\t" + std::to_string(rate) + "\t1.0\n";
    }
  }
  ini += "\n[Session Options]\nhet error=standard error\nhet error variable location=4\nmaximum trendknots=1\n";
  WriteFileBytes(folder + "/cohorts.txt", data);
  WriteFileBytes(folder + "/cohorts.ini", ini);
  const std::string out = folder + "/n" + std::to_string(n) + ".kno";
  std::ostringstream err;
  EXPECT_EQ(TkRun::Main({folder + "/cohorts.ini", "-o", out, "--quiet", "--threads", "4"}, err), TkRun::kExitOk)
      << err.str();
  return out;
}

}  // namespace tktest
