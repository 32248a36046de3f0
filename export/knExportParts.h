#pragma once
// knRunParts: part(0) .. part(n - 1), part 0 on the calling thread and the
// others on threads of their own; returns when all have ended and then
// passes on the first part's exception (in part order). knExportThreads: the
// threads an export may use, at most iCap and at least 1.
// Thread safety: the parts must not share anything they write.

#include <algorithm>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

inline int knExportThreads(int iCap) {
  return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, std::max(1, iCap));
}

inline void knRunParts(int iParts, const std::function<void(int)>& part) {
  std::vector<std::exception_ptr> errors(static_cast<size_t>(std::max(iParts, 1)));
  auto run = [&](int p) {
    try {
      part(p);
    } catch (...) {
      errors[static_cast<size_t>(p)] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  for (int p = 1; p < iParts; ++p) threads.emplace_back(run, p);
  if (iParts > 0) run(0);
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& e : errors)
    if (e) std::rethrow_exception(e);
}
