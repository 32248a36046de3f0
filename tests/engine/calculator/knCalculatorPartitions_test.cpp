#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/calculator/CalculatorFixture.h"
#include "engine/calculator/knCalculator.h"
#include "engine/calculator/knCalculatorHudsonDetail.h"
#include "engine/calculator/knQMatrix.h"
#include "engine/calculator/knUpperTriangularMatrix.h"

namespace {

using calctest::CalculatorTest;
using calctest::Range;

class Partitions : public CalculatorTest {
 protected:
  // n observations with a bent, noisy response in column 1 and a second
  // data set in column 2; weights vary.
  void MakeCohort(int32_t n) {
    std::vector<double> x = Range(n), y1(n), y2(n), w(n);
    for (int32_t i = 0; i < n; ++i) {
      y1[i] = 1.0 + 0.5 * i - 0.8 * std::max(0.0, i - 6.5) + 0.3 * std::sin(1.7 * i);
      y2[i] = 2.0 - 0.2 * i + 0.4 * std::cos(2.3 * i);
      w[i] = 0.5 + 0.25 * (i % 4);
    }
    SetCohort(x, {y1, y2}, w);
    kn::Matrix S, T;
    calc_->WLSWgt(S, T, 0.0);
  }
  void Cuts(int32_t nEnd, int32_t nBetween) {
    Session().SetInt(knSession::NV_MIN_OBS_END, nEnd);
    Session().SetInt(knSession::NV_MIN_OBS_BETWEEN, nBetween);
  }
};

TEST(knCalculatorCombinations, SmallTable) {
  struct Case {
    int16_t n, K;
    int64_t c;
  } cases[] = {{10, 3, 120}, {5, 0, 1}, {3, 5, 0}, {5, 5, 1}, {1, -2, 1}, {100, 4, 3921225}};
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << "C(" << t.n << "," << t.K << ")");
    EXPECT_EQ(knCalculator::Combinations(t.n, t.K), t.c);
  }
  // 32 bits overflow from here on: the count stays exact.
  EXPECT_EQ(knCalculator::Combinations(216, 5), 3739729608LL);
}

// The first and last segments hold NV_MIN_OBS_END + 1 observations, or as
// few as NV_MIN_OBS_END (at least 2) of their own where the next segment
// is too short to give up its first observation (a trendknot on it); a
// middle segment may hold as few as NV_MIN_OBS_BETWEEN (at least 2) of its
// own, the rest coming from trendknots on its neighbouring observations.
TEST_F(Partitions, IncrementGridVisitsTheAdmissibleCutsInOrder) {
  struct Case {
    int n, nEnd, nBetween;
    int16_t K;
    std::vector<std::vector<int>> cuts;
  } cases[] = {
      {12, 2, 2, 1, {{3}, {4}, {5}, {6}, {7}, {8}, {9}}},
      {12, 2, 2, 2, {{2, 4}, {3, 5}, {3, 6}, {3, 7}, {3, 8}, {3, 9}, {4, 6}, {4, 7}, {4, 8}, {4, 9}, {5, 7},
                     {5, 8}, {5, 9}, {6, 8}, {6, 9}, {7, 9}, {8, 10}}},
      {12, 2, 3, 2, {{2, 5}, {3, 6}, {3, 7}, {3, 8}, {3, 9}, {4, 7}, {4, 8}, {4, 9}, {5, 8}, {5, 9}, {6, 9},
                     {7, 10}}},
      {11, 2, 2, 3, {{2, 4, 6}, {2, 4, 7}, {2, 4, 8}, {3, 5, 7}, {3, 5, 8}, {3, 6, 8}, {3, 7, 9}, {4, 6, 8},
                     {4, 7, 9}, {5, 7, 9}}},
      {12, 4, 2, 1, {{5}, {6}, {7}}},
      // Every segment keeps two observations of its own (its line).
      {7, 0, 0, 2, {{2, 4}, {2, 5}, {3, 5}}},
      // Too few observations: no configuration at all.
      {7, 2, 2, 3, {}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << "n = " << t.n << ", nEnd = " << t.nEnd << ", nBetween = " << t.nBetween
                                    << ", K = " << t.K);
    MakeCohort(t.n);
    Cuts(t.nEnd, t.nBetween);
    kn::ColumnVector J;
    calc_->FirstCut(t.K, J);
    if (t.cuts.empty()) {
      EXPECT_GT(J(t.K), t.n - t.nEnd - 1);
      EXPECT_EQ(calc_->CountConfigurations(t.K), 0);
      continue;
    }
    std::vector<std::vector<int>> seen;
    do {
      std::vector<int> v;
      for (int i = 1; i <= t.K; ++i) v.push_back(static_cast<int>(J(i)));
      seen.push_back(v);
    } while (calc_->IncrementGrid(t.K, J));
    EXPECT_EQ(seen, t.cuts);
    EXPECT_EQ(calc_->CountConfigurations(t.K), static_cast<int64_t>(t.cuts.size()));
  }
  kn::ColumnVector none;
  EXPECT_FALSE(calc_->IncrementGrid(0, none));
  EXPECT_EQ(calc_->CountConfigurations(0), 1);
}

// The placements Hudson's method reaches - the cuts with their join types,
// the placements fitted directly, and the grid search's placements on
// observations - are exactly those of the distance rule: NV_MIN_OBS_END
// observations strictly before the first trendknot and after the last,
// NV_MIN_OBS_BETWEEN strictly between two, a trendknot inside a gap
// counting as one observation further from its neighbours (closed ranges
// of NV_MIN_OBS_END + 1 and NV_MIN_OBS_BETWEEN + 2 observations). Sites:
// code 2a on observation a, 2j + 1 inside (x_j, x_(j+1)). The directly
// fitted placements are those no cut reaches, each with a trendknot in a
// gap. With no observation between trendknots, cuts whose segments each
// own two observations missed some (K >= 3).
TEST_F(Partitions, HudsonsPlacementsAreThoseOfTheDistanceRule) {
  using Placement = std::vector<int>;
  int directSeen = 0;
  for (int n = 7; n <= 15; n += 2)
    for (int nEnd = 1; nEnd <= 3; ++nEnd)
      for (int nBetween = 0; nBetween <= 3; ++nBetween)
        for (int K = 1; K <= 4; ++K) {
          SCOPED_TRACE(testing::Message() << "n = " << n << ", nEnd = " << nEnd << ", nBetween = " << nBetween
                                          << ", K = " << K);
          MakeCohort(n);
          Cuts(nEnd, nBetween);
          // The rule, counting observations at positions a (site 2a) and
          // j + 1/2 (site 2j + 1) within closed ranges.
          auto count = [&](double lo, double hi) {
            int c = 0;
            for (int r = 1; r <= n; ++r) c += r >= lo && r <= hi ? 1 : 0;
            return c;
          };
          std::set<Placement> rule;
          Placement p(K);
          std::function<void(int, int)> all = [&](int i, int from) {
            if (i == K) {
              bool ok = count(1, p[0] / 2.0) >= nEnd + 1 && count(p[K - 1] / 2.0, n) >= nEnd + 1;
              for (int k = 1; k < K && ok; ++k) ok = count(p[k - 1] / 2.0, p[k] / 2.0) >= nBetween + 2;
              if (ok) rule.insert(p);
              return;
            }
            for (int c = from; c <= 2 * n; ++c) {
              p[i] = c;
              all(i + 1, c + 1);
            }
          };
          all(0, 2);

          const knhudson::CutRule r = knhudson::CutRuleOf(knFitSettings::FromSession(Session()), n);
          std::set<Placement> cuts;
          int32_t J[knhudson::kMaxK];
          bool more = knhudson::FirstCut(r, K, J);
          while (more) {
            int32_t t[knhudson::kMaxK];
            for (int i = 0; i < K; ++i) t[i] = 1;
            while (true) {
              bool ok = knhudson::FirstJoinAdmitted(r, J, t) && knhudson::LastJoinAdmitted(r, K, J, t);
              for (int i = 1; i < K && ok; ++i) ok = knhudson::SegmentLongEnough(r, J, t, i);
              if (ok) {
                for (int i = 0; i < K; ++i) p[i] = t[i] == 1 ? 2 * J[i] + 1 : t[i] == 2 ? 2 * J[i] : 2 * J[i] + 2;
                cuts.insert(p);
              }
              int i = K - 1;
              while (i >= 0 && t[i] == knhudson::JoinTypesAt(r, K, J, i)) t[i--] = 1;
              if (i < 0) break;
              ++t[i];
            }
            more = knhudson::NextCut(r, K, J);
          }

          std::vector<int16_t> shortList;
          knhudson::ShortPlacements(r, K, shortList);
          std::set<Placement> direct;
          for (size_t q = 0; q < shortList.size() / K; ++q) {
            for (int i = 0; i < K; ++i) p[i] = shortList[q * K + i];
            bool gap = false;
            for (int c : p) gap = gap || c % 2 == 1;
            EXPECT_TRUE(gap);
            EXPECT_EQ(cuts.count(p), 0u);
            direct.insert(p);
          }
          EXPECT_EQ(direct.size(), shortList.size() / K);  // no repeats
          directSeen += static_cast<int>(direct.size());

          // The grid search: observations nEnd + 1 .. n - nEnd, the next one
          // from the grid's next-index table.
          const int G = calc_->FindGridPoints(static_cast<int16_t>(nEnd), nBetween, 0);
          std::set<Placement> grid;
          std::function<void(int, int)> onGrid = [&](int i, int from) {
            if (i == K) {
              grid.insert(p);
              return;
            }
            for (int g = from; g <= G; ++g) {
              const double xg = (*calc_->gpcvGrid)(g);
              p[i] = 2 * static_cast<int>(std::lround(xg - (*calc_->gpmX)(1, 2))) + 2;
              onGrid(i + 1, static_cast<int>((*calc_->gpcvNextGrid)(g)));
            }
          };
          onGrid(0, 1);

          std::set<Placement> reached = cuts;
          reached.insert(direct.begin(), direct.end());
          reached.insert(grid.begin(), grid.end());
          EXPECT_TRUE(reached == rule) << rule.size() << " placements of the rule, " << reached.size() << " reached";
          for (const Placement& q : reached)
            if (rule.count(q) == 0) {
              ADD_FAILURE() << "outside the rule: " << testing::PrintToString(q);
              break;
            }
          for (const Placement& q : rule)
            if (reached.count(q) == 0) {
              ADD_FAILURE() << "not reached: " << testing::PrintToString(q);
              break;
            }
        }
  EXPECT_GT(directSeen, 100);
}

// Every range's line against an independent weighted fit (QR of the
// sqrt(w)-scaled rows), for the observed data and a second data set.
TEST_F(Partitions, RangeLinesMatchAnIndependentWeightedFit) {
  const int32_t n = 11;
  MakeCohort(n);
  knUpperTriangularMatrix table(n, n);
  calc_->Partitions(table);
  auto check = [&](int col, bool clamped) {
    for (int i = 1; i < n; ++i)
      for (int j = i + 1; j <= n; ++j) {
        SCOPED_TRACE(testing::Message() << "column " << col << " range (" << i << "," << j << ")");
        const int m = j - i + 1;
        Eigen::MatrixXd X(m, 2);
        Eigen::VectorXd y(m), sw(m);
        for (int r = 0; r < m; ++r) {
          sw(r) = std::sqrt((*calc_->gpcvWgt)(i + r));
          X(r, 0) = sw(r);
          X(r, 1) = sw(r) * (*calc_->gpmX)(i + r, 2);
          y(r) = sw(r) * (*calc_->gpmY)(i + r, col);
        }
        const Eigen::VectorXd b = X.colPivHouseholderQr().solve(y);
        double sse = (y - X * b).squaredNorm();
        const Eigen::Matrix2d inv = (X.transpose() * X).inverse();
        const knPartition& p = table.GetPartition(i, j);
        EXPECT_NEAR(p.mBeta(0), b(0), 1e-10);
        EXPECT_NEAR(p.mBeta(1), b(1), 1e-10);
        if (m == 2) {
          if (clamped) EXPECT_EQ(p.mSSE(0), 0.0);  // two points: an exact fit
          else EXPECT_NEAR(p.mSSE(0), 0.0, 1e-20);
        } else {
          EXPECT_NEAR(p.mSSE(0), sse, 1e-10 * (1.0 + sse));
        }
        EXPECT_NEAR((p.mInvXWX - inv).cwiseAbs().maxCoeff(), 0.0, 1e-12 * (1.0 + inv.cwiseAbs().maxCoeff()));
      }
  };
  check(1, true);
  calc_->PartitionSSEs(table, 2);
  check(2, false);
  // d = 1 refits column 1 with the stored inverses; only the clamping of
  // tiny SSEs differs from Partitions.
  calc_->PartitionSSEs(table, 1);
  check(1, false);
}

// Q records: C from the cut, C S C' against the product of the full
// matrices.
TEST_F(Partitions, QRecordsHoldTheConstraintsOfEveryCut) {
  const int32_t n = 14;
  MakeCohort(n);
  Cuts(2, 2);
  knUpperTriangularMatrix table(n, n);
  calc_->Partitions(table);
  knQMatrix Q(4);
  for (int16_t K = 1; K <= 3; ++K) {
    calc_->PrecomputeQ(K, table, Q);
    kn::ColumnVector J;
    calc_->FirstCut(K, J);
    int64_t c = 0;
    do {
      ++c;
      SCOPED_TRACE(testing::Message() << "K = " << K << " c = " << c);
      const knQ q = Q.GetQ(K, c);
      const int P = 2 * K + 2;
      Eigen::MatrixXd S = Eigen::MatrixXd::Zero(P, P), C = Eigen::MatrixXd::Zero(K, P);
      int a = 1;
      for (int s = 1; s <= K + 1; ++s) {
        const int b = s <= K ? static_cast<int>(J(s)) : n;
        S.block(2 * s - 2, 2 * s - 2, 2, 2) = table.GetPartition(a, b).mInvXWX;
        if (s <= K) {
          const double xb = (*calc_->gpmX)(b, 2);
          C(s - 1, 2 * s - 2) = 1.0;
          C(s - 1, 2 * s - 1) = xb;
          C(s - 1, 2 * s) = -1.0;
          C(s - 1, 2 * s + 1) = -xb;
        }
        a = b + 1;
      }
      const Eigen::MatrixXd D = C * S * C.transpose();
      for (int i = 1; i <= K; ++i) {
        EXPECT_EQ(q.cvCut(i), J(i));
        for (int j = 1; j <= P; ++j) EXPECT_EQ(q.mC(i, j), C(i - 1, j - 1));
        for (int j = 1; j <= K; ++j) EXPECT_NEAR(q.mCSCt(i, j), D(i - 1, j - 1), 1e-12 * (1.0 + std::fabs(D(i - 1, j - 1))));
      }
    } while (calc_->IncrementGrid(K, J));
    EXPECT_EQ(c, calc_->CountConfigurations(K));
  }
}

TEST_F(Partitions, PrecomputeQWithoutTrendknotsWritesNothing) {
  MakeCohort(10);
  knUpperTriangularMatrix table(10, 10);
  calc_->Partitions(table);
  knQMatrix Q(2);
  calc_->PrecomputeQ(0, table, Q);
  EXPECT_EQ(Q.GetRow(1).lCount, 0);
  EXPECT_EQ(Q.GetRow(2).lCount, 0);
}

// Type-1 minimum: the segments' own lines must meet inside each gap, the
// upper end excluded; equal slopes never meet.
TEST_F(Partitions, TypeOneMinimumNeedsLinesThatMeetInsideTheGap) {
  Cuts(1, 0);  // first = 2, step = 2
  struct Case {
    const char* what;
    std::vector<double> y;
    double sse;  // expected minimum
  } cases[] = {
      // Lines 1 + x and 7 - x meet at 3, inside [x_4, x_5) = [3, 4) of J = 4.
      {"meeting at an observation", {1, 2, 3, 4, 3, 2, 1}, 0.0},
      // One straight line: every cut gives equal slopes, which never meet.
      {"equal slopes", {0, 1, 2, 3, 4, 5, 6}, knCalculator::kNoFitSSE},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    SetCohort(Range(7), {t.y});
    kn::Matrix S, T;
    calc_->WLSWgt(S, T, 0.0);
    knUpperTriangularMatrix table(7, 7);
    calc_->Partitions(table);
    kn::ColumnVector ss(1);
    calc_->Type1SSmin(1, table, 1, ss);
    EXPECT_EQ(ss(1), t.sse);
  }
  // Lines meeting exactly at x_(J+1): y = x on 0..3, y = 6 - x from 3 on, cut
  // after x = 2 (J = 3): the meeting point 3 is x_4, outside [x_3, x_4).
  SetCohort(Range(7), {{0, 1, 2, 3, 2, 1, 0}});
  Cuts(2, 0);  // first = 3: J = 3 or 4
  kn::Matrix S, T;
  calc_->WLSWgt(S, T, 0.0);
  knUpperTriangularMatrix table(7, 7);
  calc_->Partitions(table);
  kn::ColumnVector ss(1);
  calc_->Type1SSmin(1, table, 1, ss);
  // J = 4 puts x = 3 in the first segment: meeting at 3 = x_4, inside [3, 4).
  EXPECT_EQ(ss(1), 0.0);
  Session().SetInt(knSession::NV_MIN_OBS_END, 2);
  SetCohort(Range(6), {{0, 1, 2, 3, 2, 1}});  // J = 3 only: meet at 3 = x_4
  calc_->WLSWgt(S, T, 0.0);
  knUpperTriangularMatrix t6(6, 6);
  calc_->Partitions(t6);
  calc_->Type1SSmin(1, t6, 1, ss);
  EXPECT_EQ(ss(1), knCalculator::kNoFitSSE);
}

TEST(knPartitionTables, OutOfBoundsMessages) {
  knUpperTriangularMatrix table(5, 5);
  struct Case {
    int i, j;
    const char* message;
  } cases[] = {
      {3, 3, "Partition(3,3) is out of bounds."},
      {0, 2, "Partition(0,2) is out of bounds."},
      {1, 7, "Partition(1,7) is out of bounds."},
      {5, 6, "Index 4 out of range; vector is from 0 to 3"},  // i = rows + 1 passes the first check
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.message);
    try {
      table.GetPartition(t.i, t.j);
      ADD_FAILURE() << "no exception";
    } catch (const KnException& e) {
      EXPECT_STREQ(e.GetErrorMessage(), t.message);
      EXPECT_NE(std::string(e.GetCallpath()).find("GetPartition() of knUpperTriangularMatrix"), std::string::npos);
    }
  }
  EXPECT_NO_THROW(table.GetPartition(1, 6));  // the unused last slot of row 0
  knQMatrix Q(4);
  try {
    Q.GetQ(0, 1);
    ADD_FAILURE() << "no exception";
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetErrorMessage(), "Q(0,1) is out of bounds.");
    EXPECT_STREQ(e.GetSource(), "");
  }
  try {
    Q.GetQ(1, 1);  // row 1 holds no configuration yet
    ADD_FAILURE() << "no exception";
  } catch (const KnException& e) {
    EXPECT_NE(std::string(e.GetErrorMessage()).find("out of range; vector is from"), std::string::npos);
    EXPECT_NE(std::string(e.GetCallpath()).find("GetQ() of knQMatrix"), std::string::npos);
  }
}

}  // namespace
