/*
 * Moves an output's records out of the reading handler into memory, indexed by entry. The
 * constructor sizes both vectors first and then lets each thread fill its own contiguous range of
 * slots, so no lock is needed.
 */
#include "export/knExportRecords.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "core/KnException.h"
#include "export/knExportParts.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"

namespace {

// An empty result means there is no file to reopen, which makes Fits false and keeps the
// constructor on one thread.
std::string FileOf(const knCalcHandler& handler) {
  if (handler.GetState() != knCalcHandler::STATE_READ) return {};
  KnString name;
  handler.GetFileName(name);
  return name.GetCString();
}

}  // namespace

bool knExportRecords::Fits(const knCalcHandler& handler) {
  const std::string file = FileOf(handler);
  struct stat st {};
  return !file.empty() && ::stat(file.c_str(), &st) == 0 && st.st_size <= kMaxCachedFileBytes;
}

knExportRecords::knExportRecords(knCalcHandler& handler, int iThreads) {
  const int n = handler.GetNumCalcData();
  m_vEntries.resize(static_cast<size_t>(n));
  m_vOwned.resize(static_cast<size_t>(n));
  const std::string file = FileOf(handler);
  // A thread for every 200 entries at most: opening a handler costs a read
  // of the file's header.
  const int threads = file.empty() ? 1 : std::clamp(std::min(iThreads, n / 200), 1, 16);
  // Fewer than 400 entries stay on one thread; 1000 entries with iThreads 8 give five.
  if (threads == 1) {
    ReadRange(handler, 0, n);
    return;
  }
  // The 64-bit product cannot overflow, and the last bound is exactly n: 1001 entries on five
  // threads split at 200, 400, 600 and 800.
  auto bound = [&](int t) { return static_cast<int>(static_cast<int64_t>(n) * t / threads); };
  knRunParts(threads, [&](int t) {
    if (t == 0) return ReadRange(handler, 0, bound(1));
    knCalcHandler reader(file.c_str(), nullptr);
    ReadRange(reader, bound(t), bound(t + 1));
  });
}

knExportRecords::~knExportRecords() = default;

void knExportRecords::ReadRange(knCalcHandler& handler, int iFirst, int iEnd) {
  for (int i = iFirst; i < iEnd; ++i) {
    const KnVector<knCalcData*>& records = handler.GetCalcDataVector(i);
    std::vector<std::unique_ptr<knCalcData>>& owned = m_vOwned[static_cast<size_t>(i)];
    KnVector<knCalcData*>& entry = m_vEntries[static_cast<size_t>(i)];
    for (uint32_t r = 0; r < records.GetNumElements(); ++r) {
      // The handler's next read replaces its records, so their contents are moved out here. Each
      // record has its own heap block, so the pointers in entry stay valid while owned grows.
      owned.push_back(std::make_unique<knCalcData>(std::move(*records.GetElement(r))));
      entry.AddElement(owned.back().get());
    }
  }
  handler.ClearCalcDataVector();
}

bool knExportRecords::AnyMADWDResults() const {
  for (const KnVector<knCalcData*>& entry : m_vEntries)
    for (uint32_t r = 0; r < entry.GetNumElements(); ++r)
      if (entry.GetElement(r)->GetMADWDResults().GetNumElements() > 0) return true;
  return false;
}
