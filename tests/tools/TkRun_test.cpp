#include "tools/TkRun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "results/knEstValue.h"
#include "results/knLineSegment.h"
#include "results/knTable.h"
#include "support/TkTestSupport.h"

namespace {

class TkRunTest : public tktest::TempDir {
 protected:
  // The bundled sample with extra [Session Options] lines.
  std::string SampleDictionary(const std::string& name, const std::string& options) {
    const std::string samples = tktest::DataPath("../../samples");
    tktest::WriteFileBytes(PathOf("sample.txt"), tktest::ReadFileBytes(samples + "/sample.txt"));
    const std::string path = PathOf(name);
    tktest::WriteFileBytes(path, tktest::ReadFileBytes(samples + "/sample.ini") + options);
    return path;
  }

  std::set<std::string> Files() const {
    std::set<std::string> names;
    if (DIR* d = opendir(dir_.c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') names.insert(e->d_name);
      closedir(d);
    }
    return names;
  }
};

struct Reference {
  int k = 0;
  std::vector<double> knots;
  std::vector<double> apcs;  // empty on the linear scale
};

// tests/data/tools/tkrun_reference.txt, by session and cohort.
std::map<std::string, std::map<int, Reference>> LoadReference() {
  std::map<std::string, std::map<int, Reference>> out;
  std::istringstream in(tktest::ReadFileBytes(tktest::DataPath("tools/tkrun_reference.txt")));
  std::string session, knots, apcs;
  int cohort = 0;
  Reference r;
  auto list = [](const std::string& text) {
    std::vector<double> v;
    if (text == "-") return v;
    std::stringstream s(text);
    std::string item;
    while (std::getline(s, item, ',')) v.push_back(std::strtod(item.c_str(), nullptr));
    return v;
  };
  while (in >> session >> cohort >> r.k >> knots >> apcs) {
    r.knots = list(knots);
    r.apcs = list(apcs);
    out[session][cohort] = r;
  }
  return out;
}

// The selected models of the sample through tk-run agree with the
// independent implementation of make_tkrun_reference.py (k and trendknots
// exact, APCs 1e-9 relative).
TEST_F(TkRunTest, SelectedModelsOfTheSampleAgreeWithAnIndependentFit) {
  const auto reference = LoadReference();
  ASSERT_EQ(reference.size(), 3u);
  const std::map<std::string, std::string> options = {
      {"bic-log", "model selection method=bic\n"},
      {"bic-lin", "model selection method=bic\nmodel=linear\n"},
      {"wbic-log", "model selection method=wbic\n"},
  };
  for (const auto& [session, extra] : options) {
    SCOPED_TRACE(session);
    const std::string ini =
        SampleDictionary(session + ".ini", extra + "maximum trendknots=3\nci method=parametric\n");
    const std::string out = PathOf(session + ".kno");
    std::ostringstream err;
    ASSERT_EQ(TkRun::Main({ini, "-o", out, "--quiet", "--threads", "3"}, err), TkRun::kExitOk) << err.str();
    knCalcHandler results(out.c_str(), nullptr);
    ASSERT_EQ(results.GetNumCalcData(), 6);
    for (int c = 0; c < 6; ++c) {
      SCOPED_TRACE(c);
      const Reference& want = reference.at(session).at(c);
      const knCalcData& record = results.GetCalcData(c);
      ASSERT_TRUE(record.GetIsThisAGoodCohort());
      ASSERT_EQ(record.GetBestFit(), want.k);
      const knTable& model = record.GetModel(record.GetBestFit());
      ASSERT_EQ(model.GetNumTrendknots(), static_cast<uint32_t>(want.k));
      for (int t = 0; t < want.k; ++t)
        EXPECT_DOUBLE_EQ(model.GetTrendknot(static_cast<uint32_t>(t)).GetValue(), want.knots[static_cast<size_t>(t)]);
      if (want.apcs.empty()) continue;
      ASSERT_EQ(model.GetNumLineSegments(), want.apcs.size());
      for (uint32_t s = 0; s < model.GetNumLineSegments(); ++s)
        EXPECT_REL_NEAR(model.GetLineSegment(s).GetAPC().GetValue(), want.apcs[s], 1e-9);
    }
  }
}

TEST_F(TkRunTest, ACancelledRunExitsWith130AndLeavesNoFile) {
  const std::string ini = SampleDictionary("s.ini", "ci method=parametric\n");
  const std::set<std::string> before = Files();
  std::atomic<bool> cancel{true};
  std::ostringstream err;
  EXPECT_EQ(TkRun::Main({ini, "--quiet"}, err, &cancel), TkRun::kExitCancelled) << err.str();
  EXPECT_EQ(Files(), before);
  EXPECT_NE(err.str().find("cancelled"), std::string::npos) << err.str();
}

TEST_F(TkRunTest, FailuresExitWithOneAndSayWhy) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const std::string missing = PathOf("nothing.ini");
  for (const Case& c : {Case{{missing}, "does not exist"}, Case{{}, "no input file"},
                        Case{{missing, "--threads", "zero"}, "--threads needs a whole number"},
                        Case{{missing, "--fast"}, "unknown option --fast"}}) {
    std::ostringstream err;
    EXPECT_EQ(TkRun::Main(c.args, err), TkRun::kExitFailed);
    EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
  }
  EXPECT_EQ(Files(), std::set<std::string>());
}

TEST(TkRun, TheOutputNameReplacesTheInputsExtension) {
  EXPECT_EQ(TkRun::DefaultOutputName("a/b/sample.ini"), "a/b/sample.kno");
  EXPECT_EQ(TkRun::DefaultOutputName("a.b/session"), "a.b/session.kno");
}

}  // namespace
