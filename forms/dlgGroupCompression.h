#pragma once
// The adjustment-group compression dialogs without widgets:
//   dlgGroupCompression  "Compression Results": the new overall groups
//                        (combine, uncombine, rename) used for all cohorts,
//                        and per cohort the grouping of the count
//                        compression with its manual corrections
//                        (compress, uncompress);
//   dlgAdjustVariable    "Regroup Variable": start and end labels per
//                        adjustment label and the common suffix;
//   dlgRenameVarGroup    "Rename Group".
// A new group is labelled "first - last" when groups are combined and
// "last - first" when a cohort's groups are compressed, as the dialogs have
// always done.
//
// Ownership: plain values; the session is borrowed by OnOK. Borrows the
// prompter for the "Selected Groups Must Be Sequential" notice.
// Thread safety: interface thread.

#include <cstdint>
#include <string>
#include <vector>

#include "session/knAdjGroupLabels.h"
#include "session/knAdjustVarFormat.h"
#include "session/knClusterFormat.h"

class knPrompter;
class knSession;

class dlgRenameVarGroup {
 public:
  std::string Caption() const { return "Rename Group"; }
  void SetName(const std::string& name) { name_ = name; }
  const std::string& GetName() const { return name_; }

 private:
  std::string name_;
};

class dlgAdjustVariable {
 public:
  struct Row {
    std::string label;
    std::string start;
    std::string end;
    std::string suffix;  // read-only
  };
  explicit dlgAdjustVariable(const std::vector<std::string>& adjustmentLabels);
  std::string Caption() const { return "Regroup Variable"; }
  std::vector<Row>& Rows() { return rows_; }
  std::string& CommonSuffix() { return suffix_; }
  // OK: every row's start and end label, marked as labels, the suffix.
  knAdjGroupLabels GetAdjGroupLabels() const;

 private:
  std::vector<Row> rows_;
  std::string suffix_;
};

class dlgGroupCompression {
 public:
  // Counts of a cohort: per year, per initial group.
  using YearGroupCounts = std::vector<std::vector<double>>;

  dlgGroupCompression(knPrompter& prompter, const std::vector<std::string>& initialLabels,
                      const KnVector<knAdjustVarFormat>& sessionFormats, int32_t threshold, bool individualMode,
                      bool forward);
  std::string Caption() const { return "Compression Results"; }
  std::string SameGroupingText() const { return "Use Same Custom Grouping For All Cohorts"; }
  std::string IndividualText() const { return "Enable Count Compression and Individual Cohort Custom Grouping"; }
  std::string ThresholdText() const;
  std::string CompressionTypeText() const;
  bool IsIndividualMode() const { return individual_; }
  const std::vector<std::string>& InitialLabels() const { return initialLabels_; }
  void SetIndividualMode(bool on) { individual_ = on; }

  // ---- all cohorts -------------------------------------------------------
  const std::vector<knAdjustVarFormat>& NewGroups() const { return groups_; }
  bool CanCombine(const std::vector<int32_t>& selected) const { return selected.size() > 1; }
  bool CanUncombine(const std::vector<int32_t>& selected) const;
  // False (with the notice) when the rows are not consecutive.
  bool Combine(std::vector<int32_t> selected);
  void Uncombine(int32_t row);
  void Rename(int32_t row, const dlgRenameVarGroup& name);
  // Fewer groups than initial labels.
  bool GetHasCustomOverallGroups() const { return groups_.size() < initialLabels_.size(); }
  int32_t GetMinCompress() const { return threshold_; }

  // ---- one cohort ----------------------------------------------------------
  // The cohort's grouping and its year counts; a cohort whose compression
  // failed has its message instead (no grid).
  void SetCohort(int32_t cohort, const knClusterFormat& grouping, const YearGroupCounts& counts,
                 const std::string& errorMessage = std::string());
  const knClusterFormat& CohortGrouping() const { return cohortGrouping_; }
  bool IsCohortGridEnabled() const { return cohortError_.empty(); }
  const std::string& CohortErrorMessage() const { return cohortError_; }
  bool IsCohortChanged() const { return cohortChanged_; }
  void CompressRows(std::vector<int32_t> rows);
  void UncompressRows(std::vector<int32_t> rows);

  // OK: the session's adjustment formats become the new groups; a changed
  // cohort grouping that differs from the computed one is added as the
  // user's.
  void OnOK(knSession& session, const knClusterFormat& computed) const;

  // The session window after OK: with custom overall groups the by-variable
  // list gets an entry named after the adjustment variable (entryIndex
  // remembers it) and option 69 is set; without them the entry goes.
  static void UpdateByVarList(struct frmList& byVars, int32_t& entryIndex, knSession& session,
                              const std::string& adjustmentName, bool hasCustomGroups);

 private:
  knAdjustVarFormat InitialGroup(int32_t index) const;
  void Recount(knAdjustVarFormat& group) const;

  knPrompter& prompter_;
  std::vector<std::string> initialLabels_;
  std::vector<knAdjustVarFormat> groups_;
  int32_t threshold_;
  bool individual_;
  bool forward_;
  int32_t cohort_ = -1;
  knClusterFormat cohortGrouping_;
  YearGroupCounts counts_;
  std::string cohortError_;
  bool cohortChanged_ = false;
};
