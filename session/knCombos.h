#pragma once
// knCombos: the cohorts of a run as combinations of by-variable values, the
// two-group comparisons between cohorts and the label parts of cluster
// cohorts, and the cohort labels built from them with the session's
// by-variables and their value labels.
//
// Indexing: cohort (combination) indexes run 0 .. C-1 in the order they were
// added (the order of the sorted input). A combined index runs over the C
// combinations and then the P comparisons: C + c is comparison c.
//
// Stored form (one record of the output file), little-endian:
//   Long C; Long P (from format version 3.300 on); C combination entries,
//   then P comparison entries, each Int 0, Short 0, Long n, Long 0, n Int
//   values (a comparison holds its two cohort indexes); Int number of
//   by-variables. The cluster cohort labels are not stored.
//
// Labels: the text results point into the object's label buffer and stay
// valid until the next label call on the same object; copy them first.
// The session passed to a label call is borrowed for the call only.
//
// Errors are KnExceptions; every out-of-range cohort, comparison or
// by-variable position raises KnVector's index error.
// Thread safety: none (the label buffer is shared by all label calls).

#include <cstdint>

#include "core/KnString.h"
#include "core/KnVector.h"

class KnIO_File;
class KnProgressInterface;
class knSession;

class knCombos {
 public:
  static constexpr int32_t MAX_BY_VARS = 10;

  // More than 10 by-variables raise a notification "Cannot have more than
  // %d by variables." (help link 10).
  explicit knCombos(int32_t numByVars = 0);
  knCombos(const knCombos& other) = default;
  knCombos& operator=(const knCombos& other) = default;
  virtual ~knCombos() = default;

  // ---- filling -------------------------------------------------------------
  // The list must hold one value index per by-variable.
  void AddCombination(KnVector<int32_t> values);
  // [a, b]: the two compared cohort indexes, a before b.
  void AddComparison(const KnVector<int32_t>& pair);
  void AddClusterCohortLabel(const KnVector<KnString>& parts);
  void ClearClusterCohortLabels();
  int32_t GetNumClusterCohortLabels() const { return static_cast<int32_t>(clusterCohortLabels_.GetNumElements()); }
  void ResetComparisons();
  void AddCohortIndices(KnVector<int32_t> indices);
  void ResetCohortIndices();
  KnVector<KnVector<int32_t>> GetCohortIndices() const;
  // Empties combinations, comparisons and cohort-index list; no limit on
  // the number of by-variables. The cluster cohort labels stay.
  void Reset(int32_t numByVars);

  // ---- counts and lists ------------------------------------------------------
  int32_t GetNumByVars() const { return numByVars_; }
  int32_t GetNumCombinations() const { return static_cast<int32_t>(combinations_.GetNumElements()); }
  int32_t GetNumComparisons() const { return static_cast<int32_t>(comparisons_.GetNumElements()); }
  int32_t GetNumComboCompare() const { return GetNumCombinations() + GetNumComparisons(); }
  KnVector<int32_t> GetCombination(int32_t i) const;
  KnVector<int32_t> GetComparison(int32_t i) const;
  // Combination i below C, else comparison i - C; empty when there are no
  // comparisons.
  KnVector<int32_t> GetComboOrComparison(int32_t i) const;
  // True when combined index i is a comparison: C <= i < C + P.
  bool IsCompareModel(int32_t i) const;

  // ---- labels -----------------------------------------------------------------
  // The value label of cohort i for every by-variable of the session.
  KnVector<KnString> GetCohortLabelEachLevel(int32_t i, const knSession* pSession);
  // The parts of cohort a followed by those of cohort b.
  KnVector<KnString> GetCohortLabelEachLevel(int32_t a, int32_t b, const knSession* pSession);
  // Cohort i's value labels joined by " / " ("/" when compact); the last
  // by-variable is left out in a delay run or a jump run with several types.
  // asIndex gives each label's line index instead of its text.
  const char* GetComboLabel(int32_t i, const knSession* pSession, bool asIndex, bool compact);
  // A combination's label, or for comparison [a, b] the labels of all of
  // a's values, " vs. " and the label of b's last by-variable value.
  const char* GetLabel(int32_t i, const knSession* pSession, bool asIndex);
  // The label parts of combined index i (cluster cohort parts in a cluster
  // run); joined receives them joined by " / " (without the custom-group
  // part of a combination).
  KnVector<KnString> GetLabelParts(int32_t i, const knSession* pSession, bool asIndex, KnString& joined);
  // For comparison c = [a, b]: the last by-variable value of a and of b, as
  // labels when that by-variable has a format, else as value indexes.
  KnVector<KnString> GetComparisonLastVarLabels(int32_t c, const knSession* pSession) const;
  // For every cohort of the list but the last: its last by-variable value as
  // GetComparisonLastVarLabels gives it.
  KnVector<KnString> GetIndivCompLabels(const KnVector<int32_t>& cohorts, const knSession* pSession) const;

  // ---- storage -------------------------------------------------------------------
  void Write(KnIO_File* pIO) const;
  // Reads the record of a file of format version version, rebuilds the
  // cohort-index list ([i] per combination, then each comparison). With a
  // tracker the walk over the comparisons steps it and stops on a cancel
  // request. Uses the file's checked reads: a record cut short or an
  // impossible count raises a "Corrupt file" KnException naming the file.
  void Read(KnIO_File* pIO, KnProgressInterface* pTracker, double version);

 private:
  const char* ComparisonLabel(int32_t c, const knSession* pSession, bool asIndex);
  KnVector<KnString> ComboLabelParts(int32_t i, const knSession* pSession, bool asIndex, KnString& joined) const;
  KnVector<KnString> ComparisonLabelParts(int32_t c, const knSession* pSession, bool asIndex,
                                          KnString& joined) const;
  // Label of cohort's value of by-variable position as GetIndivCompLabels
  // gives it.
  KnString LastVarLabel(int32_t cohort, int32_t position, const knSession* pSession) const;

  KnVector<KnVector<int32_t>> combinations_;  // per cohort, one value index per by-variable
  int32_t numByVars_ = 0;                     // 0 to 10 (Reset and Read do not check)
  KnString labelBuffer_;                      // the text of the last label call
  KnVector<KnVector<int32_t>> comparisons_;   // per comparison, [a, b]
  KnVector<KnVector<int32_t>> cohortIndices_; // per combined index: [i], then each [a, b]
  KnVector<KnVector<KnString>> clusterCohortLabels_;  // cluster runs, in cluster-cohort order
  KnVector<KnVector<KnString>> secondLabels_;         // carried only
};
