#pragma once
// knChart: a plain description of one result graph, filled by the graph
// manager (knOutputGraphManager) and drawn by a renderer (ui/knChartRenderer).
// It holds what the graph shows and nothing of how a toolkit draws it:
// series of points or lines (colour, marker shape and size, line width,
// visibility, legend text; per-point labels and marker colours), the titles
// "Title1" (top) and "Title3" (the footnotes, lines joined by CR LF), the
// series legend "Legend1" with its docking and position, the text-only AAPC
// legend, both axes and the fonts.
// Colours are 0xAARRGGBB. Positions of a custom legend are percents of the
// chart (0..100), as the display options keep them.
// Thread safety: a plain value.

#include <cstdint>
#include <string>
#include <deque>
#include <vector>

struct knChartFont {
  std::string name = "Segoe UI";
  double size = 8.0;  // points
  bool bold = false;
};

enum class knMarker : int { None = 0, Square, Circle, Diamond, Triangle, Cross, Star4, Star5, Star6, Star10 };

struct knChartPoint {
  double x = 0.0;
  double y = 0.0;
  std::string label;           // drawn beside the point when not empty
  bool hasMarkerColor = false;  // a colour of its own (an excluded point)
  uint32_t markerColor = 0;
};

struct knChartSeries {
  std::string name;
  bool isLine = true;  // false: observed points (a point chart)
  std::vector<knChartPoint> points;
  uint32_t color = 0xFF000000;
  uint32_t markerColor = 0xFF000000;
  knMarker marker = knMarker::None;
  double markerSize = 4.0;
  double lineWidth = 1.0;
  bool enabled = true;
  bool inLegend = true;
  std::string legendText;
  std::string legend = "Legend1";
  knChartFont font;
};

struct knChartTitle {
  std::string name;
  std::string text;
  knChartFont font;
  bool visible = true;
  bool bottom = false;  // docked below the plot area, left aligned
};

struct knChartLegend {
  std::string name;
  bool enabled = true;
  // Values of GraphDisplayOptions::LegendLocation: 0 right, 1 left, 2 top,
  // 3 bottom, 4 at (x, y).
  int docking = 0;
  bool column = true;  // one entry per line; false: a wide table
  bool wrapText = true;
  double x = 0.0, y = 0.0, width = 0.0, height = 0.0;  // percents; 0 width: automatic
  bool belowLegend1 = false;  // the AAPC legend placed under the series legend
  knChartFont font;
  std::vector<std::string> items;  // text-only entries (the AAPC legend)
};

struct knChartAxisLabel {
  double from = 0.0, to = 0.0;
  std::string text;
};

struct knChartAxis {
  std::string title;
  knChartFont titleFont{"Segoe UI", 10.0, true};
  knChartFont labelFont{"Segoe UI", 8.25, false};
  bool autoMin = true, autoMax = true;
  double minimum = 0.0, maximum = 0.0;
  double interval = 0.0;  // 0: automatic
  bool log = false;
  std::string labelFormat;  // "F<n>", "#,##0.00#" or empty
  std::vector<knChartAxisLabel> customLabels;
  int labelAngle = 0;
  double lineWidth = 1.0;
  bool majorGrid = false;
  bool majorTicks = false;
  double majorTickInterval = 0.0;  // 0: the axis interval
  bool minorTicks = false;
  double minorInterval = 0.0;
};

struct knChart {
  int width = 1000;
  int height = 800;
  std::string text = "TrendKnot Graph";
  double areaBorderWidth = 1.0;
  std::vector<knChartSeries> series;
  // Deques: a title or legend held by reference stays valid when another
  // is added.
  std::deque<knChartTitle> titles;
  std::deque<knChartLegend> legends;
  knChartAxis axisX, axisY;

  // nullptr when missing.
  knChartTitle* FindTitle(const std::string& name) { return Find(titles, name); }
  const knChartTitle* FindTitle(const std::string& name) const { return Find(titles, name); }
  knChartLegend* FindLegend(const std::string& name) { return Find(legends, name); }
  const knChartLegend* FindLegend(const std::string& name) const { return Find(legends, name); }
  // Created when missing.
  knChartTitle& Title(const std::string& name) { return FindOrAdd(titles, name); }
  knChartLegend& Legend(const std::string& name) { return FindOrAdd(legends, name); }

 private:
  // Header-only, so that the chart module needs none of the display code.
  template <class List>
  static auto Find(List& list, const std::string& name) -> decltype(&list.front()) {
    for (auto& item : list)
      if (item.name == name) return &item;
    return nullptr;
  }
  template <class List>
  static auto FindOrAdd(List& list, const std::string& name) -> decltype(list.front()) {
    if (auto* item = Find(list, name)) return *item;
    list.emplace_back();
    list.back().name = name;
    return list.back();
  }
};

// The named colours the graphs use.
namespace knChartColors {
constexpr uint32_t Black = 0xFF000000;
constexpr uint32_t DarkRed = 0xFF8B0000;
constexpr uint32_t Indigo = 0xFF4B0082;
constexpr uint32_t DarkGreen = 0xFF006400;
constexpr uint32_t Green = 0xFF008000;
constexpr uint32_t Gray = 0xFF808080;
constexpr uint32_t Transparent = 0x00FFFFFF;
}  // namespace knChartColors
