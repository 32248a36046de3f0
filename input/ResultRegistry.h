#pragma once
// ResultRegistry: the process-wide table in which a run's worker tasks leave
// each cohort's finished results (one knCalcDataHandler) until the run's
// writer thread has written them to the output file. Keys are
// "<run id>.<cohort index>" (MakeKey): every run has its own run id, so runs
// of one process never share keys.
//
// Hand-over: Insert takes over the holder; the writer takes it out with Find
// and Erase and deletes it after writing. A key that is already present is
// refused (Insert returns false) and the caller keeps, and must delete, the
// holder it offered; the first holder stays. After a cancelled or failed
// run, DeleteRun removes and deletes every holder the writer did not take.
//
// The writer need not poll: WaitFor sleeps on the registry's condition
// variable, which every Insert signals.
//
// Ownership: the holders under the keys, between Insert and their removal.
// Thread safety: every member takes the registry's mutex for its whole
// duration and calls nothing outside the registry while holding it (WaitFor
// asks its cancel test without the lock), so the lock takes part in no lock
// order with the run's other locks.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "core/KnString.h"

class knCalcDataHandler;

class ResultRegistry {
 public:
  ResultRegistry() = default;
  ResultRegistry(const ResultRegistry&) = delete;
  ResultRegistry& operator=(const ResultRegistry&) = delete;
  // Deletes nothing: holders still registered belong to a run that did not
  // clean up.
  ~ResultRegistry() = default;

  // The one registry of the process, made on first use and never destroyed
  // before the program ends.
  static ResultRegistry& Instance();
  // "17.0" for run 17 and cohort 0; a negative index keeps its minus sign.
  static KnString MakeKey(uint32_t runId, int32_t cohortIndex);

  // Adds the pair and returns true; when the key is present, stores
  // nothing and returns false. A null holder is refused the same way.
  bool Insert(const KnString& key, knCalcDataHandler* holder);
  // The holder under the key, or null.
  knCalcDataHandler* Find(const KnString& key) const;
  // Removes the entry under the key, if any; the holder is not deleted.
  void Erase(const KnString& key);
  // Waits until a holder is under the key and returns it, or returns null
  // as soon as isCancelled() gives true; isCancelled is asked at least once
  // every slice (and first of all), without the registry's lock.
  knCalcDataHandler* WaitFor(const KnString& key, const std::function<bool()>& isCancelled,
                             std::chrono::milliseconds slice = std::chrono::milliseconds(100)) const;
  // Removes every entry of the run and deletes its holders; returns how
  // many there were.
  int32_t DeleteRun(uint32_t runId);
  int32_t GetNumEntries() const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable inserted_;
  std::map<std::string, knCalcDataHandler*> holders_;
};
