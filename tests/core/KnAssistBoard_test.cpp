/*
 * Exercises a board on which one thread posts a job of numbered chunks with Share while threads
 * parked in Help may take some of them. The poster works too, so a job finishes with no helpers at
 * all. Close releases the parked threads, and Scope makes a board the calling thread's current
 * one, which ForRange then picks up. Chunks may run on several threads at once, so results go into
 * atomics wherever helpers are present.
 */
#include "core/KnAssistBoard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A board with `helpers` threads waiting in Help until the scope ends.
class Helpers {
 public:
  Helpers(KnAssistBoard& board, int helpers) : board_(board) {
    for (int i = 0; i < helpers; ++i) threads_.emplace_back([this] { board_.Help(); });
  }
  ~Helpers() {
    // Close has to come before the joins: the threads sit in Help until the board closes, so
    // joining first would wait forever.
    board_.Close();
    for (std::thread& t : threads_) t.join();
  }

 private:
  // Held by reference, so the board must be declared before the Helpers object and outlive it.
  KnAssistBoard& board_;
  std::vector<std::thread> threads_;
};

TEST(KnAssistBoard, WithoutABoardShareRunsEveryChunkOnTheCallerInOrder) {
  ASSERT_EQ(KnAssistBoard::Current(), nullptr);
  KnAssistBoard board;
  // A plain vector is enough because with no helpers the body runs on the calling thread alone.
  std::vector<int> order;
  const std::thread::id caller = std::this_thread::get_id();
  board.Share(5, [&](int32_t c) {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    order.push_back(c);
  });
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  board.Share(0, [&](int32_t) { ADD_FAILURE() << "no chunk to run"; });
  board.Close();
  board.Help();  // returns at once after Close
}

TEST(KnAssistBoard, ScopeSetsAndRestoresTheThreadsBoard) {
  KnAssistBoard outer, inner;
  {
    // Scopes nest: each one puts back the board it found, so the sequence seen here is outer,
    // inner, outer, null.
    KnAssistBoard::Scope a(&outer);
    EXPECT_EQ(KnAssistBoard::Current(), &outer);
    {
      KnAssistBoard::Scope b(&inner);
      EXPECT_EQ(KnAssistBoard::Current(), &inner);
    }
    EXPECT_EQ(KnAssistBoard::Current(), &outer);
  }
  EXPECT_EQ(KnAssistBoard::Current(), nullptr);
}

TEST(KnAssistBoardThreads, EveryChunkRunsExactlyOnceWithHelpers) {
  KnAssistBoard board;
  Helpers helpers(board, 7);
  for (int round = 0; round < 50; ++round) {
    std::vector<std::atomic<int>> runs(97);
    board.Share(97, [&](int32_t c) {
      // The volatile sum keeps the loop from being optimized away, which gives helpers time to
      // join in.
      volatile double x = 0;
      for (int i = 0; i < 2000; ++i) x = x + i;
      runs[static_cast<size_t>(c)].fetch_add(1);
    });
    for (size_t c = 0; c < runs.size(); ++c) ASSERT_EQ(runs[c].load(), 1) << "round " << round << " chunk " << c;
  }
}

TEST(KnAssistBoardThreads, IdleHelpersTakeChunksOfARunningJob) {
  KnAssistBoard board;
  Helpers helpers(board, 3);
  while (board.IdleHelpers() < 3) std::this_thread::yield();
  // Chunk 0 (taken by the poster first) waits until every other chunk has
  // run: only the helpers can run them.
  std::atomic<int> others{0};
  std::atomic<bool> helped{false};
  const std::thread::id caller = std::this_thread::get_id();
  // While chunk 0 holds the poster, chunks 1 to 3 can only finish on helpers. If they never took
  // any, this test would hang instead of failing.
  board.Share(4, [&](int32_t c) {
    if (c == 0) {
      // Chunk 0 is the poster's own.
      EXPECT_EQ(std::this_thread::get_id(), caller);
      while (others.load() < 3) std::this_thread::yield();
      return;
    }
    if (std::this_thread::get_id() != caller) helped = true;
    others.fetch_add(1);
  });
  EXPECT_TRUE(helped.load());
  EXPECT_EQ(others.load(), 3);
}

TEST(KnAssistBoardThreads, TheLowestFailingChunksExceptionReachesThePoster) {
  KnAssistBoard board;
  Helpers helpers(board, 4);
  std::atomic<int> ran{0};
  try {
    // Two chunks throw different types. If the one from chunk 31 came out, bad_alloc would miss
    // the handler below and fail the test.
    board.Share(40, [&](int32_t c) {
      ran.fetch_add(1);
      if (c == 17) throw std::runtime_error("chunk 17");
      if (c == 31) throw std::bad_alloc();
    });
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "chunk 17");
  }
  // A failing chunk stops none of the others.
  EXPECT_EQ(ran.load(), 40);
}

TEST(KnAssistBoardThreads, NestedSharesFromHelpedChunksFinish) {
  KnAssistBoard board;
  Helpers helpers(board, 4);
  std::atomic<int> leaves{0};
  // A helper running an outer chunk becomes the poster of an inner job, so a poster that merely
  // waited for others could deadlock. 8 outer times 8 inner chunks make 64 leaves.
  board.Share(8, [&](int32_t) { board.Share(8, [&](int32_t) { leaves.fetch_add(1); }); });
  EXPECT_EQ(leaves.load(), 64);
}

TEST(KnAssistBoardThreads, AfterCloseShareStillRunsEverythingOnTheCaller) {
  KnAssistBoard board;
  { Helpers helpers(board, 2); }
  // No atomic is needed, as the helpers have been joined and the caller runs everything: 0 + 1 +
  // ... + 9 = 45.
  int sum = 0;
  board.Share(10, [&](int32_t c) { sum += c; });
  EXPECT_EQ(sum, 45);
}

TEST(KnAssistBoardThreads, ForRangeCutsTheSamePiecesWithAndWithoutABoard) {
  struct Case {
    int32_t count, grain;
  } cases[] = {{0, 4}, {1, 4}, {4, 4}, {5, 4}, {1000, 256}, {7, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " by " << c.grain);
    std::vector<std::pair<int32_t, int32_t>> alone;
    KnAssistBoard::ForRange(c.count, c.grain, [&](int32_t b, int32_t e) { alone.emplace_back(b, e); });
    int32_t covered = 0;
    for (const auto& piece : alone) {
      // Each piece must begin where the last one ended, which rules out gaps, overlaps and a
      // changed order.
      EXPECT_EQ(piece.first, covered);
      covered = piece.second;
    }
    EXPECT_EQ(covered, c.count);

    KnAssistBoard board;
    // Destruction runs in reverse: the scope ends first, then the helpers are closed and joined,
    // and the board goes last.
    Helpers helpers(board, 3);
    KnAssistBoard::Scope scope(&board);
    // The extra slot keeps index 0 valid even if the first run recorded no piece.
    std::vector<std::atomic<int32_t>> ends(alone.size() + 1);
    KnAssistBoard::ForRange(c.count, c.grain, [&](int32_t b, int32_t e) {
      // A grain below 1 counts as 1, which also avoids dividing by zero. Pieces start at multiples
      // of the grain, so 1000 by 256 starts at 0, 256, 512 and 768, giving slots 0 to 3.
      const int32_t grain = c.grain < 1 ? 1 : c.grain;
      ends[static_cast<size_t>(b / grain)].store(e);
    });
    for (size_t i = 0; i < alone.size(); ++i) EXPECT_EQ(ends[i].load(), alone[i].second) << i;
  }
}

}  // namespace
