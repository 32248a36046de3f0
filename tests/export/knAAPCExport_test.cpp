#include "export/knAAPCExport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "core/KnException.h"
#include "core/KnMatrix.h"
#include "export/knExportFile.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "results/knTable.h"
#include "session/DataExportOptions.h"
#include "session/OutputDisplayOptions.h"
#include "session/knAAPCRanges.h"
#include "session/knCombos.h"
#include "session/knSession.h"
#include "support/SaveChecks.h"
#include "support/SessionOverData.h"
#include "support/TkTestSupport.h"

namespace {

namespace T = Trendknot_MS_ExcelFuncs;

knTable ModelOf(int first, int last) { return tktest::ModelOverYears(first, last); }

// The AAPC export of an output whose empirical-quantile AAPCs are stored:
// one line per range of the final model, the test statistic missing.
class knAAPCExportTest : public tktest::TempDir {
 protected:
  void TearDown() override {
    knExportFile::SetWriteFunctionForTesting(nullptr);
    tktest::TempDir::TearDown();
  }
  // An output of one cohort whose final model has one stored AAPC over the
  // full range, of a session with empirical-quantile intervals.
  std::string WriteEmpiricalQuantileOutput() {
    const std::string data = PathOf("data.csv");
    knSession s;
    tktest::UseTwoRowDataFile(s, data);
    s.SetInt(knSession::NV_CI_METHOD, knSession::CI_EMPIRICAL_QUANTILE);
    knAAPCRanges ranges;
    ranges.SetFullRange(true);
    s.SetAAPCRanges(ranges);
    const std::string path = PathOf("out.kno");
    {
      knCalcHandler w(&s);
      w.SetValidCohorts(KnVector<bool>(1, 0, true), KnVector<KnString>(1, 0, KnString("All")));
      knCombos combos(1);
      combos.AddCombination(KnVector<int32_t>(1, 0, 0));
      w.BuildCohortIndex(1, &combos, false);
      w.SetCombos(combos);
      w.SetOutFile(path.c_str());
      w.WriteSession();
      w.WriteCombos();
      knCalcData r;
      knTable t = ModelOf(2000, 2010);
      t.AddAAPC(2000, 2010, 1.25, 0.5, 2.0, true, 3.5, 0.001);
      t.GetAAPC(0).SetHasValidRange(true);
      r.AddModel(t);
      r.SetBestFit(0);
      w.WriteCohortCalcData(&r);
      w.WriteOffsets();
      w.WriteNumericData();
      w.CloseOutFile();
    }
    return path;
  }
};

TEST_F(knAAPCExportTest, EmpiricalQuantileAAPCsHaveNoTestStatistic) {
  const std::string path = WriteEmpiricalQuantileOutput();
  knCalcHandler handler(path.c_str(), nullptr);
  handler.GetOutputDisplayOptions().SetInt(OutputDisplayOptions::OO_MODEL_AAPC_PREC, 2);
  handler.GetOutputDisplayOptions().SetInt(OutputDisplayOptions::OO_TREND_PVALUE_PREC, 3);
  handler.GetOutputDisplayOptions().SetInt(OutputDisplayOptions::OO_MODEL_SEGMENT_RANGE_PREC, 0);
  DataExportOptions options(DataExportOptions::BEST_FIT_MODEL_ONLY, DataExportOptions::LINE_LF,
                            DataExportOptions::MISSING_PERIOD, DataExportOptions::FIELD_COMMA,
                            DataExportOptions::BYVAR_NUMBERS, DataExportOptions::EXPORT_TEXT_FILES, 0, false, false,
                            false, false, false, false, 0, 0, false, true);
  const std::string file = PathOf("aapc.txt");
  T::WriteAAPCExport(handler, file.c_str(), options);
  EXPECT_EQ(tktest::ReadFileBytes(file),
            "\"Trendknot Model\",\"AAPC Index\",\"Start Obs\",\"End Obs\",\"AAPC\",\"AAPC C.I. Low\",\"AAPC C.I. "
            "High\",\"Statistically Significant (0=No  1=Yes)\",\"Test Statistic\",\"P-Value\"\n"
            "0,0,0,2000,2010,1.25,0.50,2.00,1,.,0.001\n");
}


// Rows as "field|field|...", the text around each field in brackets.
class RowsOf : public T::knAAPCRowWriter {
 public:
  void AddField(const std::string& before, const std::string& field, const std::string& after) override {
    line += (line.empty() ? "" : "|") + (before.empty() ? "" : "[" + before + "]") + field +
            (after.empty() ? "" : "[" + after + "]");
  }
  void AddEndLine() override {
    rows.push_back(line);
    line.clear();
  }
  std::vector<std::string> rows;
  std::string line;
};

// Final models only, LF lines, "NA" for missing values, tab-delimited.
DataExportOptions FinalModelOptions(DataExportOptions::ByVarFormat format) {
  return DataExportOptions(DataExportOptions::BEST_FIT_MODEL_ONLY, DataExportOptions::LINE_LF,
                           DataExportOptions::MISSING_NA, DataExportOptions::FIELD_TAB, format,
                           DataExportOptions::EXPORT_TEXT_FILES, 0, false, false, false, false, false, false, 0, 0,
                           false, true);
}

// A model of one segment over first..last: slope b with standard error se.
knTable OneSegment(int first, int last, double b, double se) {
  knTable t = ModelOf(first, last);
  knLineSegment segment;
  segment.SetRange(first, last);
  segment.SetSlope(b, se, b / se, 0.0, true);
  t.AddLineSegment(segment);
  return t;
}

// The comparison rows: the difference of the two cohorts' AAPCs, checked
// against the closed form for one-segment models (AAPC_i = 100 (e^b_i - 1),
// SE of the difference by the delta method, two-sided normal test).
TEST_F(knAAPCExportTest, ComparisonRowsGiveTheAAPCDifferenceOfTheTwoCohorts) {
  knSession s;
  tktest::UseTwoRowDataFile(s, PathOf("data.csv"));
  s.SetInt(knSession::NV_CI_METHOD, knSession::CI_EMPIRICAL_QUANTILE);  // the stored ranges are shown
  s.SetDouble(knSession::NV_AAPC_SIG_LEVEL, 0.05);
  knCalcHandler handler(&s);
  OutputDisplayOptions& display = handler.GetOutputDisplayOptions();
  display.SetInt(OutputDisplayOptions::OO_MODEL_AAPC_PREC, 4);
  display.SetInt(OutputDisplayOptions::OO_TREND_PVALUE_PREC, 4);
  display.SetInt(OutputDisplayOptions::OO_MODEL_SEGMENT_RANGE_PREC, 0);
  const double b1 = 0.03, se1 = 0.004, b2 = 0.01, se2 = 0.003;
  knCalcData a, b, combined;
  a.AddModel(OneSegment(2000, 2010, b1, se1));
  b.AddModel(OneSegment(2000, 2010, b2, se2));
  knTable fit = ModelOf(2000, 2010);
  fit.AddAAPC(2000, 2010, 0.0, 0.0, 0.0, true, 0.0, 0.0);
  fit.GetAAPC(0).SetHasValidRange(true);
  fit.AddAAPC(2000, 2030, 0.0, 0.0, 0.0, true, 0.0, 0.0);  // not a range of the fit
  combined.AddModel(fit);
  for (knCalcData* r : {&a, &b, &combined}) r->SetBestFit(0);
  const DataExportOptions options = FinalModelOptions(DataExportOptions::BYVAR_QUOTED_LABELS);
  RowsOf rows;
  T::WriteAllCompAAPCsForModel(handler, options, {&a, &b, &combined}, 0, {3, 4}, rows);
  ASSERT_EQ(rows.rows.size(), 2u);

  const double d = 100.0 * (std::exp(b1) - 1.0) - 100.0 * (std::exp(b2) - 1.0);
  const double se = 100.0 * std::sqrt(std::exp(2 * b1) * se1 * se1 + std::exp(2 * b2) * se2 * se2);
  const double z = 1.959963984540054;  // the normal 0.975 quantile
  const double p = std::erfc(std::fabs(d / se) / std::sqrt(2.0));
  auto f4 = [](double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", v);
    return std::string(text);
  };
  EXPECT_EQ(rows.rows[0], "[\"]3[\"]|[\"]4[\"]|0|[\"]Combined[\"]|2000|2010|" + f4(d) + "|" + f4(d - z * se) + "|" +
                              f4(d + z * se) + "|1|" + f4(d / se) + "|" + f4(p));
  EXPECT_EQ(rows.rows[1], "[\"]3[\"]|[\"]4[\"]|0|[\"]Combined[\"]|2000|2030|NA|NA|NA|NA|NA|NA");
}

long FullDevice(int, const void*, std::size_t) {
  errno = ENOSPC;
  return -1;
}

// The file is written beside the target and renamed over it: a write that
// fails raises and leaves the older file as it was, with nothing beside it.
TEST_F(knAAPCExportTest, AFailedWriteKeepsTheOlderFile) {
  knCalcHandler handler(WriteEmpiricalQuantileOutput().c_str(), nullptr);
  const std::string file = PathOf("aapc.txt");
  tktest::WriteFileBytes(file, "old");
  knExportFile::SetWriteFunctionForTesting(&FullDevice);
  EXPECT_THROW(T::WriteAAPCExport(handler, file.c_str(), FinalModelOptions(DataExportOptions::BYVAR_NUMBERS)),
               KnException);
  EXPECT_EQ(tktest::ReadFileBytes(file), "old");
  EXPECT_EQ(tktest::FolderEntries(dir_), (std::set<std::string>{"aapc.txt", "data.csv", "out.kno"}));
}

TEST_F(knAAPCExportTest, TheAAPCComparisonFileIsNeverCreated) {
  knSession s;
  tktest::UseTwoRowDataFile(s, PathOf("data.csv"));
  knCalcHandler handler(&s);
  const DataExportOptions options = FinalModelOptions(DataExportOptions::BYVAR_NUMBERS);
  const std::string file = PathOf("comparison.txt");
  T::WriteAAPCComparisonExport(handler, file.c_str(), options);
  EXPECT_NE(access(file.c_str(), F_OK), 0);
}

}  // namespace
