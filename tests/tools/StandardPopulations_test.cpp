// An age-adjusted run with a standard population the program ships (the
// World (WHO 2000-2025) Std Million, 18 age groups): the data's standard
// population column holds the file's figures, and each year's rate and
// standard error equal the direct standardisation computed here:
//   rate = 1e5 sum_a (c_a / P_a) (p_a / S),  se = 1e5 sqrt(sum_a (p_a / S)^2 c_a / P_a^2)
// (tolerance 1e-9 relative; the program keeps 10 decimals).

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "results/knTable.h"
#include "support/TkTestSupport.h"
#include "tools/TkRun.h"

namespace {

class StandardPopulationsTest : public tktest::TempDir {};

TEST_F(StandardPopulationsTest, AnAgeAdjustedRunWithTheShippedWorldStandardEqualsTheDirectStandardisation) {
  std::vector<double> standard;
  std::istringstream file(tktest::ReadFileBytes(std::string(TK_SOURCE_DIR) +
                                                "/app/data/stdpops/World_Std_Million_2000_2025_18AG.txt"));
  std::string line;
  std::getline(file, line);  // heading
  // Each row is three whitespace-separated fields, and the loop ends at the first row that doesn't
  // yield all three. Only the third is kept.
  for (std::string code, index, population; file >> code >> index >> population;)
    standard.push_back(std::stod(population));
  // A fatal check, because the loops below index this vector with a from 0 to 17.
  ASSERT_EQ(standard.size(), 18u);
  double total = 0.0;
  for (double p : standard) total += p;

  std::string data = "Year\tAge\tCount\tPopulation\tStandard Population\n";
  std::vector<double> rate, se;
  for (int y = 0; y < 15; ++y) {
    double r = 0.0, v = 0.0;
    for (int a = 0; a < 18; ++a) {
      // Runs from 40000 (a = 0, y = 0) to 69700 (a = 17, y = 14) and is always whole, so the cast
      // to long below loses nothing.
      const double population = 40000.0 + 1500.0 * a + 300.0 * y;
      // Rounded down to a whole count, then 0, 1 or 2 is added to roughen the series. For a = 17,
      // y = 0: 65500 * 1e-5 * 291 = 190.6, giving 190 + 2 = 192. For a = 0, y = 0 the result is 0,
      // so an empty cell is covered too.
      const double count = std::floor(population * 1e-5 * (2.0 + a * a) * std::exp(0.02 * y)) + (a + y) % 3;
      data += std::to_string(2000 + y) + "\t" + std::to_string(a + 1) + "\t" +
              std::to_string(static_cast<long>(count)) + "\t" + std::to_string(static_cast<long>(population)) + "\t" +
              std::to_string(static_cast<long>(standard[static_cast<size_t>(a)])) + "\n";
      // The weights of the 18 groups sum to 1, so only the proportions of the standard matter, not
      // its total.
      const double w = standard[static_cast<size_t>(a)] / total;
      r += count / population * w;
      v += w * w * count / (population * population);
    }
    rate.push_back(1e5 * r);
    // v is a variance per person, so the factor 1e5 is applied after the root. Inside it, the
    // factor would have to be 1e10.
    se.push_back(1e5 * std::sqrt(v));
  }
  tktest::WriteFileBytes(PathOf("who.txt"), data);
  // No column is typed as a by-variable, so all rows form one cohort, and a maximum of 0
  // trendknots leaves the straight line as model 0.
  tktest::WriteFileBytes(PathOf("who.ini"),
                         "[Datafile Options]\nDatafile name=who.txt\nFile format=UNIX\nField delimiter=tab\n"
                         "Missing character=period\nVariable names included=true\n\n"
                         "[Variables]\nVar1Name=Year\nVar1Type=independent variable\nVar2Name=Age\n"
                         "Var3Name=Count\nVar3Type=count\nVar4Name=Population\nVar4Type=population\n"
                         "Var5Name=Standard Population\nVar5Type=standard population\n\n"
                         "[Session Options]\nrun type=calculated\ndependent variable type=other\n"
                         "het error=standard error\nmaximum trendknots=0\nci method=parametric\n");
  std::ostringstream err;
  ASSERT_EQ(TkRun::Main({PathOf("who.ini"), "-o", PathOf("who.kno"), "--quiet"}, err), TkRun::kExitOk) << err.str();
  knCalcHandler results(PathOf("who.kno").c_str(), nullptr);
  ASSERT_EQ(results.GetNumCalcData(), 1);
  const knCalcData& record = results.GetCalcData(0);
  ASSERT_TRUE(record.GetIsThisAGoodCohort()) << record.GetCohortBadDescriptionRaw().GetCString();
  const kn::Matrix& graph = record.GetModel(0).GetGraphMatrix();
  ASSERT_EQ(graph.Nrows(), 15);
  // Matrix rows and columns count from 1, the vectors from 0: row 1 is the year 2000 and is
  // compared with rate[0]. Column 2 holds the rate and column 4 its standard error.
  for (int32_t r = 1; r <= graph.Nrows(); ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(graph(r, 1), 1999.0 + r);
    EXPECT_NEAR(graph(r, 2), rate[static_cast<size_t>(r - 1)], 1e-9 * rate[static_cast<size_t>(r - 1)]);
    EXPECT_NEAR(graph(r, 4), se[static_cast<size_t>(r - 1)], 1e-9 * se[static_cast<size_t>(r - 1)]);
  }
}

}  // namespace
