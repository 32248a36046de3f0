#include "tools/OutputFileDump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <sstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/KnException.h"
#include "input/dictionary/XSExportDict.h"
#include "input/dictionary/knSessionFromDictionary.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "results/knFTest.h"
#include "results/knTable.h"
#include "session/knAAPCRanges.h"
#include "session/knCombos.h"
#include "session/knSession.h"
#include "support/IndependentAAPC.h"
#include "support/SessionOverData.h"
#include "support/TkTestSupport.h"
#include "tools/ExportTool.h"
#include "tools/TableDump.h"
#include "tools/TkRun.h"

namespace {

class OutputFileDumpTest : public tktest::TempDir {
 protected:
  knSession MakeSession() {
    const std::string data = PathOf("data.csv");
    knSession s;
    tktest::UseTwoRowDataFile(s, data);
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

// The independent AAPC of a model's slopes and covariance, and its
// distributions.
using tktest::CriticalValue;
using tktest::IndependentAAPC;
using tktest::NormalTwoSided;
using tktest::ReferenceAAPC;
using tktest::StudentTwoSided;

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
    const std::unique_ptr<knSession> sessionMade = knSessionFromDictionary::Make(dict, false, false);
    knSession& session = *sessionMade;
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

// ---- every run type from a dictionary or session file through tk-run --------

// Numbers checked against closed forms computed here from the data files:
// weighted least squares on the log scale, y = ln r, w = r^2 / s^2 (the
// standard-error model of a log-linear fit).
class RunTypeDumpTest : public tktest::TempDir {
 protected:
  struct Row {
    int sex, region, year;
    double rate, se;
  };
  using Lines = std::vector<std::vector<std::string>>;

  static std::vector<Row> SampleRows() {
    std::istringstream in(tktest::ReadFileBytes(tktest::DataPath("../../samples") + "/sample.txt"));
    std::string line;
    std::getline(in, line);
    std::vector<Row> rows;
    while (std::getline(in, line)) {
      Row r{};
      std::istringstream f(line);
      f >> r.sex >> r.region >> r.year >> r.rate >> r.se;
      rows.push_back(r);
    }
    return rows;
  }

  static std::string Num(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
  }

  // The sample's dictionary (data file renamed, extra variables appended)
  // with extra session options.
  std::string Dictionary(const std::string& name, const std::string& data, const std::string& moreVariables,
                         const std::string& options) {
    std::string ini = tktest::ReadFileBytes(tktest::DataPath("../../samples") + "/sample.ini");
    ini.replace(ini.find("Datafile name=sample.txt"), 24, "Datafile name=" + name + ".txt");
    ini.replace(ini.find("Var5Name=Standard Error\n"), 24, "Var5Name=Standard Error\n" + moreVariables);
    tktest::WriteFileBytes(PathOf(name + ".txt"), data);
    tktest::WriteFileBytes(PathOf(name + ".ini"), ini + options);
    return PathOf(name + ".ini");
  }

  std::string SampleDictionary(const std::string& name, const std::string& options) {
    return Dictionary(name, tktest::ReadFileBytes(tktest::DataPath("../../samples") + "/sample.txt"), "", options);
  }

  // tk-run on the input, then tk-dump's lines split at the tabs.
  Lines RunAndDump(const std::string& input, const char* threads = "4") {
    const std::string out = input + ".kno";
    std::ostringstream err;
    EXPECT_EQ(TkRun::Main({input, "-o", out, "--quiet", "--threads", threads}, err), TkRun::kExitOk) << err.str();
    std::ostringstream dump;
    OutputFileDump::Write(out.c_str(), dump);
    Lines lines;
    std::istringstream in(dump.str());
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> fields;
      std::istringstream f(line);
      for (std::string field; std::getline(f, field, '\t');) fields.push_back(field);
      lines.push_back(fields);
    }
    return lines;
  }

  static Lines Section(const Lines& lines, const std::string& name) {
    Lines rows;
    for (const auto& l : lines)
      if (!l.empty() && l[0] == name) rows.push_back(l);
    return rows;
  }

  static std::vector<std::string> Headers(const Lines& lines) {
    std::vector<std::string> headers;
    for (const auto& l : lines)
      if (!l.empty() && l[0].rfind("# ", 0) == 0) headers.push_back(l[0].substr(2));
    return headers;
  }

  // The line of a section for cohort c and k trendknots.
  static std::vector<std::string> Find(const Lines& lines, const std::string& name, int c, int k, size_t kColumn = 3) {
    for (const auto& l : Section(lines, name))
      if (std::stoi(l[1]) == c && std::stoi(l[kColumn]) == k) return l;
    ADD_FAILURE() << name << " " << c << " " << k << " not found";
    return {};
  }

  // Weighted least squares by Gaussian elimination on the normal equations;
  // the coefficients and the weighted SSE.
  static std::vector<double> Wls(const std::vector<std::vector<double>>& X, const std::vector<double>& y,
                                 const std::vector<double>& w, double& sse) {
    const size_t p = X[0].size();
    std::vector<std::vector<double>> a(p, std::vector<double>(p + 1, 0.0));
    for (size_t i = 0; i < y.size(); ++i)
      for (size_t r = 0; r < p; ++r) {
        for (size_t c = 0; c < p; ++c) a[r][c] += w[i] * X[i][r] * X[i][c];
        a[r][p] += w[i] * X[i][r] * y[i];
      }
    for (size_t c = 0; c < p; ++c) {
      size_t pivot = c;
      for (size_t r = c + 1; r < p; ++r)
        if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
      std::swap(a[c], a[pivot]);
      for (size_t r = 0; r < p; ++r) {
        if (r == c) continue;
        const double f = a[r][c] / a[c][c];
        for (size_t k = c; k <= p; ++k) a[r][k] -= f * a[c][k];
      }
    }
    std::vector<double> beta(p);
    for (size_t r = 0; r < p; ++r) beta[r] = a[r][p] / a[r][r];
    sse = 0.0;
    for (size_t i = 0; i < y.size(); ++i) {
      double fit = 0.0;
      for (size_t c = 0; c < p; ++c) fit += X[i][c] * beta[c];
      sse += w[i] * (y[i] - fit) * (y[i] - fit);
    }
    return beta;
  }

  // One cohort of rows on the log scale: x - 1990, ln r, r^2 / s^2.
  struct LogData {
    std::vector<double> x, y, w;
  };
  static LogData Log(const std::vector<Row>& rows, int sex, int region) {
    LogData d;
    for (const Row& r : rows) {
      if (r.sex != sex || r.region != region) continue;
      d.x.push_back(r.year - 1990.0);
      d.y.push_back(std::log(r.rate));
      d.w.push_back(r.rate * r.rate / (r.se * r.se));
    }
    return d;
  }

  // The APC (percent) of the straight line through one cohort.
  static double LineAPC(const LogData& d) {
    std::vector<std::vector<double>> X;
    for (double x : d.x) X.push_back({1.0, x});
    double sse = 0.0;
    return 100.0 * (std::exp(Wls(X, d.y, d.w, sse)[1]) - 1.0);
  }
};

// The sample itself: the five sections and nothing of the other run types.
TEST_F(RunTypeDumpTest, AStandardRunHasOnlyTheFiveSections) {
  const Lines lines = RunAndDump(SampleDictionary("standard", "maximum trendknots=1\n"));
  EXPECT_EQ(Headers(lines), (std::vector<std::string>{"model", "apc", "aapc", "ftest", "error"}));
  EXPECT_EQ(Find(lines, "model", 5, 0)[2], "Female \\ South");
  EXPECT_REL_NEAR(std::stod(Find(lines, "apc", 0, 0, 2)[6]), LineAPC(Log(SampleRows(), 1, 1)), 1e-9);
}

// A linear model has slopes, not percent changes: with parametric and with
// empirical-quantile intervals every apc line keeps the record's default
// APC (0) and gives the slope of the straight line (weighted least squares
// on the rates, w = 1 / s^2, computed here), and no aapc line is written.
TEST_F(RunTypeDumpTest, ALinearModelGivesSlopesAndNoPercentChanges) {
  for (const char* method : {"parametric", "empirical quantile"}) {
    SCOPED_TRACE(method);
    const Lines lines = RunAndDump(SampleDictionary(
        "linear", std::string("model=linear\nmaximum trendknots=0\nnumber of resamples=99\nci method=") + method +
                      "\n"));
    EXPECT_TRUE(Section(lines, "error").empty());
    EXPECT_TRUE(Section(lines, "aapc").empty());
    const std::vector<Row> rows = SampleRows();
    for (int c = 0; c < 6; ++c) {
      SCOPED_TRACE(c);
      std::vector<std::vector<double>> X;
      std::vector<double> y, w;
      for (const Row& r : rows) {
        if (r.sex != c / 3 + 1 || r.region != c % 3 + 1) continue;
        X.push_back({1.0, r.year - 1990.0});
        y.push_back(r.rate);
        w.push_back(1.0 / (r.se * r.se));
      }
      double sse = 0.0;
      const double slope = Wls(X, y, w, sse)[1];
      const std::vector<std::string> apc = Find(lines, "apc", c, 0, 2);
      ASSERT_EQ(apc.size(), 14u);
      for (size_t f = 6; f <= 8; ++f) EXPECT_EQ(apc[f], "0") << f;
      EXPECT_REL_NEAR(std::stod(apc[10]), slope, 1e-9);
      EXPECT_REL_NEAR(std::stod(Find(lines, "model", c, 0)[5]), sse, 1e-9);
    }
  }
}

// Pairwise: the comparison phase runs (from a dictionary and from a session
// file, on 4 and on 1 thread); with no trendknots the F statistic is the
// closed form ((SSE0 - SSE1 - SSE2) / (SSE1 + SSE2)) (2n - 4) / 1 of the
// parallel lines (two intercepts, one slope) against two separate lines.
TEST_F(RunTypeDumpTest, APairwiseRunComparesTheCohortsOfEveryBlock) {
  const std::string ini = SampleDictionary("pairwise", "pairwise=parallel\nmaximum trendknots=0\n");
  const Lines lines = RunAndDump(ini);
  const Lines comparisons = Section(lines, "comparison");
  ASSERT_EQ(comparisons.size(), 6u);
  const std::vector<Row> rows = SampleRows();
  const int pairs[6][2] = {{0, 1}, {0, 2}, {1, 2}, {3, 4}, {3, 5}, {4, 5}};
  for (size_t c = 0; c < 6; ++c) {
    SCOPED_TRACE(c);
    const auto& l = comparisons[c];
    ASSERT_EQ(l.size(), 8u);
    EXPECT_EQ(std::stoi(l[1]), static_cast<int>(6 + c));
    EXPECT_EQ(std::stoi(l[2]), pairs[c][0]);
    EXPECT_EQ(std::stoi(l[3]), pairs[c][1]);
    EXPECT_EQ(l[4], "parallel");
    const LogData a = Log(rows, pairs[c][0] / 3 + 1, pairs[c][0] % 3 + 1);
    const LogData b = Log(rows, pairs[c][1] / 3 + 1, pairs[c][1] % 3 + 1);
    std::vector<std::vector<double>> X0, X1;
    std::vector<double> y = a.y, w = a.w;
    y.insert(y.end(), b.y.begin(), b.y.end());
    w.insert(w.end(), b.w.begin(), b.w.end());
    for (double x : a.x) X0.push_back({1.0, 0.0, x});
    for (double x : b.x) X0.push_back({0.0, 1.0, x});
    for (double x : a.x) X1.push_back({1.0, x});
    double sse0 = 0.0, sse1 = 0.0, sse2 = 0.0;
    Wls(X0, y, w, sse0);
    Wls(X1, a.y, a.w, sse1);
    Wls(X1, b.y, b.w, sse2);
    const double n = static_cast<double>(a.x.size());
    EXPECT_REL_NEAR(std::stod(l[5]), (sse0 - sse1 - sse2) / (sse1 + sse2) * (2 * n - 4), 1e-9);
    const double p = std::stod(l[6]);
    EXPECT_TRUE(p > 0.0 && p <= 1.0) << p;
    EXPECT_EQ(l[7], p > 0.05 ? "1" : "0");
  }

  // The same session saved by the session window and run on one thread.
  const XSExportDict dict(ini.c_str(), true);
  const std::unique_ptr<knSession> sessionMade = knSessionFromDictionary::Make(dict, false, false);
  knSession& session = *sessionMade;
  session.Write(PathOf("pairwise.kns").c_str());
  EXPECT_EQ(Section(RunAndDump(PathOf("pairwise.kns"), "1"), "comparison"), comparisons);
}

// Jump, comparability ratio and standard analysis of every by-group: the
// labels name the type; the jump of the straight line is the coefficient of
// a step that is 1 from the jump location on; the ratio's interval and test
// are those of C = 1.05 with variance V = 1e-4 (C +- z sqrt(V); t = 0.05 /
// 0.01 = 5, p = erfc(5 / sqrt 2)).
TEST_F(RunTypeDumpTest, AJumpAndComparabilityRunDumpsBothAndLabelsTheTypes) {
  const Lines lines = RunAndDump(SampleDictionary(
      "jump", "jump model=true\ncomparability ratio=true\ninclude standard analysis=true\njump location=2005\n"
              "comparability ratio value=1.05\ncr variance=0.0001\nmaximum trendknots=1\n"));
  EXPECT_EQ(Headers(lines),
            (std::vector<std::string>{"model", "apc", "aapc", "ftest", "error", "jump", "cr"}));
  EXPECT_TRUE(Section(lines, "error").empty());
  const char* types[] = {"Jump", "Comparability", "Standard"};
  const char* groups[] = {"Male \\ North", "Male \\ Central", "Male \\ South",
                          "Female \\ North", "Female \\ Central", "Female \\ South"};
  for (int i = 0; i < 18; ++i)
    EXPECT_EQ(Find(lines, "model", i, 0)[2], std::string(groups[i / 3]) + " \\ " + types[i % 3]);
  EXPECT_EQ(Section(lines, "jump").size(), 12u);  // 6 jump cohorts, k = 0 and 1
  EXPECT_EQ(Section(lines, "cr").size(), 12u);
  for (const auto& l : Section(lines, "jump")) EXPECT_EQ(std::stoi(l[1]) % 3, 0);
  for (const auto& l : Section(lines, "cr")) EXPECT_EQ(std::stoi(l[1]) % 3, 1);

  const std::vector<Row> rows = SampleRows();
  for (int g = 0; g < 6; ++g) {
    SCOPED_TRACE(g);
    const LogData d = Log(rows, g / 3 + 1, g % 3 + 1);
    std::vector<std::vector<double>> X;
    for (double x : d.x) X.push_back({1.0, x, x + 1990.0 >= 2005.0 ? 1.0 : 0.0});
    double sse = 0.0;
    const std::vector<double> beta = Wls(X, d.y, d.w, sse);
    const auto jump = Find(lines, "jump", 3 * g, 0, 2);
    EXPECT_EQ(std::stod(jump[3]), 2005.0);
    EXPECT_REL_NEAR(std::stod(jump[4]), beta[2], 1e-8);
    EXPECT_LT(std::stod(jump[5]), beta[2]);
    EXPECT_GT(std::stod(jump[6]), beta[2]);
    EXPECT_REL_NEAR(std::stod(Find(lines, "model", 3 * g, 0)[5]), sse, 1e-9);

    const auto cr = Find(lines, "cr", 3 * g + 1, 0, 2);
    EXPECT_EQ(std::stod(cr[3]), 1.05);
    EXPECT_NEAR((std::stod(cr[4]) + std::stod(cr[5])) / 2.0, 1.05, 1e-12);
    EXPECT_NEAR((std::stod(cr[5]) - 1.05) / 0.01, 1.959963984540054, 1e-9);
    EXPECT_REL_NEAR(std::stod(cr[6]), std::erfc(5.0 / std::sqrt(2.0)), 1e-6);

    // The standard analysis is the straight line of the data as given.
    EXPECT_REL_NEAR(std::stod(Find(lines, "apc", 3 * g + 2, 0, 2)[6]), LineAPC(d), 1e-9);
  }
}

// Delay and non-delay data: each by-group gives a delay cohort (the delay
// columns, rates and SEs times exp(0.02 (year - 1990))) and a non-delay
// cohort (the rates), labelled so; each fits its own columns.
TEST_F(RunTypeDumpTest, ADelayRunFitsAndLabelsBothKindsOfData) {
  std::vector<Row> rows = SampleRows();
  std::string data = "Sex\tRegion\tYear\tAge-Adjusted Rate\tStandard Error\tDelay Rate\tDelay SE\n";
  std::vector<Row> delayed;
  for (const Row& r : rows) {
    Row d = r;
    const double g = std::exp(0.02 * (r.year - 1990));
    d.rate = r.rate * g;
    d.se = r.se * g;
    delayed.push_back(d);
    data += std::to_string(r.sex) + "\t" + std::to_string(r.region) + "\t" + std::to_string(r.year) + "\t" +
            Num(r.rate) + "\t" + Num(r.se) + "\t" + Num(d.rate) + "\t" + Num(d.se) + "\n";
  }
  const Lines lines = RunAndDump(
      Dictionary("delay", data, "Var6Name=Delay Rate\nVar7Name=Delay SE\n", "delay type=both\nmaximum trendknots=0\n"));
  EXPECT_EQ(Headers(lines), (std::vector<std::string>{"model", "apc", "aapc", "ftest", "error"}));
  const char* groups[] = {"Male \\ North", "Male \\ Central", "Male \\ South",
                          "Female \\ North", "Female \\ Central", "Female \\ South"};
  for (int g = 0; g < 6; ++g) {
    SCOPED_TRACE(g);
    EXPECT_EQ(Find(lines, "model", 2 * g, 0)[2], std::string(groups[g]) + " \\ Delay");
    EXPECT_EQ(Find(lines, "model", 2 * g + 1, 0)[2], std::string(groups[g]) + " \\ Non-Delay");
    EXPECT_REL_NEAR(std::stod(Find(lines, "apc", 2 * g, 0, 2)[6]), LineAPC(Log(delayed, g / 3 + 1, g % 3 + 1)),
                    1e-9);
    EXPECT_REL_NEAR(std::stod(Find(lines, "apc", 2 * g + 1, 0, 2)[6]), LineAPC(Log(rows, g / 3 + 1, g % 3 + 1)),
                    1e-9);
  }
}

// Age-adjusted rates computed from counts: R = 100,000, rate_a = c_a / P_a R,
// AAR = sum rate_a p_a / S; the straight line of ln AAR under constant
// variance (unweighted).
TEST_F(RunTypeDumpTest, AnAgeAdjustedRunFitsTheRatesItComputes) {
  const double stdPop[3] = {0.5, 0.3, 0.2};
  std::string data = "Sex\tYear\tAge\tCount\tPopulation\tStandard Population\n";
  std::vector<double> x[2], y[2], w[2];
  for (int sex = 1; sex <= 2; ++sex)
    for (int year = 1990; year < 2010; ++year) {
      double aar = 0.0;
      for (int a = 0; a < 3; ++a) {
        const double population = 100000.0 + 5000.0 * a + 100.0 * (year - 1990);
        const double count = std::round((20.0 + 30.0 * a) * sex * std::exp((0.01 * a - 0.02) * (year - 1990)) +
                                        3.0 * std::sin(year + a));
        aar += count / population * 100000.0 * stdPop[a];
        data += std::to_string(sex) + "\t" + std::to_string(year) + "\t" + std::to_string(a + 1) + "\t" + Num(count) +
                "\t" + Num(population) + "\t" + Num(stdPop[a]) + "\n";
      }
      x[sex - 1].push_back(year - 1990.0);
      y[sex - 1].push_back(std::log(aar));
      w[sex - 1].push_back(1.0);
    }
  tktest::WriteFileBytes(PathOf("aar.txt"), data);
  tktest::WriteFileBytes(PathOf("aar.ini"),
                         "[Datafile Options]\nDatafile name=aar.txt\nField delimiter=tab\nMissing character=period\n"
                         "Variable names included=true\n\n[Variables]\nVar1Name=Sex\nVar1Type=by-var\n"
                         "Var2Name=Year\nVar2Type=independent variable\nVar3Name=Age\nVar4Name=Count\n"
                         "Var4Type=count\nVar5Name=Population\nVar5Type=population\nVar6Name=Standard Population\n"
                         "Var6Type=standard population\n\n[Session Options]\nrun type=calculated\n"
                         "dependent variable type=age-adjusted rate\nhet error=constant variance\nmaximum trendknots=0\n");
  const Lines lines = RunAndDump(PathOf("aar.ini"));
  EXPECT_TRUE(Section(lines, "error").empty());
  for (int sex = 0; sex < 2; ++sex) {
    SCOPED_TRACE(sex);
    std::vector<std::vector<double>> X;
    for (double v : x[sex]) X.push_back({1.0, v});
    double sse = 0.0;
    const double apc = 100.0 * (std::exp(Wls(X, y[sex], w[sex], sse)[1]) - 1.0);
    EXPECT_REL_NEAR(std::stod(Find(lines, "apc", sex, 0, 2)[6]), apc, 1e-9);
    EXPECT_REL_NEAR(std::stod(Find(lines, "model", sex, 0)[5]), sse, 1e-9);
  }
}

// Clustering (a session file: the dictionaries have no clustering switch):
// six age groups, groups 1-3 on 50 + 2t per 100,000 and 4-6 on 120 - 3t,
// cluster into the two trends; each cluster is one record, the straight
// line of its groups' age-adjusted rate.
TEST_F(RunTypeDumpTest, AClusteringRunDumpsOneRecordPerCluster) {
  std::string text;
  for (int t = 0; t < 20; ++t)
    for (int g = 0; g < 6; ++g) {
      const double rate = (g < 3 ? 50.0 + 2.0 * t : 120.0 - 3.0 * t) + std::sin(1.3 * t + 2.1 * g);
      text += "1," + std::to_string(2000 + t) + "," + std::to_string(g + 1) + "," + Num(rate) + ",100000,1000\n";
    }
  tktest::WriteFileBytes(PathOf("k.csv"), text);
  knSession s;
  tktest::UseAgeAdjustedClustering(s, PathOf("k.csv"));
  s.Write(PathOf("k.kns").c_str());

  const Lines lines = RunAndDump(PathOf("k.kns"));
  EXPECT_EQ(Headers(lines), (std::vector<std::string>{"model", "apc", "aapc", "ftest", "error"}));
  const Lines models = Section(lines, "model");
  ASSERT_EQ(models.size(), 2u);
  // Linear scale, constant variance: each cluster's rate (equal standard
  // populations: the mean of its groups' rates) on a straight line.
  const char* labels[2] = {"1 \\ Cluster 1 (a1 to a3)", "1 \\ Cluster 2 (a4 to a6)"};
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(models[static_cast<size_t>(c)][2], labels[c]);
    std::vector<std::vector<double>> X;
    std::vector<double> y, w;
    for (int t = 0; t < 20; ++t) {
      double rate = 0.0;
      for (int g = 3 * c; g < 3 * c + 3; ++g)
        rate += ((g < 3 ? 50.0 + 2.0 * t : 120.0 - 3.0 * t) + std::sin(1.3 * t + 2.1 * g)) / 3.0;
      X.push_back({1.0, static_cast<double>(t)});
      y.push_back(rate);
      w.push_back(1.0);
    }
    double sse = 0.0;
    Wls(X, y, w, sse);
    EXPECT_REL_NEAR(std::stod(models[static_cast<size_t>(c)][5]), sse, 1e-6);
  }
}

// Every text tool prints its usage on --help and exits 0; an input file
// that is missing, or a folder, is named in plain words (exit 1).
TEST_F(OutputFileDumpTest, TheToolsGiveTheirUsageAndNameAMissingInput) {
  using ToolMain = int (*)(int, const char* const*, std::ostream&, std::ostream&);
  struct Tool {
    const char* name;
    ToolMain main;
    std::vector<std::string> more;  // arguments after the input
  } tools[] = {{"tk-dump", &OutputFileDump::Main, {}},
               {"tk-tables", &TableDump::Main, {}},
               {"tk-export", &ExportTool::Main, {"--all", "--dir", dir_}}};
  const std::string missing = PathOf("none.kno");
  for (const Tool& tool : tools) {
    SCOPED_TRACE(tool.name);
    auto run = [&](std::vector<std::string> args, std::string& out, std::string& err) {
      args.insert(args.begin(), tool.name);
      std::vector<const char*> argv;
      for (const std::string& a : args) argv.push_back(a.c_str());
      argv.push_back(nullptr);
      std::ostringstream o, e;
      const int status = tool.main(static_cast<int>(args.size()), argv.data(), o, e);
      out = o.str();
      err = e.str();
      return status;
    };
    std::string out, err;
    EXPECT_EQ(run({"--help"}, out, err), 0);
    EXPECT_EQ(out.rfind(std::string("usage: ") + tool.name + " OUTPUT", 0), 0u) << out;
    EXPECT_EQ(err, "");
    std::vector<std::string> args = {missing};
    args.insert(args.end(), tool.more.begin(), tool.more.end());
    EXPECT_EQ(run(args, out, err), 1);
    EXPECT_EQ(err, std::string(tool.name) + ": the file " + missing + " does not exist\n");
    args[0] = dir_;
    EXPECT_EQ(run(args, out, err), 1);
    EXPECT_EQ(err, std::string(tool.name) + ": " + dir_ + " is a folder, not an output file\n");
  }
}

}  // namespace
