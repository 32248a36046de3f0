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
// With a compression attached (AttachCompression) the dialog runs it over
// the cohorts of the data file through the window's job
// (knClusterCompressionJob) when the individual panel is enabled and on
// "Apply Custom Groupings to All Cohorts" (with or without the count
// compression), and holds per cohort the computed grouping, the grouping
// shown (the user's), whether the user changed it, its error message and its
// yearly counts per initial group.
//
// Ownership: plain values; borrows the prompter for the "Selected Groups
// Must Be Sequential" notice, and the attached session and compression slot
// (the window's; Apply replaces the object in it), which outlive the dialog.
// Thread safety: interface thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/KnException.h"
#include "session/knAdjGroupLabels.h"
#include "session/knAdjustVarFormat.h"
#include "session/knClusterFormat.h"

class knClusterCompression;
class knClusterCompressionJob;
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
  // Switching the individual panel on runs the attached compression.
  void SetIndividualMode(bool on);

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

  // ---- the compression -----------------------------------------------------
  // Shows a job window that runs the job (unset: it runs at once).
  using JobRunner = std::function<void(knClusterCompressionJob&)>;
  // cohortLabels: the session's cohort labels (a cohort beyond them is
  // called "Cohort n").
  void AttachCompression(knSession& session, std::unique_ptr<knClusterCompression>& compression, JobRunner run,
                         std::vector<std::string> cohortLabels);
  bool HasCompression() const { return compression_ != nullptr; }
  // Runs a new compression object, which replaces the window's; the cohorts
  // then show the user's grouping where the session holds one, else the
  // computed one. False when the job was cancelled or failed (the cohorts
  // stay as they were).
  bool RunCompression();
  // "Apply Custom Groupings to All Cohorts" (autoCompress false: the new
  // groups only, no count compression) and "... and Auto-Compress": the
  // session's cluster formats become the new groups, option 31 the
  // threshold, and a new compression object, run by the job, replaces the
  // window's.
  bool ApplyCustomGroupings(bool autoCompress);
  // The last job's failure, for the window to report.
  bool LastJobFailed() const { return lastJobFailed_; }
  const KnException& LastJobError() const { return lastError_; }

  // ---- one cohort ----------------------------------------------------------
  int32_t GetNumCohorts() const { return static_cast<int32_t>(cohorts_.size()); }
  std::string CohortLabel(int32_t cohort) const;
  int32_t GetCurrentCohort() const { return current_; }
  // Shows another cohort; its grouping and changes are kept.
  void SelectCohort(int32_t cohort);
  // Sets (or replaces) a cohort: its computed grouping (also shown), its
  // yearly counts per initial group, and its error message (no grid), and
  // shows it.
  void SetCohort(int32_t cohort, const knClusterFormat& grouping, const YearGroupCounts& counts,
                 const std::string& errorMessage = std::string());
  const knClusterFormat& CohortGrouping() const;
  bool IsCohortGridEnabled() const;
  const std::string& CohortErrorMessage() const;
  bool IsCohortChanged() const;
  void CompressRows(std::vector<int32_t> rows);
  void UncompressRows(std::vector<int32_t> rows);
  void RenameCohortRow(int32_t row, const dlgRenameVarGroup& name);

  // OK: the session's adjustment formats become the new groups; the grouping
  // of every cohort the user changed replaces the session's user-defined
  // grouping of that cohort, and is stored when it differs from the
  // computed one; the attached compression's group definitions become the
  // new groups.
  void OnOK(knSession& session) const;

  // The session window after OK: with custom overall groups the by-variable
  // list gets an entry named after the adjustment variable (entryIndex
  // remembers it) and option 69 is set; without them the entry goes.
  static void UpdateByVarList(struct frmList& byVars, int32_t& entryIndex, knSession& session,
                              const std::string& adjustmentName, bool hasCustomGroups);

 private:
  knAdjustVarFormat InitialGroup(int32_t index) const;

  struct Cohort {
    knClusterFormat computed;
    knClusterFormat grouping;  // shown and edited
    YearGroupCounts counts;
    std::string message;
    bool changed = false;
  };
  Cohort* Current();
  const Cohort* Current() const;
  void Recount(knAdjustVarFormat& group, const YearGroupCounts& counts) const;
  bool RunJob(knClusterCompression& compression);

  knPrompter& prompter_;
  std::vector<std::string> initialLabels_;
  std::vector<knAdjustVarFormat> groups_;
  int32_t threshold_;
  bool individual_;
  bool forward_;
  std::vector<Cohort> cohorts_;
  int32_t current_ = -1;
  knSession* session_ = nullptr;                             // attached
  std::unique_ptr<knClusterCompression>* compression_ = nullptr;  // the window's slot
  JobRunner run_;
  std::vector<std::string> cohortLabels_;
  bool lastJobFailed_ = false;
  KnException lastError_;
};
