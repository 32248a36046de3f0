#include "tools/OutputFileDump.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/KnException.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "results/knFTest.h"
#include "results/knTable.h"
#include "session/knCombos.h"
#include "session/knSession.h"
#include "support/TkTestSupport.h"

namespace {

class OutputFileDumpTest : public tktest::TempDir {
 protected:
  knSession MakeSession() {
    const std::string data = PathOf("data.csv");
    tktest::WriteFileBytes(data, "Year,Rate\n2000,1\n2001,2\n");
    knSession s;
    s.SetString(knSession::SV_INPUT_FILE, data.c_str());
    s.SetInt(knSession::NV_FIELD_DELIMITER, knSession::DELIM_COMMA);
    s.SetBool(knSession::NV_HAS_COLUMN_HEADERS, true);
    s.CreateVariblesFromDataFile();
    s.SetKNVarPosition(knSession::KV_INDEPENDENT, 1);
    s.SetKNVarPosition(knSession::KV_DEPENDENT, 2);
    return s;
  }

  static knTable Model(double sse, std::initializer_list<double> knots) {
    knTable t;
    t.SetUDF(10.0);
    t.SetSSE(sse);
    t.SetBICValue(0, sse + 0.5);
    t.SetBICValue(1, sse + 0.25);
    t.SetBICValue(2, sse + 0.125);
    double start = 1990;
    int segment = 0;
    for (double knot : knots) {
      t.AddTrendknot(knot, knot - 1, knot + 1, true);
      knLineSegment s;
      s.SetRange(start, knot);
      s.SetSlope(0.25, 0.05, 5.0, 0.001, true);
      s.SetAPC(1.5 + segment, 1.0, 2.0, true, 3.0, 0.001);
      t.AddLineSegment(s);
      start = knot;
      ++segment;
    }
    knLineSegment last;
    last.SetRange(start, 2022);
    last.SetSlope(-0.5, 0.0, 0.0, 0.0, false);  // no valid standard error
    last.SetAPC(-0.1 / 3, -0.5, 0.4, true, 0.5, 0.6);
    t.AddLineSegment(last);
    t.AddAAPC(1990, 2022, 0.7, 0.2, 1.2, true, 2.5, 0.01);
    return t;
  }

  // Cohort 0 with two models (the second selected) and a test between
  // them; cohort 1 not analysed.
  std::string WriteRun(bool logModel = true) {
    const std::string path = PathOf("run.kno");
    knSession s = MakeSession();
    s.SetBool(knSession::NV_LOG_MODEL, logModel);
    s.SetDouble(knSession::NV_APC_SIG_LEVEL, 0.1);
    knCalcHandler w(&s);
    KnVector<bool> flags;
    flags.AddElement(true);
    flags.AddElement(false);
    KnVector<KnString> labels;
    labels.AddElement(KnString("Male"));
    labels.AddElement(KnString("Female"));
    w.SetValidCohorts(flags, labels);
    knCombos combos(1);
    for (int32_t i = 0; i < 2; ++i) {
      KnVector<int32_t> combination;
      combination.AddElement(i);
      combos.AddCombination(combination);
    }
    w.BuildCohortIndex(1, &combos, false);
    w.SetCombos(combos);
    w.SetOutFile(path.c_str());
    w.WriteSession();
    w.WriteCombos();
    knCalcData good;
    good.SetCohortLabel(KnVector<KnString>(1, 0, KnString("Male\tAll")));
    good.AddModel(Model(12.0, {}));
    good.AddModel(Model(3.0, {2004}));
    good.SetBestFit(1);
    knFTest test(0, 1);
    test.SetFStat(7.25);
    test.SetPermPVal(0.0002);
    good.AddFTest(test);
    w.WriteCohortCalcData(&good);
    knCalcData bad;
    bad.SetCohortLabel(KnVector<KnString>(1, 0, KnString("Female")));
    bad.SetIsThisAGoodCohort(false);
    bad.SetCohortBadDescription(KnString("  The independent variable decreases (Row = 7, Col = 2)  "));
    w.WriteCohortCalcData(&bad);
    w.WriteOffsets();
    w.WriteNumericData();
    w.CloseOutFile();
    return path;
  }
};

TEST_F(OutputFileDumpTest, WritesEverySectionWithSeventeenDigits) {
  const std::string path = WriteRun();
  std::ostringstream out;
  OutputFileDump::Write(path.c_str(), out);
  EXPECT_EQ(out.str(),
            "# model\tcohort\tlabel\tk\tbest\tsse\tbic\tbic3\twbic\tknots\n"
            "model\t0\tMale All\t0\t0\t12\t12.5\t12.25\t12.125\t\n"
            "model\t0\tMale All\t1\t1\t3\t3.5\t3.25\t3.125\t2004\n"
            "# apc\tcohort\tk\tsegment\tstart\tend\tapc\tlower\tupper\tpvalue\tslope\tse\tslope_lower\tslope_upper\n"
            "apc\t0\t0\t1\t1990\t2022\t-0.033333333333333333\t-0.5\t0.40000000000000002\t0.59999999999999998\t\t\t\t\n"
            "apc\t0\t1\t1\t1990\t2004\t1.5\t1\t2\t0.001\t\t\t\t\n"
            "apc\t0\t1\t2\t2004\t2022\t-0.033333333333333333\t-0.5\t0.40000000000000002\t0.59999999999999998\t\t\t\t\n"
            "# aapc\tcohort\tk\tstart\tend\taapc\tlower\tupper\tpvalue\n"
            "aapc\t0\t0\t1990\t2022\t0.69999999999999996\t0.20000000000000001\t1.2\t0.01\n"
            "aapc\t0\t1\t1990\t2022\t0.69999999999999996\t0.20000000000000001\t1.2\t0.01\n"
            "# ftest\tcohort\tk0\tk1\tf\tpvalue\n"
            "ftest\t0\t0\t1\t7.25\t0.00020000000000000001\n"
            "# error\tcohort\tlabel\tmessage\n"
            "error\t1\tFemale\t  The independent variable decreases (Row = 7, Col = 2)  \n");
}

// A linear model's segments carry their slopes: b, SE and b -/+ t SE with
// t = t(1 - 0.1 / 2, UDF 10) = 1.8124611228116756 (R: qt(0.95, 10)); a
// slope without a valid SE has only its estimate.
TEST_F(OutputFileDumpTest, LinearModelsGiveTheSlopesWithTheirLimits) {
  const std::string path = WriteRun(false);
  std::ostringstream out;
  OutputFileDump::Write(path.c_str(), out);
  std::istringstream lines(out.str());
  std::vector<std::vector<std::string>> apcs;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("apc\t", 0) != 0) continue;
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
    apcs.push_back(fields);
  }
  ASSERT_EQ(apcs.size(), 3u);
  const double t = 1.8124611228116756;
  const std::vector<std::string>& withSE = apcs[1];  // k 1, segment 1
  ASSERT_EQ(withSE.size(), 14u);
  EXPECT_EQ(withSE[10], "0.25");
  EXPECT_EQ(withSE[11], "0.050000000000000003");
  EXPECT_NEAR(std::stod(withSE[12]), 0.25 - t * 0.05, 1e-12);
  EXPECT_NEAR(std::stod(withSE[13]), 0.25 + t * 0.05, 1e-12);
  for (const size_t i : {size_t{0}, size_t{2}}) {
    ASSERT_EQ(apcs[i].size(), 14u);
    EXPECT_EQ(apcs[i][10], "-0.5");
    for (size_t c = 11; c < 14; ++c) EXPECT_EQ(apcs[i][c], "-1e+30");
  }
}

TEST_F(OutputFileDumpTest, NumbersReadBackToTheSameDouble) {
  const std::string path = WriteRun();
  std::ostringstream out;
  OutputFileDump::Write(path.c_str(), out);
  std::istringstream lines(out.str());
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("apc\t0\t0\t", 0) != 0) continue;
    const std::string apc = line.substr(line.find("2022\t") + 5);
    EXPECT_EQ(std::stod(apc.substr(0, apc.find('\t'))), -0.1 / 3);
  }
}

TEST_F(OutputFileDumpTest, MissingFileRaisesTheReadersError) {
  std::ostringstream out;
  EXPECT_THROW(OutputFileDump::Write(PathOf("none.kno").c_str(), out), KnException);
}

}  // namespace
