// frmSession: the AAPC segment range controls.
#include <cstdlib>

#include "core/KnFormat.h"
#include "core/KnText.h"
#include "forms/frmSession.h"
#include "forms/frmSessionText.h"
#include "session/knAAPCRanges.h"
#include "session/knSession.h"

namespace {

using S = knSession;
namespace T = frmSessionText;

}  // namespace

// Fills the AAPC controls from the session's ranges, the opposite direction of UpdateAAPCRanges.
// With no independent values loaded it returns at once and every control keeps its state. It does
// not call SomethingChanged, since filling the window is not an edit.
void frmSession::LoadAAPCControls() {
  const int32_t n = IndependentValueCount();
  if (n == 0) return;
  const knAAPCRanges& ranges = session_->GetAAPCRanges();
  c_.entireRange.checked = ranges.GetFullRange();
  // Each end falls back on its own: an index outside 0 to n - 1 is replaced by the first or last
  // value of the data.
  const int32_t first = firstIncluded_ >= 0 && firstIncluded_ < n ? firstIncluded_ : 0;
  const int32_t last = lastIncluded_ >= 0 && lastIncluded_ < n ? lastIncluded_ : n - 1;
  c_.last1List.entries.clear();
  // Entry k stands for k + 2 observations, as the list starts at "2". With indexes 3 to 12
  // included there are ten points, so the entries run from "2" to "10".
  for (int32_t v = 2; v <= last - first + 1; ++v) c_.last1List.entries.push_back(std::to_string(v));
  c_.last2List.entries = c_.last1List.entries;
  const KnVector<int32_t> lastObs = ranges.GetLastObsVector();
  frmControl* boxes[2] = {&c_.last1, &c_.last2};
  frmList* lists[2] = {&c_.last1List, &c_.last2List};
  frmControl* froms[2] = {&c_.last1From, &c_.last2From};
  frmControl* tos[2] = {&c_.last1To, &c_.last2To};
  for (uint32_t i = 0; i < 2; ++i) {
    const int32_t entry = i < lastObs.GetNumElements() ? lastObs[i] - 2 : -1;
    // Both upper limits matter: with 15 values of which ten are included, a stored 12 passes the
    // test against n, but its entry 10 lies past the nine entries, so the box is left unchecked.
    const bool valid = i < lastObs.GetNumElements() && lastObs[i] >= 2 && lastObs[i] <= n &&
                       entry < static_cast<int32_t>(lists[i]->entries.size());
    boxes[i]->checked = valid;
    lists[i]->selected = valid ? entry : -1;
    lists[i]->enabled = froms[i]->enabled = tos[i]->enabled = valid;
    if (!valid) froms[i]->text = tos[i]->text = "";
  }
  // Every row is blanked first, so that rows beyond the stored ranges hold no text that
  // UpdateAAPCRanges would pick up.
  for (frmAAPCRow& row : c_.customRanges) row = frmAAPCRow{{"", false, false, false}, {"", false, false, false}};
  const KnVector<double> starts = ranges.GetStartRangeVector();
  const KnVector<double> ends = ranges.GetEndRangeVector();
  c_.numCustomRanges = 0;
  for (uint32_t i = 0; i < starts.GetNumElements() && i < ends.GetNumElements() && i < 7; ++i) {
    frmAAPCRow& row = c_.customRanges[i];
    // Shown while AAPCs are calculated (Log Transformation Yes).
    row.start = {T::WithoutTrailingZeros(starts[i]), false, true, c_.logYes.checked};
    row.end = {T::WithoutTrailingZeros(ends[i]), false, true, c_.logYes.checked};
    ++c_.numCustomRanges;
  }
  c_.addRange.enabled = c_.numCustomRanges < 7;
  // Comes last because the From and To texts are worked out from the boxes and selections set
  // above.
  UpdateAAPCEndRangeText();
}

// Builds a new set of ranges from the controls and replaces the session's set whole, so unchecked
// boxes and removed rows leave nothing behind.
bool frmSession::UpdateAAPCRanges() {
  knAAPCRanges ranges;
  ranges.SetFullRange(c_.entireRange.checked);
  KnVector<int32_t> last;
  for (const auto& [box, list] : {std::pair<frmControl*, frmList*>{&c_.last1, &c_.last1List}, {&c_.last2, &c_.last2List}}) {
    if (box->checked && list->HasSelection()) last.AddElement(std::atoi(list->Text().c_str()));
  }
  ranges.SetLastObsVector(last);
  KnVector<double> starts, ends;
  for (const frmAAPCRow& row : c_.customRanges) {
    const std::string start = KnTrim(row.start.text), end = KnTrim(row.end.text);
    // A row with either end blank is skipped, which covers unused rows and keeps starts and ends
    // the same length.
    if (start.empty() || end.empty()) continue;
    starts.AddElement(std::strtod(start.c_str(), nullptr));
    ends.AddElement(std::strtod(end.c_str(), nullptr));
  }
  ranges.SetStartRange(starts);
  ranges.SetEndRange(ends);
  session_->SetAAPCRanges(ranges);
  return true;
}

void frmSession::UpdateAAPCEndRangeText() {
  const int32_t n = IndependentValueCount();
  if (n == 0) return;
  const int32_t first = firstIncluded_ >= 0 && firstIncluded_ < n ? firstIncluded_ : 0;
  const int32_t last = lastIncluded_ >= 0 && lastIncluded_ < n ? lastIncluded_ : n - 1;
  // The order of the tests matters: the variable is asked for its format only once it is known to
  // have a position.
  const bool labels = session_->GetBool(S::NV_CUSTOM_X_LABELS) && session_->GetKNVarPosition(S::KV_INDEPENDENT) > 0 &&
                      session_->GetKNVar(S::KV_INDEPENDENT).HasFormat();
  auto shown = [&](int32_t i) -> std::string {
    if (i < 0 || i >= n) return std::string();
    const std::string& value = independentValues_[static_cast<size_t>(i)];
    if (!labels) return value;
    return session_->GetKNVar(S::KV_INDEPENDENT).GetFormat()->GetDisplayLabelFromLabel(value.c_str()).GetCString();
  };
  c_.entireFrom.text = shown(first);
  c_.entireTo.text = shown(last);
  c_.entireFrom.enabled = c_.entireTo.enabled = c_.entireRange.checked;
  if (c_.last1.checked && c_.last1List.HasSelection()) {
    // Entry k covers k + 2 points ending at last, so it starts k + 1 before it: entry 3 with last
    // at 12 gives 8 to 12, five points.
    c_.last1From.text = shown(last - (c_.last1List.selected + 1));
    c_.last1To.text = shown(last);
  }
  if (c_.last2.checked && c_.last2List.HasSelection()) {
    c_.last2From.text = shown(last - (c_.last2List.selected + 1));
    c_.last2To.text = shown(last);
  }
}

bool frmSession::AAPCRangeIsChecked() const {
  // A row just added counts here even while its texts are blank, although UpdateAAPCRanges would
  // not store it.
  return c_.entireRange.checked || c_.last1.checked || c_.last2.checked || c_.numCustomRanges > 0;
}

void frmSession::AddAAPCRange() {
  if (c_.numCustomRanges >= 7) return;
  // The count is also the index of the next free row.
  frmAAPCRow& row = c_.customRanges[static_cast<size_t>(c_.numCustomRanges)];
  row.start.visible = row.start.enabled = row.end.visible = row.end.enabled = true;
  ++c_.numCustomRanges;
  c_.addRange.enabled = c_.numCustomRanges < 7;
  SomethingChanged();
}

void frmSession::DeleteAAPCRange(int32_t row) {
  if (row < 0 || row >= c_.numCustomRanges) return;
  // Only the texts move up; the rows in use keep their own flags. Deleting row 0 of three moves
  // rows 1 and 2 up, then clears row 2.
  for (int32_t i = row; i + 1 < c_.numCustomRanges; ++i) {
    c_.customRanges[static_cast<size_t>(i)].start.text = c_.customRanges[static_cast<size_t>(i + 1)].start.text;
    c_.customRanges[static_cast<size_t>(i)].end.text = c_.customRanges[static_cast<size_t>(i + 1)].end.text;
  }
  frmAAPCRow& lastRow = c_.customRanges[static_cast<size_t>(c_.numCustomRanges - 1)];
  lastRow = frmAAPCRow{{"", false, false, false}, {"", false, false, false}};
  --c_.numCustomRanges;
  c_.addRange.enabled = true;
  SomethingChanged();
}

void frmSession::OnEntireRangeClick() {
  UpdateAAPCEndRangeText();
  SomethingChanged();
}

void frmSession::OnLastObsClick(int32_t which) {
  if (which < 0 || which > 1) return;
  // The list and both texts follow the check box, whose new state must already be in the controls
  // when this is called.
  const bool on = (which == 0 ? c_.last1 : c_.last2).checked;
  (which == 0 ? c_.last1List : c_.last2List).enabled = on;
  (which == 0 ? c_.last1From : c_.last2From).enabled = on;
  (which == 0 ? c_.last1To : c_.last2To).enabled = on;
  UpdateAAPCEndRangeText();
  SomethingChanged();
}

void frmSession::OnLastObsSelect(int32_t which) {
  if (which < 0 || which > 1) return;
  UpdateAAPCEndRangeText();
  SomethingChanged();
}
