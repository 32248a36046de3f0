/*
 * Runs the same one-cohort analysis with different thread counts and requires identical text dumps
 * of the results. For each case a data file and its dictionary are written to the temporary
 * folder, tk-run is called in-process on that dictionary, and the output file is dumped to a
 * string. The 1-thread dump is the reference for the runs on 8 and 3 threads. The data come from
 * fixed formulas, so the cases differ only in their session options.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "support/TkTestSupport.h"
#include "tools/OutputFileDump.h"
#include "tools/TkRun.h"

namespace {

// One cohort alone on 8 threads leaves 7 workers idle: they take pieces of
// its searches, refinements, quantiles and AAPCs. The output must be the
// 1-thread output bit for bit.
class TkRunThreadsTest : public tktest::TempDir {
 protected:
  // A 30-year log-linear cohort with two joins and wavy noise, and its
  // dictionary with the given session options.
  std::string OneCohort(const std::string& name, const std::string& options) {
    std::string data = "Cohort\tYear\tRate\tStandard Error\n";
    for (int i = 0; i < 30; ++i) {
      // Log-scale slopes are 0.03 up to i = 9 (1999), then 0.03 - 0.07 = -0.04 up to i = 21
      // (2011), then 0.02.
      const double mean = 3.0 + 0.03 * i - 0.07 * std::max(0, i - 9) + 0.06 * std::max(0, i - 21);
      const double se = 0.02 + 0.01 * std::fabs(std::cos(1.7 * i));
      // The noise stays within 0.8 standard errors on the log scale and uses no random numbers, so
      // every run sees the same series.
      const double rate = std::exp(mean + 0.8 * se * std::sin(2.3 * i + 0.4 * i * i));
      char line[96];
      // se belongs to ln(rate); multiplying by the rate brings it to the scale of the rate column.
      std::snprintf(line, sizeof line, "1\t%d\t%.6f\t%.6f\n", 1990 + i, rate, se * rate);
      data += line;
    }
    tktest::WriteFileBytes(PathOf(name + ".txt"), data);
    // The options go last so that they fall under [Session Options].
    const std::string ini =
        "[Datafile Options]\nDatafile name=" + name +
        ".txt\nFile format=UNIX\nField delimiter=tab\nMissing character=period\n"
        "Fields with delimiter in quotes=false\nVariable names included=true\n\n"
        "[Variables]\nVar1Name=Cohort\nVar1Type=by-var\nVar2Name=Year\nVar2Type=independent variable\n"
        "Var3Name=Age-Adjusted Rate\nVar3Type=dependent variable\nVar4Name=Standard Error\n\n"
        "[Format=Cohort]\n1=C001\n\n[Session Options]\nhet error=standard error\n"
        "het error variable location=4\n" +
        options;
    tktest::WriteFileBytes(PathOf(name + ".ini"), ini);
    return PathOf(name + ".ini");
  }

  std::string RunAndDump(const std::string& ini, const char* threads) {
    // The thread count is part of the name, so runs of one dictionary don't overwrite each other's
    // output.
    const std::string out = ini + "." + threads + ".kno";
    std::ostringstream err;
    // A fatal ASSERT needs a function returning void, so after a failed run the dump is still
    // attempted.
    EXPECT_EQ(TkRun::Main({ini, "-o", out, "--quiet", "--threads", threads}, err), TkRun::kExitOk) << err.str();
    std::ostringstream dump;
    OutputFileDump::Write(out.c_str(), dump);
    return dump.str();
  }
};

TEST_F(TkRunThreadsTest, OneCohortOnEightThreadsGivesTheOneThreadOutput) {
  const struct {
    const char* name;
    const char* options;
  } cases[] = {
      {"empirical", "number of resamples=1999\n"},
      {"hudson-permutation",
       "model selection method=permutation test\nmethod=hudsons\nci method=parametric\n"
       "maximum trendknots=2\nnum permutations=1499\nearly stopping=fixed\n"},
      {"hudson-early-stop",
       "model selection method=permutation test\nmethod=hudsons\nci method=parametric\n"
       "maximum trendknots=3\nnum permutations=4499\nearly stopping=b-value\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string ini = OneCohort(c.name, c.options);
    const std::string one = RunAndDump(ini, "1");
    // Without this check, two dumps that both lack results could compare equal and pass.
    ASSERT_NE(one.find("\napc\t"), std::string::npos) << one;
    EXPECT_EQ(RunAndDump(ini, "8"), one);
    EXPECT_EQ(RunAndDump(ini, "3"), one);
  }
}

}  // namespace
