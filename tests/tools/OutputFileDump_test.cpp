#include "tools/OutputFileDump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/KnException.h"
#include "input/dictionary/XSExportDict.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "results/knFTest.h"
#include "results/knTable.h"
#include "session/knAAPCRanges.h"
#include "session/knCombos.h"
#include "session/knSession.h"
#include "support/TkTestSupport.h"
#include "tools/TkRun.h"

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

// ---- An independent AAPC of a model's slopes and covariance --------------
// The slopes' variances come from the covariance matrix (segment by segment:
// intercept, slope), not from the stored standard errors; the distributions
// are computed here from their integrals.

// P(|Z| > z) of the standard normal.
double NormalTwoSided(double z) { return std::erfc(std::fabs(z) / std::sqrt(2.0)); }

// P(|T| > t) of Student's t with df degrees of freedom (df >= 2):
// I_x(df/2, 1/2) with x = df / (df + t^2); the substitution s = 1 - u^2
// gives (2 / B(df/2, 1/2)) int_{u0}^{1} (1 - u^2)^(df/2 - 1) du with
// u0 = |t| / sqrt(df + t^2), a smooth integrand (Simpson's rule, 4000 steps).
double StudentTwoSided(double t, double df) {
  const double u0 = std::fabs(t) / std::sqrt(df + t * t);
  const int n = 4000;
  const double h = (1.0 - u0) / n;
  auto f = [&](double u) { return std::pow(1.0 - u * u, df / 2.0 - 1.0); };
  double sum = f(u0) + f(1.0);
  for (int i = 1; i < n; ++i) sum += (i % 2 == 1 ? 4.0 : 2.0) * f(u0 + i * h);
  const double logBeta = std::lgamma(df / 2.0) + std::lgamma(0.5) - std::lgamma(df / 2.0 + 0.5);
  return 2.0 * (sum * h / 3.0) / std::exp(logBeta);
}

// The q with twoSided(q) = alpha, by bisection.
template <class F>
double CriticalValue(F twoSided, double alpha) {
  double lo = 0.0, hi = 100.0;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    (twoSided(mid) > alpha ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

struct ReferenceAAPC {
  double aapc, lower, upper, pvalue;
};

// AAPC over [start, end] = 100 (exp(mu) - 1), mu = sum_s w_s b_s, w_s the
// part of the range in segment s over its length; var = sum_s w_s^2 V_s
// (the slopes taken as uncorrelated); limits 100 (exp(mu -/+ q se) - 1) and
// the two-sided p-value of mu / se, from Student's t with the model's UDF
// when the range lies in one segment, else from the standard normal.
ReferenceAAPC IndependentAAPC(const knTable& model, double start, double end, double alpha) {
  const double width = end - start;
  double mu = 0.0, var = 0.0;
  bool oneSegment = false;
  for (uint32_t s = 0; s < model.GetNumLineSegments(); ++s) {
    const knLineSegment& segment = model.GetLineSegment(s);
    const double a = segment.GetRange().GetStart(), b = segment.GetRange().GetEnd();
    if (a <= start && end <= b) oneSegment = true;
    const double w = std::max(0.0, std::min(b, end) - std::max(a, start)) / width;
    const int32_t row = 2 * static_cast<int32_t>(s) + 2;
    mu += w * segment.GetSlope().GetBHat();
    var += w * w * model.GetCovarMatrix()(row, row);
  }
  const double se = std::sqrt(var);
  const double df = model.GetUDF();
  auto twoSided = [&](double x) { return oneSegment ? StudentTwoSided(x, df) : NormalTwoSided(x); };
  const double q = CriticalValue(twoSided, alpha);
  return {100.0 * std::expm1(mu), 100.0 * std::expm1(mu - q * se), 100.0 * std::expm1(mu + q * se),
          twoSided(mu / se)};
}

TEST(OutputFileDumpReference, TheIndependentDistributionsGiveTheirKnownValues) {
  // Printed tables: z 0.975 = 1.959964, t 0.975 with 10 df = 2.228139, with
  // 30 df = 2.042272; P(|T| > 2) with 5 df = 0.1019394.
  EXPECT_NEAR(CriticalValue(NormalTwoSided, 0.05), 1.959964, 1e-6);
  EXPECT_NEAR(CriticalValue([](double t) { return StudentTwoSided(t, 10); }, 0.05), 2.228139, 1e-6);
  EXPECT_NEAR(CriticalValue([](double t) { return StudentTwoSided(t, 30); }, 0.05), 2.042272, 1e-6);
  EXPECT_NEAR(StudentTwoSided(2.0, 5), 0.1019394, 1e-7);
}

// A parametric run of the sample stores no AAPCs; the dump shows them for
// every range of the session (full range, the last 10 observations, a custom
// range), each equal to the independent AAPC of the model's slopes and
// covariance: the t distribution where the range lies in one segment (the
// models without a trendknot, most last-10 ranges), the normal elsewhere.
// Tolerances: AAPC 1e-12 and limits 1e-10 relative; p-values 1e-12 absolute
// plus 1e-8 relative (a tiny p-value is a difference from 1 in the engine).
TEST_F(OutputFileDumpTest, ParametricAAPCsOfEveryRangeAgreeWithAnIndependentComputation) {
  const std::string samples = tktest::DataPath("../../samples");
  tktest::WriteFileBytes(PathOf("sample.txt"), tktest::ReadFileBytes(samples + "/sample.txt"));
  const std::string ini = PathOf("sample.ini");
  tktest::WriteFileBytes(ini, tktest::ReadFileBytes(samples + "/sample.ini") +
                                  "maximum trendknots=3\nci method=parametric\n");
  const std::string ses = PathOf("sample.ses");
  {
    const XSExportDict dict(ini.c_str(), true);
    knSession session(dict, false, false);
    knAAPCRanges& ranges = session.GetAAPCRanges();
    ranges.SetFullRange(true);
    ranges.SetLastObsVector(KnVector<int32_t>(1, 0, 10));
    ranges.SetStartRange(KnVector<double>(1, 0, 1995.0));
    ranges.SetEndRange(KnVector<double>(1, 0, 2005.0));
    session.Write(ses.c_str());
  }
  const std::string out = PathOf("sample.kno");
  std::ostringstream err;
  ASSERT_EQ(TkRun::Main({ses, "-o", out, "--quiet"}, err), TkRun::kExitOk) << err.str();
  std::ostringstream dump;
  OutputFileDump::Write(out.c_str(), dump);

  // aapc rows by (cohort, k): start, end, aapc, lower, upper, pvalue.
  std::map<std::pair<int, int>, std::vector<std::vector<double>>> rows;
  std::istringstream lines(dump.str());
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("aapc\t", 0) != 0) continue;
    std::istringstream fields(line.substr(5));
    int cohort = 0, k = 0;
    std::vector<double> v(6);
    fields >> cohort >> k >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5];
    rows[{cohort, k}].push_back(v);
  }

  knCalcHandler results(out.c_str(), nullptr);
  ASSERT_EQ(results.GetNumCalcData(), 6);
  const double alpha = results.GetSession()->GetDouble(knSession::NV_AAPC_SIG_LEVEL);
  const double ranges[3][2] = {{1990, 2022}, {2013, 2022}, {1995, 2005}};
  int models = 0;
  for (int c = 0; c < 6; ++c) {
    const knCalcData& record = results.GetCalcData(c);
    ASSERT_TRUE(record.GetIsThisAGoodCohort());
    for (int m = 0; m < record.GetNumModels(); ++m, ++models) {
      const knTable& model = record.GetModel(m);
      const int k = static_cast<int>(model.GetNumTrendknots());
      SCOPED_TRACE("cohort " + std::to_string(c) + ", " + std::to_string(k) + " trendknots");
      EXPECT_EQ(model.GetNumAAPCs(), 0u);  // the run stored none
      const auto& shown = rows[{c, k}];
      ASSERT_EQ(shown.size(), 3u);
      for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        const std::vector<double>& got = shown[static_cast<size_t>(r)];
        ASSERT_EQ(got[0], ranges[r][0]);
        ASSERT_EQ(got[1], ranges[r][1]);
        const ReferenceAAPC want = IndependentAAPC(model, got[0], got[1], alpha);
        EXPECT_REL_NEAR(got[2], want.aapc, 1e-12);
        EXPECT_REL_NEAR(got[3], want.lower, 1e-10);
        EXPECT_REL_NEAR(got[4], want.upper, 1e-10);
        EXPECT_NEAR(got[5], want.pvalue, 1e-12 + 1e-8 * want.pvalue);
      }
    }
  }
  EXPECT_EQ(models, 24);
}

TEST_F(OutputFileDumpTest, MissingFileRaisesTheReadersError) {
  std::ostringstream out;
  EXPECT_THROW(OutputFileDump::Write(PathOf("none.kno").c_str(), out), KnException);
}

}  // namespace
