#pragma once
// EarlyStopperSet: the one process-wide set of early-stopping rules. It
// chooses the built-in table for a significance level, a number of tests and
// the kind of rule (curtailed or B-value), builds its stopper on first use
// and keeps it until the program ends.
//
// The twelve built-in tables are generated from their few defining numbers
// when first asked for:
//   curtailed "Curtailed<name>.txt": stop with value 0 once the count reaches
//     R, with value 1 once the trials without a count reach 5840 - R
//     (maximum trials 5839);
//   B-value "Alpha<name>.eps.1.txt": an upper boundary of value 0 rising by
//     one count every s trials, a corner of the fractional value and a lower
//     boundary of value 1.
//
// Ownership: the set owns its stoppers; a returned pointer stays valid until
// program exit. Thread safety: GetEarlyStopper may be called from any number
// of threads; the search and the building of a new stopper run under one
// lock of the set, and built stoppers are read without one.

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/KnString.h"
#include "stats/EarlyStopper_File.h"

class EarlyStopperSet {
 public:
  static EarlyStopperSet& Instance();

  // Table by level family (alpha < 0.06: .05; 0.06 <= alpha < 0.2: .1) and
  // k (1..4), so that the table's level is alpha / k. Raises a KnException
  // "Early Stopping is not available for these values. ..." otherwise.
  EarlyStopper* GetEarlyStopper(double alpha, int32_t k, bool curtailed);
  // The stopper stored under key; on the first request it is built from
  // table and stored. An empty key gives a null pointer and stores nothing.
  EarlyStopper* GetEarlyStopper(const KnString& key, const EarlyStoppingTable& table);

  // The rows of the built-in table named key (for example
  // "Curtailed.05ov2.txt"), end row included; empty for an unknown key.
  static EarlyStoppingTable BuiltInTable(const KnString& key);

  EarlyStopperSet(const EarlyStopperSet&) = delete;
  EarlyStopperSet& operator=(const EarlyStopperSet&) = delete;

 private:
  EarlyStopperSet() = default;
  ~EarlyStopperSet() = default;

  // Looks key up and builds the stopper from makeTable() when it is new;
  // called with mutex_ held.
  template <class MakeTable>
  EarlyStopper* FindOrBuild(const KnString& key, MakeTable&& makeTable);

  std::mutex mutex_;
  // In order of creation.
  std::vector<std::pair<KnString, std::unique_ptr<EarlyStopper> > > stoppers_;
};
