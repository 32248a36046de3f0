// The matrix code on many threads at once with no lock: the generalised
// inverse, the weight-matrix builders and record reads that raise matrix and
// corrupt-record errors. Results must equal those of one thread bit for bit
// and every error must carry its own text. Run under ThreadSanitizer too.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "core/KnMatrix.h"
#include "results/knCalcData.h"
#include "results/knTable.h"
#include "stats/KNRegModelPreparation.h"
#include "stats/MatrixHelpers.h"
#include "support/KnMessageOf.h"
#include "support/TkTestSupport.h"

namespace {

using tktest::MessageOf;

// The fixed work of one round; its results are compared exactly.
struct RoundResult {
  kn::Matrix generalisedInverse;
  int16_t pivots = 0;
  kn::Matrix sqrtW, sqrtV, W, V;
  kn::Matrix weights;
};

RoundResult RunRound() {
  RoundResult r;
  // X'X of the columns (1, x, x), x = 1..4: rank 2.
  kn::Matrix X(4, 3);
  X.Fill({1, 1, 1, 1, 2, 2, 1, 3, 3, 1, 4, 4});
  kn::SymmetricMatrix G;
  invertSymmetricMatrix(kn::SymmetricMatrix::FromLower(X.t() * X), G, &r.pivots);
  r.generalisedInverse = G.ToMatrix();

  kn::ColumnVector v = kn::ColumnVector::FromList({0.5, 2.0, 1.5, 3.0, 0.25});
  KNRegModelPreparation::getSqrtWSqrtVW(r.sqrtW, r.sqrtV, r.W, r.V, v, 0.6, 2);

  knCalcData d;
  knCalcData::DoubleRows rows(3, 0, KnVector<double>(3, 0, 0.0));
  const double cov[3][3] = {{4, 1, 0.5}, {1, 3, 0.25}, {0.5, 0.25, 2}};
  for (uint32_t i = 0; i < 3; ++i)
    for (uint32_t j = 0; j < 3; ++j) rows[i][j] = cov[i][j];
  kn::ColumnVector y = kn::ColumnVector::FromList({0.1, 0.2, 0.3});
  if (d.SetVarianceCovarianceMatrix(rows, y, true) && d.GetWeightMatrix() != nullptr) r.weights = *d.GetWeightMatrix();
  return r;
}

bool SameResults(const RoundResult& a, const RoundResult& b) {
  return a.pivots == b.pivots && a.generalisedInverse == b.generalisedInverse && a.sqrtW == b.sqrtW &&
         a.sqrtV == b.sqrtV && a.W == b.W && a.V == b.V && a.weights == b.weights;
}

// A model record whose covariance matrix is stored 2 x 1.
std::string DamagedRecord(const std::string& scratch) {
  knTable t;
  kn::Matrix c(2, 2);
  c.Fill({4, 1, 1, 9});
  t.SetCovarMatrix(c);
  {
    KnIO_File out(scratch.c_str(), KnIO_File::ModeWrite);
    t.Write(&out);
    out.Close();
  }
  std::string bytes = tktest::ReadFileBytes(scratch);
  // The covariance shape sits after the 0 x 0 graph (8 bytes) that follows
  // the statistics, the counts and four empty lists.
  const size_t covarAt = 2 + 23 * 8 + 2 + 4 * 2 + 4 * 2 + 8;
  const int32_t shape[2] = {1, 2};
  std::memcpy(&bytes[covarAt], shape, sizeof shape);
  return bytes;
}

class MatrixThreads : public tktest::TempDir {};

TEST_F(MatrixThreads, EightThreadsWithoutALockGetTheSingleThreadResultsAndTheirOwnErrors) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 60;
  const RoundResult expected = RunRound();
  ASSERT_EQ(expected.pivots, 2);
  ASSERT_EQ(expected.weights.Nrows(), 3);
  const std::string damaged = DamagedRecord(PathOf("valid.bin"));
  const std::string corrupt =
      "This KNO is either corrupt or not compatible with this version of Trendknot.    The KNO read process is "
      "trying to read in 2 items, which the file does not hold.";

  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    const std::string path = PathOf("damaged" + std::to_string(t) + ".bin");
    tktest::WriteFileBytes(path, damaged);
    threads.emplace_back([&, t, path] {
      for (int round = 0; round < kRounds; ++round) {
        try {
          if (!SameResults(RunRound(), expected)) wrong.fetch_add(1);

          knTable read;
          const std::string readError = MessageOf([&] {
            KnIO_File in(path.c_str(), KnIO_File::ModeRead);
            read.Read(&in, 5.4);
          });
          if (readError != corrupt) wrong.fetch_add(1);

          // An index error of this thread's own shape.
          knTable model;
          kn::Matrix c(2 + t, 1);
          c = 1.0;
          model.SetCovarMatrix(c);
          kn::Matrix corr;
          if (MessageOf([&] { model.GetCorrMatrix(corr); }) !=
              "Matrix element: index (2, 2) is outside the " + std::to_string(2 + t) + " x 1 matrix.")
            wrong.fetch_add(1);

          kn::Matrix a, b, w, v;
          if (MessageOf([&] {
                KNRegModelPreparation::getSqrtWSqrtVW(a, b, w, v, kn::ColumnVector::FromList({2}), 0.5, 2);
              }) != "Matrix element: index (1, 2) is outside the 1 x 1 matrix.")
            wrong.fetch_add(1);
        } catch (...) {
          wrong.fetch_add(1);
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
