// frmSessionAAPCPage: the AAPC segment range controls.
#include "forms/frmSessionAAPCPage.h"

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

// Only binds the form and the controls. The form creates this page as one of its own members, so
// the form is still under construction here and must not be called.
frmSessionAAPCPage::frmSessionAAPCPage(frmSession& form, frmAAPCControls& controls) : form_(form), c_(controls) {}

// Gives the first and last included points as inclusive indexes into the independent values. n
// must be above zero, which both callers check, or last could become -1. With n = 15, a first
// index of 3 and a last index of -1 give 3 to 14.
void frmSessionAAPCPage::IncludedRange(int32_t n, int32_t& first, int32_t& last) const {
  const int32_t firstIncluded = form_.InputFilePage().GetFirstIncludedPointIndex();
  const int32_t lastIncluded = form_.InputFilePage().GetLastIncludedPointIndex();
  first = firstIncluded >= 0 && firstIncluded < n ? firstIncluded : 0;
  last = lastIncluded >= 0 && lastIncluded < n ? lastIncluded : n - 1;
}

// Puts the session's ranges into the controls in dependency order: the included range sets the
// list entries, the entries decide which stored lengths can be selected, and the selections give
// the end texts. Without independent values nothing is touched.
void frmSessionAAPCPage::LoadAAPCControls() {
  const int32_t n = static_cast<int32_t>(form_.InputFilePage().GetIndependentValues().size());
  if (n == 0) return;
  const knAAPCRanges& ranges = form_.GetSession().GetAAPCRanges();
  c_.entireRange.checked = ranges.GetFullRange();
  int32_t first = 0, last = 0;
  IncludedRange(n, first, last);
  c_.last1List.entries.clear();
  for (int32_t v = 2; v <= last - first + 1; ++v) c_.last1List.entries.push_back(std::to_string(v));
  // Both lists offer the same lengths, so the second takes a copy of the first.
  c_.last2List.entries = c_.last1List.entries;
  const KnVector<int32_t> lastObs = ranges.GetLastObsVector();
  frmControl* boxes[2] = {&c_.last1, &c_.last2};
  frmList* lists[2] = {&c_.last1List, &c_.last2List};
  frmControl* froms[2] = {&c_.last1From, &c_.last2From};
  frmControl* tos[2] = {&c_.last1To, &c_.last2To};
  for (uint32_t i = 0; i < 2; ++i) {
    // The list begins at 2, so a stored length of 5 selects entry 3. A missing element gives -1,
    // no selection.
    const int32_t entry = i < lastObs.GetNumElements() ? lastObs[i] - 2 : -1;
    const bool valid = i < lastObs.GetNumElements() && lastObs[i] >= 2 && lastObs[i] <= n &&
                       entry < static_cast<int32_t>(lists[i]->entries.size());
    boxes[i]->checked = valid;
    lists[i]->selected = valid ? entry : -1;
    lists[i]->enabled = froms[i]->enabled = tos[i]->enabled = valid;
    if (!valid) froms[i]->text = tos[i]->text = "";
  }
  for (frmAAPCRow& row : c_.customRanges) row = frmAAPCRow{{"", false, false, false}, {"", false, false, false}};
  const KnVector<double> starts = ranges.GetStartRangeVector();
  const KnVector<double> ends = ranges.GetEndRangeVector();
  c_.numCustomRanges = 0;
  // Starts and ends are read as pairs, so the shorter vector sets the limit, and no more than
  // seven pairs fit the rows.
  for (uint32_t i = 0; i < starts.GetNumElements() && i < ends.GetNumElements() && i < 7; ++i) {
    frmAAPCRow& row = c_.customRanges[i];
    // Shown while AAPCs are calculated (Log Transformation Yes).
    row.start = {T::WithoutTrailingZeros(starts[i]), false, true, form_.Controls().logYes.checked};
    row.end = {T::WithoutTrailingZeros(ends[i]), false, true, form_.Controls().logYes.checked};
    ++c_.numCustomRanges;
  }
  c_.addRange.enabled = c_.numCustomRanges < 7;
  UpdateAAPCEndRangeText();
}

// Writes the controls to the session as a complete replacement. It does not check the ranges and
// returns true in every case.
bool frmSessionAAPCPage::UpdateAAPCRanges() {
  knAAPCRanges ranges;
  ranges.SetFullRange(c_.entireRange.checked);
  KnVector<int32_t> last;
  // The pairs hold pointers to the real controls, visited in the order last1, last2. Unchecked
  // boxes add no element, so a length chosen only in last2 is stored as element 0.
  for (const auto& [box, list] :
       {std::pair<frmControl*, frmList*>{&c_.last1, &c_.last1List}, {&c_.last2, &c_.last2List}}) {
    if (box->checked && list->HasSelection()) last.AddElement(std::atoi(list->Text().c_str()));
  }
  ranges.SetLastObsVector(last);
  KnVector<double> starts, ends;
  for (const frmAAPCRow& row : c_.customRanges) {
    // Trimming makes a box holding only spaces count as blank, and the row is then left out.
    const std::string start = KnTrim(row.start.text), end = KnTrim(row.end.text);
    if (start.empty() || end.empty()) continue;
    starts.AddElement(std::strtod(start.c_str(), nullptr));
    ends.AddElement(std::strtod(end.c_str(), nullptr));
  }
  ranges.SetStartRange(starts);
  ranges.SetEndRange(ends);
  form_.GetSession().SetAAPCRanges(ranges);
  return true;
}

// Rewrites the texts that show where each range begins and ends. It must run after any change to a
// check box, a selection or the included points, because the texts are not derived anywhere else
// on this page.
void frmSessionAAPCPage::UpdateAAPCEndRangeText() {
  const int32_t n = static_cast<int32_t>(form_.InputFilePage().GetIndependentValues().size());
  if (n == 0) return;
  int32_t first = 0, last = 0;
  IncludedRange(n, first, last);
  const knSession& session = form_.GetSession();
  const bool labels = session.GetBool(S::NV_CUSTOM_X_LABELS) && session.GetKNVarPosition(S::KV_INDEPENDENT) > 0 &&
                      session.GetKNVar(S::KV_INDEPENDENT).HasFormat();
  auto shown = [&](int32_t i) -> std::string {
    // A selection made for a longer range can reach back before the first value: ten points ending
    // at index 4 would start at -5, which shows as an empty text.
    if (i < 0 || i >= n) return std::string();
    const std::string& value = form_.InputFilePage().GetIndependentValues()[static_cast<size_t>(i)];
    if (!labels) return value;
    return session.GetKNVar(S::KV_INDEPENDENT).GetFormat()->GetDisplayLabelFromLabel(value.c_str()).GetCString();
  };
  c_.entireFrom.text = shown(first);
  c_.entireTo.text = shown(last);
  c_.entireFrom.enabled = c_.entireTo.enabled = c_.entireRange.checked;
  // An unchecked or unselected row is skipped and keeps its earlier texts.
  if (c_.last1.checked && c_.last1List.HasSelection()) {
    c_.last1From.text = shown(last - (c_.last1List.selected + 1));
    c_.last1To.text = shown(last);
  }
  if (c_.last2.checked && c_.last2List.HasSelection()) {
    c_.last2From.text = shown(last - (c_.last2List.selected + 1));
    c_.last2To.text = shown(last);
  }
}

// The number of custom rows is tested, not their texts, so one blank added row is enough for true.
bool frmSessionAAPCPage::AAPCRangeIsChecked() const {
  return c_.entireRange.checked || c_.last1.checked || c_.last2.checked || c_.numCustomRanges > 0;
}

// Reveals the next row without setting its texts; they are blank because loading and deleting both
// reset unused rows. At seven rows the call does nothing and reports no change.
void frmSessionAAPCPage::AddAAPCRange() {
  if (c_.numCustomRanges >= 7) return;
  frmAAPCRow& row = c_.customRanges[static_cast<size_t>(c_.numCustomRanges)];
  row.start.visible = row.start.enabled = row.end.visible = row.end.enabled = true;
  ++c_.numCustomRanges;
  c_.addRange.enabled = c_.numCustomRanges < 7;
  form_.SomethingChanged();
}

void frmSessionAAPCPage::DeleteAAPCRange(int32_t row) {
  if (row < 0 || row >= c_.numCustomRanges) return;
  for (int32_t i = row; i + 1 < c_.numCustomRanges; ++i) {
    c_.customRanges[static_cast<size_t>(i)].start.text = c_.customRanges[static_cast<size_t>(i + 1)].start.text;
    c_.customRanges[static_cast<size_t>(i)].end.text = c_.customRanges[static_cast<size_t>(i + 1)].end.text;
  }
  // After the move the last used row duplicates the one above it, or is itself the deleted row, so
  // it is reset and hidden before the count drops.
  frmAAPCRow& lastRow = c_.customRanges[static_cast<size_t>(c_.numCustomRanges - 1)];
  lastRow = frmAAPCRow{{"", false, false, false}, {"", false, false, false}};
  --c_.numCustomRanges;
  c_.addRange.enabled = true;
  form_.SomethingChanged();
}

void frmSessionAAPCPage::OnEntireRangeClick() {
  UpdateAAPCEndRangeText();
  form_.SomethingChanged();
}

// Checking a box whose list has no selection enables its texts but does not fill them; that waits
// for OnLastObsSelect. Numbers other than 0 and 1 are ignored.
void frmSessionAAPCPage::OnLastObsClick(int32_t which) {
  if (which < 0 || which > 1) return;
  const bool on = (which == 0 ? c_.last1 : c_.last2).checked;
  (which == 0 ? c_.last1List : c_.last2List).enabled = on;
  (which == 0 ? c_.last1From : c_.last2From).enabled = on;
  (which == 0 ? c_.last1To : c_.last2To).enabled = on;
  UpdateAAPCEndRangeText();
  form_.SomethingChanged();
}

void frmSessionAAPCPage::OnLastObsSelect(int32_t which) {
  if (which < 0 || which > 1) return;
  // Both rows are refreshed whichever list changed, so the number serves only as a range check.
  UpdateAAPCEndRangeText();
  form_.SomethingChanged();
}

// Switches between the range controls and the note shown in their place. Only visibility and the
// group's enabled state change, so choices and texts survive hiding and UpdateAAPCRanges still
// stores them.
void frmSessionAAPCPage::ShowRanges(bool shown) {
  c_.aapcGroup.enabled = shown;
  c_.aapcLogNote.visible = !shown;
  for (frmControl* control : {&c_.entireRange, &c_.last1, &c_.last2, &c_.addRange, &c_.entireFrom, &c_.entireTo,
                              &c_.last1From, &c_.last1To, &c_.last2From, &c_.last2To})
    control->visible = shown;
  c_.last1List.visible = c_.last2List.visible = shown;
  // Stops at the rows in use, so showing the page does not bring up rows that were never added.
  for (int32_t i = 0; i < c_.numCustomRanges && i < static_cast<int32_t>(c_.customRanges.size()); ++i)
    c_.customRanges[static_cast<size_t>(i)].start.visible = c_.customRanges[static_cast<size_t>(i)].end.visible = shown;
}
