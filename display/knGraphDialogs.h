#pragma once
// The rules of the two graph dialogs: the line colours of the
// multiple-model view (one row per run of entries of one cohort; every
// entry of the run takes the row's colour) and the labels of the observed
// points.
// Thread safety: stateless.

#include <string>
#include <vector>

#include "display/knOutputGraphManager.h"

namespace knGraphDialogs {

struct ColorRow {
  std::string name;          // legend text of the entry's observed series
  int preselected = -1;      // palette index of its current line colour, -1 none
  std::vector<int> entries;  // multiple-model list positions it stands for
};

// One row per entry, except that an entry of the same cohort as the one
// before it joins that entry's row.
std::vector<ColorRow> GetColorRows(const knChart& chart, int iMaxTrendknots,
                                   const std::vector<knOutputGraphManager::MultiView_Cohort_Storage>& list);
// The palette index of every entry (for SetCustomGraphColors): the choice
// of its row, -1 (keep the colour) for a row without a choice.
std::vector<int> GetColorIndexList(const std::vector<ColorRow>& rows, const std::vector<int>& choices,
                                   size_t numEntries);

constexpr const char* kNoLabelSet = "<No Label Set>";
// Help of both dialogs (and F1 in the labels dialog): the Graph tab's topic.
constexpr int kHelpTopic = 15;

// The series choice: "Observed" alone for one cohort's series; else the
// distinct legend texts of series 0, s, 2s, ..., each cut before the five
// characters preceding "Trendknot".
std::vector<std::string> GetSeriesChoices(const knChart& chart, int iSeriesPerCohort);
// "1995/12.34": x with "%20.0f", y with "%20.<d>f", blanks removed.
std::string GetPointCaption(double x, double y, int iDecimals);
// A label as typed: only white space stores as empty.
std::string StoredLabel(const std::string& typed);
// Sets the labels of the points of series entry * s (one per label, empty
// clears).
void ApplyLabels(knChart& chart, int iEntry, int iSeriesPerCohort, const std::vector<std::string>& labels);

}  // namespace knGraphDialogs
