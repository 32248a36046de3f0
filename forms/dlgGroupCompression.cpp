#include "forms/dlgGroupCompression.h"

#include <algorithm>
#include <limits>

#include "forms/frmSessionControls.h"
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
    if (ParseQuarnelAgeLabel(KnString(label.c_str()), start, end, suffix)) {
      row.start = Text(start);
      row.end = Text(end);
      row.suffix = Text(suffix);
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
  for (const knAdjustVarFormat& f : sessionFormats) groups_.push_back(f);
  if (groups_.empty()) {
    for (int32_t i = 0; i < static_cast<int32_t>(initialLabels_.size()); ++i) groups_.push_back(InitialGroup(i));
  }
}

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

bool dlgGroupCompression::CanUncombine(const std::vector<int32_t>& selected) const {
  return selected.size() == 1 && selected[0] >= 0 && selected[0] < static_cast<int32_t>(groups_.size()) &&
         groups_[static_cast<size_t>(selected[0])].values.GetNumElements() > 1;
}

bool dlgGroupCompression::Combine(std::vector<int32_t> selected) {
  if (selected.size() < 2) return false;
  std::sort(selected.begin(), selected.end());
  for (size_t i = 1; i < selected.size(); ++i) {
    if (selected[i] != selected[i - 1] + 1) {
      prompter_.Message("Selected Groups Must Be Sequential", "Warning", knButtons::Ok, knIcon::Warning);
      return false;
    }
  }
  const knAdjustVarFormat& first = groups_[static_cast<size_t>(selected.front())];
  const knAdjustVarFormat& last = groups_[static_cast<size_t>(selected.back())];
  knAdjustVarFormat joined;
  joined.label = first.label == last.label ? first.label : KnString((Text(first.label) + " - " + Text(last.label)).c_str());
  joined.startLabel = first.startLabel;
  joined.endLabel = last.endLabel;
  joined.firstIndex = first.firstIndex;
  joined.lastIndex = last.lastIndex;
  for (int32_t row : selected) {
    const knAdjustVarFormat& g = groups_[static_cast<size_t>(row)];
    for (uint32_t k = 0; k < g.values.GetNumElements(); ++k) joined.values.AddElement(g.values[k]);
    for (uint32_t k = 0; k < g.valueLabels.GetNumElements(); ++k) joined.valueLabels.AddElement(g.valueLabels[k]);
  }
  groups_.erase(groups_.begin() + selected.front(), groups_.begin() + selected.back() + 1);
  groups_.insert(groups_.begin() + selected.front(), joined);
  return true;
}

void dlgGroupCompression::Uncombine(int32_t row) {
  if (!CanUncombine({row})) return;
  const knAdjustVarFormat g = groups_[static_cast<size_t>(row)];
  std::vector<knAdjustVarFormat> parts;
  for (uint32_t k = 0; k < g.values.GetNumElements(); ++k) parts.push_back(InitialGroup(g.values[k]));
  groups_.erase(groups_.begin() + row);
  groups_.insert(groups_.begin() + row, parts.begin(), parts.end());
}

void dlgGroupCompression::Rename(int32_t row, const dlgRenameVarGroup& name) {
  if (row < 0 || row >= static_cast<int32_t>(groups_.size())) return;
  knAdjustVarFormat& g = groups_[static_cast<size_t>(row)];
  g.label = g.startLabel = g.endLabel = KnString(name.GetName().c_str());
}

void dlgGroupCompression::SetCohort(int32_t cohort, const knClusterFormat& grouping, const YearGroupCounts& counts,
                                    const std::string& errorMessage) {
  cohort_ = cohort;
  counts_ = counts;
  // Rows without counts get them from the cohort's year counts.
  cohortGrouping_ = grouping;
  for (knAdjustVarFormat& g : cohortGrouping_.formats)
    if (g.minCount < 0.0) Recount(g);
  cohortError_ = errorMessage;
  cohortChanged_ = false;
}

void dlgGroupCompression::Recount(knAdjustVarFormat& group) const {
  if (counts_.empty()) return;
  double minimum = std::numeric_limits<double>::max(), maximum = -minimum, sum = 0.0;
  for (const std::vector<double>& year : counts_) {
    double total = 0.0;
    for (uint32_t k = 0; k < group.values.GetNumElements(); ++k) {
      const int32_t v = group.values[k];
      if (v >= 0 && v < static_cast<int32_t>(year.size())) total += year[static_cast<size_t>(v)];
    }
    minimum = std::min(minimum, total);
    maximum = std::max(maximum, total);
    sum += total;
  }
  group.minCount = minimum;
  group.maxCount = maximum;
  group.meanCount = sum / static_cast<double>(counts_.size());
}

void dlgGroupCompression::CompressRows(std::vector<int32_t> rows) {
  if (!IsCohortGridEnabled() || rows.empty()) return;
  std::sort(rows.begin(), rows.end());
  const knAdjustVarFormat first = cohortGrouping_.GetFormat(rows.front());
  const knAdjustVarFormat last = cohortGrouping_.GetFormat(rows.back());
  knAdjustVarFormat merged;
  merged.label = rows.size() > 1 ? KnString((Text(last.label) + " - " + Text(first.label)).c_str()) : last.label;
  merged.startLabel = first.startLabel;
  merged.endLabel = last.endLabel;
  merged.firstIndex = first.firstIndex;
  merged.lastIndex = last.lastIndex;
  merged.isCompressed = true;
  for (int32_t row : rows) {
    const knAdjustVarFormat g = cohortGrouping_.GetFormat(row);
    for (uint32_t k = 0; k < g.values.GetNumElements(); ++k) merged.values.AddElement(g.values[k]);
    for (uint32_t k = 0; k < g.valueLabels.GetNumElements(); ++k) merged.valueLabels.AddElement(g.valueLabels[k]);
  }
  Recount(merged);
  for (size_t i = rows.size(); i-- > 0;) cohortGrouping_.RemoveFormat(rows[i]);
  cohortGrouping_.AddFormat(merged);
  cohortGrouping_.SortFormats();
  cohortChanged_ = true;
}

void dlgGroupCompression::UncompressRows(std::vector<int32_t> rows) {
  if (!IsCohortGridEnabled() || rows.empty()) return;
  std::sort(rows.begin(), rows.end());
  std::vector<knAdjustVarFormat> parts;
  for (int32_t row : rows) {
    const knAdjustVarFormat g = cohortGrouping_.GetFormat(row);
    if (g.values.GetNumElements() < 2) continue;
    for (uint32_t k = 0; k < g.values.GetNumElements(); ++k) {
      knAdjustVarFormat part = InitialGroup(g.values[k]);
      Recount(part);
      parts.push_back(part);
    }
  }
  for (size_t i = rows.size(); i-- > 0;) {
    if (cohortGrouping_.GetFormat(rows[i]).values.GetNumElements() > 1) cohortGrouping_.RemoveFormat(rows[i]);
  }
  for (const knAdjustVarFormat& p : parts) cohortGrouping_.AddFormat(p);
  cohortGrouping_.SortFormats();
  cohortChanged_ = cohortChanged_ || !parts.empty();
}

void dlgGroupCompression::OnOK(knSession& session, const knClusterFormat& computed) const {
  session.ClearAdjustmentFormats();
  for (const knAdjustVarFormat& g : groups_) session.AddAdjustmentFormat(g);
  if (cohortChanged_ && cohortGrouping_ != computed) {
    knClusterFormat user = cohortGrouping_;
    user.cohortIndex = cohort_;
    session.AddUserDefinedCohortClusterFormat(user);
  }
}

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
  session.SetBool(knSession::NV_CUSTOM_OVERALL_GROUPS, hasCustomGroups);
}
