/*
 * Checks the twelve built-in early stopping tables and the shared set that hands out a stopper for
 * each. A table row holds a rejection count, a trial number and a probability, in that order,
 * while the stopper's methods take trials first and rejections second. The tests read the tables
 * directly, walk the possible trial paths through the stoppers, and check how alpha and k select a
 * table. Pointers are compared because requests that lead to the same table must yield the same
 * object, also when several threads ask at once.
 */
#include "stats/EarlyStopperSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include "core/KnException.h"

namespace {

// Names one table, a request that selects it, and the limits its stopper must report.
struct TableCase {
  const char* key;
  double alpha;
  int k;
  bool curtailed;
  int maxTrials;
  // For each table listed below this is alpha / k times (maxTrials + 1), rounded down: 0.05 / 3 *
  // 5840 = 97.3 gives 97.
  int maxRejections;
  // For each table listed below this is maxTrials + 1.
  size_t rows;  // end row included
};

// alpha and k chosen so that alpha / k is the table's level.
const TableCase kTables[] = {
    {"Curtailed.05.txt", 0.05, 1, true, 5839, 292, 5840},
    {"Curtailed.05ov2.txt", 0.05, 2, true, 5839, 146, 5840},
    {"Curtailed.05ov3.txt", 0.05, 3, true, 5839, 97, 5840},
    {"Curtailed.05ov4.txt", 0.05, 4, true, 5839, 73, 5840},
    {"Curtailed.1.txt", 0.1, 1, true, 5839, 584, 5840},
    {"Curtailed.1ov3.txt", 0.1, 3, true, 5839, 194, 5840},
    {"Alpha.05.eps.1.txt", 0.05, 1, false, 3679, 184, 3680},
    {"Alpha.05ov2.eps.1.txt", 0.05, 2, false, 5479, 137, 5480},
    {"Alpha.05ov3.eps.1.txt", 0.05, 3, false, 7019, 117, 7020},
    {"Alpha.05ov4.eps.1.txt", 0.05, 4, false, 8399, 105, 8400},
    {"Alpha.1.eps.1.txt", 0.1, 1, false, 2573, 257, 2574},
    {"Alpha.1ov3.eps.1.txt", 0.1, 3, false, 4619, 154, 4620},
};

class EarlyStopperSetTables : public ::testing::TestWithParam<TableCase> {};

TEST_P(EarlyStopperSetTables, HasItsRowCountMaximumTrialsAndMaximumRejections) {
  const TableCase& c = GetParam();
  EXPECT_EQ(EarlyStopperSet::BuiltInTable(c.key).size(), c.rows);
  // The lookup by key further down passes an empty table and must still return this object, so the
  // rows given there do not replace a stopper already held.
  EarlyStopper* s = EarlyStopperSet::Instance().GetEarlyStopper(c.alpha, c.k, c.curtailed);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetMaxTrials(), c.maxTrials);
  EXPECT_EQ(s->GetMaxRejections(), c.maxRejections);
  // The same object under the key of the table.
  EXPECT_EQ(EarlyStopperSet::Instance().GetEarlyStopper(KnString(c.key), EarlyStoppingTable{}), s);
}

// Every path from (trial 1, count 1), adding 0 or 1 per trial, stops at a
// listed cell no later than the maximum trials, and every listed cell can be
// reached by a path that has not stopped before it.
TEST_P(EarlyStopperSetTables, EveryPathStopsByTheMaximumAndEveryListedCellIsReachable) {
  const TableCase& c = GetParam();
  EarlyStopper* s = EarlyStopperSet::Instance().GetEarlyStopper(c.alpha, c.k, c.curtailed);
  const int R = s->GetMaxRejections();
  // alive[r] means that some path reaches the current trial with count r without having stopped.
  // The slot R + 1 takes a path that passes the maximum count, so that it is recorded rather than
  // written outside the array.
  std::vector<char> alive(R + 2, 0), nextAlive(R + 2, 0);
  alive[1] = 1;
  size_t listedReached = 0;
  bool anyAlive = true;
  for (int n = 1; n <= s->GetMaxTrials() && anyAlive; ++n) {
    anyAlive = false;
    // After the swap this vector still holds the marks of an earlier trial.
    std::fill(nextAlive.begin(), nextAlive.end(), 0);
    for (int r = 0; r <= R; ++r) {
      if (!alive[r]) continue;
      // A path ends at a listed cell and passes nothing on. Each cell is visited once, so
      // listedReached counts cells and not paths.
      if (s->CanStop(n, r)) {
        ++listedReached;
        continue;
      }
      // The next trial either leaves the count as it is or raises it by one.
      nextAlive[r] = 1;
      nextAlive[r + 1] = 1;
      anyAlive = true;
    }
    // The loop over r ends at R, so without this check a path in the extra slot would vanish
    // unnoticed.
    ASSERT_EQ(nextAlive[R + 1], 0) << "a path passed the maximum count at trial " << n;
    alive.swap(nextAlive);
  }
  // This matters when the loop ended at the last trial and not because all paths had stopped.
  for (int r = 0; r <= R; ++r) EXPECT_FALSE(alive[r]) << "a path is still running at count " << r;
  size_t listed = 0;
  for (int n = 0; n <= s->GetMaxTrials(); ++n)
    for (int r = 0; r <= R; ++r) listed += s->CanStop(n, r) ? 1 : 0;
  // Reached cells are a subset of the listed ones, so equal totals mean that no listed cell is out
  // of reach.
  EXPECT_EQ(listedReached, listed);
}

INSTANTIATE_TEST_SUITE_P(AllTwelve, EarlyStopperSetTables, ::testing::ValuesIn(kTables),
                         [](const ::testing::TestParamInfo<TableCase>& info) {
                           std::string name = info.param.key;
                           // Test names may hold only letters, digits and underscores, so
                           // "Curtailed.05.txt" becomes "Curtailed_05_txt". The cast is needed
                           // because isalnum is undefined for negative char values.
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

TEST(EarlyStopperSet, TablesBeginAndEndWithTheirTellingRows) {
  const EarlyStoppingTable curtailed = EarlyStopperSet::BuiltInTable("Curtailed.05.txt");
  EXPECT_EQ(curtailed[0], (std::array<double, 3>{292, 292, 0}));
  EXPECT_EQ(curtailed[1], (std::array<double, 3>{292, 293, 0}));
  // Count 292 is listed for trials 292 to 5839, which takes 5548 rows, so index 5548 is the first
  // row of count 291. From there each lower count has one row, with the trial falling by one as
  // well, down to {0, 5548}.
  EXPECT_EQ(curtailed[5839 - 292 + 1], (std::array<double, 3>{291, 5839, 1}));
  EXPECT_EQ(curtailed[curtailed.size() - 3], (std::array<double, 3>{2, 5550, 1}));
  EXPECT_EQ(curtailed[curtailed.size() - 2], (std::array<double, 3>{1, 5549, 1}));
  EXPECT_EQ(curtailed.back(), (std::array<double, 3>{0, 5548, 1}));

  const EarlyStoppingTable bvalue = EarlyStopperSet::BuiltInTable("Alpha.05.eps.1.txt");
  const std::vector<std::array<double, 3> > head = {
      {18, 18, 0}, {18, 19, 0}, {18, 20, 0}, {18, 21, 0}, {19, 23, 0}};
  for (size_t i = 0; i < head.size(); ++i) EXPECT_EQ(bvalue[i], head[i]);
  auto contains = [&](std::array<double, 3> row) {
    for (const auto& r : bvalue)
      if (r == row) return true;
    return false;
  };
  EXPECT_TRUE(contains({184, 3679, 0}));
  // At the last trial the probability can lie between 0 and 1, while count 184 has 0 at the same
  // trial and count 182 reaches 1 one trial earlier.
  EXPECT_TRUE(contains({183, 3679, 0.941692}));
  EXPECT_TRUE(contains({182, 3678, 1}));
  EXPECT_TRUE(contains({1, 359, 1}));
  EXPECT_EQ(bvalue.back(), (std::array<double, 3>{0, 339, 1}));

  const EarlyStoppingTable tenth = EarlyStopperSet::BuiltInTable("Alpha.1.eps.1.txt");
  // Within one count the probability can rise along the trials: for 257 it is 0 at 2569, 0.518704
  // at 2570 and 1 at 2573.
  EXPECT_TRUE(std::find(tenth.begin(), tenth.end(), std::array<double, 3>{257, 2569, 0}) != tenth.end());
  EXPECT_TRUE(std::find(tenth.begin(), tenth.end(), std::array<double, 3>{257, 2570, 0.518704}) != tenth.end());
  EXPECT_TRUE(std::find(tenth.begin(), tenth.end(), std::array<double, 3>{257, 2573, 1}) != tenth.end());
  EXPECT_TRUE(std::find(tenth.begin(), tenth.end(), std::array<double, 3>{256, 2573, 1}) != tenth.end());
}

TEST(EarlyStopperSet, ChoosesTheTableByLevelFamilyAndNumberOfTests) {
  EarlyStopperSet& set = EarlyStopperSet::Instance();
  // Only the quotient matters: 0.1 over 2 tests is 0.05, and 0.1 over 4 is the same level as 0.05
  // over 2.
  EXPECT_EQ(set.GetEarlyStopper(0.1, 2, true), set.GetEarlyStopper(0.05, 1, true));
  EXPECT_EQ(set.GetEarlyStopper(0.1, 2, false), set.GetEarlyStopper(0.05, 1, false));
  EXPECT_EQ(set.GetEarlyStopper(0.1, 4, true), set.GetEarlyStopper(0.05, 2, true));
  // Levels without a table of their own are mapped to a listed one. The switch from the 0.05 table
  // to the 0.1 table lies at 0.06, which already belongs to the upper one.
  EXPECT_EQ(set.GetEarlyStopper(0.0599, 1, true), set.GetEarlyStopper(0.05, 1, true));
  EXPECT_EQ(set.GetEarlyStopper(0.06, 1, true), set.GetEarlyStopper(0.1, 1, true));
  EXPECT_NE(set.GetEarlyStopper(0.05, 1, true), set.GetEarlyStopper(0.05, 1, false));
  EXPECT_EQ(set.GetEarlyStopper(KnString(""), EarlyStoppingTable{}), nullptr);
}

TEST(EarlyStopperSet, RefusesLevelsAndTestCountsWithoutATable) {
  struct Case {
    double alpha;
    int k;
  };
  // One level that is too high, and test counts just below and just above the range 1 to 4.
  const Case cases[] = {{0.2, 1}, {0.05, 0}, {0.05, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "alpha " << c.alpha << " k " << c.k);
    try {
      EarlyStopperSet::Instance().GetEarlyStopper(c.alpha, c.k, true);
      // ADD_FAILURE lets the remaining cases run, where FAIL would leave the test.
      ADD_FAILURE() << "no exception";
    } catch (const KnException& e) {
      EXPECT_STREQ(e.GetErrorMessage(),
                   "Early Stopping is not available for these values. You will have to generate early stopping "
                   "tables yourself.");
      EXPECT_STREQ(e.GetSource(), "EarlyStopperSet");
      EXPECT_EQ(e.GetLevel(), KnException::Normal);
      EXPECT_NE(std::string(e.GetCallpath()).find("GetEarlyStopper() of EarlyStopperSet"), std::string::npos);
    }
  }
}

TEST(EarlyStopperSet, CanStopAnswersTheCellsOfTheCurtailedAndBValueRules) {
  struct Case {
    bool curtailed;
    int trials, rejections;
    bool stop;
  };
  // Most cases pair a stop with a close neighbour that goes on. In the curtailed table count 1
  // stops at trial 5549, since the 290 trials left can raise it to 291 at most, short of 292. At
  // trial 5548 it could still reach 292.
  const Case cases[] = {
      {true, 292, 292, true}, {true, 291, 291, false}, {true, 5549, 1, true}, {true, 5548, 1, false},
      {false, 18, 18, true},  {false, 23, 19, true},   {false, 22, 19, false}, {false, 358, 1, false},
      {false, 359, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.curtailed ? "curtailed " : "b-value ") << c.trials << ","
                                      << c.rejections);
    EXPECT_EQ(EarlyStopperSet::Instance().GetEarlyStopper(0.05, 1, c.curtailed)->CanStop(c.trials, c.rejections),
              c.stop);
  }
  EarlyStopper* b = EarlyStopperSet::Instance().GetEarlyStopper(0.05, 1, false);
  // The same cell as the row {183, 3679, 0.941692}, with the two indexes in the opposite order.
  EXPECT_DOUBLE_EQ(b->GetProbFailToRejectNull(3679, 183), 0.941692);
  EXPECT_EQ(b->GetProbFailToRejectNull(3679, 184), 0.0);
  EXPECT_EQ(b->GetProbFailToRejectNull(359, 1), 1.0);
}

TEST(EarlyStopperSet, CellsOutsideTheTableAndCellsWithoutAStopRaiseTheirErrors) {
  EarlyStopper* c = EarlyStopperSet::Instance().GetEarlyStopper(0.05, 1, true);
  try {
    // One trial past the maximum of 5839; the message reports the requested cell and the table's
    // limits.
    c->CanStop(5840, 1);
    ADD_FAILURE() << "no exception";
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetErrorMessage(), "Attempt to access element[5840][1] in array with dimensions 5839 by 292.");
    EXPECT_STREQ(e.GetSource(), "EarlyStopper");
    EXPECT_NE(std::string(e.GetCallpath()).find("CanStop() of EarlyStopper_A05_E1"), std::string::npos);
  }
  // A negative count is refused as well, not used as an index.
  EXPECT_THROW(c->CanStop(1, -1), KnException);
  for (bool curtailed : {true, false}) {
    try {
      // The cell lies inside both tables but is not a stop. CanStop can answer false for such a
      // cell, but there is no probability to return, so callers should ask CanStop first.
      EarlyStopperSet::Instance().GetEarlyStopper(0.05, 1, curtailed)->GetProbFailToRejectNull(20, 10);
      ADD_FAILURE() << "no exception";
    } catch (const KnException& e) {
      EXPECT_STREQ(e.GetErrorMessage(), "No Probability for 10 rejections and 20 trials.");
    }
  }
}

TEST(EarlyStopperSetThreads, EightThreadsAskingAtOnceAllGetOneObject) {
  constexpr int kThreads = 8;
  // CTest runs each test in its own process, so the threads race to build
  // the table.
  std::vector<EarlyStopper*> got(kThreads, nullptr);
  // A start gate: each thread reports in and then spins until all eight have done so, which makes
  // their requests overlap as closely as possible.
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) {
      }
      // Each thread writes only its own element, so the vector needs no lock; it is read after all
      // threads have been joined.
      got[t] = EarlyStopperSet::Instance().GetEarlyStopper(0.1, 3, false);
      // Built stoppers are read without a lock.
      if (!got[t]->CanStop(got[t]->GetMaxTrials(), got[t]->GetMaxRejections())) got[t] = nullptr;
    });
  }
  for (auto& th : threads) th.join();
  // A thread whose stopper gave a wrong answer at the last cell has set its entry to null. A first
  // entry that is not null, with all others equal to it, therefore covers both the shared object
  // and the reads.
  ASSERT_NE(got[0], nullptr);
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(got[t], got[0]);
}

}  // namespace
