/*
 * Exercises knCalculationHandler from a small CSV session through to the written result file. The
 * fixtures build the session, label its cohorts and read them once through a cohort manager. Run
 * then verifies, sizes a progress tracker by the cohort count and executes on worker threads. The
 * checks read the file back with knCalcHandler, or compare the bytes of a one-thread run with
 * those of an eight-thread run. Some tests install their own fit function, which lets them raise,
 * cancel or capture the regression data inside a worker. One plain test calls the static
 * group-rate calculation without any session.
 */
#include "input/knCalculationHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <sstream>
#include <string>

#include "InputFixture.h"
#include "core/KnException.h"
#include "core/KnFormat.h"
#include "core/knMultiProgressTracker.h"
#include "engine/calculator/knCalculator.h"
#include "input/ResultRegistry.h"
#include "input/knCohortManager.h"
#include "results/knCalcData.h"
#include "results/knCalcDataHandler.h"
#include "results/knCalcHandler.h"

namespace {

using S = knSession;

// Cohort c (by code c + 1) over years 2000..2000+n-1: a log-linear rate with
// a join in the middle and a small wiggle, its standard error 2% of it.
std::string CohortLines(int c, int n, bool decreasingAtEnd = false) {
  std::ostringstream out;
  // Seventeen significant digits let a double survive the trip through text, so the parsed rate is
  // the computed one.
  out.precision(17);
  for (int i = 0; i < n; ++i) {
    int year = 2000 + i;
    if (decreasingAtEnd && i == n - 1) year = 2000;
    // Both slopes multiply i - n / 2, which is 0 at the join, so the two pieces meet there without
    // a jump. With n = 14 the join is at i = 7, year 2007, where the rate is 40 before the wiggle.
    // The later slope depends on the cohort: -0.02, -0.04 and -0.06 for c = 0, 1 and 2, then -0.02
    // again for c = 3.
    const double slope = i < n / 2 ? 0.03 : -0.02 * (1 + c % 3);
    const double rate = 40.0 * std::exp(slope * (i - n / 2)) * (1.0 + 0.01 * std::sin(1.7 * i + c));
    out << (c + 1) << "," << year << "," << rate << "," << 0.02 * rate << "\n";
  }
  return out.str();
}

// Shared helpers for the handler tests. A session has to be labelled and counted before it goes to
// a handler; Cohorts does both itself, while a test that calls MakeSession directly leaves that to
// RunCapturing. The core count is set on the session before the handler is built from it.
class knCalculationHandlerTest : public tkinput::InputTest {
 protected:
  // Columns: cohort, year, rate, standard error; BIC with parametric
  // intervals, 0..maxK trendknots.
  knSession& Cohorts(int count, int n, int maxK, int decreasingCohort = -1) {
    std::string text;
    for (int c = 0; c < count; ++c) text += CohortLines(c, n, c == decreasingCohort);
    // Column numbers start at 1, and the trailing {1} makes the cohort code the by-variable.
    knSession& s = MakeSession("d.csv", text,
                               {{S::KV_INDEPENDENT, 2}, {S::KV_DEPENDENT, 3}, {S::KV_STANDARD_ERROR, 4}}, {1});
    s.SetInt(S::NV_HETEROSCEDASTICITY, S::HETER_STANDARD_ERROR);
    s.SetBool(S::NV_LOG_MODEL, true);
    s.SetInt(S::NV_MODEL_SELECTION, S::SEL_BIC);
    s.SetInt(S::NV_CI_METHOD, 0);
    s.SetInt(S::NV_MIN_KNOTS, 0);
    s.SetInt(S::NV_MAX_KNOTS, maxK);
    LabelCohorts(s, count);
    CountObservations(s);
    return s;
  }

  // Labels "1", "2", ... for the by-variable codes.
  static void LabelCohorts(knSession& s, int count) {
    KnFormat format;
    // Each code is its own label, so the tests can compare a record's cohort label with
    // std::to_string(i + 1).
    for (int c = 1; c <= count; ++c) format.AddLine(std::to_string(c).c_str(), std::to_string(c).c_str(), -1);
    s.GetByVar(0).SetFormat(&format);
  }

  static void CountObservations(knSession& s) {
    KnString file;
    s.GetString(S::SV_INPUT_FILE, file);
    // The manager is a local that ends with this function, so the read matters for what it leaves
    // in the session passed to it.
    knCohortManager manager(&s, file, KnString(","), false);
    manager.ReadAllCohorts();
  }

  // Verifies and runs; the output file's name is returned.
  bool Run(knCalculationHandler& handler, const std::string& name, knMultiProgressTracker** ppTracker = nullptr) {
    // A refusal by Verify is reported here with its call path and raised again. That keeps it
    // visible in a test that expects an exception from the run itself: the caller's catch may take
    // it, but the failure is already recorded.
    try {
      handler.Verify(true);
    } catch (const KnException& e) {
      ADD_FAILURE() << "Verify: " << e.GetErrorMessage() << " [" << e.GetCallpath() << "]";
      throw;
    }
    // The tracker is built after Verify, from the handler's cohort count. It replaces that of an
    // earlier Run, so after two runs tracker_ describes the second.
    tracker_ = std::make_unique<knMultiProgressTracker>(handler.GetNumCohorts());
    if (ppTracker != nullptr) *ppTracker = tracker_.get();
    return handler.ExecuteThreaded(KnString(PathOf(name).c_str()), tracker_.get());
  }

  // The output file's bytes with the run's two time fields (elapsed seconds,
  // start time) blanked.
  std::string WithoutTimes(const std::string& name) {
    std::string bytes = tktest::ReadFileBytes(PathOf(name));
    knCalcHandler reader(PathOf(name).c_str(), nullptr);
    // The two times are read through the reader and their byte pattern is then searched for, which
    // spares the test a fixed file offset. The 20 bytes are packed by hand because a struct of an
    // int32_t and two doubles would usually get padding after the integer and then not match the
    // file.
    char block[4 + 2 * sizeof(double)];
    const int32_t four = 4;
    const double elapsed = reader.GetNumericData(knCalcHandler::ND_ELAPSED_SECONDS);
    const double start = reader.GetNumericData(knCalcHandler::ND_START_TIME);
    std::memcpy(block, &four, 4);
    std::memcpy(block + 4, &elapsed, sizeof(double));
    std::memcpy(block + 4 + sizeof(double), &start, sizeof(double));
    // The length is passed explicitly because the block holds zero bytes, at which a plain C
    // string would end.
    const size_t at = bytes.find(std::string(block, sizeof block));
    EXPECT_NE(at, std::string::npos);
    // Only the 16 bytes of the two doubles are cleared; the 4 bytes before them stay and are still
    // compared. The file's length is unchanged, so everything after the block keeps its position.
    if (at != std::string::npos) bytes.replace(at + 4, 2 * sizeof(double), 2 * sizeof(double), '\0');
    return bytes;
  }

  // Held by the fixture so that a test can still ask for the position or the cancelled flag after
  // the run has returned or raised.
  std::unique_ptr<knMultiProgressTracker> tracker_;
};

// A stand-in fit that files the record as fitted with its data as the graph.
void FileRecord(knCalculator& calculator, knCalcData* pRecord, knCalcDataHandler* pHolder) {
  // Going by its name this call would mark the cohort as bad, yet
  // ADataProblemOfOneCohortLeavesTheOthersRunning expects cohorts filed through it to read back as
  // good.
  calculator.AddBadCohort(pRecord, pHolder);
}

// The one-thread file is the reference. Equal bytes show that neither the numbers nor the order of
// the records depend on which worker finishes first.
TEST_F(knCalculationHandlerTest, OneAndEightThreadsWriteIdenticalFilesInCohortOrder) {
  knSession& s = Cohorts(3, 14, 2);
  s.SetNumCores(1);
  knCalculationHandler one(&s);
  EXPECT_EQ(one.GetNumThreads(), 1);
  ASSERT_TRUE(Run(one, "one.kno"));
  // Eight is a request: the handler bounds it by the hardware, so fewer threads may run and the
  // count is not asserted for this handler.
  s.SetNumCores(8);
  knCalculationHandler eight(&s);
  ASSERT_TRUE(Run(eight, "eight.kno"));
  // Each cohort is worth 1000 steps, so three finished cohorts stand at 3000.
  EXPECT_EQ(tracker_->GetPosition(), 3000);
  EXPECT_EQ(WithoutTimes("one.kno"), WithoutTimes("eight.kno"));

  knCalcHandler reader(PathOf("eight.kno").c_str(), nullptr);
  ASSERT_EQ(reader.GetNumCalcData(), 3);
  for (int i = 0; i < 3; ++i) {
    const knCalcData& record = reader.GetCalcData(i);
    EXPECT_TRUE(record.GetIsThisAGoodCohort()) << i;
    EXPECT_STREQ(record.GetCohortLabelFull(), std::to_string(i + 1).c_str()) << i;
    // One model for each number of trendknots from 0 to 2.
    EXPECT_EQ(record.GetNumModels(), 3) << i;
  }
  // Zero means that the registry had nothing left to delete for this run once its file was
  // written.
  EXPECT_EQ(ResultRegistry::Instance().DeleteRun(eight.GetRunId()), 0);
}

TEST_F(knCalculationHandlerTest, ThreadsOneCohortWithResampledIntervalsGivesTheOneThreadFileOnEight) {
  // One cohort on eight workers: the seven idle ones take response chunks of
  // its resampling searches; the file must not change.
  knSession& s = Cohorts(1, 20, 2);
  s.SetInt(S::NV_MODEL_SELECTION, S::SEL_WBIC);
  s.SetInt(S::NV_CI_METHOD, S::CI_EMPIRICAL_QUANTILE);
  // 701 is not a multiple of 8, so the resamples cannot be shared out in equal parts among eight
  // workers.
  s.SetInt(S::NV_NUM_RESAMPLES, 701);
  s.SetNumCores(1);
  knCalculationHandler one(&s);
  ASSERT_TRUE(Run(one, "one.kno"));
  s.SetNumCores(8);
  knCalculationHandler eight(&s);
  ASSERT_TRUE(Run(eight, "eight.kno"));
  EXPECT_EQ(WithoutTimes("one.kno"), WithoutTimes("eight.kno"));
  knCalcHandler reader(PathOf("eight.kno").c_str(), nullptr);
  ASSERT_EQ(reader.GetNumCalcData(), 1);
  EXPECT_TRUE(reader.GetCalcData(0).GetIsThisAGoodCohort());
}

// With four times as many cohorts as requested threads, workers have to come back for more work.
// Record i must carry label i + 1, so a record filed in order of completion would show up here.
TEST_F(knCalculationHandlerTest, ThreadsThirtyTwoCohortsOnEightThreadsAreAllFiledInOrder) {
  knSession& s = Cohorts(32, 12, 1);
  s.SetNumCores(8);
  knCalculationHandler handler(&s);
  ASSERT_TRUE(Run(handler, "t.kno"));
  knCalcHandler reader(PathOf("t.kno").c_str(), nullptr);
  ASSERT_EQ(reader.GetNumCalcData(), 32);
  for (int i = 0; i < 32; ++i) {
    const knCalcData& record = reader.GetCalcData(i);
    EXPECT_TRUE(record.GetIsThisAGoodCohort()) << i;
    EXPECT_STREQ(record.GetCohortLabelFull(), std::to_string(i + 1).c_str()) << i;
  }
}

// A fit that raises in cohort 1, by a KnException or by running out of
// memory: the run raises that message once the other cohorts are done, and
// leaves nothing in the registry.
TEST_F(knCalculationHandlerTest, ThreadsAFitThatRaisesInOneCohortFailsTheRunWithItsMessage) {
  struct Case {
    const char* name;
    bool badAlloc;
    const char* message;
  };
  // The bad_alloc case has to arrive as a KnException as well, since the catch below takes nothing
  // else. Both start in a fit that may run on a worker thread, where an exception that leaves the
  // thread's function would end the process; the handler must therefore carry it over to the
  // caller.
  for (const Case& c : {Case{"KnException", false, "The fit of cohort 1 failed."},
                        Case{"bad_alloc", true, "Out of memory."}}) {
    SCOPED_TRACE(c.name);
    knSession& s = Cohorts(4, 10, 0);
    s.SetNumCores(4);
    knCalculationHandler handler(&s);
    // Atomic because fits on several workers may increment it at the same time.
    std::atomic<int> fitted{0};
    handler.SetFitFunction([&](knCalculator& calculator, knCalcData* pRecord, knBackgroundProgressTrackerWithBar*,
                               int32_t iCohort, int32_t, knCalcDataHandler* pHolder) {
      if (iCohort == 1) {
        if (c.badAlloc) throw std::bad_alloc();
        KnException::Generate("The fit of cohort 1 failed.", "test");
      }
      FileRecord(calculator, pRecord, pHolder);
      ++fitted;
    });
    try {
      Run(handler, std::string(c.name) + ".kno");
      ADD_FAILURE() << "the run did not raise";
    } catch (const KnException& e) {
      EXPECT_STREQ(e.GetErrorMessage(), c.message);
    }
    EXPECT_TRUE(tracker_->GetIsCancelled());
    // Four cohorts less the one that raises leave at most 3. The bound is not an equality because
    // the run is cancelled, and a cohort not yet started may then be skipped.
    EXPECT_LE(fitted.load(), 3);
    EXPECT_EQ(ResultRegistry::Instance().DeleteRun(handler.GetRunId()), 0);
  }
}

TEST_F(knCalculationHandlerTest, ThreadsACancelledRunReturnsFalseAndDeletesItsResults) {
  knSession& s = Cohorts(6, 10, 0);
  s.SetNumCores(3);
  knCalculationHandler handler(&s);
  // The lambda captures this pointer by reference, since the tracker can be sized only after
  // Verify. It must be set before ExecuteThreaded, because the fit of cohort 2 dereferences it.
  knMultiProgressTracker* pTracker = nullptr;
  handler.SetFitFunction([&](knCalculator& calculator, knCalcData* pRecord, knBackgroundProgressTrackerWithBar*,
                             int32_t iCohort, int32_t, knCalcDataHandler* pHolder) {
    // Filing comes before cancelling, so the run holds at least one result that has to be deleted.
    FileRecord(calculator, pRecord, pHolder);
    if (iCohort == 2) pTracker->SetIsCancelled(true);
  });
  handler.Verify(true);
  tracker_ = std::make_unique<knMultiProgressTracker>(handler.GetNumCohorts());
  pTracker = tracker_.get();
  EXPECT_FALSE(handler.ExecuteThreaded(KnString(PathOf("c.kno").c_str()), pTracker));
  EXPECT_EQ(ResultRegistry::Instance().DeleteRun(handler.GetRunId()), 0);
  // All six cohorts finished would stand at 6 x 1000 = 6000; a cancelled run must stop short of
  // that.
  EXPECT_LT(tracker_->GetPosition(), 6000);
}

// The regression data a fit receives, through a stand-in fit.
struct Captured {
  // Parallel arrays with one entry per observation: year, response, weight and standard error.
  // They stay empty for a cohort whose fit was not called.
  std::vector<double> x, y, w, s;
  bool zeroAdded = false;
};

class knCalculationHandlerRecordsTest : public knCalculationHandlerTest {
 protected:
  // Crude rates calculated from the counts over the populations, with
  // Poisson variances.
  static void UsePoissonCrudeRates(knSession& s) {
    s.SetBool(S::NV_DEPVAR_CALCULATED, true);
    s.SetInt(S::NV_DEPVAR_TYPE, S::DV_CRUDE_RATE);
    s.SetInt(S::NV_HETEROSCEDASTICITY, S::HETER_POISSON_CRUDE_RATE);
  }
  // One straight unlogged line: no trendknots, no placing rules.
  static void UseStraightLines(knSession& s) {
    s.SetBool(S::NV_LOG_MODEL, false);
    s.SetInt(S::NV_MAX_KNOTS, 0);
    s.SetInt(S::NV_MIN_OBS_END, 0);
    s.SetInt(S::NV_MIN_OBS_BETWEEN, 0);
  }
  // Runs the session with a fit that copies its input instead of fitting, and returns the copies
  // by cohort index. There are eight labels and eight slots, so a session may hold at most eight
  // cohorts; slots beyond those fitted stay empty. With pRecords given, the records are also read
  // back from the file, including cohorts that were never fitted.
  std::vector<Captured> RunCapturing(knSession& s, std::vector<knCalcData>* pRecords = nullptr) {
    LabelCohorts(s, 8);
    CountObservations(s);
    knCalculationHandler handler(&s);
    std::vector<Captured> out(8);
    std::mutex m;
    handler.SetFitFunction([&](knCalculator& calculator, knCalcData* pRecord, knBackgroundProgressTrackerWithBar*,
                               int32_t iCohort, int32_t, knCalcDataHandler* pHolder) {
      Captured c;
      // The calculator's matrices count rows and columns from 1, while the vectors filled here
      // count from 0: row 1 becomes x[0]. The year is in column 2 of the design matrix.
      for (int32_t i = 1; i <= calculator.gpmX->Nrows(); ++i) {
        c.x.push_back((*calculator.gpmX)(i, 2));
        c.y.push_back((*calculator.gpmY)(i, 1));
        c.w.push_back((*calculator.gpcvWgt)(i));
        c.s.push_back((*calculator.gpmSE)(i, 1));
      }
      c.zeroAdded = pRecord->IsCohortHadPointFiveAddedToZeroCount();
      {
        // The copy is made without the lock, and only the store into the shared vector takes it,
        // so workers hardly wait for each other.
        std::lock_guard<std::mutex> lock(m);
        out[static_cast<size_t>(iCohort)] = c;
      }
      FileRecord(calculator, pRecord, pHolder);
    });
    EXPECT_TRUE(Run(handler, "r.kno"));
    if (pRecords != nullptr) {
      knCalcHandler reader(PathOf("r.kno").c_str(), nullptr);
      for (int i = 0; i < reader.GetNumCalcData(); ++i) pRecords->push_back(reader.GetCalcData(i));
    }
    return out;
  }
};

// Crude rates from counts under the Poisson-rate model: count 25 over a
// population of 100,000 gives y = c / P R, s = sqrt(c) / P R and
// v = c 10^10 / P^2 whatever R is.
TEST_F(knCalculationHandlerRecordsTest, PoissonRateRecordsGiveRateStandardErrorAndWeight) {
  struct Case {
    int ratesPerN;
    double y, s, v;
  };
  // For count 25 and R = 100000, y = 25 / 100000 x 100000 = 25 and s = 5 / 100000 x 100000 = 5.
  // With R = 1000 both shrink a hundredfold to 0.25 and 0.05, while v stays at 25 x 10^10 / 10^10
  // = 25 and the weight at 1 / 25.
  for (const Case& c : {Case{100000, 25.0, 5.0, 25.0}, Case{1000, 0.25, 0.05, 25.0}}) {
    SCOPED_TRACE(c.ratesPerN);
    knSession& s = MakeSession("p.csv", "1,2000,25,100000\n1,2001,36,100000\n1,2002,49,100000\n",
                               {{S::KV_INDEPENDENT, 2}, {S::KV_DEPENDENT, 3}, {S::KV_COUNT, 3},
                                {S::KV_POPULATION, 4}},
                               {1});
    UsePoissonCrudeRates(s);
    UseStraightLines(s);
    s.SetInt(S::NV_RATES_PER_N, c.ratesPerN);
    const std::vector<Captured> got = RunCapturing(s);
    ASSERT_EQ(got[0].y.size(), 3u);
    EXPECT_DOUBLE_EQ(got[0].x[0], 2000.0);
    EXPECT_DOUBLE_EQ(got[0].y[0], c.y);
    EXPECT_DOUBLE_EQ(got[0].s[0], c.s);
    EXPECT_DOUBLE_EQ(got[0].w[0], 1.0 / c.v);
    EXPECT_DOUBLE_EQ(got[0].w[2], 1.0 / 49.0);
  }
}

TEST_F(knCalculationHandlerRecordsTest, AZeroCountUnderPoissonVarianceBecomesOneHalf) {
  knSession& s = MakeSession("z.csv", "1,2000,4\n1,2001,0\n1,2002,9\n",
                             {{S::KV_INDEPENDENT, 2}, {S::KV_DEPENDENT, 3}, {S::KV_COUNT, 3}}, {1});
  s.SetInt(S::NV_DEPVAR_TYPE, S::DV_COUNT);
  s.SetInt(S::NV_HETEROSCEDASTICITY, S::HETER_POISSON);
  UseStraightLines(s);
  const std::vector<Captured> got = RunCapturing(s);
  ASSERT_EQ(got[0].y.size(), 3u);
  // With the variance equal to the count, a zero would give the weight 1 / 0. Raised to 0.5 it
  // gives 1 / 0.5 = 2, and the record is flagged. The count of 9 keeps its weight of 1 / 9, so the
  // half goes to the zero and not to every count.
  EXPECT_DOUBLE_EQ(got[0].y[1], 0.5);
  EXPECT_DOUBLE_EQ(got[0].w[1], 2.0);  // v = y
  EXPECT_DOUBLE_EQ(got[0].w[2], 1.0 / 9.0);
  EXPECT_TRUE(got[0].zeroAdded);
}

// A decreasing year in cohort 1 and a population of 0 in cohort 2 each mark
// only that cohort as not analysed, with the reason; the others are fitted.
TEST_F(knCalculationHandlerRecordsTest, ADataProblemOfOneCohortLeavesTheOthersRunning) {
  knSession& s = MakeSession("e.csv",
                             "1,2000,25,1000\n1,2001,30,1000\n1,2002,35,1000\n"
                             "2,2000,25,1000\n2,2002,30,1000\n2,2001,35,1000\n"
                             "3,2000,25,1000\n3,2001,30,0\n3,2002,35,1000\n"
                             "4,2000,25,1000\n4,2001,30,1000\n4,2002,35,1000\n",
                             {{S::KV_INDEPENDENT, 2}, {S::KV_DEPENDENT, 3}, {S::KV_COUNT, 3},
                              {S::KV_POPULATION, 4}},
                             {1});
  UsePoissonCrudeRates(s);
  UseStraightLines(s);
  s.SetNumCores(4);
  std::vector<knCalcData> records;
  const std::vector<Captured> got = RunCapturing(s, &records);
  // A cohort that is not analysed still gets a record, so all four are in the file and records[i]
  // is cohort index i.
  ASSERT_EQ(records.size(), 4u);
  for (int i : {0, 3}) {
    EXPECT_TRUE(records[static_cast<size_t>(i)].GetIsThisAGoodCohort()) << i;
    EXPECT_EQ(got[static_cast<size_t>(i)].y.size(), 3u) << i;
  }
  for (int i : {1, 2}) EXPECT_FALSE(records[static_cast<size_t>(i)].GetIsThisAGoodCohort()) << i;
  const std::string sorted = records[1].GetCohortBadDescriptionRaw().GetCString();
  const std::string population = records[2].GetCohortBadDescriptionRaw().GetCString();
  // The index in the message starts at 0: index 1 is the cohort with code 2, whose years run 2000,
  // 2002, 2001.
  EXPECT_NE(sorted.find("not being sorted or By-Variable(s) not properly defined.  Cohort Index = 1"),
            std::string::npos)
      << sorted;
  EXPECT_NE(population.find("population was zero"), std::string::npos) << population;
}

TEST_F(knCalculationHandlerTest, ThreadCountIsTheSessionsCountBoundedByTheHardware) {
  knSession& s = Cohorts(1, 8, 0);
  // hardware_concurrency may return 0 when the count is unknown; the lower bound of 1 covers that.
  const int hardware = std::max(1u, std::thread::hardware_concurrency());
  struct Case {
    int16_t cores;
    int expected;
  };
  // 0 and NUM_CORES_NOT_SET both ask for all the hardware offers. 32000 still fits in an int16_t
  // and is cut down to the same number.
  for (const Case& c : {Case{1, 1}, Case{0, hardware}, Case{S::NUM_CORES_NOT_SET, hardware},
                        Case{32000, hardware}}) {
    s.SetNumCores(c.cores);
    knCalculationHandler handler(&s);
    EXPECT_EQ(handler.GetNumThreads(), c.expected) << c.cores;
  }
}

TEST_F(knCalculationHandlerTest, ANullSessionIsRefused) {
  try {
    // The constructor itself has to raise; reaching the next line fails the test.
    knCalculationHandler handler(nullptr);
    ADD_FAILURE();
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetErrorMessage(), "Session does not exist - invalid pointer.");
  }
}

// A clustering cohort: columns cohort, year, age group, count, population,
// standard population; age groups 1-3 follow 50 + 2t per 100,000, groups
// 4-6 follow 120 - 3t (with a wiggle of +-1), over 20 years.
class knCalculationHandlerClusteringTest : public knCalculationHandlerTest {
 protected:
  knSession& ClusterCohorts(int count) {
    std::ostringstream text;
    text.precision(17);
    for (int c = 0; c < count; ++c)
      for (int t = 0; t < 20; ++t)
        for (int g = 0; g < 6; ++g) {
          // The two trends cross at t = 14, where 50 + 28 and 120 - 42 are both 78, so the groups
          // differ by their course over time and not by level alone. The population is 100,000 and
          // rates are per 100,000, so the number written as the count is also the group's rate.
          const double rate = (g < 3 ? 50.0 + 2.0 * t : 120.0 - 3.0 * t) + std::sin(1.3 * t + 2.1 * g + c);
          text << (c + 1) << "," << 2000 + t << "," << g + 1 << "," << rate << ",100000,1000\n";
        }
    knSession& s = MakeSession("k.csv", text.str(),
                               {{S::KV_INDEPENDENT, 2}, {S::KV_ADJUSTMENT, 3}, {S::KV_COUNT, 4},
                                {S::KV_POPULATION, 5}, {S::KV_STANDARD_POPULATION, 6}, {S::KV_DEPENDENT, 4}},
                               {1});
    s.SetBool(S::NV_DEPVAR_CALCULATED, true);
    s.SetInt(S::NV_DEPVAR_TYPE, S::DV_AGE_ADJUSTED_RATE);
    s.SetInt(S::NV_RATES_PER_N, 100000);
    s.SetInt(S::NV_ADVANCED_ANALYSIS, 2);
    s.SetInt(S::NV_CLUSTER_SELECTION, S::CLUSTER_BIC);
    s.SetInt(S::NV_CLUSTER_ORDER, S::CLUSTER_ORDINAL);
    // Four is more than the two trends in the data, so the selection has to arrive at two by
    // itself.
    s.SetInt(S::NV_NUM_CLUSTERS, 4);
    s.SetDouble(S::NV_CLUSTER_ETA, 0.0);
    s.SetBool(S::NV_CLUSTER_MADWD, false);
    s.SetDouble(S::NV_COMPRESSION_NUMBER, 0.0);
    s.SetInt(S::NV_MIN_KNOTS, 0);
    s.SetInt(S::NV_MAX_KNOTS, 1);
    s.SetInt(S::NV_MODEL_SELECTION, S::SEL_BIC);
    s.SetInt(S::NV_NUM_PERMUTATIONS, 0);
    s.SetInt(S::NV_PERM_SEED, 8111);
    s.SetInt(S::NV_CI_METHOD, S::CI_PARAMETRIC);
    s.SetInt(S::NV_HETEROSCEDASTICITY, 0);
    s.SetBool(S::NV_LOG_MODEL, false);
    // These labels reappear in the cluster labels, as in "Cluster 1 (a1 to a3)".
    KnFormat ages;
    for (int g = 1; g <= 6; ++g)
      ages.AddLine(std::to_string(g).c_str(), ("a" + std::to_string(g)).c_str(), -1);
    s.GetKNVar(S::KV_ADJUSTMENT).SetFormat(&ages);
    LabelCohorts(s, count);
    CountObservations(s);
    return s;
  }
};

// Through the handler: the groups read from the file are clustered into the
// two trends and each cluster is filed as one fitted record.
TEST_F(knCalculationHandlerClusteringTest, SixAgeGroupsFromTwoTrendsGiveTwoClusterRecords) {
  knCalculationHandler handler(&ClusterCohorts(1));
  ASSERT_TRUE(Run(handler, "k.kno"));
  knCalcHandler out(PathOf("k.kno").c_str(), nullptr);
  // The cluster numbers have one entry per by-variable cohort, the records one per cluster: a
  // single cohort with two clusters gives {2} and two records.
  ASSERT_EQ(out.GetCohortClusterNumbers(), std::vector<int>{2});
  ASSERT_EQ(out.GetNumBaseCohorts(), 2);
  const char* labels[] = {"Cluster 1 (a1 to a3)", "Cluster 2 (a4 to a6)"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const knCalcData& r = out.GetCalcData(i);
    EXPECT_TRUE(r.GetIsThisAGoodCohort());
    EXPECT_EQ(r.GetBestNumClusters(), 2);
    EXPECT_EQ(r.GetClusterLabel(), KnString(labels[i]));
  }
}

TEST_F(knCalculationHandlerClusteringTest, ThreadsClusteringCohortsOnEightThreadsMatchOneThread) {
  knSession& s = ClusterCohorts(3);
  s.SetNumCores(1);
  {
    knCalculationHandler one(&s);
    ASSERT_TRUE(Run(one, "k1.kno"));
  }
  s.SetNumCores(8);
  {
    knCalculationHandler eight(&s);
    ASSERT_TRUE(Run(eight, "k8.kno"));
  }
  knCalcHandler out(PathOf("k8.kno").c_str(), nullptr);
  // The extra parentheses are needed because the preprocessor would otherwise split the macro's
  // arguments at the commas inside the braces.
  EXPECT_EQ(out.GetCohortClusterNumbers(), (std::vector<int>{2, 2, 2}));
  EXPECT_EQ(WithoutTimes("k1.kno"), WithoutTimes("k8.kno"));
}

// Custom groups: rate_g = sum (c/P R)(p/S_g), se_g = R sqrt(sum c/P^2 (p/S_g)^2).
TEST(knCalculationHandlerGroups, CustomGroupRatesAreStandardisedOverTheirMembers) {
  KnVector<knAdjustVarFormat> groups(2, 0, knAdjustVarFormat());
  // A group lists its members by zero-based position in the count, population and standard arrays:
  // the first two members form group 0, the third forms group 1.
  groups[0].values.AddElement(0);
  groups[0].values.AddElement(1);
  groups[1].values.AddElement(2);
  const auto rates = knCalculationHandler::ProcessAgeGroupCohortData({{10, 40, 5}}, {{1000, 2000, 0}},
                                                                     {{1, 3, 2}}, groups, 100000.0);
  ASSERT_EQ(rates.size(), 1u);
  ASSERT_EQ(rates[0].size(), 2u);
  // The standard weights are 1 / 4 and 3 / 4, so the rate is (10 / 1000 x 0.25 + 40 / 2000 x 0.75)
  // x 100000 = 0.0175 x 100000 = 1750.
  EXPECT_DOUBLE_EQ(rates[0][0].rate, 1750.0);
  // 0.0625 and 0.5625 are the squares of those weights. The sum is 6.25e-6, its root 0.0025, and
  // the standard error 250.
  const double se = 100000.0 * std::sqrt(10.0 / 1e6 * 0.0625 + 40.0 / 4e6 * 0.5625);
  EXPECT_DOUBLE_EQ(rates[0][0].standardError, se);
  // A member without a population adds nothing.
  EXPECT_DOUBLE_EQ(rates[0][1].rate, 0.0);
  // The only member of group 1 has population 0. It must be left out before dividing, or the
  // result would not be the plain zeros expected here.
  EXPECT_DOUBLE_EQ(rates[0][1].standardError, 0.0);
}

}  // namespace
