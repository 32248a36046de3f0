/*
 * Runs ProcessAgeRegroupings on made-up rates and checks what it files. Data builds one table of
 * rates and standard errors per regrouping, and a ListValidator decides which of them are refused.
 * Good regroupings are fitted and bad ones are filed unfitted with the validator's message, both
 * in the holder passed to the call. The label parts go to the output handler handler_, which the
 * calculators of the threaded test share, and ClusterLabelCount reads them back from there.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/knBackgroundProgressTrackerWithBar.h"
#include "engine/calculator/CalculatorFixture.h"
#include "engine/calculator/knAgeGroupValidator.h"
#include "engine/calculator/knCalculator.h"
#include "results/knCalcData.h"
#include "results/knCalcDataHandler.h"
#include "results/knTable.h"

namespace {

using calctest::CalculatorTest;
using calctest::Range;
using Regrouped = KnVector<KnVector<KnVector<double>>>;

// Marks the listed regroupings bad with "bad <g>".
class ListValidator : public knAgeGroupValidator {
 public:
  explicit ListValidator(std::set<uint32_t> bad) : bad_(std::move(bad)) {}
  // A refusal's text stays in message_ until the next refusal or Reset. This state changes during
  // a run, so a validator must not be shared between threads.
  void Reset() override { message_ = ""; }
  bool ValidateIndivAgeGroup(const Regrouped&, uint32_t g) override {
    if (!bad_.count(g)) return true;
    message_ = "bad ";
    message_ << static_cast<int32_t>(g);
    return false;
  }
  KnString GetMessage() const override { return message_; }

 private:
  std::set<uint32_t> bad_;
  KnString message_;
};

constexpr int kN = 16;

// Runs f; a KnException becomes a test failure with its message and path.
template <class F>
void Checked(F&& f) {
  // The failure is recorded without ending the test. The worker threads need this too: an
  // exception that leaves a std::thread's function terminates the whole process.
  try {
    f();
  } catch (const KnException& e) {
    ADD_FAILURE() << e.GetErrorMessage() << " | " << e.GetCallpath();
  }
}

class Regroupings : public CalculatorTest {
 protected:
  void SetUp() override {
    CalculatorTest::SetUp();
    knSession& s = Session();
    s.SetBool(knSession::NV_CUSTOM_GROUPS, true);
    s.SetInt(knSession::NV_MODEL_SELECTION, knSession::SEL_BIC);
    s.SetInt(knSession::NV_MIN_KNOTS, 0);
    // With 0 to 1 trendknots, each good regrouping gets two models.
    s.SetInt(knSession::NV_MAX_KNOTS, 1);
    s.SetInt(knSession::NV_HETEROSCEDASTICITY, 2);
    s.SetInt(knSession::NV_CI_METHOD, 0);
    for (const char* label : {"0-39", "40-64", "65+"}) {
      knAdjustVarFormat f;
      f.label = label;
      s.AddAdjustmentFormat(f);
    }
    base_ = Range(kN, 2001.0);
    // The constant 1.0 only fills the observed column; ProcessAgeRegroupings overwrites it with
    // the rates of the regrouping it fits.
    SetCohort(base_, {std::vector<double>(kN, 1.0)});
    KnVector<KnString> parts;
    parts.AddElement(KnString("Female"));
    template_.SetCohortLabel(parts);
  }
  // Regrouping g: rate (g + 1) (10 + i + bend), standard error 0.1 + 0.01 i.
  static Regrouped Data(int R) {
    Regrouped d;
    for (int g = 0; g < R; ++g) {
      KnVector<KnVector<double>> rows;
      for (int i = 0; i < kN; ++i) {
        KnVector<double> v;
        // For g = 1 and i = 10 the rate is 2 * (20 + 1.4) = 42.8 plus the sine term. Without that
        // term the rates would lie exactly on two lines joined at i = 8, and a fit with one
        // trendknot would leave no error.
        v.AddElement((g + 1) * (10.0 + i + (i > 8 ? 0.7 * (i - 8) : 0.0)) + 0.05 * std::sin(3.1 * i));
        v.AddElement(0.1 + 0.01 * i);
        rows.AddElement(v);
      }
      d.AddElement(rows);
    }
    return d;
  }
  int32_t ClusterLabelCount() {
    // A copy, so that the setting below does not leak into the session the calculator runs with.
    knSession s = Session();
    s.SetInt(knSession::NV_ADVANCED_ANALYSIS, 2);
    KnString joined;
    int32_t i = 0;
    try {
      // The number of stored parts is found by asking for index 0, 1, 2 and so on until
      // GetLabelParts throws; the index that failed is the count. The text placed in joined is not
      // used.
      for (;; ++i) handler_->GetCombosToUpdate().GetLabelParts(i, &s, false, joined);
    } catch (const KnException&) {
    }
    return i;
  }

  std::vector<double> base_;
  knCalcData template_;
  knCalcDataHandler holder_{0};
};

// G = 3, base 2, the second regrouping invalid: the fits are numbered 6 and
// 7, the bad one is filed with its own rates on the data's x scale, and
// every record is labelled with its group.
TEST_F(Regroupings, FitsAndFilesEveryRegroupingInOrder) {
  Session().SetInt(knSession::NV_CI_METHOD, knSession::CI_EMPIRICAL_QUANTILE);
  Session().SetBool(knSession::NV_EMPQ_FINAL_MODEL_ONLY, true);
  std::vector<int32_t> numbers;
  calc_->SetIntervalDispatch([&](knTable&, const knCalculator::IntervalRequest& r) {
    // Repeated requests for the same cohort in a row are recorded once, so the list shows the
    // order of cohorts and not the number of requests.
    if (numbers.empty() || numbers.back() != r.lCohortNumber) numbers.push_back(r.lCohortNumber);
  });
  ListValidator validator({1});
  const Regrouped data = Data(3);
  Checked([&] { calc_->ProcessAgeRegroupings(&template_, nullptr, &holder_, 0, 2, data, validator); });
  // Numbering starts at base * G = 2 * 3 = 6 and moves on only for fitted regroupings. The refused
  // one takes no number, so the third regrouping gets 7, not 8.
  EXPECT_EQ(numbers, (std::vector<int32_t>{6, 7}));

  ASSERT_EQ(holder_.GetNumCalcData(), 3);
  const char* labels[] = {"0-39", "40-64", "65+"};
  for (int g = 0; g < 3; ++g) {
    SCOPED_TRACE(testing::Message() << "regrouping " << g);
    const knCalcData& d = *holder_.GetCalcData(g);
    EXPECT_EQ(d.GetIsThisAGoodCohort(), g != 1);
    const KnVector<KnString> parts = d.GetCohortLabel();
    ASSERT_EQ(parts.GetNumElements(), 2u);
    EXPECT_STREQ(parts[0].GetCString(), "Female");
    EXPECT_STREQ(parts[1].GetCString(), labels[g]);
    EXPECT_STREQ(d.GetClusterLabel().GetCString(), labels[g]);
  }
  const knCalcData& bad = *holder_.GetCalcData(1);
  EXPECT_NE(std::string(bad.GetCohortBadDescription()).find("bad 1"), std::string::npos);
  // A refused regrouping still carries one model, whose graph holds the raw data: x in column 1,
  // the rate in column 2 and its standard error in column 4.
  ASSERT_EQ(bad.GetNumModels(), 1);
  const kn::Matrix& graph = bad.GetModel(0).GetGraphMatrix();
  ASSERT_EQ(graph.Nrows(), kN);
  for (int i = 1; i <= kN; ++i) {
    EXPECT_EQ(graph(i, 1), base_[i - 1]);  // x restored before filing
    EXPECT_EQ(graph(i, 2), data[1][i - 1][0]);
    EXPECT_EQ(graph(i, 4), data[1][i - 1][1]);
  }
  EXPECT_EQ(holder_.GetCalcData(0)->GetNumModels(), 2);
  EXPECT_EQ(holder_.GetCalcData(2)->GetNumModels(), 2);
  // Labels are kept for all three groups, the refused one included.
  EXPECT_EQ(holder_.GetAllClusterAgeGroupLabels().GetNumElements(), 3u);
  EXPECT_EQ(ClusterLabelCount(), 3);
}

// Weights by the heteroscedasticity option (r the rate, s its standard
// error); the log-linear model divides the variance by r^2.
TEST_F(Regroupings, WeightsFollowTheVarianceOption) {
  struct Case {
    int h;
    bool log;
    // For r = 10 and s = 0.1, option 1 gives 0.1 and option 2 gives 100, or 10000 in the
    // log-linear model, where the factor r * r = 100 comes in.
    double (*weight)(double r, double s);
  } cases[] = {
      {0, false, [](double, double) { return 1.0; }},
      {0, true, [](double, double) { return 1.0; }},
      {1, false, [](double r, double) { return 1.0 / r; }},
      {2, false, [](double, double s) { return 1.0 / (s * s); }},
      {2, true, [](double r, double s) { return r * r / (s * s); }},
      {3, true, [](double r, double) { return r * r; }},
      {4, false, [](double, double s) { return 1.0 / (s * s); }},
  };
  const Regrouped data = Data(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "h = " << c.h << (c.log ? " log" : " linear"));
    Session().SetInt(knSession::NV_HETEROSCEDASTICITY, c.h);
    Session().SetBool(knSession::NV_LOG_MODEL, c.log);
    // Each case starts from a new cohort, because the run before it has overwritten the rates,
    // weights and standard errors.
    SetCohort(base_, {std::vector<double>(kN, 1.0)});
    knCalcDataHandler holder(0);
    ListValidator validator({});
    Checked([&] { calc_->ProcessAgeRegroupings(&template_, nullptr, &holder, 0, 0, data, validator); });
    ASSERT_EQ(holder.GetNumCalcData(), 1);
    for (int i = 1; i <= kN; ++i) {
      const double r = data[0][i - 1][0], s = data[0][i - 1][1];
      // The tolerance is relative because the weights differ by orders of magnitude between the
      // options, from below 0.1 to 10000 and more.
      EXPECT_NEAR((*calc_->gpcvWgt)(i), c.weight(r, s), 1e-12 * c.weight(r, s));
      EXPECT_EQ((*calc_->gpmY)(i, 1), c.log ? std::log(r) : r);
      // The standard error is stored as given even in the log-linear model; the change of scale
      // goes into the weight alone.
      EXPECT_EQ((*calc_->gpmSE)(i, 1), s);
    }
  }
}

TEST_F(Regroupings, EveryRegroupingInvalidFilesBadRecordsOnTheDataScale) {
  ListValidator validator({0, 1, 2});
  Checked([&] { calc_->ProcessAgeRegroupings(&template_, nullptr, &holder_, 0, 0, Data(3), validator); });
  ASSERT_EQ(holder_.GetNumCalcData(), 3);
  for (int g = 0; g < 3; ++g) EXPECT_FALSE(holder_.GetCalcData(g)->GetIsThisAGoodCohort());
  // Column 2 of gpmX must be back on the data's scale even when nothing was fitted, or later users
  // of the calculator would see shifted x values.
  for (int i = 1; i <= kN; ++i) EXPECT_EQ((*calc_->gpmX)(i, 2), base_[i - 1]);
  EXPECT_EQ(ClusterLabelCount(), 3);
}

TEST_F(Regroupings, CancelAtEntryFilesNothing) {
  // The flag is already set when the call begins, so neither records nor labels appear, yet the
  // tracker is still marked as started.
  std::atomic<bool> cancel{true};
  knBackgroundProgressTrackerWithBar tracker(nullptr, 0, 100, 0, &cancel);
  ListValidator validator({});
  Checked([&] { calc_->ProcessAgeRegroupings(&template_, &tracker, &holder_, 0, 0, Data(3), validator); });
  EXPECT_EQ(holder_.GetNumCalcData(), 0);
  EXPECT_EQ(holder_.GetAllClusterAgeGroupLabels().GetNumElements(), 0u);
  EXPECT_EQ(ClusterLabelCount(), 0);
  EXPECT_TRUE(tracker.GetStarted());
}

// Fewer regroupings than groups: the label step skips the missing record.
TEST_F(Regroupings, LabelStepToleratesAMissingRecord) {
  ListValidator validator({});
  // Two regroupings meet three groups: records follow the data and labels follow the groups, so
  // there are 2 records but 3 labels.
  Checked([&] { calc_->ProcessAgeRegroupings(&template_, nullptr, &holder_, 0, 0, Data(2), validator); });
  ASSERT_EQ(holder_.GetNumCalcData(), 2);
  EXPECT_STREQ(holder_.GetCalcData(1)->GetClusterLabel().GetCString(), "40-64");
  EXPECT_EQ(holder_.GetAllClusterAgeGroupLabels().GetNumElements(), 3u);
  EXPECT_EQ(ClusterLabelCount(), 3);
}

// Two workers sharing the run's output handler append their label parts
// without losing any.
TEST_F(Regroupings, WorkersShareTheCombinationsSafely) {
  constexpr int kWorkers = 4;
  std::vector<std::unique_ptr<knCalculator>> calcs;
  std::vector<std::unique_ptr<knCalcDataHandler>> holders;
  for (int w = 0; w < kWorkers; ++w) {
    // Each worker has its own calculator and holder; handler_ is the object whose shared use is
    // under test.
    auto c = std::make_unique<knCalculator>(nullptr, handler_.get());
    auto X = std::make_unique<kn::Matrix>(kN, 2);
    // Column 1 of the design is the intercept and column 2 is x.
    for (int i = 1; i <= kN; ++i) {
      (*X)(i, 1) = 1.0;
      (*X)(i, 2) = base_[i - 1];
    }
    c->gpmX = std::move(X);
    c->gpmY = std::make_unique<kn::Matrix>(kN, 1);
    c->gpcvWgt = std::make_unique<kn::ColumnVector>(kN);
    c->gpmSE = std::make_unique<kn::Matrix>(kN, 1);
    c->SetMatrices(kN);
    c->LoadCalcMembers(&Session(), 0);
    calcs.push_back(std::move(c));
    holders.push_back(std::make_unique<knCalcDataHandler>(w));
  }
  const Regrouped data = Data(3);
  std::vector<std::thread> threads;
  // The thread takes w by value, since the loop changes w while earlier threads may still be
  // running.
  for (int w = 0; w < kWorkers; ++w)
    threads.emplace_back([&, w] {
      ListValidator validator({});
      Checked([&] { calcs[w]->ProcessAgeRegroupings(&template_, nullptr, holders[w].get(), 0, w, data, validator); });
    });
  // All threads must end before the count reads the shared parts, and before the calculators and
  // holders they use go out of scope.
  for (std::thread& t : threads) t.join();
  // Three labels from each of 4 workers make 12; a lost append would give fewer.
  EXPECT_EQ(ClusterLabelCount(), 3 * kWorkers);
}

}  // namespace
