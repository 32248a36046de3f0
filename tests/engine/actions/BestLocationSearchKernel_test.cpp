#include "engine/actions/BestLocationSearchKernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>

#include "core/KnAssistBoard.h"
#include "core/KnException.h"
#include "core/KnNullProgress.h"
#include "input/WorkerThreadPool.h"
#include "support/LeastSquaresQR.h"
#include "support/SearchProblems.h"
#include "support/TkTestSupport.h"

namespace {

using tktest::MakeProblem;
using tktest::SearchProblem;

// samePlacement = false where several placements span the same columns, so
// that their SSEs are equal up to rounding.
void ExpectSameOutcome(const BestLocationSearchOutcome& fast, const BestLocationSearchOutcome& ref, double tol,
                       bool samePlacement = true) {
  EXPECT_EQ(fast.bAnyPlacement, ref.bAnyPlacement);
  EXPECT_EQ(fast.lNumPlacements, ref.lNumPlacements);
  if (samePlacement) {
    EXPECT_EQ(fast.viBestT, ref.viBestT);
  }
  ASSERT_EQ(fast.vdSSE.size(), ref.vdSSE.size());
  for (size_t i = 0; i < ref.vdSSE.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_REL_NEAR(fast.vdSSE[i], ref.vdSSE[i], tol);
  }
  ASSERT_EQ(fast.vdProfile.size(), ref.vdProfile.size());
  for (size_t i = 0; i < ref.vdProfile.size(); ++i) {
    SCOPED_TRACE(i);
    if (ref.vdProfile[i] == 1e50)
      EXPECT_EQ(fast.vdProfile[i], 1e50);
    else
      EXPECT_REL_NEAR(fast.vdProfile[i], ref.vdProfile[i], tol);
  }
}

// Every field equal, the doubles bit for bit.
void ExpectIdentical(const BestLocationSearchOutcome& a, const BestLocationSearchOutcome& b) {
  EXPECT_EQ(a.bAnyPlacement, b.bAnyPlacement);
  EXPECT_EQ(a.bCancelled, b.bCancelled);
  EXPECT_EQ(a.bImproved, b.bImproved);
  EXPECT_EQ(a.lNumPlacements, b.lNumPlacements);
  EXPECT_EQ(a.viBestT, b.viBestT);
  auto same = [](const std::vector<double>& x, const std::vector<double>& y, const char* what) {
    ASSERT_EQ(x.size(), y.size()) << what;
    for (size_t i = 0; i < x.size(); ++i)
      if (std::memcmp(&x[i], &y[i], sizeof(double)) != 0) {
        ADD_FAILURE() << what << "[" << i << "]: " << x[i] << " against " << y[i];
        return;
      }
  };
  same(a.vdSSE, b.vdSSE, "SSE");
  same(a.vdProfile, b.vdProfile, "profile");
}

struct Case {
  const char* name;
  int32_t n, e, b, R, k;
  bool autoCorr, jump;
};

class BestLocationSearchKernelCases : public ::testing::TestWithParam<Case> {};

TEST_P(BestLocationSearchKernelCases, SharedFactorisationAgreesWithThePerPlacementSolve) {
  const Case& c = GetParam();
  SearchProblem s = MakeProblem(c.n, c.e, c.b, c.R, c.k, c.autoCorr, c.jump, 1234u + c.k);
  BestLocationSearchOutcome fast, ref;
  BestLocationSearchKernel kernel;
  kernel.Search(s.Input(), fast);
  BestLocationSearchKernel::SearchReference(s.Input(), ref);
  ExpectSameOutcome(fast, ref, 1e-10);
  EXPECT_EQ(fast.lNumPlacements, BestLocationSearchKernel::CountPlacements(s.next.data(), s.G, c.k));
  // The same kernel object serves a second, different search.
  SearchProblem s2 = MakeProblem(c.n - 2, c.e, c.b, c.R, c.k, !c.autoCorr, c.jump, 99u);
  kernel.Search(s2.Input(), fast);
  BestLocationSearchKernel::SearchReference(s2.Input(), ref);
  ExpectSameOutcome(fast, ref, 1e-10);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BestLocationSearchKernelCases,
    ::testing::Values(Case{"k0", 20, 2, 2, 5, 0, false, false}, Case{"k1diag", 20, 2, 2, 7, 1, false, false},
                      Case{"k2ar1", 24, 2, 2, 7, 2, true, false}, Case{"k3diag", 26, 2, 1, 9, 3, false, false},
                      Case{"k4ar1", 30, 2, 2, 6, 4, true, false}, Case{"k5diag", 30, 2, 1, 3, 5, false, false},
                      Case{"k2jump", 24, 2, 2, 5, 2, false, true}, Case{"k3jumpar1", 26, 3, 1, 4, 3, true, true},
                      Case{"k2oneResponse", 20, 2, 2, 1, 2, false, false},
                      Case{"k3adjacent", 16, 1, 0, 4, 3, false, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Several grid points inside one interval make placements whose hinge
// columns are linearly dependent: both kernels drop the dependent column and
// agree on the SSEs (placements spanning the same columns tie up to rounding).
TEST(BestLocationSearchKernel, DependentHingeColumnsAreDroppedAlike) {
  SearchProblem s = MakeProblem(12, 2, 0, 4, 3, false, false, 7u);
  s.grid.clear();
  s.next.clear();
  for (int32_t i = 2; i <= 9; ++i)
    for (int32_t j = 0; j < 3; ++j) s.grid.push_back(s.x[i] + j * 0.25);
  s.G = static_cast<int32_t>(s.grid.size());
  for (int32_t g = 1; g <= s.G; ++g) s.next.push_back(g + 1);
  tktest::FinishProblem(s);
  BestLocationSearchOutcome fast, ref;
  BestLocationSearchKernel kernel;
  kernel.Search(s.Input(), fast);
  BestLocationSearchKernel::SearchReference(s.Input(), ref);
  ExpectSameOutcome(fast, ref, 1e-9, false);
}

// A grid point given twice gives two placements with the same columns and
// the same SSE: the first in lexicographic order stays.
TEST(BestLocationSearchKernel, EqualSSEsKeepTheFirstPlacement) {
  SearchProblem s = MakeProblem(20, 2, 2, 3, 1, false, false, 11u);
  BestLocationSearchOutcome fast, ref;
  BestLocationSearchKernel kernel;
  kernel.Search(s.Input(), fast);
  const double knot = s.grid[fast.viBestT[0] - 1];
  s.grid.clear();
  s.next.clear();
  for (int32_t i = 2; i < 18; ++i) {
    s.grid.push_back(s.x[i]);
    if (s.x[i] == knot) s.grid.push_back(s.x[i]);
  }
  s.G = static_cast<int32_t>(s.grid.size());
  for (int32_t g = 1; g <= s.G; ++g) s.next.push_back(g + 1);
  tktest::FinishProblem(s);
  kernel.Search(s.Input(), fast);
  BestLocationSearchKernel::SearchReference(s.Input(), ref);
  int32_t first = 0;
  for (int32_t g = 0; g < s.G; ++g)
    if (s.grid[g] == knot) {
      first = g + 1;
      break;
    }
  ASSERT_EQ(ref.viBestT.size(), 1u);
  EXPECT_EQ(ref.viBestT[0], first);
  EXPECT_EQ(fast.viBestT[0], first);
  EXPECT_EQ(fast.vdProfile[first - 1], fast.vdProfile[first]);
}

TEST(BestLocationSearchKernel, NotANumberNeverWins) {
  SearchProblem s = MakeProblem(16, 2, 1, 3, 2, false, false, 5u);
  for (int32_t i = 0; i < s.n; ++i) s.Y[static_cast<size_t>(1) * s.n + i] = std::nan("");
  tktest::FinishProblem(s);
  BestLocationSearchOutcome fast, ref;
  BestLocationSearchKernel kernel;
  kernel.Search(s.Input(), fast);
  BestLocationSearchKernel::SearchReference(s.Input(), ref);
  EXPECT_EQ(fast.vdSSE[1], std::numeric_limits<double>::infinity());
  EXPECT_EQ(ref.vdSSE[1], std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isfinite(fast.vdSSE[2]));

  // An observed response of NaN: no placement improves on +inf.
  for (int32_t i = 0; i < s.n; ++i) s.Y[i] = std::nan("");
  tktest::FinishProblem(s);
  kernel.Search(s.Input(), fast);
  EXPECT_FALSE(fast.bImproved);
  EXPECT_EQ(fast.vdSSE[0], std::numeric_limits<double>::infinity());
  EXPECT_EQ(fast.vdProfile[0], 1e50);
}

// Cancels at the n-th query; notes whether every query came from one thread.
class CancelAfter : public KnNullProgress {
 public:
  explicit CancelAfter(int32_t n) : left_(n) {}
  bool GetIsCancelled() override {
    if (reader_ == std::thread::id()) reader_ = std::this_thread::get_id();
    if (reader_ != std::this_thread::get_id()) otherReader_ = true;
    return --left_ <= 0;
  }
  bool ReadOnOneThread() const { return !otherReader_; }

 private:
  int32_t left_;
  std::thread::id reader_;
  bool otherReader_ = false;
};

TEST(BestLocationSearchKernel, CancellationStopsAfterTheCurrentPlacement) {
  SearchProblem s = MakeProblem(20, 2, 1, 3, 2, false, false, 3u);
  CancelAfter stopFast(5), stopRef(5);
  BestLocationSearchOutcome fast, ref;
  BestLocationSearchKernel kernel;
  kernel.Search(s.Input(&stopFast), fast);
  BestLocationSearchKernel::SearchReference(s.Input(&stopRef), ref);
  EXPECT_TRUE(fast.bCancelled);
  EXPECT_EQ(fast.lNumPlacements, 5);
  ExpectSameOutcome(fast, ref, 1e-10);
}

TEST(BestLocationSearchKernel, NoAdmissiblePlacementIsReported) {
  SearchProblem s = MakeProblem(10, 2, 4, 2, 3, false, false, 1u);  // 6 grid points, spacing 5
  BestLocationSearchOutcome out;
  BestLocationSearchKernel kernel;
  kernel.Search(s.Input(), out);
  EXPECT_FALSE(out.bAnyPlacement);
  EXPECT_EQ(out.lNumPlacements, 0);
  EXPECT_EQ(BestLocationSearchKernel::CountPlacements(s.next.data(), s.G, 3), 0);
  s.k = s.G + 1;
  kernel.Search(s.Input(), out);
  EXPECT_FALSE(out.bAnyPlacement);
}

TEST(BestLocationSearchKernel, RefusesInconsistentInput) {
  SearchProblem s = MakeProblem(10, 2, 1, 2, 1, false, false, 1u);
  BestLocationSearchInput in = s.Input();
  in.lNumResponses = 0;
  BestLocationSearchOutcome out;
  BestLocationSearchKernel kernel;
  EXPECT_THROW(kernel.Search(in, out), KnException);
  in = s.Input();
  in.pXtWY = nullptr;
  EXPECT_THROW(kernel.Search(in, out), KnException);
}


// Chunks of the response columns, compared with one sweep of all of them
// (chunk size R) bit for bit and with the per-placement solve: a single
// response, responses exactly filling chunks, one more than a chunk, chunks
// of one response (chunk 0 then holds response 0 alone), no trendknot, the
// jump column and NaN responses on both sides of a boundary.
TEST(BestLocationSearchKernel, ChunkedSweepsGiveTheOneSweepResultsBitwise) {
  constexpr int32_t C = BestLocationSearchKernel::kChunkResponses;
  struct Chunked {
    const char* name;
    int32_t R, k, chunk;
    bool autoCorr, jump;
  } cases[] = {
      {"one response", 1, 3, C, false, false},         {"one chunk", C, 3, C, true, false},
      {"chunk + 1", C + 1, 3, C, false, false},        {"two chunks + 1, jump", 2 * C + 1, 2, C, true, true},
      {"chunks of one", 5, 2, 1, false, false},        {"chunks of three", 8, 4, 3, true, false},
      {"no trendknot, chunks of two", 5, 0, 2, false, false},
  };
  for (const Chunked& c : cases) {
    SCOPED_TRACE(c.name);
    SearchProblem s = MakeProblem(20, 2, 1, c.R, c.k, c.autoCorr, c.jump, 400u + c.R);
    if (c.R > C) {
      for (int32_t r : {C - 1, C})
        for (int32_t i = 0; i < s.n; ++i) s.Y[static_cast<size_t>(r) * s.n + i] = std::nan("");
      tktest::FinishProblem(s);
    }
    BestLocationSearchKernel chunked, whole;
    chunked.SetChunkResponses(c.chunk);
    whole.SetChunkResponses(c.R);
    BestLocationSearchOutcome a, b, ref;
    chunked.Search(s.Input(), a);
    whole.Search(s.Input(), b);
    ExpectIdentical(a, b);
    BestLocationSearchKernel::SearchReference(s.Input(), ref);
    ExpectSameOutcome(a, ref, 1e-9);
  }
}

// On one thread the chunks run in order: chunk 0 sees the cancellation and
// stops as the one sweep does; the later chunks do not begin.
TEST(BestLocationSearchKernel, CancellationInTheFirstChunkStopsTheLaterOnes) {
  constexpr int32_t C = BestLocationSearchKernel::kChunkResponses;
  SearchProblem s = MakeProblem(20, 2, 1, 2 * C + 1, 2, false, false, 31u);
  CancelAfter stopChunked(5), stopWhole(5);
  BestLocationSearchKernel chunked, whole;
  chunked.SetChunkResponses(C);
  BestLocationSearchOutcome a, b;
  chunked.Search(s.Input(&stopChunked), a);
  whole.Search(s.Input(&stopWhole), b);
  EXPECT_TRUE(a.bCancelled);
  EXPECT_EQ(a.lNumPlacements, 5);
  EXPECT_EQ(a.viBestT, b.viBestT);
  EXPECT_EQ(std::memcmp(a.vdProfile.data(), b.vdProfile.data(), a.vdProfile.size() * sizeof(double)), 0);
  EXPECT_EQ(std::memcmp(a.vdSSE.data(), b.vdSSE.data(), C * sizeof(double)), 0);
  for (int32_t i = C; i < s.R; ++i) ASSERT_EQ(a.vdSSE[i], std::numeric_limits<double>::infinity()) << i;
}

// Adversarial cases against the per-placement solve: weights six orders of
// magnitude apart, strongly autocorrelated dense weights, as many trendknots
// as grid points (one placement), and grid points at and past the last
// observations (hinge columns that are zero or proportional to each other).
TEST(BestLocationSearchKernel, AdversarialCasesAgreeWithThePerPlacementSolve) {
  BestLocationSearchKernel kernel;
  BestLocationSearchOutcome fast, ref;
  {
    SCOPED_TRACE("unequal weights");
    SearchProblem s = MakeProblem(18, 2, 1, 4, 2, false, false, 21u);
    for (int32_t i = 0; i < s.n; ++i) s.W[static_cast<size_t>(i) * s.n + i] = (i % 3 == 0) ? 1e6 : 1e-6 * (1 + i);
    tktest::FinishProblem(s);
    kernel.Search(s.Input(), fast);
    BestLocationSearchKernel::SearchReference(s.Input(), ref);
    ExpectSameOutcome(fast, ref, 1e-8);
  }
  {
    SCOPED_TRACE("AR(1) 0.95");
    SearchProblem s = MakeProblem(22, 2, 1, 5, 3, true, false, 22u, 0.95);
    kernel.Search(s.Input(), fast);
    BestLocationSearchKernel::SearchReference(s.Input(), ref);
    ExpectSameOutcome(fast, ref, 1e-8);
  }
  for (bool jump : {false, true}) {
    SCOPED_TRACE(jump ? "k = G, jump" : "k = G");
    SearchProblem s = MakeProblem(12, 3, 0, 3, 6, false, jump, 23u);
    ASSERT_EQ(s.G, 6);
    s.next.assign(s.next.size(), 0.0);
    for (int32_t g = 1; g <= s.G; ++g) s.next[g - 1] = g + 1;
    kernel.Search(s.Input(), fast);
    BestLocationSearchKernel::SearchReference(s.Input(), ref);
    EXPECT_EQ(fast.lNumPlacements, 1);
    ExpectSameOutcome(fast, ref, 1e-9);
    EXPECT_EQ(fast.viBestT, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
  }
  {
    SCOPED_TRACE("hinges at and past the last observations");
    SearchProblem s = MakeProblem(14, 2, 0, 4, 2, false, false, 24u);
    s.grid.clear();
    s.next.clear();
    for (int32_t i = 3; i < s.n; ++i) s.grid.push_back(s.x[i]);
    s.grid.push_back(s.x[s.n - 2] + 0.5);  // only the last observation beyond it
    s.grid.push_back(s.x[s.n - 1] + 1.0);  // nothing beyond it: a zero column
    s.G = static_cast<int32_t>(s.grid.size());
    for (int32_t g = 1; g <= s.G; ++g) s.next.push_back(g + 1);
    tktest::FinishProblem(s);
    kernel.Search(s.Input(), fast);
    BestLocationSearchKernel::SearchReference(s.Input(), ref);
    ExpectSameOutcome(fast, ref, 1e-9, false);
    EXPECT_NEAR(fast.vdSSE[0], ref.vdSSE[0], 1e-12 * ref.vdSSE[0]);
  }
}

// --- Inside a worker pool ----------------------------------------------------

// Waits (at most 30 s) until n threads wait on the calling worker's board:
// the search shares its chunks only with idle threads.
bool WaitForIdleHelpers(int32_t n) {
  KnAssistBoard* board = KnAssistBoard::Current();
  if (board == nullptr) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (board->IdleHelpers() < n && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return board->IdleHelpers() >= n;
}

// Notes the chunks run off the posting thread. waitForHelper: chunk 0 waits
// (at most 30 s) until another thread has begun a chunk, so that the search
// is shared for certain. failOffPoster: the first chunk begun off the posting
// thread raises.
class WatchedKernel : public BestLocationSearchKernel {
 public:
  std::thread::id poster;
  bool waitForHelper = true;
  bool failOffPoster = false;
  std::atomic<int32_t> offPoster{0};

 protected:
  void OnChunk(int32_t c) override {
    if (std::this_thread::get_id() != poster) {
      if (offPoster.fetch_add(1) == 0 && failOffPoster)
        KnException::Generatef("chunk %d failed", "WatchedKernel", static_cast<int>(c));
      return;
    }
    if (c != 0 || !waitForHelper) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (offPoster.load() == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
};

// One task of a pool of 8 workers runs a search of several chunks while the
// other workers are idle; it equals the search on one thread without a
// board bit for bit, run after run on the same objects.
TEST(BestLocationSearchKernelThreads, ASharedSearchInAPoolOfEightEqualsTheOneThreadSearchBitwise) {
  constexpr int32_t C = BestLocationSearchKernel::kChunkResponses;
  SearchProblem s = MakeProblem(24, 2, 1, 5 * C + 3, 3, true, false, 808u);
  BestLocationSearchOutcome alone;
  BestLocationSearchKernel plain;
  plain.Search(s.Input(), alone);
  WatchedKernel kernel;
  BestLocationSearchOutcome shared[2];
  bool idle = false;
  WorkerThreadPool pool;
  pool.AddTask([&] {
    kernel.poster = std::this_thread::get_id();
    idle = WaitForIdleHelpers(7);
    for (BestLocationSearchOutcome& out : shared) kernel.Search(s.Input(), out);
  });
  pool.Start(8);
  ASSERT_FALSE(pool.HasTaskError()) << pool.GetTaskError().GetErrorMessage();
  EXPECT_TRUE(idle);
  EXPECT_GT(kernel.offPoster.load(), 0);
  for (const BestLocationSearchOutcome& out : shared) ExpectIdentical(out, alone);
}

// Three searches of different shapes at once in a pool of 8, twice over: the
// helpers' kernels move between sizes and posters; every search equals its
// one-thread run bit for bit.
TEST(BestLocationSearchKernelThreads, SeveralSearchesAtOnceInAPoolEqualTheirOneThreadRunsBitwise) {
  constexpr int32_t C = BestLocationSearchKernel::kChunkResponses;
  SearchProblem problems[] = {MakeProblem(22, 2, 1, 3 * C + 1, 2, false, false, 51u),
                              MakeProblem(24, 2, 1, 4 * C, 3, true, true, 52u),
                              MakeProblem(18, 2, 0, 2 * C + 7, 4, false, false, 53u)};
  constexpr int32_t kSearches = 3;
  BestLocationSearchOutcome alone[kSearches], shared[kSearches][2];
  for (int32_t i = 0; i < kSearches; ++i) {
    BestLocationSearchKernel plain;
    plain.Search(problems[i].Input(), alone[i]);
  }
  WorkerThreadPool pool;
  for (int32_t i = 0; i < kSearches; ++i)
    pool.AddTask([&, i] {
      BestLocationSearchKernel kernel;
      for (BestLocationSearchOutcome& out : shared[i]) {
        WaitForIdleHelpers(1);
        kernel.Search(problems[i].Input(), out);
      }
    });
  pool.Start(8);
  ASSERT_FALSE(pool.HasTaskError()) << pool.GetTaskError().GetErrorMessage();
  for (int32_t i = 0; i < kSearches; ++i) {
    SCOPED_TRACE(i);
    for (const BestLocationSearchOutcome& out : shared[i]) ExpectIdentical(out, alone[i]);
  }
}

// A chunk raising on a helper thread: the poster's Search rethrows it, and the
// same kernel then searches normally.
TEST(BestLocationSearchKernelThreads, AnExceptionInASharedChunkReachesThePoster) {
  constexpr int32_t C = BestLocationSearchKernel::kChunkResponses;
  SearchProblem s = MakeProblem(20, 2, 1, 4 * C, 2, false, false, 61u);
  BestLocationSearchOutcome alone, after;
  BestLocationSearchKernel plain;
  plain.Search(s.Input(), alone);
  WatchedKernel kernel;
  kernel.failOffPoster = true;
  std::string caught;
  bool idle = false;
  WorkerThreadPool pool;
  pool.AddTask([&] {
    kernel.poster = std::this_thread::get_id();
    idle = WaitForIdleHelpers(7);
    BestLocationSearchOutcome out;
    try {
      kernel.Search(s.Input(), out);
    } catch (const KnException& e) {
      caught = e.GetErrorMessage();
    }
    kernel.failOffPoster = false;
    kernel.waitForHelper = false;
    kernel.Search(s.Input(), after);
  });
  pool.Start(8);
  ASSERT_FALSE(pool.HasTaskError()) << pool.GetTaskError().GetErrorMessage();
  EXPECT_TRUE(idle);
  EXPECT_EQ(caught.rfind("chunk ", 0), 0u) << caught;
  EXPECT_NE(caught.find(" failed"), std::string::npos) << caught;
  ExpectIdentical(after, alone);
}

// Cancellation in a pool, with a helper sweeping before chunk 0 begins: the
// progress is read on the posting thread only; chunk 0 stops as the one
// sweep does, and every other response's SSE is a minimum over part of the
// placements (not below the full search's, +inf where none was reached).
TEST(BestLocationSearchKernelThreads, CancellationIsReadOnThePosterAndEndsEveryChunk) {
  constexpr int32_t C = BestLocationSearchKernel::kChunkResponses;
  SearchProblem s = MakeProblem(24, 2, 1, 4 * C, 3, false, false, 71u);
  CancelAfter stopAlone(40), stopShared(40);
  BestLocationSearchOutcome full, alone, shared;
  BestLocationSearchKernel plain;
  plain.Search(s.Input(), full);
  plain.Search(s.Input(&stopAlone), alone);
  WorkerThreadPool pool;
  WatchedKernel kernel;
  bool idle = false;
  pool.AddTask([&] {
    kernel.poster = std::this_thread::get_id();
    idle = WaitForIdleHelpers(7);
    kernel.Search(s.Input(&stopShared), shared);
  });
  pool.Start(8);
  ASSERT_FALSE(pool.HasTaskError()) << pool.GetTaskError().GetErrorMessage();
  EXPECT_TRUE(idle);
  EXPECT_GT(kernel.offPoster.load(), 0);
  EXPECT_TRUE(stopShared.ReadOnOneThread());
  EXPECT_TRUE(shared.bCancelled);
  EXPECT_EQ(shared.lNumPlacements, 40);
  EXPECT_EQ(shared.viBestT, alone.viBestT);
  EXPECT_EQ(std::memcmp(shared.vdSSE.data(), alone.vdSSE.data(), C * sizeof(double)), 0);
  EXPECT_EQ(std::memcmp(shared.vdProfile.data(), alone.vdProfile.data(), alone.vdProfile.size() * sizeof(double)), 0);
  for (int32_t i = C; i < s.R; ++i) ASSERT_GE(shared.vdSSE[i], full.vdSSE[i]) << i;
}

}  // namespace

namespace {

// Rates near 75 with standard errors near 0.005 on the log scale, and a very
// strong linear trend, on x as given (years) and on x - 1990: response 0's
// SSE of every k is that of a QR fit at the chosen trendknots, from the
// search and, on x - 1990, from its reference (whose explicit inverse loses
// the digits of its coefficients on x near 2000).
TEST(BestLocationSearchKernel, SmallStandardErrorsKeepTheSSEOfAQRFit) {
  for (const tktest::SmallErrorData& d : {tktest::LogRatesNear75(), tktest::SteepLinear()}) {
    for (double shift : {0.0, 1990.0}) {
      SearchProblem s;
      s.n = static_cast<int32_t>(d.x.size());
      s.R = 2;
      for (double x : d.x) s.x.push_back(x - shift);
      for (int32_t i = 2; i < s.n - 2; ++i) s.grid.push_back(s.x[i]);
      s.G = static_cast<int32_t>(s.grid.size());
      for (int32_t g = 1; g <= s.G; ++g) s.next.push_back(g + 3);
      s.W.assign(static_cast<size_t>(s.n) * s.n, 0.0);
      for (int32_t i = 0; i < s.n; ++i) s.W[static_cast<size_t>(i) * s.n + i] = d.w[i];
      s.Y = d.y;
      for (int32_t i = 0; i < s.n; ++i) s.Y.push_back(d.y[i] + 1e-3 * std::sin(1.7 * i));
      tktest::FinishProblem(s);
      std::vector<double> x0;
      for (double x : d.x) x0.push_back(x - 1990.0);
      for (int32_t k = 0; k <= 4; ++k) {
        SCOPED_TRACE(testing::Message() << d.name << " shift " << shift << " k = " << k);
        s.k = k;
        BestLocationSearchOutcome fast, ref;
        BestLocationSearchKernel kernel;
        kernel.Search(s.Input(), fast);
        BestLocationSearchKernel::SearchReference(s.Input(), ref);
        for (const BestLocationSearchOutcome* o : {&fast, &ref}) {
          if (o == &ref && shift == 0.0) continue;
          std::vector<double> tau;
          for (int32_t j = 0; j < k; ++j) tau.push_back(s.grid[o->viBestT[j] - 1] + shift - 1990.0);
          const double qr = tktest::WeightedSSEByQR(tktest::HingeDesign(x0, tau), s.n, 2 + k, d.y, d.w);
          EXPECT_REL_NEAR(o->vdSSE[0], qr, 1e-10) << (o == &fast ? "search" : "reference");
        }
      }
    }
  }
}

}  // namespace

// --- Skipping placements by the bound ---------------------------------------

namespace {

// The input with what the bound needs: every response and the x and grid.
struct PrunedInput {
  std::vector<const double*> ys;
  BestLocationSearchInput in;
  PrunedInput(const SearchProblem& s, const std::vector<double>& x) {
    in = s.Input();
    for (int32_t r = 0; r < s.R; ++r) ys.push_back(&s.Y[static_cast<size_t>(r) * s.n]);
    in.ppY = ys.data();
    in.pAbscissa = x.data();
    in.pGrid = s.grid.data();
  }
};

// Two cohorts stacked (the same x twice), each with its own level and a
// common slope and trendknots: columns 1_first, 1_second, x, the hinges.
SearchProblem StackedProblem(int32_t m, int32_t e, int32_t b, int32_t R, int32_t k, uint32_t seed,
                             std::vector<double>& stackedX) {
  SearchProblem one = MakeProblem(m, e, b, 2 * R, k, false, false, seed);
  SearchProblem s;
  s.n = 2 * m;
  s.R = R;
  s.k = k;
  s.p = 3;
  s.grid = one.grid;
  s.next = one.next;
  s.G = one.G;
  stackedX = one.x;
  stackedX.insert(stackedX.end(), one.x.begin(), one.x.end());
  s.x = stackedX;
  const int32_t nc = s.nc();
  s.X.assign(static_cast<size_t>(s.n) * nc, 0.0);
  for (int32_t t = 0; t < s.n; ++t) {
    double* row = &s.X[static_cast<size_t>(t) * nc];
    row[t < m ? 0 : 1] = 1.0;
    row[2] = stackedX[t];
    for (int32_t g = 0; g < s.G; ++g) row[3 + g] = stackedX[t] > s.grid[g] ? stackedX[t] - s.grid[g] : 0.0;
  }
  s.W.assign(static_cast<size_t>(s.n) * s.n, 0.0);
  for (int32_t t = 0; t < s.n; ++t)
    s.W[static_cast<size_t>(t) * s.n + t] = one.W[static_cast<size_t>(t % m) * m + t % m] * (t < m ? 1.0 : 1.5);
  s.Y.assign(static_cast<size_t>(R) * s.n, 0.0);
  for (int32_t r = 0; r < R; ++r)
    for (int32_t t = 0; t < s.n; ++t)
      s.Y[static_cast<size_t>(r) * s.n + t] =
          one.Y[static_cast<size_t>(2 * r + (t < m ? 0 : 1)) * m + t % m] + (t < m ? 0.0 : 0.3);
  tktest::FinishCrossProducts(s);
  return s;
}

struct PruneCase {
  const char* name;
  int32_t n, e, b, R, k;
  // 0 noisy, 1 strong trend, 2 flat with ties, 3 a NaN response, 4 two
  // stacked cohorts, 5 a trend with three changes plus permuted residuals
  // (the data sets of a permutation test)
  int kind;
};

class BestLocationSearchPruning : public ::testing::TestWithParam<PruneCase> {};

// The pruned search gives every response the SSE of the exhaustive sweep bit
// for bit, and response 0 all its results; it skips placements.
TEST_P(BestLocationSearchPruning, EqualsTheExhaustiveSweepBitwise) {
  const PruneCase& c = GetParam();
  std::vector<double> x;
  SearchProblem s;
  if (c.kind == 4) {
    s = StackedProblem(c.n, c.e, c.b, c.R, c.k, 77u + c.k, x);
  } else {
    s = MakeProblem(c.n, c.e, c.b, c.R, c.k, false, false, 4321u + c.k);
    x = s.x;
    for (int32_t r = 1; r < s.R; ++r)
      for (int32_t i = 0; i < s.n; ++i) {
        double& y = s.Y[static_cast<size_t>(r) * s.n + i];
        if (c.kind == 1)
          y = 0.5 + 0.3 * std::fabs(x[i] + 6.0) - 0.5 * std::fabs(x[i] - 2.0) + 0.4 * std::fabs(x[i] - 8.0) +
              0.01 * (y - 0.5);
        if (c.kind == 2) y = r % 3 == 0 ? 1.0 : (x[i] > 0 ? 2.0 : 1.0);
      }
    if (c.kind == 5) {
      const double span = x[s.n - 1] - x[0];
      auto trend = [&](double v) {
        const double u = (v - x[0]) / span;
        return 0.8 + 0.9 * u - 2.1 * std::max(u - 0.3, 0.0) + 1.9 * std::max(u - 0.55, 0.0) -
               1.2 * std::max(u - 0.8, 0.0);
      };
      std::vector<double> e(static_cast<size_t>(s.n));
      for (int32_t i = 0; i < s.n; ++i) e[i] = 0.3 * (s.Y[i] - 0.5 - 0.02 * x[i]);
      std::mt19937 rng(17u + static_cast<uint32_t>(c.k));
      for (int32_t r = 0; r < s.R; ++r) {
        if (r > 0) std::shuffle(e.begin(), e.end(), rng);
        for (int32_t i = 0; i < s.n; ++i) s.Y[static_cast<size_t>(r) * s.n + i] = trend(x[i]) + e[i];
      }
    }
    if (c.kind == 3) s.Y[static_cast<size_t>(2) * s.n + 5] = std::numeric_limits<double>::quiet_NaN();
    tktest::FinishCrossProducts(s);
  }
  PrunedInput pruned(s, x);
  BestLocationSearchInput exhaustive = pruned.in;
  exhaustive.bPrune = false;
  BestLocationSearchKernel kernel, plain;
  kernel.PruneSmallSearches(true);
  plain.CheckResponse0ByFactors(false);
  BestLocationSearchOutcome fast, all;
  kernel.Search(pruned.in, fast);
  plain.Search(exhaustive, all);
  EXPECT_FALSE(all.bPruned);
  ExpectIdentical(fast, all);
  const int64_t pairs = all.lNumPlacements * (s.R - 1);
  // At most the first candidates (8 a chunk) more than the sweep; a strong
  // trend against the noise lets the bound skip most.
  EXPECT_LE(fast.lResponsePlacements, pairs + 8 * (s.R - 1));
  if (c.kind == 1) {
    EXPECT_TRUE(fast.bPruned);
    EXPECT_LT(fast.lResponsePlacements, pairs / 4);
  }
  if (c.kind == 3) {
    EXPECT_EQ(fast.vdSSE[2], std::numeric_limits<double>::infinity());
  }
  // Permuted data at four or more trendknots: the exact bound leaves few.
  if (c.kind == 5) {
    EXPECT_TRUE(fast.bPruned);
    if (c.k >= 5) {
      EXPECT_LT(fast.lResponsePlacements, pairs / 10);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BestLocationSearchPruning,
    ::testing::Values(PruneCase{"Noisy2", 30, 2, 1, 70, 2, 0},
                      PruneCase{"Noisy3", 32, 3, 2, 40, 3, 0}, PruneCase{"Trend4", 40, 2, 1, 40, 4, 1},
                      PruneCase{"Trend3", 60, 3, 2, 33, 3, 1}, PruneCase{"Flat2", 24, 2, 1, 35, 2, 2},
                      PruneCase{"NaN2", 24, 2, 1, 10, 2, 3}, PruneCase{"Stacked2", 24, 2, 1, 40, 2, 4},
                      PruneCase{"Stacked3", 30, 2, 1, 40, 3, 4}, PruneCase{"Permuted4", 30, 2, 2, 40, 4, 5},
                      PruneCase{"Permuted5", 40, 2, 2, 40, 5, 5}, PruneCase{"Permuted7", 54, 3, 4, 24, 7, 5},
                      PruneCase{"Permuted6", 60, 3, 3, 10, 6, 5}),
    [](const ::testing::TestParamInfo<PruneCase>& info) { return std::string(info.param.name); });

// A search too small to repay the bound's tables is swept whole by default.
TEST(BestLocationSearchPruningCover, ASmallSearchIsSweptWhole) {
  SearchProblem s = MakeProblem(30, 2, 1, 40, 3, false, false, 4321u);
  PrunedInput pruned(s, s.x);
  BestLocationSearchKernel kernel;
  BestLocationSearchOutcome out;
  kernel.Search(pruned.in, out);
  EXPECT_FALSE(out.bPruned);
  EXPECT_EQ(out.lResponsePlacements, 0);
}

// Designs the bound does not cover take the exhaustive sweep: dense weights,
// a jump column, a hinge column not of the grid, a fixed column not a line in x.
TEST(BestLocationSearchPruningCover, DesignsWithoutABoundSweepEveryPlacement) {
  for (int variant = 0; variant < 4; ++variant) {
    SCOPED_TRACE(variant);
    SearchProblem s = MakeProblem(20, 2, 1, 12, 2, variant == 0, variant == 1, 99u);
    if (variant == 2) s.X[static_cast<size_t>(5) * s.nc() + s.p + 3] += 1e-3;
    if (variant == 3)
      for (int32_t t = 0; t < s.n; ++t) s.X[static_cast<size_t>(t) * s.nc() + 1] = s.x[t] * s.x[t];
    if (variant >= 2) tktest::FinishCrossProducts(s);
    PrunedInput pruned(s, s.x);
    BestLocationSearchInput exhaustive = pruned.in;
    exhaustive.bPrune = false;
    BestLocationSearchKernel kernel;
    BestLocationSearchOutcome fast, all;
    kernel.Search(pruned.in, fast);
    kernel.Search(exhaustive, all);
    EXPECT_FALSE(fast.bPruned);
    ExpectIdentical(fast, all);
  }
}

}  // namespace

// In a pool of 8 the pruned chunks are shared; the results equal the
// one-thread exhaustive sweep bit for bit.
TEST(BestLocationSearchKernelThreads, APrunedSearchInAPoolEqualsTheExhaustiveSweepBitwise) {
  SearchProblem s = MakeProblem(30, 2, 1, 300, 3, false, false, 4242u);
  for (int32_t r = 0; r < s.R; ++r)
    for (int32_t i = 0; i < s.n; ++i) {
      double& y = s.Y[static_cast<size_t>(r) * s.n + i];
      y = 0.5 + 0.4 * std::fabs(s.x[i] + 4.0) - 0.6 * std::fabs(s.x[i] - 5.0) + 0.01 * (y - 0.5);
    }
  tktest::FinishCrossProducts(s);
  PrunedInput pruned(s, s.x);
  BestLocationSearchInput exhaustive = pruned.in;
  exhaustive.bPrune = false;
  BestLocationSearchOutcome alone;
  BestLocationSearchKernel plain;
  plain.Search(exhaustive, alone);
  WatchedKernel kernel;
  kernel.waitForHelper = false;
  kernel.PruneSmallSearches(true);
  // The second search shares response 0's sweep in pieces of 37 placements
  // (boundaries inside every level's runs).
  BestLocationSearchOutcome shared[2];
  WorkerThreadPool pool;
  pool.AddTask([&] {
    kernel.poster = std::this_thread::get_id();
    WaitForIdleHelpers(7);
    for (BestLocationSearchOutcome& out : shared) {
      kernel.Search(pruned.in, out);
      kernel.SetPiecePlacements(37);
    }
  });
  pool.Start(8);
  ASSERT_FALSE(pool.HasTaskError()) << pool.GetTaskError().GetErrorMessage();
  for (BestLocationSearchOutcome& out : shared) {
    EXPECT_TRUE(out.bPruned);
    out.bPruned = false;
    ExpectIdentical(out, alone);
  }
}

// The observed data alone in a pool: its sweep is shared in pieces of 37
// placements (and of 1), and every field equals the one sweep's bit for bit,
// the first best placement of tied SSEs included.
TEST(BestLocationSearchKernelThreads, ResponseZeroAloneInPiecesEqualsTheOneSweepBitwise) {
  for (int kind = 0; kind < 2; ++kind) {
    SCOPED_TRACE(kind);
    SearchProblem s = MakeProblem(30, 2, 1, 1, 3, false, false, 4243u);
    if (kind == 1) {
      for (int32_t i = 0; i < s.n; ++i) s.Y[i] = s.x[i] > 0 ? 2.0 : 1.0;
      tktest::FinishCrossProducts(s);
    }
    BestLocationSearchOutcome alone;
    BestLocationSearchKernel plain;
    plain.CheckResponse0ByFactors(false);
    plain.Search(s.Input(), alone);
    BestLocationSearchKernel kernel;
    BestLocationSearchOutcome shared[2];
    WorkerThreadPool pool;
    pool.AddTask([&] {
      WaitForIdleHelpers(7);
      kernel.SetPiecePlacements(37);
      kernel.Search(s.Input(), shared[0]);
      kernel.SetPiecePlacements(1);
      kernel.Search(s.Input(), shared[1]);
    });
    pool.Start(8);
    ASSERT_FALSE(pool.HasTaskError()) << pool.GetTaskError().GetErrorMessage();
    for (const BestLocationSearchOutcome& out : shared) ExpectIdentical(out, alone);
  }
}

namespace {

// Response 0's residual-based SSE formed only where it may lower its best
// SSE or a profile cell: every field equals that of every placement's, bit
// for bit (diagonal and AR(1) weights, a jump, flat data with ties, a NaN in
// response 0, k 0 to 4).
TEST(BestLocationSearchKernel, Response0ByFactorsKeepsEveryResultBitForBit) {
  for (int variant = 0; variant < 5; ++variant)
    for (int32_t k = 0; k <= 4; ++k) {
      SCOPED_TRACE(testing::Message() << "variant " << variant << ", k " << k);
      SearchProblem s = MakeProblem(26, 2, 1, 5, k, variant == 1, variant == 2, 555u + k);
      if (variant == 3) {
        for (int32_t i = 0; i < s.n; ++i) s.Y[i] = s.x[i] > 0 ? 2.0 : 1.0;
        tktest::FinishCrossProducts(s);
      }
      if (variant == 4) {
        s.Y[7] = std::numeric_limits<double>::quiet_NaN();
        tktest::FinishCrossProducts(s);
      }
      BestLocationSearchKernel checked, plain;
      plain.CheckResponse0ByFactors(false);
      BestLocationSearchOutcome a, b;
      checked.Search(s.Input(), a);
      plain.Search(s.Input(), b);
      ExpectIdentical(a, b);
    }
}

}  // namespace
