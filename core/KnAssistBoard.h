#pragma once
// KnAssistBoard: lets the idle threads of a worker pool share the chunked
// work of the tasks still running. A task that meets work made of
// independent chunks (the response columns of a multi-response search) calls
// Share; it runs the chunks itself, one after another, while every thread
// waiting in Help takes the next unclaimed chunk of the oldest posted job.
// Each chunk is run exactly once, by one thread, so a job whose chunks write
// to disjoint places gives the same results whoever runs them.
//
// The poster claims chunk 0 before any helper can, so chunk 0 always runs
// on the posting thread (a chunk that must read the poster's own state, such
// as its progress interface, belongs there).
//
// Share on a thread without a board (Current() is null) runs every chunk on
// the caller, in order. A chunk that raises does not stop the others; when
// all have ended, Share rethrows the first exception (by chunk claim order)
// on the posting thread, whichever thread raised it.
//
// Ownership: the board borrows the posted chunk function for the length of
// Share. Created by the pool for one run; Close ends every Help.
// Thread safety: every member may be called from any thread; Close before
// the board is destroyed, after every Share has returned.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>

class KnAssistBoard {
 public:
  using Chunk = std::function<void(int32_t)>;

  KnAssistBoard() = default;
  KnAssistBoard(const KnAssistBoard&) = delete;
  KnAssistBoard& operator=(const KnAssistBoard&) = delete;

  // Runs fn(0), ..., fn(n - 1) on the calling thread and any helpers; returns
  // when every chunk has ended. n <= 0 does nothing.
  void Share(int32_t n, const Chunk& fn);
  // Runs chunks of posted jobs until Close; returns at once after Close.
  void Help();
  // Ends every Help (after the chunk it is running) and all later ones.
  void Close();
  // Threads now waiting in Help (a hint for how finely to split work).
  int32_t IdleHelpers() const;

  // fn(begin, end) for the pieces [0, grain), [grain, 2 grain), ... of
  // [0, count), shared on the calling thread's board; without one, the
  // pieces run in order on the caller. The pieces are the same either way,
  // so work that depends on its piece boundaries gives the same results.
  static void ForRange(int32_t count, int32_t grain, const std::function<void(int32_t, int32_t)>& fn);

  // The board of the calling thread, set by Scope; null when none.
  static KnAssistBoard* Current();
  // Makes board the calling thread's board until the scope ends.
  class Scope {
   public:
    explicit Scope(KnAssistBoard* board);
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ~Scope();

   private:
    KnAssistBoard* previous_;
  };

 private:
  struct Job {
    const Chunk* fn = nullptr;
    int32_t n = 0;
    int32_t next = 0;     // next chunk to claim
    int32_t pending = 0;  // chunks claimed by helpers and not yet ended
    std::exception_ptr error;
    int32_t errorChunk = 0;
  };
  // Runs chunk c of job outside the lock and records its exception (the
  // lock is held on entry and on return).
  void RunChunk(Job& job, int32_t c, std::unique_lock<std::mutex>& lock);

  mutable std::mutex mutex_;
  std::condition_variable work_;   // a job was posted, or Close
  std::condition_variable ended_;  // a helper ended a chunk
  std::deque<Job*> jobs_;          // jobs with unclaimed chunks, oldest first
  int32_t idle_ = 0;
  bool closed_ = false;
};
