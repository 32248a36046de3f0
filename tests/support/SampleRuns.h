#pragma once
// Outputs for the tests of the output window and its saving, made with
// tk-run's code (tests linking tk_tools).
//   RunSample   the bundled sample (samples/sample.ini, options appended)
//               run in a folder; the output written as folder/outName.
//   RunCohorts  n cohorts of one by-variable ("C1" ...), 12 years each, up
//               to one trendknot; the output written as folder/n<n>.kno.
//   RunDelaySample  the sample on delay and non-delay data (the delay rate
//               grows 2 % a year; folder/delay.txt), the session written as
//               folder/iniName and the output as folder/outName.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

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

inline std::string RunDelaySample(const std::string& folder, const std::string& iniName, const std::string& outName) {
  const std::string samples = DataPath("../../samples");
  std::istringstream in(ReadFileBytes(samples + "/sample.txt"));
  std::string line, data;
  std::getline(in, line);
  data = line + "\tDelay Rate\tDelay SE\n";
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string x; std::getline(fields, x, '\t');) f.push_back(x);
    EXPECT_EQ(f.size(), 5u) << line;
    if (f.size() != 5) continue;
    const double grow = std::exp(0.02 * (std::stod(f[2]) - 1990));
    data += line + "\t" + std::to_string(std::stod(f[3]) * grow) + "\t" + std::to_string(std::stod(f[4]) * grow) + "\n";
  }
  std::string ini = ReadFileBytes(samples + "/sample.ini");
  ini.replace(ini.find("Datafile name=sample.txt"), 24, "Datafile name=delay.txt");
  ini.replace(ini.find("Var5Name=Standard Error\n"), 24,
              "Var5Name=Standard Error\nVar6Name=Delay Rate\nVar7Name=Delay SE\n");
  WriteFileBytes(folder + "/delay.txt", data);
  WriteFileBytes(folder + "/" + iniName, ini + "delay type=both\nmaximum trendknots=1\n");
  const std::string out = folder + "/" + outName;
  std::ostringstream err;
  EXPECT_EQ(TkRun::Main({folder + "/" + iniName, "-o", out, "--quiet", "--threads", "2"}, err), TkRun::kExitOk)
      << err.str();
  return out;
}

}  // namespace tktest
