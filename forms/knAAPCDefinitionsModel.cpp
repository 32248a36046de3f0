/*
 * Holds the state of a dialog for average-change ranges and turns it into the session's
 * knAAPCRanges. Open takes the registry defaults through LoadDefaults and then lays the session's
 * own ranges over them; the setters edit that state, and Ok checks it and writes it back. The
 * last-N boxes work by index into items_, and Select turns an index into the bounds shown. While
 * locked_ is set, the setters change nothing and Ok returns true without touching the session.
 * SetAsDefault and LoadDefaults exchange the full-range and last-N choices with the registry, but
 * not the custom ranges.
 */
#include "forms/knAAPCDefinitionsModel.h"

#include <algorithm>

#include "core/KnString.h"
#include "core/KnText.h"
#include "forms/knDisplayOptionRules.h"
#include "forms/knRegistry.h"
#include "platform/knPrompter.h"
#include "session/OutputDisplayOptions.h"
#include "session/knSession.h"

namespace {

const char* Ordinal(int32_t k) { return k == 0 ? "first" : "second"; }

}  // namespace

knAAPCDefinitionsModel::knAAPCDefinitionsModel(knSession& session, std::vector<double> x, bool fromOutput,
                                               double jumpLocation, knPrompter& prompter)
    : session_(session), x_(std::move(x)), prompter_(prompter) {
  // Decided once, here: a later change of the session's CI method does not alter the lock of this
  // model.
  locked_ = fromOutput && session_.GetInt(knSession::NV_CI_METHOD) == knSession::CI_EMPIRICAL_QUANTILE;
  // The items count up from 2, one for each x after the first that is not equal to jumpLocation.
  // The values 2000 to 2004 without a match give "2" to "5"; with a jump location of 2002 the list
  // ends at "4". Item index i thus reads i + 2 in either case, which Open relies on.
  int32_t n = 2;
  for (size_t i = 1; i < x_.size(); ++i) {
    if (x_[i] == jumpLocation) continue;
    items_.push_back(std::to_string(n++));
  }
  if (!x_.empty()) {
    firstX_ = knNumberText(x_.front());
    lastX_ = knNumberText(x_.back());
  }
}

std::string knAAPCDefinitionsModel::Title() const {
  KnString aa;
  return "Specify " + std::string(session_.GetIntervalAbbrev(aa, knSession::ABBREV_AVERAGE, knSession::INTERVAL_UPPER)) +
         " Ranges";
}

std::string knAAPCDefinitionsModel::Explanation() const {
  KnString name;
  return "The Average " + std::string(session_.GetIntervalName(name, knSession::INTERVAL_CAPITALISED)) +
         " Percent Change can be calculated across any range of consecutive observations.";
}

std::string knAAPCDefinitionsModel::Across() const {
  KnString name;
  return "Display the Average " + std::string(session_.GetIntervalName(name, knSession::INTERVAL_CAPITALISED)) +
         " Percent Change across:";
}

std::string knAAPCDefinitionsModel::QuantileNote() const {
  KnString aa;
  return "You cannot redefine the " +
         std::string(session_.GetIntervalAbbrev(aa, knSession::ABBREV_AVERAGE, knSession::INTERVAL_UPPER)) +
         " ranges when using the Empirical Quantile method for calculating Confidence Intervals.";
}

void knAAPCDefinitionsModel::Open(knRegistry& registry) {
  // This has to come first, because it fills both boxes and turns both default buttons off, and
  // the code below overrides that. What is not overridden survives: a box for which the session
  // has no number is unchecked but keeps the default selection.
  LoadDefaults(registry);
  const knAAPCRanges& ranges = session_.GetAAPCRanges();
  fullRange_ = ranges.GetFullRange();
  const KnVector<int32_t> lastObs = ranges.GetLastObsVector();
  for (int32_t k = 0; k < 2; ++k) {
    LastN& box = lastN_[static_cast<size_t>(k)];
    if (static_cast<uint32_t>(k) >= lastObs.GetNumElements()) {
      box.checked = false;
      continue;
    }
    const int32_t n = lastObs[static_cast<uint32_t>(k)];
    // Reverses the item numbering: 5 observations are index 3. A number below 2 or beyond the list
    // gets the warning and does not reach Select.
    const int32_t index = n - 2;
    if (n > static_cast<int32_t>(x_.size()) || index < 0 || index >= static_cast<int32_t>(items_.size())) {
      box.checked = false;
      box.lower.clear();
      box.upper.clear();
      prompter_.Message("There are not enough observations in your data for the " + std::string(Ordinal(k)) +
                            " default End Range value of:  " + std::to_string(n),
                        "Warning", knButtons::Ok, knIcon::Warning);
      continue;
    }
    box.checked = true;
    Select(k, index);
  }
  const KnVector<double> starts = ranges.GetStartRangeVector();
  const KnVector<double> ends = ranges.GetEndRangeVector();
  // A start without an end, or the reverse, is dropped, as are pairs after the seventh. Rows from
  // customCount_ on are blanked so that nothing of an earlier opening stays in them.
  const uint32_t count = std::min(starts.GetNumElements(), ends.GetNumElements());
  customCount_ = static_cast<int32_t>(std::min<uint32_t>(count, kMaxCustomRanges));
  for (int32_t r = 0; r < kMaxCustomRanges; ++r) {
    Custom& row = custom_[static_cast<size_t>(r)];
    row = r < customCount_ ? Custom{knNumberText(starts[static_cast<uint32_t>(r)]),
                                    knNumberText(ends[static_cast<uint32_t>(r)])}
                           : Custom{};
  }
  loadDefaultsEnabled_ = true;
  setDefaultsEnabled_ = false;
}

void knAAPCDefinitionsModel::Changed() {
  loadDefaultsEnabled_ = true;
  setDefaultsEnabled_ = true;
}

// Sets the selection and the bounds but leaves box.checked to the caller. An index outside items_,
// such as the -1 from FindItem, clears all three.
void knAAPCDefinitionsModel::Select(int32_t k, int32_t index) {
  LastN& box = lastN_[static_cast<size_t>(k)];
  const int32_t count = static_cast<int32_t>(x_.size());
  // The range covers the last index + 2 x values, so it begins index + 1 places before the last
  // one. With five values, index 0 gives 4 - 1 = 3, the last two values, and index 3 gives 4 - 4 =
  // 0, all five.
  const int32_t at = (count - 1) - (index + 1);
  if (index < 0 || index >= static_cast<int32_t>(items_.size()) || at < 0) {
    box.selected = -1;
    box.lower.clear();
    box.upper.clear();
    return;
  }
  box.selected = index;
  box.lower = knNumberText(x_[static_cast<size_t>(at)]);
  box.upper = lastX_;
}

// Matches the trimmed text exactly, not by number: " 5" finds the item "5", but "05" gives -1.
int32_t knAAPCDefinitionsModel::FindItem(const std::string& text) const {
  const auto it = std::find(items_.begin(), items_.end(), KnTrim(text, kKnSpaceTab));
  return it == items_.end() ? -1 : static_cast<int32_t>(it - items_.begin());
}

void knAAPCDefinitionsModel::SetFullRange(bool on) {
  if (locked_) return;
  fullRange_ = on;
  Changed();
}

void knAAPCDefinitionsModel::SetLastNChecked(int32_t k, bool on) {
  if (locked_) return;
  lastN_.at(static_cast<size_t>(k)).checked = on;
  Changed();
}

void knAAPCDefinitionsModel::SelectLastN(int32_t k, int32_t index) {
  if (locked_) return;
  Select(k, index);
  Changed();
}

void knAAPCDefinitionsModel::SetCustom(int32_t row, const std::string& start, const std::string& end) {
  if (locked_ || row < 0 || row >= customCount_) return;
  custom_[static_cast<size_t>(row)] = Custom{start, end};
  Changed();
}

void knAAPCDefinitionsModel::AddRange() {
  // This check keeps customCount_ below kMaxCustomRanges, so the increment below cannot index past
  // custom_.
  if (!IsAddEnabled()) return;
  custom_[static_cast<size_t>(customCount_++)] = Custom{};
}

void knAAPCDefinitionsModel::DeleteRange(int32_t row) {
  if (locked_ || row < 0 || row >= customCount_) return;
  // With three rows, deleting row 0 copies row 1 to 0 and row 2 to 1, then blanks row 2 and leaves
  // a count of 2. Without the blanking, AddRange's row would be the only thing clearing the old
  // text.
  for (int32_t r = row; r + 1 < customCount_; ++r) custom_[static_cast<size_t>(r)] = custom_[static_cast<size_t>(r + 1)];
  custom_[static_cast<size_t>(--customCount_)] = Custom{};
  Changed();
}

// Collects every problem into one message and builds the new ranges only when there is none, so a
// refused OK leaves the session as it was.
bool knAAPCDefinitionsModel::Ok() {
  if (locked_) return true;
  std::string problems;
  KnVector<int32_t> lastObs;
  for (int32_t k = 0; k < 2; ++k) {
    const LastN& box = lastN_[static_cast<size_t>(k)];
    if (!box.checked) continue;
    if (box.selected < 0) {
      problems += std::string("The ") + Ordinal(k) +
                  " Last N Observations has been checked, but no value has been specified.  Please uncheck the box or "
                  "select the number of observations.\n";
    } else {
      // Only checked boxes with a selection add an element. If just the second box is checked, its
      // number becomes element 0 of lastObs.
      lastObs.AddElement(knLeadingInt(items_[static_cast<size_t>(box.selected)]));
    }
  }
  const double first = x_.empty() ? 0.0 : x_.front();
  const double last = x_.empty() ? 0.0 : x_.back();
  for (int32_t r = 0; r < customCount_; ++r) {
    const Custom& row = custom_[static_cast<size_t>(r)];
    const std::string number = std::to_string(r + 1);
    if (KnTrim(row.start, kKnSpaceTab).empty() || KnTrim(row.end, kKnSpaceTab).empty()) {
      problems += "Custom AAPC Range " + number + " Start and End points cannot be empty.\n";
      continue;
    }
    const double start = knLeadingDouble(row.start);
    const double end = knLeadingDouble(row.end);
    // The ends of the data are allowed. With x from 2000 to 2020, the range 2000 to 2020 passes,
    // 1999 to 2010 fails here, and 2010 to 2010 fails in the next test, since a range needs two
    // different points.
    if (start < first || start > last || end < first || end > last) {
      problems += "Custom AAPC Range " + number + " Start and End points must be set to points within your data range: " +
                  firstX_ + "-" + lastX_ + ".\n";
    } else if (!(start < end)) {
      problems += "Custome AAPC Range " + number + " Start point must be less than End point.\n";
    }
  }
  if (!problems.empty()) {
    prompter_.Message("The following problems were found in your AAPC Ranges:\n\n" + problems, "Warning!",
                      knButtons::Ok, knIcon::Warning);
    return false;
  }
  KnVector<double> starts, ends;
  for (int32_t r = 0; r < customCount_; ++r) {
    starts.AddElement(knLeadingDouble(custom_[static_cast<size_t>(r)].start));
    ends.AddElement(knLeadingDouble(custom_[static_cast<size_t>(r)].end));
  }
  knAAPCRanges ranges;
  ranges.SetFullRange(fullRange_);
  ranges.SetLastObsVector(lastObs);
  ranges.SetStartRange(starts);
  ranges.SetEndRange(ends);
  session_.SetAAPCRanges(ranges);
  return true;
}

void knAAPCDefinitionsModel::SetAsDefault(knRegistry& registry) {
  registry.SetSingleOutputDisplayOption(OutputDisplayOptions::OO_AAPC_FULL_RANGE, fullRange_ ? 1.0 : 0.0);
  // The bits record which boxes are checked, while the text below records both selections
  // regardless. The first box checked at "5" and the second unchecked at "10" store 64 and "5,10";
  // a box without a selection leaves its side of the comma empty.
  const int32_t bits = (lastN_[0].checked ? kFirstEndRangeBit : 0) + (lastN_[1].checked ? kSecondEndRangeBit : 0);
  registry.SetSingleOutputDisplayOption(OutputDisplayOptions::OO_AAPC_END_RANGES, bits);
  auto text = [this](int32_t k) {
    const int32_t s = lastN_[static_cast<size_t>(k)].selected;
    return s < 0 ? std::string() : items_[static_cast<size_t>(s)];
  };
  registry.SetOutputDisplayOptionString(OutputDisplayOptions::OS_AAPC_END_RANGES, (text(0) + "," + text(1)).c_str());
  prompter_.Message(
      "Default settings for the Entire Range Of Data section and The Last # Observations section saved.", "Notice",
      knButtons::Ok, knIcon::Information);
  loadDefaultsEnabled_ = false;
  setDefaultsEnabled_ = false;
}

void knAAPCDefinitionsModel::LoadDefaults(knRegistry& registry) {
  fullRange_ = registry.GetSingleOutputDisplayOptionBool(OutputDisplayOptions::OO_AAPC_FULL_RANGE);
  KnString stored;
  registry.GetOutputDisplayOptionString(OutputDisplayOptions::OS_AAPC_END_RANGES, stored);
  const std::string text = stored.GetCString();
  const size_t comma = text.find(',');
  // Without a comma in the stored text, the boxes keep their present state and only the full-range
  // choice is loaded.
  if (comma != std::string::npos) {
    const int32_t bits = registry.GetSingleOutputDisplayOptionInt(OutputDisplayOptions::OO_AAPC_END_RANGES);
    // The second part stops at a further comma; if there is none, the length reaches past the end
    // and substr takes the rest. "5,10,3" gives "5" and "10".
    const std::string parts[2] = {text.substr(0, comma), text.substr(comma + 1, text.find(',', comma + 1) - comma - 1)};
    const int32_t masks[2] = {kFirstEndRangeBit, kSecondEndRangeBit};
    for (int32_t k = 0; k < 2; ++k) {
      LastN& box = lastN_[static_cast<size_t>(k)];
      const int32_t index = FindItem(parts[k]);
      Select(k, index);
      // A stored number must also exist among the items of this data. With five x values, no jump
      // location, "5,10" and both bits set, the first box is checked at index 3, while the second
      // is cleared and unchecked.
      box.checked = index >= 0 && (bits & masks[k]) != 0;
    }
  }
  loadDefaultsEnabled_ = false;
  setDefaultsEnabled_ = false;
}
