/*
 * Spreads a job's chunks over the posting thread and the threads waiting in Help, with one mutex
 * guarding the queue, the claim counters and the idle count. Share queues a Job that lives on its
 * own stack, claims chunks beside the helpers and waits for theirs to end. ForRange cuts a range
 * into chunks and finds its board through the thread-local pointer that Scope sets and restores.
 */
#include "core/KnAssistBoard.h"

#include <algorithm>

namespace {

thread_local KnAssistBoard* tlBoard = nullptr;

}  // namespace

KnAssistBoard* KnAssistBoard::Current() { return tlBoard; }

KnAssistBoard::Scope::Scope(KnAssistBoard* board) : previous_(tlBoard) { tlBoard = board; }

KnAssistBoard::Scope::~Scope() { tlBoard = previous_; }

void KnAssistBoard::RunChunk(Job& job, int32_t c, std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  std::exception_ptr error;
  try {
    (*job.fn)(c);
  } catch (...) {
    error = std::current_exception();
  }
  lock.lock();
  // The lowest failing chunk wins, so the error does not depend on timing.
  if (error && (!job.error || c < job.errorChunk)) {
    job.error = error;
    job.errorChunk = c;
  }
}

void KnAssistBoard::Share(int32_t n, const Chunk& fn) {
  if (n <= 0) return;
  Job job;
  job.fn = &fn;
  job.n = n;
  std::unique_lock<std::mutex> lock(mutex_);
  if (n > 1 && !closed_) {
    jobs_.push_back(&job);
    // The poster runs at least one chunk itself, so n = 4 with 10 idle threads wakes 3.
    const int32_t wake = std::min(idle_, n - 1);
    for (int32_t i = 0; i < wake; ++i) work_.notify_one();
  }
  while (job.next < job.n) {
    const int32_t c = job.next++;
    // Whoever claims the last chunk unlinks the job, so Help never finds a queued job with nothing
    // left to claim.
    if (job.next == job.n && n > 1 && !jobs_.empty()) {
      auto it = std::find(jobs_.begin(), jobs_.end(), &job);
      if (it != jobs_.end()) jobs_.erase(it);
    }
    RunChunk(job, c, lock);
  }
  // Helpers still use job and fn, so neither may go out of scope before pending is 0.
  ended_.wait(lock, [&job] { return job.pending == 0; });
  if (job.error) std::rethrow_exception(job.error);
}

void KnAssistBoard::Help() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (closed_) return;
    if (jobs_.empty()) {
      ++idle_;
      work_.wait(lock, [this] { return closed_ || !jobs_.empty(); });
      --idle_;
      continue;
    }
    Job& job = *jobs_.front();
    const int32_t c = job.next++;
    if (job.next == job.n) jobs_.pop_front();
    ++job.pending;
    RunChunk(job, c, lock);
    if (--job.pending == 0) ended_.notify_all();
  }
}

void KnAssistBoard::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  work_.notify_all();
}

int32_t KnAssistBoard::IdleHelpers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return idle_;
}

void KnAssistBoard::ForRange(int32_t count, int32_t grain, const std::function<void(int32_t, int32_t)>& fn) {
  if (count <= 0) return;
  if (grain < 1) grain = 1;
  // Rounds up in 64 bits so the sum cannot overflow: count 10 with grain 4 gives 3 pieces, the
  // last being [8, 10).
  const int32_t pieces = static_cast<int32_t>((static_cast<int64_t>(count) + grain - 1) / grain);
  auto piece = [&](int32_t c) {
    const int64_t begin = static_cast<int64_t>(c) * grain;
    fn(static_cast<int32_t>(begin), static_cast<int32_t>(std::min<int64_t>(count, begin + grain)));
  };
  KnAssistBoard* board = Current();
  if (board == nullptr) {
    for (int32_t c = 0; c < pieces; ++c) piece(c);
    return;
  }
  board->Share(pieces, piece);
}
