#include "forms/knCohortTreeSource.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "session/knSession.h"
#include "support/TkTestSupport.h"
#include "tools/TkRun.h"

namespace {

class knCohortTreeSourceTest : public tktest::TempDir {
 protected:
  std::string RunSample(const std::string& options) {
    const std::string samples = tktest::DataPath("../../samples");
    tktest::WriteFileBytes(PathOf("sample.txt"), tktest::ReadFileBytes(samples + "/sample.txt"));
    const std::string ini = PathOf("sample.ini");
    tktest::WriteFileBytes(ini, tktest::ReadFileBytes(samples + "/sample.ini") + options);
    const std::string out = PathOf("sample.kno");
    std::ostringstream err;
    EXPECT_EQ(TkRun::Main({ini, "-o", out, "--quiet", "--threads", "2"}, err), TkRun::kExitOk) << err.str();
    return out;
  }
};

// The sample's six cohorts: two levels, every model from the minimum to the
// maximum, and the star on the record's final model, also with minimum 1.
TEST_F(knCohortTreeSourceTest, SampleOutputGivesItsCohortsAndFinalModels) {
  for (const int minimum : {0, 1}) {
    const std::string out = RunSample("minimum trendknots=" + std::to_string(minimum) + "\nmaximum trendknots=3\n");
    knCalcHandler handler(out.c_str(), nullptr);
    const knCohortTreeInput input = knMakeCohortTreeInput(handler, false);
    ASSERT_EQ(input.cohorts.size(), 6u);
    knCohortTree tree;
    tree.Build(input, knCohortDisplayFilter());
    EXPECT_EQ(tree.CountText(), "Cohorts 6 / 6");
    for (int c = 0; c < 6; ++c) {
      const knCalcData& record = handler.GetCalcData(c);
      ASSERT_EQ(input.cohorts[static_cast<size_t>(c)].labelParts.size(), 2u);
      std::vector<int> models;
      int star = -1;
      for (const auto& r : tree.Records()) {
        if (!r.gbHasCheckbox || r.giCohortIndex != c) continue;
        models.push_back(r.giTrendknotIndex);
        if (r.gbShowBestFitTrendknotIcon) star = r.giTrendknotIndex;
      }
      ASSERT_EQ(static_cast<int>(models.size()), record.GetNumModels()) << c;
      EXPECT_EQ(models.front(), minimum);
      EXPECT_EQ(star, static_cast<int>(record.GetModel(record.GetBestFitModelIndex()).GetNumTrendknots())) << c;
    }
  }
}

}  // namespace
