/*
 * Lets the user regroup the labels of the adjustment variable, both for the whole session and for
 * single cohorts. The session-wide groups live in groups_, and the cohort groupings in cohorts_,
 * which a compression job or SetCohort fills. Groups carry indexes into initialLabels_, which is
 * what makes splitting and recounting possible. AttachCompression must come before a compression
 * can run. Edits stay in this object until OnOK writes them to the session, but
 * ApplyCustomGroupings changes the session's cluster formats at once.
 */
#include "forms/dlgGroupCompression.h"

#include <algorithm>
#include <limits>

#include "engine/clustering/knClusterCompression.h"
#include "forms/frmSessionControls.h"
#include "forms/knClusterCompressionJob.h"
#include "platform/knPrompter.h"
#include "session/knSession.h"
#include "session/knSessionTools.h"

namespace {

std::string Text(const KnString& s) { return s.GetCString(); }

}  // namespace

// ---- dlgAdjustVariable -------------------------------------------------------------

dlgAdjustVariable::dlgAdjustVariable(const std::vector<std::string>& adjustmentLabels) {
  for (const std::string& label : adjustmentLabels) {
    KnString start, end, suffix;
    Row row;
    row.label = label;
    // A label that parses as an age range is split into start, end and suffix; any other label
    // serves whole as both start and end.
    if (ParseQuarnelAgeLabel(KnString(label.c_str()), start, end, suffix)) {
      row.start = Text(start);
      row.end = Text(end);
      row.suffix = Text(suffix);
      // One suffix is kept for all rows, and the last label that parses decides it.
      suffix_ = row.suffix;
    } else {
      row.start = row.end = label;
    }
    rows_.push_back(row);
  }
}

knAdjGroupLabels dlgAdjustVariable::GetAdjGroupLabels() const {
  knAdjGroupLabels labels;
  for (const Row& row : rows_) {
    labels.PushBackStartGroupLabel(KnString(row.start.c_str()));
    labels.PushBackEndGroupLabel(KnString(row.end.c_str()));
  }
  labels.SetHasAdjustGroupLabels(true);
  labels.SetSuffixLabel(KnString(suffix_.c_str()));
  return labels;
}

// ---- dlgGroupCompression ------------------------------------------------------------

dlgGroupCompression::dlgGroupCompression(knPrompter& prompter, const std::vector<std::string>& initialLabels,
                                         const KnVector<knAdjustVarFormat>& sessionFormats, int32_t threshold,
                                         bool individualMode, bool forward)
    : prompter_(prompter), initialLabels_(initialLabels), threshold_(threshold), individual_(individualMode),
      forward_(forward) {
  // Groups already stored in the session win; without them each initial label becomes a group of
  // its own.
  for (const knAdjustVarFormat& f : sessionFormats) groups_.push_back(f);
  if (groups_.empty()) {
    for (int32_t i = 0; i < static_cast<int32_t>(initialLabels_.size()); ++i) groups_.push_back(InitialGroup(i));
  }
}

// Builds the group for one original label. The index must lie inside initialLabels_; it is stored
// as the group's single value, so the group can be traced back to its label after merging.
knAdjustVarFormat dlgGroupCompression::InitialGroup(int32_t index) const {
  knAdjustVarFormat g;
  const std::string& label = initialLabels_[static_cast<size_t>(index)];
  g.label = KnString(label.c_str());
  KnString start, end, suffix;
  if (ParseQuarnelAgeLabel(g.label, start, end, suffix)) {
    g.startLabel = start;
    g.endLabel = end;
  } else {
    g.startLabel = g.endLabel = g.label;
  }
  g.firstIndex = g.lastIndex = index;
  g.values.AddElement(index);
  g.valueLabels.AddElement(g.label);
  return g;
}

std::string dlgGroupCompression::ThresholdText() const {
  return "Counts less than or equal to " + std::to_string(threshold_) + " compressed";
}

std::string dlgGroupCompression::CompressionTypeText() const {
  return std::string("Compression Type: ") + (forward_ ? "Forward" : "Backward");
}

// Exactly one existing row must be selected, and it must hold more than one original value.
bool dlgGroupCompression::CanUncombine(const std::vector<int32_t>& selected) const {
  return selected.size() == 1 && selected[0] >= 0 && selected[0] < static_cast<int32_t>(groups_.size()) &&
         groups_[static_cast<size_t>(selected[0])].values.GetNumElements() > 1;
}

// Joins neighbouring groups into one. Rows may come in any order, since the copy is sorted first:
// 4, 2, 3 is accepted as 2, 3, 4. Rows must be valid indexes into groups_.
bool dlgGroupCompression::Combine(std::vector<int32_t> selected) {
  if (selected.size() < 2) return false;
  std::sort(selected.begin(), selected.end());
  for (size_t i = 1; i < selected.size(); ++i) {
    // A gap fails this test, and so does a row given twice, since 3 is not 3 + 1.
    if (selected[i] != selected[i - 1] + 1) {
      prompter_.Message("Selected Groups Must Be Sequential", "Warning", knButtons::Ok, knIcon::Warning);
      return false;
    }
  }
  // These refer into groups_ and must not be used after the erase below.
  const knAdjustVarFormat& first = groups_[static_cast<size_t>(selected.front())];
  const knAdjustVarFormat& last = groups_[static_cast<size_t>(selected.back())];
  knAdjustVarFormat joined;
  // Equal labels, as after giving two groups the same name, are not doubled; otherwise "50-54" and
  // "55-59" give "50-54 - 55-59".
  joined.label = first.label == last.label ? first.label : KnString((Text(first.label) + " - " + Text(last.label)).c_str());
  joined.startLabel = first.startLabel;
  joined.endLabel = last.endLabel;
  joined.firstIndex = first.firstIndex;
  joined.lastIndex = last.lastIndex;
  // The values of the members are collected in row order, so Uncombine can later find each
  // original label.
  for (int32_t row : selected) {
    const knAdjustVarFormat& g = groups_[static_cast<size_t>(row)];
    for (uint32_t k = 0; k < g.values.GetNumElements(); ++k) joined.values.AddElement(g.values[k]);
    for (uint32_t k = 0; k < g.valueLabels.GetNumElements(); ++k) joined.valueLabels.AddElement(g.valueLabels[k]);
  }
  groups_.erase(groups_.begin() + selected.front(), groups_.begin() + selected.back() + 1);
  groups_.insert(groups_.begin() + selected.front(), joined);
  return true;
}

// Splits a group right down to single labels, even if it was combined in several steps. The parts
// are rebuilt from initialLabels_, so a name given by Rename is lost.
void dlgGroupCompression::Uncombine(int32_t row) {
  if (!CanUncombine({row})) return;
  // A copy, because the erase below destroys the element while its values are still wanted.
  const knAdjustVarFormat g = groups_[static_cast<size_t>(row)];
  std::vector<knAdjustVarFormat> parts;
  for (uint32_t k = 0; k < g.values.GetNumElements(); ++k) parts.push_back(InitialGroup(g.values[k]));
  groups_.erase(groups_.begin() + row);
  groups_.insert(groups_.begin() + row, parts.begin(), parts.end());
}

void dlgGroupCompression::Rename(int32_t row, const dlgRenameVarGroup& name) {
  if (row < 0 || row >= static_cast<int32_t>(groups_.size())) return;
  knAdjustVarFormat& g = groups_[static_cast<size_t>(row)];
  // Start and end take the new name too, so no part of the old range remains in the group.
  g.label = g.startLabel = g.endLabel = KnString(name.GetName().c_str());
}

// ---- the compression ----------------------------------------------------------------

void dlgGroupCompression::SetIndividualMode(bool on) {
  // Only the change from off to on starts a run; setting the mode again does not repeat it.
  const bool switchedOn = on && !individual_;
  individual_ = on;
  if (switchedOn && HasCompression()) RunCompression();
}

// Keeps the addresses of the session and of the caller's pointer, so both must outlive their use
// here. A later run replaces the object through that pointer, and the caller sees the new one.
void dlgGroupCompression::AttachCompression(knSession& session, std::unique_ptr<knClusterCompression>& compression,
                                            JobRunner run, std::vector<std::string> cohortLabels) {
  session_ = &session;
  compression_ = &compression;
  run_ = std::move(run);
  cohortLabels_ = std::move(cohortLabels);
}

// Runs the job and rebuilds the cohort list from its result. Any result other than Done returns
// false and leaves the previous cohorts in place; lastJobFailed_ then tells a failure from the
// other outcomes.
bool dlgGroupCompression::RunJob(knClusterCompression& compression) {
  knClusterCompressionJob job(*session_, compression);
  // The caller's runner, if given, must have finished the job when it returns, because the result
  // is read straight after.
  if (run_) run_(job);
  else job.Run();
  lastJobFailed_ = job.GetResult() == knClusterCompressionJob::Result::Failed;
  if (lastJobFailed_) lastError_ = job.GetError();
  if (job.GetResult() != knClusterCompressionJob::Result::Done) return false;
  const KnVector<knClusterFormat> formats = compression.GetClusterFormats();
  const knClusterCompressionJob::CohortCounts& counts = job.GetInitialCounts();
  cohorts_.clear();
  for (uint32_t i = 0; i < formats.GetNumElements(); ++i) {
    Cohort c;
    c.computed = formats[i];
    c.message = compression.GetCohortErrorMessage(static_cast<int>(i)).GetCString();
    // Cohorts beyond the delivered counts keep empty ones, and Recount then leaves their groups
    // alone.
    if (i < counts.size()) c.counts = counts[i];
    knClusterFormat user;
    if (c.message.empty() && compression.GetUserDefinedCompression(static_cast<int>(i), user)) {
      // The object's grouping of this cohort is the user's: the computed
      // one is not known, so the user's is kept on OK.
      c.grouping = user;
      c.computed = knClusterFormat();
      c.changed = true;
    } else {
      c.grouping = c.computed;
    }
    // A negative minimum marks a group that has no counts yet.
    for (knAdjustVarFormat& g : c.grouping.formats)
      if (g.minCount < 0.0) Recount(g, c.counts);
    cohorts_.push_back(std::move(c));
  }
  // The first cohort is shown after a run, or none when there are no cohorts.
  current_ = cohorts_.empty() ? -1 : 0;
  return true;
}

// False means either that no compression is attached or that the job did not complete.
bool dlgGroupCompression::RunCompression() {
  if (!HasCompression()) return false;
  // An object reads the file once: every run has a new one.
  *compression_ = std::make_unique<knClusterCompression>(session_);
  return RunJob(**compression_);
}

// Runs the compression with the user's groups as the session's cluster formats. With autoCompress
// off, the count threshold is made ineffective just while the new object is constructed.
bool dlgGroupCompression::ApplyCustomGroupings(bool autoCompress) {
  if (!HasCompression()) return false;
  knSession& s = *session_;
  s.ClearClusterFormats();
  for (const knAdjustVarFormat& g : groups_) s.AddClusterFormat(g);
  s.SetDouble(knSession::NV_COMPRESSION_NUMBER, threshold_);
  // Without the count compression no group is at or below the threshold the
  // object takes at its construction.
  if (!autoCompress) s.SetDouble(knSession::NV_COMPRESSION_NUMBER, -1.0e300);
  // Built apart from the current object, so a constructor that throws leaves the caller's
  // compression in place. The handler also puts the real threshold back before passing the error
  // on.
  std::unique_ptr<knClusterCompression> fresh;
  try {
    fresh = std::make_unique<knClusterCompression>(session_);
  } catch (...) {
    s.SetDouble(knSession::NV_COMPRESSION_NUMBER, threshold_);
    throw;
  }
  // The object already has its threshold, so the session gets the user's number back before the
  // job runs.
  s.SetDouble(knSession::NV_COMPRESSION_NUMBER, threshold_);
  *compression_ = std::move(fresh);
  return RunJob(**compression_);
}

// ---- one cohort ------------------------------------------------------------------------

std::string dlgGroupCompression::CohortLabel(int32_t cohort) const {
  if (cohort >= 0 && cohort < static_cast<int32_t>(cohortLabels_.size())) return cohortLabels_[static_cast<size_t>(cohort)];
  // The index counts from 0 and the text from 1, so index 0 without a label reads "Cohort 1".
  return "Cohort " + std::to_string(cohort + 1);
}

dlgGroupCompression::Cohort* dlgGroupCompression::Current() {
  return current_ >= 0 && current_ < static_cast<int32_t>(cohorts_.size()) ? &cohorts_[static_cast<size_t>(current_)]
                                                                         : nullptr;
}

const dlgGroupCompression::Cohort* dlgGroupCompression::Current() const {
  // The other overload changes nothing, so removing const here only avoids writing the range check
  // twice.
  return const_cast<dlgGroupCompression*>(this)->Current();
}

void dlgGroupCompression::SelectCohort(int32_t cohort) {
  if (cohort >= 0 && cohort < static_cast<int32_t>(cohorts_.size())) current_ = cohort;
}

void dlgGroupCompression::SetCohort(int32_t cohort, const knClusterFormat& grouping, const YearGroupCounts& counts,
                                    const std::string& errorMessage) {
  if (cohort < 0) return;
  // Gaps are filled with empty cohorts: setting cohort 3 in an empty list also creates 0, 1 and 2.
  if (static_cast<int32_t>(cohorts_.size()) <= cohort) cohorts_.resize(static_cast<size_t>(cohort) + 1);
  Cohort& c = cohorts_[static_cast<size_t>(cohort)];
  c.counts = counts;
  c.computed = grouping;
  // Rows without counts get them from the cohort's year counts.
  for (knAdjustVarFormat& g : c.computed.formats)
    if (g.minCount < 0.0) Recount(g, counts);
  // Starts equal to the computed grouping, which OnOK later compares it with to detect a real
  // difference.
  c.grouping = c.computed;
  c.message = errorMessage;
  c.changed = false;
  // The cohort just set also becomes the one shown.
  current_ = cohort;
}

const knClusterFormat& dlgGroupCompression::CohortGrouping() const {
  // A static empty grouping, because the method returns a reference that must outlive the call.
  static const knClusterFormat none;
  const Cohort* c = Current();
  return c != nullptr ? c->grouping : none;
}

bool dlgGroupCompression::IsCohortGridEnabled() const {
  const Cohort* c = Current();
  // A cohort with an error message cannot be edited; the row methods below rely on this test.
  return c != nullptr && c->message.empty();
}

const std::string& dlgGroupCompression::CohortErrorMessage() const {
  static const std::string none;
  const Cohort* c = Current();
  return c != nullptr ? c->message : none;
}

bool dlgGroupCompression::IsCohortChanged() const {
  const Cohort* c = Current();
  return c != nullptr && c->changed;
}

// Sums the group's values within each year and takes the minimum, maximum and mean of those
// totals. With years {3, 2, 5} and {1, 0, 4} and values 0 and 1, the totals are 5 and 1, giving 1,
// 5 and 3.
void dlgGroupCompression::Recount(knAdjustVarFormat& group, const YearGroupCounts& counts) const {
  // Without years the group stays as it is, which also avoids dividing by zero.
  if (counts.empty()) return;
  double minimum = std::numeric_limits<double>::max(), maximum = -minimum, sum = 0.0;
  for (const std::vector<double>& year : counts) {
    double total = 0.0;
    for (uint32_t k = 0; k < group.values.GetNumElements(); ++k) {
      const int32_t v = group.values[k];
      // A value with no count in this year adds nothing.
      if (v >= 0 && v < static_cast<int32_t>(year.size())) total += year[static_cast<size_t>(v)];
    }
    minimum = std::min(minimum, total);
    maximum = std::max(maximum, total);
    sum += total;
  }
  group.minCount = minimum;
  group.maxCount = maximum;
  group.meanCount = sum / static_cast<double>(counts.size());
}

void dlgGroupCompression::CompressRows(std::vector<int32_t> rows) {
  Cohort* c = Current();
  // The test is also false when there is no current cohort, so c is not null past this line.
  if (!IsCohortGridEnabled() || rows.empty()) return;
  std::sort(rows.begin(), rows.end());
  // Repeated rows would otherwise add their values twice and remove a wrong row later.
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  // After sorting, checking the two ends covers all the rows between them.
  if (rows.front() < 0 || rows.back() >= c->grouping.GetNumFormats()) return;
  const knAdjustVarFormat first = c->grouping.GetFormat(rows.front());
  const knAdjustVarFormat last = c->grouping.GetFormat(rows.back());
  knAdjustVarFormat merged;
  merged.label = rows.size() > 1 ? KnString((Text(last.label) + " - " + Text(first.label)).c_str()) : last.label;
  merged.startLabel = first.startLabel;
  merged.endLabel = last.endLabel;
  merged.firstIndex = first.firstIndex;
  merged.lastIndex = last.lastIndex;
  merged.isCompressed = true;
  for (int32_t row : rows) {
    const knAdjustVarFormat g = c->grouping.GetFormat(row);
    for (uint32_t k = 0; k < g.values.GetNumElements(); ++k) merged.values.AddElement(g.values[k]);
    for (uint32_t k = 0; k < g.valueLabels.GetNumElements(); ++k) merged.valueLabels.AddElement(g.valueLabels[k]);
  }
  // The counts come from the year data, since the yearly minimum of a merged group is not the sum
  // of its members' minimums.
  Recount(merged, c->counts);
  // Removing from the back keeps the remaining indexes valid: with rows 1 and 3, taking out 3
  // first leaves row 1 where it was.
  for (size_t i = rows.size(); i-- > 0;) c->grouping.RemoveFormat(rows[i]);
  c->grouping.AddFormat(merged);
  // The merged row was added at the end, so sorting puts it in its place.
  c->grouping.SortFormats();
  c->changed = true;
}

// Splits the selected merged rows back into single labels with fresh counts. New rows are gathered
// first and the old ones removed afterwards, so the row numbers hold throughout the first loop.
void dlgGroupCompression::UncompressRows(std::vector<int32_t> rows) {
  Cohort* c = Current();
  if (!IsCohortGridEnabled() || rows.empty()) return;
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  if (rows.front() < 0 || rows.back() >= c->grouping.GetNumFormats()) return;
  std::vector<knAdjustVarFormat> parts;
  for (int32_t row : rows) {
    const knAdjustVarFormat g = c->grouping.GetFormat(row);
    // A row with one value has nothing to split and stays as it is.
    if (g.values.GetNumElements() < 2) continue;
    for (uint32_t k = 0; k < g.values.GetNumElements(); ++k) {
      const int32_t v = g.values[k];
      if (v < 0 || v >= static_cast<int32_t>(initialLabels_.size())) continue;
      knAdjustVarFormat part = InitialGroup(v);
      Recount(part, c->counts);
      parts.push_back(part);
    }
  }
  for (size_t i = rows.size(); i-- > 0;) {
    // The same test as above, so the single-value rows are kept; going backwards keeps the lower
    // indexes valid.
    if (c->grouping.GetFormat(rows[i]).values.GetNumElements() > 1) c->grouping.RemoveFormat(rows[i]);
  }
  for (const knAdjustVarFormat& p : parts) c->grouping.AddFormat(p);
  c->grouping.SortFormats();
  // An earlier change stays recorded even if this call split nothing.
  c->changed = c->changed || !parts.empty();
}

void dlgGroupCompression::RenameCohortRow(int32_t row, const dlgRenameVarGroup& name) {
  Cohort* c = Current();
  if (!IsCohortGridEnabled() || row < 0 || row >= c->grouping.GetNumFormats()) return;
  // A reference into the stored list, so the new name reaches the grouping itself.
  knAdjustVarFormat& g = c->grouping.formats[static_cast<uint32_t>(row)];
  g.label = g.startLabel = g.endLabel = KnString(name.GetName().c_str());
  c->changed = true;
}

void dlgGroupCompression::OnOK(knSession& session) const {
  // 1.
  session.ClearAdjustmentFormats();
  // The session-wide groups replace the session's earlier adjustment formats completely.
  for (const knAdjustVarFormat& g : groups_) session.AddAdjustmentFormat(g);
  // 2. One user-defined grouping per cohort: a new one replaces the old.
  KnVector<knClusterFormat> user = session.GetUserDefinedCohortClusterFormats();
  bool replaced = false;
  for (int32_t i = 0; i < static_cast<int32_t>(cohorts_.size()); ++i) {
    const Cohort& c = cohorts_[static_cast<size_t>(i)];
    // Cohorts that were not touched, or that have an error, keep whatever grouping the session
    // already holds for them.
    if (!c.changed || !c.message.empty()) continue;
    KnVector<knClusterFormat> kept;
    for (const knClusterFormat& f : user)
      if (f.cohortIndex != i) kept.AddElement(f);
    // A grouping that is back to the computed one is not stored. Its old entry was left out above,
    // so the cohort has no user-defined grouping any more.
    if (c.grouping != c.computed) {
      knClusterFormat mine = c.grouping;
      mine.cohortIndex = i;
      kept.AddElement(mine);
    }
    user = kept;
    replaced = true;
  }
  // The session's list is rewritten only if some cohort changed.
  if (replaced) {
    session.ClearUserDefinedCohortClusterFormats();
    for (const knClusterFormat& f : user) session.AddUserDefinedCohortClusterFormat(f);
  }
  // 3.
  if (compression_ != nullptr && *compression_ != nullptr) {
    (*compression_)->ClearComprAgeDefinitions();
    // The attached compression gets the same groups as the session, so both hold one definition.
    for (const knAdjustVarFormat& g : groups_) (*compression_)->AddComprAgeDefinition(g);
  }
}

// Adds or removes the adjustment variable's line in the by-variable list to match whether custom
// groups exist. entryIndex carries its position between calls, with -1 for not listed, so a
// repeated call with the same flag leaves the list alone.
void dlgGroupCompression::UpdateByVarList(frmList& byVars, int32_t& entryIndex, knSession& session,
                                          const std::string& adjustmentName, bool hasCustomGroups) {
  const bool exists = entryIndex >= 0 && entryIndex < static_cast<int32_t>(byVars.entries.size());
  if (hasCustomGroups && !exists) {
    byVars.entries.push_back(adjustmentName);
    entryIndex = static_cast<int32_t>(byVars.entries.size()) - 1;
  } else if (!hasCustomGroups && exists) {
    byVars.entries.erase(byVars.entries.begin() + entryIndex);
    if (byVars.selected >= static_cast<int32_t>(byVars.entries.size())) byVars.selected = -1;
    entryIndex = -1;
  }
  // Set on each call, even when the list did not change.
  session.SetBool(knSession::NV_CUSTOM_OVERALL_GROUPS, hasCustomGroups);
}
