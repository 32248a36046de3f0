/*
 * Turns a chart's flat series list into the rows and choices of the graph dialogs, and writes
 * edited labels back. Series lie in equal blocks, one per entry, observed series first, so entry
 * index times block size finds an entry's points. GetColorRows folds neighbouring entries of one
 * cohort into a row; GetColorIndexList later spreads that row's choice over the same entries, so
 * choices must keep the order of the rows.
 */
#include "display/knGraphDialogs.h"

#include <algorithm>
#include <cstdio>

namespace knGraphDialogs {

namespace {

std::string NoBlanks(const char* format, double v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  std::string s = text;
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  return s;
}

}  // namespace

std::vector<ColorRow> GetColorRows(const knChart& chart, int iMaxTrendknots,
                                   const std::vector<knOutputGraphManager::MultiView_Cohort_Storage>& list) {
  std::vector<ColorRow> rows;
  // With iMaxTrendknots 3 a block is 5 series, and entry 2 starts at series 10.
  const size_t block = static_cast<size_t>(iMaxTrendknots + 2);
  for (size_t p = 0; p < list.size(); ++p) {
    // Only direct neighbours are merged: cohorts 4, 4, 7, 4 give the rows {0, 1}, {2} and {3}.
    if (p > 0 && list[p].cohortIndex == list[p - 1].cohortIndex && !rows.empty()) {
      rows.back().entries.push_back(static_cast<int>(p));
      continue;
    }
    ColorRow row;
    if (p * block < chart.series.size()) row.name = chart.series[p * block].legendText;
    if (p * block + 1 < chart.series.size())
      row.preselected = knOutputGraphManager::PaletteIndexOf(chart.series[p * block + 1].color);
    row.entries.push_back(static_cast<int>(p));
    rows.push_back(row);
  }
  return rows;
}

std::vector<int> GetColorIndexList(const std::vector<ColorRow>& rows, const std::vector<int>& choices,
                                   size_t numEntries) {
  std::vector<int> out(numEntries, -1);
  for (size_t r = 0; r < rows.size() && r < choices.size(); ++r)
    for (int e : rows[r].entries)
      if (e >= 0 && static_cast<size_t>(e) < numEntries) out[static_cast<size_t>(e)] = choices[r];
  return out;
}

std::vector<std::string> GetSeriesChoices(const knChart& chart, int iSeriesPerCohort) {
  // Testing for zero or less also keeps the loop below from stepping by 0 without end.
  if (iSeriesPerCohort <= 0 || static_cast<int>(chart.series.size()) == iSeriesPerCohort) return {"Observed"};
  std::vector<std::string> out;
  for (size_t i = 0; i < chart.series.size(); i += static_cast<size_t>(iSeriesPerCohort)) {
    std::string text = chart.series[i].legendText;
    const size_t at = text.find("Trendknot");
    // "Male - 3 Trendknots" has the word at 9 and is cut to 4 characters, "Male"; a word found
    // before position 5 leaves an empty text.
    if (at != std::string::npos) text = text.substr(0, at >= 5 ? at - 5 : 0);
    if (std::find(out.begin(), out.end(), text) == out.end()) out.push_back(text);
  }
  return out;
}

std::string GetPointCaption(double x, double y, int iDecimals) {
  const std::string yFormat = "%20." + std::to_string(std::max(0, iDecimals)) + "f";
  return NoBlanks("%20.0f", x) + "/" + NoBlanks(yFormat.c_str(), y);
}

std::string StoredLabel(const std::string& typed) {
  return typed.find_first_not_of(" \t\r\n") == std::string::npos ? std::string() : typed;
}

void ApplyLabels(knChart& chart, int iEntry, int iSeriesPerCohort, const std::vector<std::string>& labels) {
  const size_t s = static_cast<size_t>(iEntry) * static_cast<size_t>(iSeriesPerCohort);
  if (s >= chart.series.size()) return;
  std::vector<knChartPoint>& points = chart.series[s].points;
  // Points beyond the last label keep the label they had.
  for (size_t i = 0; i < points.size() && i < labels.size(); ++i) points[i].label = StoredLabel(labels[i]);
}

}  // namespace knGraphDialogs
