#pragma once
// knExportRecords: the records of every entry of an output, read once for
// an export run and shared by its writers (each of them would otherwise
// read the whole file again).
//
// Entries are the handler's (base records, then comparisons); each entry
// holds what knCalcHandler::GetCalcDataVector(i) gives: the record, or for a
// comparison its two cohorts' records followed by the comparison record.
// The records are read on up to iThreads threads, each on its own reading
// handler over the same file; the output's own handler reads when it has
// no file on disk or when only one thread is asked for.
//
// Memory: the records of the whole output stay in memory for the run;
// Fits says whether an output is small enough for that (its file at most
// kMaxCachedFileBytes), else the writers read entry by entry as before.
//
// Errors: the reader's KnException (a corrupt record) is passed on.
// Thread safety: built on one thread; afterwards read-only, so writers on
// several threads may share it.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/KnVector.h"

class knCalcData;
class knCalcHandler;

class knExportRecords {
 public:
  static constexpr int64_t kMaxCachedFileBytes = int64_t{1} << 30;

  knExportRecords(knCalcHandler& handler, int iThreads);
  ~knExportRecords();
  knExportRecords(const knExportRecords&) = delete;
  knExportRecords& operator=(const knExportRecords&) = delete;

  // Whether the handler's output is read from a file no larger than
  // kMaxCachedFileBytes.
  static bool Fits(const knCalcHandler& handler);

  int GetNumEntries() const { return static_cast<int>(m_vEntries.size()); }
  const KnVector<knCalcData*>& GetRecords(int iEntry) const { return m_vEntries[static_cast<size_t>(iEntry)]; }
  // Whether any record carries MADWD results.
  bool AnyMADWDResults() const;

 private:
  void ReadRange(knCalcHandler& handler, int iFirst, int iEnd);

  std::vector<KnVector<knCalcData*>> m_vEntries;
  std::vector<std::vector<std::unique_ptr<knCalcData>>> m_vOwned;  // per entry
};
