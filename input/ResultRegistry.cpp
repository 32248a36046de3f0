/*
 * Keeps a mutex-guarded ordered map from key text to result holder, through which threads pass
 * finished results. Insert publishes a holder and wakes the threads sleeping in WaitFor; Find and
 * WaitFor only lend the pointer, and Erase drops the entry without deleting the holder. DeleteRun
 * is the one member that destroys holders, which is why the full handler type is included here.
 */
#include "input/ResultRegistry.h"

#include <vector>

#include "results/knCalcDataHandler.h"

ResultRegistry& ResultRegistry::Instance() {
  // A local static is initialised once even when several threads make the first call together.
  static ResultRegistry registry;
  return registry;
}

KnString ResultRegistry::MakeKey(uint32_t runId, int32_t cohortIndex) {
  KnString key;
  key << runId << "." << cohortIndex;
  return key;
}

bool ResultRegistry::Insert(const KnString& key, knCalcDataHandler* holder) {
  if (holder == nullptr) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!holders_.emplace(key.GetCString(), holder).second) return false;
  }
  // Waiters may want different keys, so all are woken and each checks for its own.
  inserted_.notify_all();
  return true;
}

knCalcDataHandler* ResultRegistry::Find(const KnString& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = holders_.find(key.GetCString());
  return it == holders_.end() ? nullptr : it->second;
}

void ResultRegistry::Erase(const KnString& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  holders_.erase(key.GetCString());
}

knCalcDataHandler* ResultRegistry::WaitFor(const KnString& key, const std::function<bool()>& isCancelled,
                                           std::chrono::milliseconds slice) const {
  const std::string wanted(key.GetCString());
  knCalcDataHandler* found = nullptr;
  // Evaluated by wait_for with the mutex held, so reading the map here needs no further lock.
  auto present = [&] {
    const auto it = holders_.find(wanted);
    found = it == holders_.end() ? nullptr : it->second;
    return found != nullptr;
  };
  for (;;) {
    // Cancelling wins even if the holder is already present. The lock of the previous round has
    // been released by now.
    if (isCancelled && isCancelled()) return nullptr;
    std::unique_lock<std::mutex> lock(mutex_);
    if (inserted_.wait_for(lock, slice, present)) return found;
  }
}

int32_t ResultRegistry::DeleteRun(uint32_t runId) {
  KnString prefix;
  prefix << runId << ".";
  // The closing dot keeps runs apart: "1." matches "1.0" and "1.12" but not "17.0".
  const std::string start(prefix.GetCString());
  std::vector<knCalcDataHandler*> removed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The run's keys are neighbours in the ordered map: they all begin
    // with "<run id>.".
    auto it = holders_.lower_bound(start);
    while (it != holders_.end() && it->first.compare(0, start.size(), start) == 0) {
      removed.push_back(it->second);
      it = holders_.erase(it);
    }
  }
  // Deleted outside the lock: a holder's destructor is not registry work.
  for (knCalcDataHandler* holder : removed) delete holder;
  return static_cast<int32_t>(removed.size());
}

int32_t ResultRegistry::GetNumEntries() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int32_t>(holders_.size());
}
