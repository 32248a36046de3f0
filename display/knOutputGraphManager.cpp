/*
 * Fills one chart object with observed points, fitted line segments, titles, legends and axes for
 * a cohort, a comparison, a set of sub-models or a multiple-model view. The chart is shared state
 * addressed by position: with K the session's maximum number of trendknots, each set owns K + 2
 * consecutive series, the observed points first and then K + 1 segment lines. SetCalcHandler has
 * to come first, since session and options are reached through the handler. GenerateGraph then
 * drives the rest: it prepares the series, adds the matrix rows, and derives title, axes and
 * legends from what was drawn. Footnotes accumulate in Title3 along the way.
 */
#include "display/knOutputGraphManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/KnException.h"
#include "core/KnFormat.h"
#include "core/KnMatrix.h"
#include "core/KnText.h"
#include "display/knAAPCTools.h"
#include "display/knCohortRecordLayout.h"
#include "display/knGraphTexts.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "results/knDisplayAAPCs.h"
#include "results/knTable.h"
#include "session/DataExportOptions.h"
#include "session/ExcludedDataPointValue.h"
#include "session/GraphDisplayOptions.h"
#include "session/OutputDisplayOptions.h"
#include "session/knSession.h"
#include "session/knSessionTools.h"

using GDO = GraphDisplayOptions;
namespace colors = knChartColors;

namespace {

// Two different markers for "no value" occur in the graph matrices. kMissing1 also serves within
// this code as the initial value of a ratio that is not to be shown.
constexpr double kMissing1 = -9999.0;
constexpr double kMissing2 = -1e30;
constexpr const char* kCrLf = "\r\n";
// Nine trendknots split a curve into ten segments; SetAPCLegendText throws for a model with more.
constexpr int kMaxSegments = 10;

// The comparison is exact, so a value merely close to a marker counts as data, and so does a NaN.
bool Valid(double v) { return v != kMissing1 && v != kMissing2; }

// The format must consume exactly one double. Text beyond 127 characters is cut off by snprintf
// and does not overflow the buffer.
std::string Printf(const char* format, double v) {
  char text[128];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

// The blanks that the width produces are stripped again, so the result is the bare number:
// Fixed(14, 1, 1995) gives "1995.0". A negative number of decimals counts as 0.
std::string Fixed(int width, int decimals, double v) {
  const std::string format = "%" + (width > 0 ? std::to_string(width) : std::string()) + "." +
                             std::to_string(std::max(0, decimals)) + "f";
  std::string s = Printf(format.c_str(), v);
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  return s;
}

// The search restarts at the front after each erase, so a match formed by joining the two
// remaining halves is removed as well. The text to remove must not be empty: an empty string is
// found at position 0 forever and the loop would not end.
std::string RemoveAll(std::string s, const std::string& what) {
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what)) s.erase(p, what.size());
  return s;
}

// Only 1 takes the singular; 0 gives "0 Trendknots".
std::string Knots(int n) { return std::to_string(n) + (n == 1 ? " Trendknot" : " Trendknots"); }

// Does not throw, despite its name: it puts the operation in front of the call path, and the catch
// block must follow with its own throw. When CreateBaseGraph fails inside GenerateGraph, the path
// reads from the outer operation to the inner one, joined by " -> ".
void Rethrow(KnException& e, const char* operation) {
  std::string path = std::string("knOutputGraphManager::") + operation;
  if (e.GetCallpath() && *e.GetCallpath()) path += std::string(" -> ") + e.GetCallpath();
  e.SetCallpath(path.c_str());
}

// Line colours of the palette mode, as alpha, red, green, blue. Entries 11 and 12 repeat entries 0
// and 1, so a set with twelve or more lines shows the same colour twice.
const uint32_t kCycle[16] = {0xFF0000FF, 0xFF006400, 0xFFFF0000, 0xFF40E0D0, 0xFFEE82EE, 0xFF00FFFF,
                             0xFFFF8C00, 0xFF00FF00, 0xFF5F9EA0, 0xFFFFFF00, 0xFF808080, 0xFF0000FF,
                             0xFF006400, 0xFFA52A2A, 0xFFFF1493, 0xFFFF00FF};

}  // namespace

// The position of a colour matters, not just its presence: colour choices arrive as indices and
// the multiple-model view computes indices from the cohort, so inserting or reordering entries
// changes existing graphs. Indices are reduced modulo kNumPaletteColors and then used without a
// bounds check, so that constant must not exceed the number of entries.
const std::vector<knOutputGraphManager::NamedColor>& knOutputGraphManager::Palette() {
  static const std::vector<NamedColor> palette = {
      {"Blue", 0xFF0000FF},           {"DarkGreen", 0xFF006400},       {"Red", 0xFFFF0000},
      {"Turquoise", 0xFF40E0D0},      {"Violet", 0xFFEE82EE},          {"Aqua", 0xFF00FFFF},
      {"DarkOrange", 0xFFFF8C00},     {"Lime", 0xFF00FF00},            {"CadetBlue", 0xFF5F9EA0},
      {"Yellow", 0xFFFFFF00},         {"Gray", 0xFF808080},            {"Brown", 0xFFA52A2A},
      {"DeepPink", 0xFFFF1493},       {"DarkBlue", 0xFF00008B},        {"Magenta", 0xFFFF00FF},
      {"Olive", 0xFF808000},          {"Orange", 0xFFFFA500},          {"MediumPurple", 0xFF9370DB},
      {"DeepSkyBlue", 0xFF00BFFF},    {"Maroon", 0xFF800000},          {"SpringGreen", 0xFF00FF7F},
      {"BlueViolet", 0xFF8A2BE2},     {"Goldenrod", 0xFFDAA520},       {"Aquamarine", 0xFF7FFFD4},
      {"Navy", 0xFF000080},           {"Teal", 0xFF008080},            {"Tan", 0xFFD2B48C},
      {"Chocolate", 0xFFD2691E},      {"DimGray", 0xFF696969},         {"ForestGreen", 0xFF228B22},
      {"LightSkyBlue", 0xFF87CEFA},   {"Fuchsia", 0xFFFF00FF},         {"DarkSlateBlue", 0xFF483D8B},
      {"Chartreuse", 0xFF7FFF00},     {"LightGray", 0xFFD3D3D3},       {"Salmon", 0xFFFA8072},
      {"DarkOrchid", 0xFF9932CC},     {"DodgerBlue", 0xFF1E90FF},      {"Crimson", 0xFFDC143C},
      {"LightGreen", 0xFF90EE90},     {"LightSlateGray", 0xFF778899},  {"DarkCyan", 0xFF008B8B},
      {"CornflowerBlue", 0xFF6495ED}, {"Coral", 0xFFFF7F50},           {"LawnGreen", 0xFF7CFC00},
      {"DarkMagenta", 0xFF8B008B},    {"DarkRed", 0xFF8B0000},         {"Cyan", 0xFF00FFFF},
      {"OliveDrab", 0xFF6B8E23},      {"LightBlue", 0xFFADD8E6},       {"Indigo", 0xFF4B0082},
      {"LightSalmon", 0xFFFFA07A},    {"DarkSlateGray", 0xFF2F4F4F},   {"MediumSlateBlue", 0xFF7B68EE},
      {"MediumVioletRed", 0xFFC71585}, {"PaleGreen", 0xFF98FB98},      {"DarkGoldenrod", 0xFFB8860B},
      {"DarkTurquoise", 0xFF00CED1},  {"DarkSeaGreen", 0xFF8FBC8F},    {"PaleTurquoise", 0xFFAFEEEE},
      {"HotPink", 0xFFFF69B4},        {"SaddleBrown", 0xFF8B4513},     {"SlateBlue", 0xFF6A5ACD},
      {"Thistle", 0xFFD8BFD8},        {"SlateGray", 0xFF708090},       {"LightSeaGreen", 0xFF20B2AA},
      {"DarkKhaki", 0xFFBDB76B},      {"DarkViolet", 0xFF9400D3},      {"Green", 0xFF008000},
      {"Sienna", 0xFFA0522D},         {"SkyBlue", 0xFF87CEEB},         {"Tomato", 0xFFFF6347},
      {"MediumSpringGreen", 0xFF00FA9A}, {"Plum", 0xFFDDA0DD},         {"MidnightBlue", 0xFF191970},
      {"Purple", 0xFF800080},         {"SeaGreen", 0xFF2E8B57},        {"OrangeRed", 0xFFFF4500},
      {"RoyalBlue", 0xFF4169E1},      {"LimeGreen", 0xFF32CD32},       {"Orchid", 0xFFDA70D6},
      {"DarkGray", 0xFFA9A9A9},       {"SandyBrown", 0xFFF4A460},      {"MediumBlue", 0xFF0000CD},
      {"RosyBrown", 0xFFBC8F8F},      {"YellowGreen", 0xFF9ACD32},     {"MediumTurquoise", 0xFF48D1CC},
      {"Peru", 0xFFCD853F},           {"MediumOrchid", 0xFFBA55D3},    {"DarkOliveGreen", 0xFF556B2F},
      {"LightSteelBlue", 0xFFB0C4DE}, {"PaleVioletRed", 0xFFDB7093},   {"PeachPuff", 0xFFFFDAB9},
      {"MediumSeaGreen", 0xFF3CB371}, {"PowderBlue", 0xFFB0E0E6},      {"GreenYellow", 0xFFADFF2F},
      {"Silver", 0xFFC0C0C0},         {"IndianRed", 0xFFCD5C5C},       {"MediumAquamarine", 0xFF66CDAA},
      {"DarkSalmon", 0xFFE9967A},     {"Khaki", 0xFFF0E68C},           {"Lavender", 0xFFE6E6FA},
      {"LightCoral", 0xFFF08080},     {"BurlyWood", 0xFFDEB887},       {"Firebrick", 0xFFB22222},
      {"Gold", 0xFFFFD700},           {"SteelBlue", 0xFF4682B4}};
  return palette;
}

// The first match wins where two names share a value: 0xFF00FFFF gives 5 (Aqua) and not the
// position of Cyan, and 0xFFFF00FF gives Magenta rather than Fuchsia. A colour outside the palette
// gives -1, which SetCustomGraphColors treats as no choice.
int knOutputGraphManager::PaletteIndexOf(uint32_t argb) {
  const auto& p = Palette();
  for (size_t i = 0; i < p.size(); ++i)
    if (p[i].argb == argb) return static_cast<int>(i);
  return -1;
}

// The multiple-model view picks a shape by cohort index modulo 9, so the list must keep nine
// entries unless that divisor changes too.
const std::vector<knMarker>& knOutputGraphManager::Markers() {
  static const std::vector<knMarker> markers = {knMarker::Circle, knMarker::Triangle, knMarker::Star4,
                                                knMarker::Cross,  knMarker::Star5,    knMarker::Diamond,
                                                knMarker::Star6,  knMarker::Square,   knMarker::Star10};
  return markers;
}

knOutputGraphManager::knOutputGraphManager() = default;

knOutputGraphManager::~knOutputGraphManager() { m_vMultiView.clear(); }

// Stores the pointer without taking ownership, and caches three session flags. They are cleared
// first, so a null handler or one without a session leaves all of them false. A later change of
// these session values goes unnoticed until this is called again. Delay mode 2 means that delay
// and non-delay data are both graphed; mode 1, delay data alone, does not set m_bDelay and is
// tested separately where labels are made.
void knOutputGraphManager::SetCalcHandler(knCalcHandler* pHandler) {
  m_pHandler = pHandler;
  m_bJCR = m_bDelay = m_bComparison = false;
  if (!pHandler || !pHandler->GetSession()) return;
  const knSession& s = *pHandler->GetSession();
  m_bJCR = s.GetInt(knSession::NV_JUMP_CR_MODEL) != 0;
  m_bDelay = s.GetInt(knSession::NV_DELAY_DATA) == 1 && s.GetInt(knSession::NV_DELAY_MODE) == 2;
  m_bComparison = s.GetInt(knSession::NV_ADVANCED_ANALYSIS) == 1;
}

// Handler and session are dereferenced unchecked, here and in the two accessors below, so a
// handler with a session must have been set.
const knSession& knOutputGraphManager::Session() const { return *m_pHandler->GetSession(); }
GraphDisplayOptions& knOutputGraphManager::Options() const { return m_pHandler->GetGraphDisplayOptions(); }
// This is the K of the series layout. Blocks built with one value cannot be addressed with
// another, because each offset is a multiple of K + 2.
int knOutputGraphManager::MaxKnots() const { return Session().GetInt(knSession::NV_MAX_KNOTS); }

// Number of series blocks the single-view chart needs. A comparison has three records but only two
// blocks, because the combined fit is drawn into the line series of the two cohorts.
int knOutputGraphManager::SetsForSession() const {
  const knCohortRecordLayout layout(Session());
  if (layout.IsJCR()) return layout.GetRecordsPerCohort();
  if (m_bComparison || m_bDelay) return 2;
  return 1;
}

// Turns a mismatch between the computed layout and the series present into a KnException, to which
// GenerateGraph adds its call path, where plain indexing would be undefined behaviour.
knChartSeries& knOutputGraphManager::SeriesAt(int i) {
  if (i < 0 || i >= static_cast<int>(m_pChart->series.size()))
    throw KnException("Graph series index out of range.", "knOutputGraphManager");
  return m_pChart->series[static_cast<size_t>(i)];
}

// Order matters. Entry i owns series block i and takes the custom colour at position i, and
// entries of one cohort must stand next to each other to be counted as one cohort by
// CreateBaseGraphMultiCohort.
void knOutputGraphManager::AddMultiViewCohort(int iCohort, int iTrendknotIndex, const std::string& sCohortName,
                                              const std::string& sFullCohortName, const std::string& sItemName,
                                              const std::string& sNameWithoutTrendknot, int iTrueCohort,
                                              int iSubCohortOffset) {
  m_vMultiView.push_back({iCohort, iTrendknotIndex, sCohortName, sFullCohortName, sItemName, sNameWithoutTrendknot,
                          iTrueCohort, iSubCohortOffset});
}

// Appends one block at the end, so sets must be added in ascending order for names and positions
// to agree. With K = 3, set 1 gets the observed series "Series5" and the lines "Series6" to
// "Series9": three trendknots allow four segments.
void knOutputGraphManager::AddSeriesSet(int iSet) {
  const int K = MaxKnots();
  knChartSeries obs;
  obs.name = "Series" + std::to_string(iSet * (K + 2));
  obs.isLine = false;
  obs.legendText = "Observed";
  obs.color = obs.markerColor = colors::DarkRed;
  obs.marker = iSet == 0 ? knMarker::Circle : knMarker::Triangle;
  obs.markerSize = 4;
  m_pChart->series.push_back(obs);
  for (int j = 1; j <= K + 1; ++j) {
    knChartSeries line;
    line.name = "Series" + std::to_string(iSet * (K + 2) + j);
    line.isLine = true;
    line.legendText = "mytest";
    line.color = line.markerColor = Palette()[static_cast<size_t>(j % kNumPaletteColors)].argb;
    m_pChart->series.push_back(line);
  }
}

// Builds the fixed parts of the single-view chart. GenerateGraph calls it only if the chart has
// fewer series than the session needs, so later graphs reuse the blocks and only refill them.
void knOutputGraphManager::CreateBaseGraph() {
  try {
    knChart& c = *m_pChart;
    m_iSets = SetsForSession();
    c.text = "TrendKnot Graph";
    for (const char* name : {"Legend1", "Legend2"}) {
      knChartLegend& l = c.Legend(name);
      l.column = false;
    }
    knChartLegend& aapc = c.Legend("LegendAAPC");
    aapc.enabled = true;
    aapc.column = false;
    aapc.wrapText = false;
    knChartTitle& t1 = c.Title("Title1");
    t1.text = "Title 1";
    t1.font = {"Verdana", FONT_TITLE_0_BASE_SIZE, true};
    t1.bottom = false;
    knChartTitle& t3 = c.Title("Title3");
    t3.bottom = true;
    // Old blocks must go first: AddSeriesSet appends, and leftovers would shift the positions on
    // which the layout depends.
    c.series.clear();
    for (int s = 0; s < m_iSets; ++s) AddSeriesSet(s);
    // Comes last because the settings are applied to series by index, which needs the blocks in
    // place.
    UpdateGraphSettings(false);
  } catch (KnException& e) {
    Rethrow(e, "CreateBaseGraph");
    throw;
  }
}

// Values 1 to 9 select a shape and enable the series. Anything else, 0 included, hides the points
// and their legend entry; AddGridRows respects this by restoring the legend entry only for an
// enabled series.
void knOutputGraphManager::SetObservedLineSymbolMarker(knChartSeries& series, int iSymbol) {
  static const knMarker bySymbol[10] = {knMarker::None,  knMarker::Square, knMarker::Circle, knMarker::Diamond,
                                        knMarker::Triangle, knMarker::Cross, knMarker::Star4, knMarker::Star5,
                                        knMarker::Star6, knMarker::Star10};
  if (iSymbol >= 1 && iSymbol <= 9) {
    series.marker = bySymbol[iSymbol];
    series.enabled = true;
  } else {
    series.enabled = false;
    series.inLegend = false;
  }
}

// Assigns colours by series position in one of three ways: cycling palette, one chosen colour, or
// black for any other mode. It recognises as observed points only index 0 and, in a comparison,
// index K + 2; UpdateGraphSettings corrects the observed series of further sets afterwards.
void knOutputGraphManager::SetSeriesColors(bool bParallel) {
  const GDO& o = Options();
  const int K = MaxKnots();
  const int mode = o.GetRegInt(GDO::GR_COLOR);
  // The size test keeps a chart with just one block from being coloured as a comparison.
  const bool comparison = m_bComparison && static_cast<int>(m_pChart->series.size()) > K + 2;
  const uint32_t single = static_cast<uint32_t>(o.GetRegInt(GDO::GR_SINGLE_COLOR));
  int counter = 0;
  for (size_t i = 0; i < m_pChart->series.size(); ++i) {
    knChartSeries& s = m_pChart->series[i];
    const int idx = static_cast<int>(i);
    if (mode == GDO::COLOR_PALETTE) {
      if (idx == 0) {
        s.color = s.markerColor = colors::DarkRed;
      } else if (comparison && idx == K + 2) {
        s.markerColor = colors::Indigo;
        s.color = colors::DarkRed;
      } else {
        // Under parallelism the second curve restarts the cycle, so that matching segments of both
        // curves share a colour. With K = 3, series 1 to 4 take cycle entries 0 to 3, the observed
        // series 5 does not advance the counter, and series 6 begins at entry 0 again.
        if (bParallel && idx == K + 3) counter = 0;
        // Once sixteen colours have been handed out, the series position modulo 15 takes over,
        // which keeps the index within the table: series 20 would get entry 5.
        s.color = s.markerColor = counter <= 15 ? kCycle[counter] : kCycle[idx % 15];
        ++counter;
      }
    } else if (mode == GDO::SINGLE_COLOR) {
      if (idx == 0) {
        s.color = s.markerColor = colors::DarkRed;
      } else if (comparison && idx > K + 2) {
        // Lines of the second cohort only; its observed series at K + 2 falls through to the
        // chosen single colour.
        s.color = s.markerColor = colors::DarkGreen;
      } else {
        s.color = s.markerColor = single;
      }
    } else {
      s.color = s.markerColor = colors::Black;
    }
  }
}

// Copies the user's display options onto the existing series, titles and axes. The axis limits
// written here are preliminary in GenerateGraph, where SetupGraphAxes later replaces them with
// ranges taken from the data or the options.
void knOutputGraphManager::UpdateGraphSettings(bool bParallel) {
  GDO& o = Options();
  const int K = MaxKnots();
  knChart& c = *m_pChart;
  const int n = static_cast<int>(c.series.size());
  if (n > 0) {
    SetObservedLineSymbolMarker(c.series[0], o.GetRegInt(GDO::GR_SYMBOL));
    c.series[0].markerSize = o.GetRegInt(GDO::GR_SYMBOL_SIZE);
  }
  // Present only if there is a second block; its observed points have a symbol option of their own
  // but share the size option.
  if (n > K + 2) {
    SetObservedLineSymbolMarker(c.series[static_cast<size_t>(K + 2)], o.GetRegInt(GDO::GR_COMP_SYMBOL));
    c.series[static_cast<size_t>(K + 2)].markerSize = o.GetRegInt(GDO::GR_SYMBOL_SIZE);
  }
  SetSeriesColors(bParallel);
  // Must follow SetSeriesColors, which colours the observed points of later sub-model sets like
  // lines. With delay and non-delay data, the first k sets are the delay ones and use the main
  // symbol in dark red; the others use the comparison symbol in indigo. For k = 3 these are sets 0
  // to 2 and 3 to 5.
  if (m_bJCR) {
    const knCohortRecordLayout layout(Session());
    const int k = layout.GetSubModelsPerCohort();
    const int sets = layout.GetRecordsPerCohort();
    for (int s = 0; s < sets && s * (K + 2) < n; ++s) {
      knChartSeries& obs = c.series[static_cast<size_t>(s * (K + 2))];
      const bool delaySet = m_bDelay && s < k;
      SetObservedLineSymbolMarker(obs, (!m_bDelay || delaySet) ? o.GetRegInt(GDO::GR_SYMBOL)
                                                              : o.GetRegInt(GDO::GR_COMP_SYMBOL));
      obs.markerSize = o.GetRegInt(GDO::GR_SYMBOL_SIZE);
      obs.color = colors::DarkRed;
      obs.markerColor = (!m_bDelay || delaySet) ? colors::DarkRed : colors::Indigo;
    }
  }
  for (int i = 0; i < n; ++i)
    if (i != 0 && i != K + 2) c.series[static_cast<size_t>(i)].lineWidth = o.GetRegInt(GDO::GR_LINE_WIDTH);
  c.axisX.title = o.GetString(GDO::GS_X_AXIS_TITLE).GetCString();
  c.axisY.title = o.GetString(GDO::GS_Y_AXIS_TITLE).GetCString();
  c.Title("Title1").text = o.GetString(GDO::GS_GRAPH_TITLE).GetCString();
  c.axisX.minimum = o.GetDouble(GDO::GO_X_MIN);
  c.axisX.maximum = o.GetDouble(GDO::GO_X_MAX);
  c.axisX.interval = o.GetDouble(GDO::GO_X_STEP);
  c.axisY.minimum = o.GetDouble(GDO::GO_Y_MIN);
  c.axisY.maximum = o.GetDouble(GDO::GO_Y_MAX);
  if (o.GetBool(GDO::GO_LOG_Y_AXIS)) c.axisY.interval = o.GetDouble(GDO::GO_Y_STEP);
}

// Adds the point where a new segment starts, with a label if the option asks for it. Number 1 of 2
// at 1995 for cohort "Male" is labelled "Male - Trendknot 1/2:  1995" at zero decimals; a count of
// 0 drops the "/2" and an empty cohort name drops the prefix.
void knOutputGraphManager::AddTrendknotPointToGraph(knChartSeries& series, int iNumber, int iCount, double x, double y,
                                                    const std::string& sCohortName) const {
  knChartPoint p;
  p.x = x;
  p.y = y;
  if (Options().GetRegBool(GDO::GR_TRENDKNOT_LABELS)) {
    const std::string where = Fixed(14, std::max(0, Options().GetInt(GDO::GO_X_PRECISION)), x);
    std::string text = "Trendknot " + std::to_string(iNumber);
    if (iCount != 0) text += "/" + std::to_string(iCount);
    text += ":  " + where;
    if (!sCohortName.empty()) text = sCohortName + " - " + text;
    p.label = text;
  }
  series.points.push_back(p);
}

// Translates a number of trendknots into a model position of the record. A negative number asks
// for the best fit. The result -1 means that there is nothing to draw, and AddGridRows and
// DrawParallelCurves accept it as such.
int knOutputGraphManager::ModelIndexOf(const knCalcData& record, int iTrendknots) const {
  if (record.GetNumModels() == 0) return -1;
  // In these versions a bad cohort yields its first model whatever was asked for, so that the
  // observed points in its matrix can still be drawn; AddGridRows leaves out the fitted line.
  if (!record.GetIsThisAGoodCohort() && Session().GetProgramVersAsDouble() > 3.43) return 0;
  const int t = iTrendknots < 0 ? record.GetBestFit() : iTrendknots;
  const int m = Trendknot_MS_ExcelFuncs::GetModelIndexFromTrendknotIndex(t, Session());
  return m < record.GetNumModels() ? m : -1;
}

// Walks the graph matrix row by row: column 1 is x, column 2 the observed value, column 3 the
// fitted one. iCurKnot and iCurLine are running positions that the caller starts at 0 and at the
// first line of the block. Each trendknot reached moves the drawing on to the next line series,
// which gives every segment its own colour and legend entry.
void knOutputGraphManager::AddGridRows(bool bMultiView, const knCalcData& record, int iModel, int& iCurKnot,
                                       int& iCurLine, int iObserved, bool bVisible, bool bParallel, bool bShowKnots,
                                       const std::string& sCohortName, bool bSingleSub) {
  knChartSeries& obs = SeriesAt(iObserved);
  if (iModel < 0) return;
  const knTable& model = record.GetModel(iModel);
  const kn::Matrix& gm = model.GetGraphMatrix();
  const bool good = record.GetIsThisAGoodCohort();
  const int nKnots = static_cast<int>(model.GetNumTrendknots());
  const std::vector<double> excluded = ExcludedXs();
  for (int r = 1; r <= gm.Nrows(); ++r) {
    const double x = gm(r, 1);
    // An excluded x loses its fitted point but keeps its observed one if the matrix has a value
    // there.
    const bool isExcluded = std::find(excluded.begin(), excluded.end(), x) != excluded.end();
    const double yo = gm.Ncols() >= 2 ? gm(r, 2) : kMissing1;
    const double ym = gm.Ncols() >= 3 ? gm(r, 3) : kMissing1;
    if (Valid(yo)) {
      obs.points.push_back({x, yo, "", false, 0});
      if (obs.enabled) obs.inLegend = true;
    }
    bool knotRow = false;
    // The match is by exact equality and only against the next trendknot, so trendknots must occur
    // in row order and coincide with an x in the matrix. One that does not would also hold back
    // those after it, leaving the rest of the curve in one series.
    if (!bParallel && good && nKnots > 0 && iCurKnot < nKnots &&
        x == model.GetTrendknot(static_cast<uint32_t>(iCurKnot)).GetValue()) {
      ++iCurKnot;
      knotRow = true;
    }
    // Runs before the switch to the next line, so that the old segment still receives the
    // trendknot itself. With a trendknot at 1995, one series ends at 1995 and the next starts
    // there, and the curve shows no gap.
    if (Valid(ym) && bShowKnots && good && !bParallel && !isExcluded) {
      knChartSeries& line = SeriesAt(iCurLine);
      line.points.push_back({x, ym, "", false, 0});
      line.inLegend = true;
    }
    // Keeps the position within the block: the last line is iObserved + K + 1, and going further
    // would write into the observed points of the next set.
    if (knotRow && iCurLine < iObserved + MaxKnots() + 1) {
      ++iCurLine;
      if (bShowKnots && Valid(ym))
        AddTrendknotPointToGraph(SeriesAt(iCurLine), iCurKnot, bMultiView ? nKnots : 0, x, ym,
                                 bMultiView ? sCohortName : std::string());
    }
  }
  // For a sub-model, visibility follows the caller's choice but cannot revive points switched off
  // by the symbol option. In the other views, a bad cohort loses its observed points too if the
  // dependent variable was calculated.
  if (bSingleSub) {
    obs.enabled = bVisible && obs.enabled;
  } else if (Session().GetBool(knSession::NV_DEPVAR_CALCULATED) && !good) {
    obs.enabled = false;
    obs.inLegend = false;
  }
  // A bad cohort has no segment values to list, and under parallelism the entries come from the
  // combined fit instead.
  if (!good || bParallel) SeriesAt(iCurLine).inLegend = false;
  if (bSingleSub) SeriesAt(iCurLine).enabled = bVisible;
}

void knOutputGraphManager::DrawParallelCurves(const knCalcData& record, int iModel) {
  if (iModel < 0) return;
  const int K = MaxKnots();
  const knTable& model = record.GetModel(iModel);
  const kn::Matrix& gm = model.GetGraphMatrix();
  const int nKnots = static_cast<int>(model.GetNumTrendknots());
  int curve = 0, line = 1, knot = 0;
  for (int r = 1; r <= gm.Nrows(); ++r) {
    const double x = gm(r, 1);
    // An x that no longer rises marks the start of the second curve: after 1990 to 2000 the next
    // row is 1990 again. Trendknot counting restarts with it. The test comes before missing values
    // are skipped, so the switch still happens if the first row of the second curve has no fitted
    // value.
    if (r > 1 && x <= gm(r - 1, 1) && curve == 0) {
      curve = 1;
      line = K + 3;
      knot = 0;
    }
    const double ym = gm.Ncols() >= 3 ? gm(r, 3) : kMissing1;
    if (!Valid(ym)) continue;
    SeriesAt(line).points.push_back({x, ym, "", false, 0});
    if (knot < nKnots && x == model.GetTrendknot(static_cast<uint32_t>(knot)).GetValue() &&
        line < (curve == 0 ? K + 1 : 2 * K + 3)) {
      ++knot;
      ++line;
      AddTrendknotPointToGraph(SeriesAt(line), knot, 0, x, ym, "");
    }
  }
  // Both curves share the same segment values, so only the second curve's lines are listed;
  // UpdateLegend writes their texts using the offset K + 2.
  for (int j = 1; j <= K + 1; ++j) SeriesAt(j).inLegend = false;
}

// Returns copies, so the graph works on stable data whatever happens to the handler's records
// meanwhile. Position matters to the callers: sub-model slot s for joint or delay sessions,
// otherwise first cohort, second cohort and combined fit.
std::vector<knCalcData> knOutputGraphManager::RecordsOf(int iCohort, int iComparison) const {
  std::vector<knCalcData> out;
  const knCohortRecordLayout layout(Session());
  if (layout.IsJCR() || layout.IsDelay()) {
    for (int s = 0; s < layout.GetRecordsPerCohort(); ++s) {
      const int r = layout.GetRecordIndex(iCohort, s);
      // Slots past the end of the results are left out, so the vector can be shorter than the
      // number of sets.
      if (r < m_pHandler->GetNumCalcData()) out.push_back(m_pHandler->GetCalcData(r));
    }
    return out;
  }
  std::vector<std::unique_ptr<knCalcData>> records;
  m_pHandler->GetCalcDataVector(iCohort, m_bComparison ? iComparison : 0, records);
  for (auto& r : records) out.push_back(*r);
  return out;
}

// Prepares the blocks for new data rather than drawing: it empties each set, resets its legend
// membership and writes the text of the observed series. For joint models that text includes the
// comparability ratio. Must run before the rows are added, as it clears all points of the sets it
// names.
void knOutputGraphManager::CreateGraphLines(const std::vector<knCalcData>& records, bool bComparison,
                                            const int aiTrendknots[]) {
  const knSession& s = Session();
  const int K = MaxKnots();
  const bool delayOnly = s.GetInt(knSession::NV_DELAY_DATA) == 1 && s.GetInt(knSession::NV_DELAY_MODE) == 1;
  std::vector<std::string> names;
  std::vector<double> shown;
  std::vector<bool> sig;
  if (bComparison) {
    // The last record is the combined fit and gets no observed series, so the loop stops one
    // short.
    for (size_t i = 0; i + 1 < records.size(); ++i) {
      std::string label = records[i].GetCohortLabelFull();
      if (delayOnly) label = "Delay " + label;
      names.push_back(label);
      shown.push_back(kMissing1);
      sig.push_back(false);
    }
  } else if (m_bJCR) {
    const knCohortRecordLayout layout(s);
    const int k = layout.GetSubModelsPerCohort();
    // The version is a floating-point number, hence the tolerance in place of an equality test.
    const bool version44 = std::fabs(s.GetProgramVersAsDouble() - 4.4) < 1e-9;
    for (int j = 0; j < layout.GetRecordsPerCohort(); ++j) {
      std::string name = knGraphTexts::GetJCRName(s, j % k);
      if (m_bDelay) name = (j < k ? "Delay " : "Non-Delay ") + name;
      names.push_back(name);
      double value = kMissing1;
      bool isSig = false;
      // The standard model is recognised by its name and gets no ratio line.
      const bool standard = name.find(OUTPUT_GRAPH_MGR_TITLE_STANDARDMODEL) != std::string::npos;
      if (!standard && j < static_cast<int>(records.size())) {
        const int m = ModelIndexOf(records[static_cast<size_t>(j)], aiTrendknots[j]);
        if (m >= 0 && records[static_cast<size_t>(j)].GetIsThisAGoodCohort()) {
          const knTable& t = records[static_cast<size_t>(j)].GetModel(m);
          value = t.GetComparabilityRatio();
          isSig = t.GetComparabilityIsSig();
          if (version44 && knGraphTexts::GetJCRName(s, j % k) == OUTPUT_GRAPH_MGR_TITLE_CR_MODEL) {
            // Program 4.4 kept the run's ratio in the session only.
            value = 0.0;
            if (s.GetBool(knSession::NV_LOG_MODEL)) {
              kn::ColumnVector ci;
              m_pHandler->Calculate_Comparability_Ratio_CI(ci);
              if (ci.Nrows() >= 1) value = ci(1);
            }
          }
        }
      }
      shown.push_back(value);
      sig.push_back(isSig);
    }
  } else if (m_bDelay) {
    names = {OUTPUT_GRAPH_MGR_TITLE_DELAY, OUTPUT_GRAPH_MGR_TITLE_NONDELAY};
  } else {
    names = {delayOnly ? "Delay" : "Observed"};
  }
  // Only some branches fill the two arrays; padding them to the number of names lets the loop
  // below index all three together.
  shown.resize(names.size(), kMissing1);
  sig.resize(names.size(), false);
  bool anySig = false;
  // Stops at the last complete block, so an incomplete one is left untouched.
  for (size_t set = 0; set < names.size() && static_cast<int>((set + 1) * (K + 2)) <= static_cast<int>(m_pChart->series.size()); ++set) {
    std::string text = names[set];
    // The marker -9999 itself fails this test, so sets without a ratio keep the plain name.
    if (shown[set] > kMissing1) {
      text += "\nCR Estimate = " + Fixed(14, Options().GetRegInt(GDO::GR_CR_ESTIMATE_PRECISION), shown[set]);
      if (sig[set]) {
        text += "~";
        anySig = true;
      }
    }
    for (int j = 0; j < K + 2; ++j) {
      knChartSeries& ser = SeriesAt(static_cast<int>(set) * (K + 2) + j);
      ser.points.clear();
      ser.legend = "Legend1";
      // Lines return to the legend only when they receive points or a segment text, which prevents
      // entries for segments that the new model lacks.
      ser.inLegend = j == 0;
    }
    knChartSeries& obs = SeriesAt(static_cast<int>(set) * (K + 2));
    obs.legendText = text;
    // A default shape by set. GenerateGraph calls UpdateGraphSettings next, which puts the user's
    // symbol in its place where an option applies.
    obs.marker = obs.enabled ? (set == 0 ? knMarker::Circle : knMarker::Triangle) : obs.marker;
  }
  // A comparison with only two records yields one name, so the loop above has not touched the
  // second block; without this it would keep the points of the previous graph.
  if (bComparison && names.size() == 1 && static_cast<int>(m_pChart->series.size()) >= 2 * (K + 2)) {
    for (int j = 0; j < K + 2; ++j) {
      SeriesAt(K + 2 + j).points.clear();
      SeriesAt(K + 2 + j).enabled = false;
    }
  }
  knChartTitle& t3 = m_pChart->Title("Title3");
  t3.font = {Options().GetString(GDO::GS_FOOTNOTE_FONT).GetCString(), Options().GetDouble(GDO::GO_FOOTNOTE_FONT_SIZE),
             false};
  // One explanation serves all sets, however many ratios carry the "~".
  if (anySig)
    AppendFootnote("~ Significant at level " + Printf("%g", s.GetDouble(knSession::NV_JUMP_CR_SIG_LEVEL)) +
                   " for test of Comparability Ratio = 1.");
}

// Takes the x values of the first exclusion group only, and skips empty entries and those reading
// "invalid". Callers compare them with matrix values by exact equality.
std::vector<double> knOutputGraphManager::ExcludedXs() const {
  std::vector<double> xs;
  const knSession& s = Session();
  if (!s.GetBool(knSession::NV_HAS_EXCLUDED_POINTS)) return xs;
  const KnVector<KnVector<ExcludedDataPointValue>> groups = s.GetEntireExcludedDataPointValueVector();
  if (groups.GetNumElements() == 0) return xs;
  for (const ExcludedDataPointValue& p : groups.GetElement(0)) {
    const std::string x = p.xValue.GetCString() ? p.xValue.GetCString() : "";
    if (!x.empty() && x != "invalid") xs.push_back(std::atof(x.c_str()));
  }
  return xs;
}

// For versions from 5.0 up to but not including 5.031, GenerateGraph adds the excluded points from
// the session to the observed series, and the axis ranges take them into account. Both places must
// use this same test, or points could fall outside the axes.
bool knOutputGraphManager::ExcludedPointsKeptApart() const {
  const double version = Session().GetProgramVersAsDouble();
  return version >= 5.0 && version < 5.031;
}

// Exclusion groups are numbered by cohort, whereas entries of the multiple-model view carry record
// positions, and one cohort can own several records.
int knOutputGraphManager::ExclusionCohortOf(int iCohortOrRecord, bool bRecord) const {
  if (!bRecord) return iCohortOrRecord;
  return knCohortRecordLayout(Session()).GetCohortOfRecord(iCohortOrRecord);
}

// Unlike ExcludedXs this returns x and y for the given cohort. A negative cohort, as set for the
// multiple-model view, or one without a group gives an empty list, which callers use as "no
// excluded points". A missing y text reads as 0.
std::vector<std::pair<double, double>> knOutputGraphManager::CohortExcludedPoints(int iCohort) const {
  std::vector<std::pair<double, double>> points;
  const knSession& s = Session();
  if (!s.GetBool(knSession::NV_HAS_EXCLUDED_POINTS) || iCohort < 0) return points;
  const KnVector<KnVector<ExcludedDataPointValue>> groups = s.GetEntireExcludedDataPointValueVector();
  if (static_cast<uint32_t>(iCohort) >= groups.GetNumElements()) return points;
  for (const ExcludedDataPointValue& p : groups.GetElement(static_cast<uint32_t>(iCohort))) {
    const std::string x = p.xValue.GetCString() ? p.xValue.GetCString() : "";
    if (x.empty() || x == "invalid") continue;
    points.push_back({std::atof(x.c_str()), std::atof(p.yValue.GetCString() ? p.yValue.GetCString() : "")});
  }
  return points;
}

// Turns the excluded x values green, in the observed series and in the lines. Needs all points in
// place, so GenerateGraph calls it at the very end.
void knOutputGraphManager::FlagExcludedDataPoint() {
  if (m_pChart->series.empty()) return;
  const std::vector<knChartPoint>& observed = m_pChart->series[0].points;
  for (double x : ExcludedXs()) {
    for (size_t i = 0; i < observed.size(); ++i) {
      if (observed[i].x != x) continue;
      // The index found in the observed points means the same row in another series only if both
      // have equally many points; others, such as a line covering one segment, are passed over.
      for (knChartSeries& s : m_pChart->series)
        if (s.points.size() == observed.size()) {
          s.points[i].hasMarkerColor = true;
          s.points[i].markerColor = colors::Green;
        }
      break;
    }
  }
}

// The first text starts the footnote without a line break, so the order of calls is the order of
// the lines shown.
void knOutputGraphManager::AppendFootnote(const std::string& text) {
  knChartTitle& t3 = m_pChart->Title("Title3");
  t3.text = t3.text.empty() ? text : t3.text + kCrLf + text;
}

// Rebuilds the series from scratch with one block per selected model, in the order of the
// selection. Colours are assigned here because they depend on whether the selection spans one
// cohort or several.
void knOutputGraphManager::CreateBaseGraphMultiCohort() {
  GDO& o = Options();
  const int K = MaxKnots();
  knChart& c = *m_pChart;
  // Counts changes between neighbouring entries, not distinct cohorts: 0, 0, 1 gives 2, but 0, 1,
  // 0 gives 3. For joint and delay sessions the true cohort index is compared, as cohortIndex
  // differs between records of one cohort there.
  int selected = 0, last = -1;
  for (const auto& e : m_vMultiView) {
    const int idx = (m_bJCR || m_bDelay) ? e.trueCohortIndex : e.cohortIndex;
    if (idx != last) ++selected;
    last = idx;
  }
  const bool single = selected <= 1;
  c.series.clear();
  c.axisX.title = o.GetString(GDO::GS_X_AXIS_TITLE).GetCString();
  c.axisY.title = o.GetString(GDO::GS_Y_AXIS_TITLE).GetCString();
  c.Title("Title1").text = o.GetString(GDO::GS_GRAPH_TITLE).GetCString();
  const int mode = o.GetRegInt(GDO::GR_COLOR);
  const auto& pal = Palette();
  for (const auto& e : m_vMultiView) {
    knChartSeries obs;
    obs.isLine = false;
    obs.legendText = e.fullCohortName + " - " + e.itemName;
    obs.marker = Markers()[static_cast<size_t>(e.cohortIndex % 9)];
    obs.markerSize = o.GetRegInt(GDO::GR_SYMBOL_SIZE);
    uint32_t obsColor = colors::Black, lineColor = colors::Black;
    if (mode == GDO::COLOR_PALETTE) {
      // Steps of 20 leave room between cohorts for the sub-models, which take neighbouring
      // colours: true cohort 2 with offset 1 asks for entry 41 before wrapping.
      const bool multiJCR = (m_bJCR || m_bDelay) && !single;
      obsColor = pal[static_cast<size_t>(multiJCR ? (e.trueCohortIndex * 20 + e.subCohortOffset) % kNumPaletteColors
                                                  : (e.cohortIndex * 20) % kNumPaletteColors)]
                     .argb;
      // With a single cohort the number of trendknots shifts the line colour, so that its models
      // can be told apart. The added kNumPaletteColors keeps the index from going negative: cohort
      // 0 with index -1 lands on the last usable entry. With several cohorts, lines match their
      // points instead.
      lineColor = single ? pal[static_cast<size_t>(((e.cohortIndex * 20 + e.trendknotIndex) % kNumPaletteColors +
                                                    kNumPaletteColors) % kNumPaletteColors)]
                               .argb
                         : obsColor;
    } else if (mode == GDO::SINGLE_COLOR) {
      obsColor = colors::DarkRed;
      lineColor = static_cast<uint32_t>(o.GetRegInt(GDO::GR_SINGLE_COLOR));
    }
    obs.color = obs.markerColor = obsColor;
    c.series.push_back(obs);
    for (int j = 1; j <= K + 1; ++j) {
      knChartSeries line;
      line.legendText = "mytest";
      line.inLegend = j == 1;
      line.lineWidth = o.GetRegInt(GDO::GR_LINE_WIDTH);
      line.color = line.markerColor = lineColor;
      c.series.push_back(line);
    }
  }
}

// Recolours whole blocks, points and lines alike. iMaxTrendknots must equal the value the series
// were built with, or the block borders shift. GenerateGraph recreates the series of this view
// with default colours, so call this after it.
void knOutputGraphManager::SetCustomGraphColors(const std::vector<int>& aiColors, int iMaxTrendknots) {
  if (!m_pChart) return;
  const size_t block = static_cast<size_t>(iMaxTrendknots + 2);
  for (size_t i = 0; i < aiColors.size() && i < m_vMultiView.size(); ++i) {
    const int c = aiColors[i];
    if (c < 0 || c >= kNumPaletteColors) continue;  // no choice: the colour stays
    for (size_t j = 0; j < block && i * block + j < m_pChart->series.size(); ++j) {
      knChartSeries& s = m_pChart->series[i * block + j];
      s.color = s.markerColor = Palette()[static_cast<size_t>(c)].argb;
    }
  }
}

// Writes one legend text per segment of the model, into the line series that follow iOffset. Log
// models show the percent change, others the slope, with "*" if significant. Texts are produced
// first and aligned afterwards, because the padding depends on the widest of them.
void knOutputGraphManager::SetAPCLegendText(const knTable& model, int iOffset) {
  const knSession& s = Session();
  const GDO& o = Options();
  const int n = static_cast<int>(model.GetNumLineSegments());
  if (n > kMaxSegments) throw KnException("Graph can only support up to 9 trendknots.", "knFrmOutput");
  const bool log = s.GetBool(knSession::NV_LOG_MODEL);
  const int p = o.GetRegInt(GDO::GR_LEGEND_PRECISION);
  const std::string fmt = "%0." + std::to_string(std::max(0, p)) + "f";
  std::string label = "Slope";
  if (log) {
    KnString abbrev;
    s.GetIntervalAbbrev(abbrev, knSession::ABBREV_PERCENT_CHANGE, knSession::INTERVAL_UPPER);
    label = abbrev.GetCString();
  }
  std::vector<std::string> values;
  size_t widest = 0;
  for (int i = 0; i < n; ++i) {
    const knLineSegment& seg = model.GetLineSegment(static_cast<uint32_t>(i));
    const double v = log ? seg.GetAPC().GetValue() : seg.GetSlope().GetBHat();
    std::string text = Printf(fmt.c_str(), v);
    if (log ? seg.IsAPCSignificant() : seg.IsSlopeSignificant(s.GetDouble(knSession::NV_APC_SIG_LEVEL))) text += "*";
    values.push_back(text);
    const size_t dot = text.find('.');
    // Only the part before the decimal point is measured, so that the points line up: next to
    // "-12.3*" the value "1.5" receives two leading blanks.
    widest = std::max(widest, dot == std::string::npos ? text.size() : dot);
  }
  for (std::string& v : values) {
    const size_t dot = v.find('.');
    const size_t before = dot == std::string::npos ? v.size() : dot;
    v.insert(0, widest - before, ' ');
  }
  const bool ranges = o.GetRegBool(GDO::GR_SHOW_APC_RANGES);
  const int r = std::max(0, o.GetRegInt(GDO::GR_APC_SEGMENT_PRECISION));
  // The value 0 turns commas into points and 1 turns points into commas, in the label and range as
  // well as the value; any other setting leaves the text as formatted.
  const int separator = m_pHandler->GetNumericDisplayOption(static_cast<OutputDisplayOptions::OutputOption>(44));
  for (int i = n - 1; i >= 0; --i) {
    const knLineSegment& seg = model.GetLineSegment(static_cast<uint32_t>(i));
    std::string text;
    if (ranges) {
      text = Fixed(20, r, seg.GetRange().GetStart()) + "-" + Fixed(20, r, seg.GetRange().GetEnd()) + " " + label +
             " " + " = " + values[static_cast<size_t>(i)];
    } else if (n >= 2) {
      text = label + " " + std::to_string(i + 1) + " = " + values[static_cast<size_t>(i)];
    } else {
      text = label + " = " + values[static_cast<size_t>(i)];
    }
    if (separator == 0) std::replace(text.begin(), text.end(), ',', '.');
    if (separator == 1) std::replace(text.begin(), text.end(), '.', ',');
    // The extra 1 steps over the observed series: with offset 0, segment 0 belongs to series 1.
    // Segments for which the block has no line are dropped.
    const int idx = iOffset + i + 1;
    if (i <= MaxKnots() && idx < static_cast<int>(m_pChart->series.size())) {
      knChartSeries& line = SeriesAt(idx);
      line.legendText = text;
      line.inLegend = true;
    }
  }
}

// The two vectors run in parallel: offsets[i] is the position of the observed series of the block
// that sets[i] describes. Bad cohorts and entries without a model are skipped, so their lines get
// no segment text.
void knOutputGraphManager::UpdateLegend(const std::vector<std::pair<const knCalcData*, int>>& sets,
                                        const std::vector<int>& offsets) {
  GDO& o = Options();
  knChart& c = *m_pChart;
  knChartLegend& l1 = c.Legend("Legend1");
  knChartLegend& l2 = c.Legend("Legend2");
  const bool show = o.GetRegBool(GDO::GR_SHOW_LEGEND);
  l1.enabled = show;
  l2.enabled = true;
  if (o.GetRegBool(GDO::GR_SHOW_APC_RANGES)) l1.wrapText = l2.wrapText = false;
  for (size_t i = 0; i < sets.size(); ++i) {
    const knCalcData* rec = sets[i].first;
    if (!rec || !rec->GetIsThisAGoodCohort() || sets[i].second < 0) continue;
    SetAPCLegendText(rec->GetModel(sets[i].second), offsets[i]);
  }
  const int loc = o.GetRegInt(GDO::GR_LEGEND_LOCATION);
  if (show) {
    l1.docking = loc;
    // Entries are stacked in a column except at the top or bottom, where they run along the edge.
    l1.column = loc != GDO::LEGEND_TOP && loc != GDO::LEGEND_BOTTOM;
    if (loc == GDO::LEGEND_CUSTOM) {
      l1.x = o.GetRegInt(GDO::GR_LEGEND_X);
      l1.y = o.GetRegInt(GDO::GR_LEGEND_Y);
    }
  }
  knChartLegend& aapc = c.Legend("LegendAAPC");
  aapc.enabled = o.GetRegBool(GDO::GR_SHOW_AAPC_LEGEND);
  // The AAPC legend sits beneath the main one while that is visible. On its own it goes to the
  // left only if that is the chosen location; top, bottom and custom positions all end up on the
  // right.
  if (aapc.enabled) {
    if (show) {
      aapc.belowLegend1 = true;
      aapc.docking = l1.docking;
    } else {
      aapc.belowLegend1 = false;
      aapc.docking = loc == GDO::LEGEND_LEFT ? GDO::LEGEND_LEFT : GDO::LEGEND_RIGHT;
      aapc.column = true;
    }
  }
  // The size is cut to whole points, 9.75 becoming 9. UpdateAAPCLegend copies this font and
  // therefore has to run afterwards.
  l1.font = {o.GetString(GDO::GS_LEGEND_FONT).GetCString(), std::floor(o.GetDouble(GDO::GO_LEGEND_FONT_SIZE)), false};
}

// Lists the AAPC values of one model. The old items are removed before the checks, so a bad cohort
// or missing model leaves the legend empty and not filled with the values of the previous graph.
void knOutputGraphManager::UpdateAAPCLegend(const knCalcData& record, int iModel) {
  knChartLegend& aapc = m_pChart->Legend("LegendAAPC");
  aapc.items.clear();
  aapc.font = m_pChart->Legend("Legend1").font;
  if (iModel < 0 || !record.GetIsThisAGoodCohort()) return;
  const knSession& s = Session();
  const GDO& o = Options();
  const KnVector<knAAPCValue> aapcs = knDisplayAAPCs::Of(record, iModel, s);
  std::vector<std::string> labels;
  Trendknot_MS_ExcelFuncs::CreateAAPCRangeLabels(s, record.GetModel(iModel), m_bJCR, labels);
  const int a = o.GetRegInt(GDO::GR_AAPC_PRECISION);
  const int r = o.GetRegInt(GDO::GR_AAPC_RANGE_PRECISION);
  for (uint32_t i = 0; i < aapcs.GetNumElements(); ++i) {
    const knAAPCValue& v = aapcs.GetElement(i);
    std::string text;
    const std::string value = Fixed(20, a, v.GetAAPC().GetValue());
    if (o.GetRegBool(GDO::GR_SHOW_AAPC_RANGES))
      text = Fixed(20, r, v.GetRangeStart()) + "-" + Fixed(20, r, v.GetRangeEnd()) + " AAPC = " + value;
    else
      text = (i < labels.size() ? labels[i] : std::string("AAPC")) + " = " + value;
    if (v.IsAAPCSignificant()) text += "*";
    aapc.items.push_back(text);
  }
  // Height grows with the number of items: four of them give 13.2.
  aapc.height = 3.3 * static_cast<double>(aapc.items.size());
}

// 0.1237 becomes 0.123 and -0.1234 becomes -0.124, so negative values also move outward.
double knOutputGraphManager::RoundAxisMinimum(double dMin) {
  // Down, so that the lowest points stay inside the axis; the small
  // allowance keeps a value already on three decimals where it is.
  return std::floor(dMin * 1000.0 + 1e-7) / 1000.0;
}

// Widens a range to whole powers of ten: 7 to 93 becomes 1 to 100. The upper end counts the
// divisions by ten needed to reach 1 or less, so 100 stays 100, while 250 becomes 1000 and
// anything up to 1 gives 1. A minimum of 0 or less has no logarithm and is replaced by 0.00001.
// Equal ends, as for 1 to 1, are spread to 1 and 10.
void knOutputGraphManager::LogAxisRange(double dMin, double dMax, double& dLow, double& dHigh) {
  dLow = dMin > 0.0 ? std::pow(10.0, std::floor(std::log10(dMin))) : 0.00001;
  int q = 0;
  for (double m = dMax; m > 1.0; m /= 10.0) ++q;
  dHigh = std::pow(10.0, q);
  if (dHigh <= dLow) dHigh = dLow * 10.0;
}

double knOutputGraphManager::YAxisTickInterval(double dRange) {
  // The decimals of the range as written out (15 places, trailing zeros
  // dropped).
  std::string text = Printf("%.15f", std::fabs(dRange));
  while (!text.empty() && text.back() == '0') text.pop_back();
  const size_t dot = text.find('.');
  const std::string decimals = dot == std::string::npos ? std::string() : text.substr(dot + 1);
  int n = 0;
  if (decimals.empty() || decimals[0] != '0') {
    n = 1;
  } else {
    for (size_t i = 1; i < decimals.size() && decimals[i] == '0'; ++i) ++n;
  }
  return 1.0 / std::pow(10.0, n + 1);
}

// Pads the x range so that the outer points stay clear of the frame. Spans from 10 upward get one
// unit per side, 1975 to 2015 becoming 1974 to 2016, but a minimum of 0 or less is not pushed
// further down: 0 to 20 becomes 0 to 21. Shorter spans get one interval per side and are rounded
// to whole numbers only beyond 1, which leaves small fractional ranges intact.
void knOutputGraphManager::BoundXAxisMinMax(double& dMin, double& dMax) {
  const double d = (dMax - dMin) / 10.0;
  if (d < 1.0) {
    const double i = DetermineInterval(dMin, dMax);
    dMin -= i;
    dMax += i;
    if (dMin > 1.0) dMin = std::floor(dMin);
    if (dMax > 1.0) dMax = std::ceil(dMax);
  } else {
    if (dMin > 0.0) dMin -= 1.0;
    dMax += 1.0;
    dMin = std::floor(dMin);
    dMax = std::ceil(dMax);
  }
}

// Returns the user's step for the fixed scale (mode 2), and 0 for a logarithmic axis, whose
// interval SetupGraphAxes handles itself.
double knOutputGraphManager::ComputeYAxisInterval(double dMin, double dMax) const {
  const GDO& o = Options();
  if (o.GetBool(GDO::GO_LOG_Y_AXIS)) return 0.0;
  const int mode = o.GetInt(GDO::GO_Y_SCALE);
  if (mode == 2) return o.GetDouble(GDO::GO_Y_STEP);
  double i = DetermineInterval(dMin, dMax);
  // The per-cohort scale keeps steps up to 1, the common scale only a step of exactly 1.
  // Everything else becomes a multiple of 5, at least 5: 2 and 7 both give 5, and 8 gives 10.
  const bool keep = mode == 0 ? (i > 0.0 && i <= 1.0) : i == 1.0;
  if (!keep) {
    i = std::round(i / 5.0) * 5.0;
    if (i == 0.0) i = 5.0;
  }
  return i;
}

// Widens the range passed in, so the caller must start it with a minimum above and a maximum below
// any data. It covers all models of the record and not only the displayed one, which keeps the
// axis the same when the user switches models.
void knOutputGraphManager::GetMinMaxY(const knCalcData& record, double& dMin, double& dMax) const {
  const bool fromZero = Options().GetBool(GDO::GO_Y_FROM_ZERO);
  for (int m = 0; m < record.GetNumModels(); ++m) {
    const kn::Matrix& gm = record.GetModel(m).GetGraphMatrix();
    int last = gm.Ncols();
    if (last == 4) last = 3;  // the standard errors are not drawn
    for (int r = 1; r <= gm.Nrows(); ++r)
      for (int c = 2; c <= last; ++c) {
        const double v = gm(r, c);
        if (!Valid(v)) continue;
        dMin = fromZero ? std::min(dMin, 0.0) : std::min(dMin, v);
        dMax = std::max(dMax, v);
      }
  }
}

// The axis ranges are widened in place, so that several entries can be combined by repeated calls,
// whereas the data range is overwritten each time. The lower and upper y come from the options in
// mode 2, from all records of the handler in mode 1, and from the given records otherwise.
void knOutputGraphManager::ComputeCohortAxisMinMax(const std::vector<knCalcData>& records, int iCohort,
                                                   double& dYMin, double& dYMax, double& dXMin, double& dXMax,
                                                   double& dDataMin, double& dDataMax) {
  const GDO& o = Options();
  const int mode = o.GetInt(GDO::GO_Y_SCALE);
  const bool fromZero = o.GetBool(GDO::GO_Y_FROM_ZERO);
  // The ends start crossed over; if they still are after the search, there was no valid value and
  // a range of 0 to 1 is used.
  double lo = 2147483647.0, hi = -2147483648.0;
  if (mode == 2) {
    lo = dDataMin = o.GetDouble(GDO::GO_Y_MIN);
    hi = dDataMax = o.GetDouble(GDO::GO_Y_MAX);
  } else if (mode == 1) {
    const int n = m_pHandler->GetNumCalcData();
    for (int i = 0; i < n; ++i) GetMinMaxY(m_pHandler->GetCalcData(i), lo, hi);
    if (lo > hi) {
      lo = 0.0;
      hi = 1.0;
    }
    dDataMin = lo;
    dDataMax = hi;
    if (fromZero) lo = 0.0;
  } else {
    for (const knCalcData& r : records) GetMinMaxY(r, lo, hi);
    if (ExcludedPointsKeptApart())
      for (const auto& p : CohortExcludedPoints(iCohort)) lo = std::min(lo, fromZero ? 0.0 : p.second);
    if (lo > hi) {
      lo = 0.0;
      hi = 1.0;
    } else if (lo == hi) {
      // A flat curve would give an axis without height, so a constant 5 becomes 4 to 6.
      lo -= 1.0;
      hi += 1.0;
    }
    dDataMin = lo;
    dDataMax = hi;
    // Values all strictly between 0 and 1 would collapse to 0 and 1 if rounded to whole numbers.
    // The minimum is instead cut to its leading digit: 0.037 is scaled by 100 and gives 0.03. The
    // small allowance prevents a value already on that digit from dropping a step through
    // floating-point error. Other ranges widen to whole numbers, 12.4 to 87.1 becoming 12 to 88.
    if (lo > 0.0 && lo < 1.0 && hi > 0.0 && hi < 1.0) {
      const double scale = std::pow(10.0, -std::floor(std::log10(lo)));
      lo = std::floor(lo * scale + 1e-9) / scale;
      dDataMin = lo;
    } else {
      lo = std::floor(lo);
      hi = std::ceil(hi);
    }
    if (fromZero) lo = 0.0;
  }
  dYMin = std::min(dYMin, lo);
  dYMax = std::max(dYMax, hi);
  // The x range comes from the first model of the first record alone, not from each sub-model.
  if (!records.empty() && records[0].GetNumModels() > 0) {
    const kn::Matrix& gm = records[0].GetModel(0).GetGraphMatrix();
    double xmin = 2147483647.0, xmax = 0.0;
    for (int r = 1; r <= gm.Nrows(); ++r) {
      xmin = std::min(xmin, gm(r, 1));
      xmax = std::max(xmax, gm(r, 1));
    }
    if (ExcludedPointsKeptApart())
      for (const auto& p : CohortExcludedPoints(iCohort)) xmax = std::max(xmax, p.first);
    dXMin = std::min(dXMin, xmin);
    dXMax = std::max(dXMax, xmax);
  }
}

// Settles ranges, intervals, formats and tick marks. The steps build on each other: the data range
// gives the step, the step gives the padding, and the padded range gives intervals, ticks and the
// logarithmic ends. User-defined x limits are applied after the automatic ones so that they win.
void knOutputGraphManager::SetupGraphAxes(bool bMultiView, int iCohort, int iComparison, int iCohortCount,
                                          const std::vector<knCalcData>& records) {
  (void)iCohort;
  (void)iComparison;
  (void)iCohortCount;
  GDO& o = Options();
  knChart& c = *m_pChart;
  knChartAxis& ax = c.axisX;
  knChartAxis& ay = c.axisY;
  // The chart is reused between graphs, so labels and angle of an earlier variable format would
  // otherwise remain.
  ax.customLabels.clear();
  ax.labelAngle = 0;
  ax.title = o.GetString(GDO::GS_X_AXIS_TITLE).GetCString();
  ay.title = o.GetString(GDO::GS_Y_AXIS_TITLE).GetCString();
  const knChartFont titleFont{o.GetString(GDO::GS_TITLE_FONT).GetCString(), o.GetDouble(GDO::GO_TITLE_FONT_SIZE), true};
  c.Title("Title1").font = titleFont;
  ax.titleFont = ay.titleFont = titleFont;
  ax.lineWidth = ay.lineWidth = 1.0;
  ax.majorTicks = ay.majorTicks = ax.minorTicks = ay.minorTicks = false;
  ax.majorTickInterval = 1.0;
  ax.minorInterval = 2.0;
  ay.majorTickInterval = 0.0;
  ax.majorGrid = ay.majorGrid = o.GetRegBool(GDO::GR_SHOW_GRID);

  double ymin = 2147483647.0, ymax = -2147483648.0, xmin = 2147483647.0, xmax = -2147483648.0;
  double dataMin = 0.0, dataMax = 0.0;
  if (bMultiView) {
    for (const auto& e : m_vMultiView) {
      std::vector<knCalcData> one;
      if (e.cohortIndex >= 0 && e.cohortIndex < m_pHandler->GetNumCalcData())
        one.push_back(m_pHandler->GetCalcData(e.cohortIndex));
      double dmin = 0.0, dmax = 0.0;
      ComputeCohortAxisMinMax(one, ExclusionCohortOf(e.cohortIndex, true), ymin, ymax, xmin, xmax, dmin, dmax);
      // The first entry sets the data range and later ones widen it; starting from the initial 0
      // would pull the minimum down to 0.
      dataMin = &e == &m_vMultiView.front() ? dmin : std::min(dataMin, dmin);
      dataMax = &e == &m_vMultiView.front() ? dmax : std::max(dataMax, dmax);
    }
  } else {
    ComputeCohortAxisMinMax(records, m_iCohort, ymin, ymax, xmin, xmax, dataMin, dataMax);
  }
  if (xmin > xmax) {
    xmin = 0.0;
    xmax = 1.0;
  }
  const int mode = o.GetInt(GDO::GO_Y_SCALE);
  double step = ComputeYAxisInterval(ymin, ymax);
  if (mode != 2) {
    // For data from 1 upward a fine step is replaced: spans between 1 and 5 use 0.5, and 5 up to
    // 10 use 1. A step still below 1 needs a decimal in its labels, so a precision of 0 is raised
    // to 1, and this is stored in the shared options.
    if (step < 1.0 && dataMin >= 1.0 && dataMax != 0.0) {
      const double span = dataMax - dataMin;
      if (span > 1.0 && span < 5.0) step = 0.5;
      else if (span >= 5.0 && span < 10.0) step = 1.0;
      if (step < 1.0 && o.GetInt(GDO::GO_Y_PRECISION) == 0) o.SetInt(GDO::GO_Y_PRECISION, 1);
    }
    // Ensures at least one step of space beyond the data. With data from 12.4 to 87.1, an axis of
    // 12 to 88 and step 5, the ends move to 7.4 and 92.1 and are then rounded outward to 7 and 93.
    // An axis that starts from zero is left alone, since padding would move it off 0.
    if (!o.GetBool(GDO::GO_Y_FROM_ZERO)) {
      if (dataMin - ymin < step) {
        ymin = dataMin - step;
        if (ymin > 1.0) ymin = std::floor(ymin);
      }
      if (ymax - dataMax < step) {
        ymax = dataMax + step;
        if (ymax > 1.0) ymax = std::ceil(ymax);
      }
    }
    const int type = Session().GetInt(knSession::NV_DEPVAR_TYPE);
    // Values of type 2 end at 1 and those of type 3 at 100. Padding must not suggest values beyond
    // these limits, but an end is pulled back only if the data themselves respect it.
    if (type == 2 || type == 3) {
      const double top = type == 2 ? 1.0 : 100.0;
      if (dataMin >= 0.0 && ymin < 0.0) ymin = 0.0;
      if (dataMax <= top && ymax > top) ymax = top;
    }
  }
  BoundXAxisMinMax(xmin, xmax);
  // Rounding follows the padding, since the subtraction can bring in further decimals.
  ymin = RoundAxisMinimum(ymin);
  ax.autoMin = ax.autoMax = ay.autoMin = ay.autoMax = false;
  ax.minimum = xmin;
  ax.maximum = xmax;
  ay.minimum = ymin;
  ay.maximum = ymax;
  ay.interval = step;
  ax.labelFont = ay.labelFont = {"Segoe UI", 8.25, false};
  if (o.GetInt(GDO::GO_X_SCALE) == 1) {
    ax.minimum = o.GetDouble(GDO::GO_X_MIN);
    ax.maximum = o.GetDouble(GDO::GO_X_MAX);
    ax.interval = o.GetDouble(GDO::GO_X_STEP);
  } else {
    ax.interval = DetermineInterval(ax.minimum, ax.maximum);
  }
  // Y ticks of a narrow automatic scale: finer than its labels.
  const double tick = ay.majorTickInterval > 0.0 ? ay.majorTickInterval : ay.interval;
  const double range = ay.maximum - ay.minimum;
  if (mode != 2 && !(tick > 1.0) && range < 5.0) ay.majorTickInterval = YAxisTickInterval(range);
  // A precision of 2 gives the format "F2". A negative one leaves the format empty, which
  // SetYAxisLabelFormat may still fill in for y.
  ax.labelFormat = o.GetInt(GDO::GO_X_PRECISION) >= 0 ? "F" + std::to_string(o.GetInt(GDO::GO_X_PRECISION)) : "";
  ay.labelFormat = o.GetInt(GDO::GO_Y_PRECISION) >= 0 ? "F" + std::to_string(o.GetInt(GDO::GO_Y_PRECISION)) : "";
  if (o.GetBool(GDO::GO_LOG_Y_AXIS)) {
    ay.log = true;
    // The automatic ends are widened to powers of ten; a fixed scale keeps the user's limits and
    // step. A lower end that padding has moved to 0 or below ends up at 0.00001.
    if (mode != 2) {
      double low = 0.0, high = 0.0;
      LogAxisRange(std::min(ay.minimum, dataMin > 0.0 ? dataMin : ay.minimum), ay.maximum, low, high);
      ay.minimum = low;
      ay.maximum = high;
      ay.interval = 1.0;
      ay.majorTicks = true;
    }
  } else {
    ay.log = false;
  }
  const knSession& s = Session();
  const knVariable& indep = s.GetKNVar(knSession::KV_INDEPENDENT);
  if (indep.HasFormat() && o.GetBool(GDO::GO_CUSTOM_X_LABELS)) {
    const KnFormat* f = indep.GetFormat();
    // One label is made per stride of format lines, so an interval of 2.4 labels every third line.
    // The minimum of 1 is needed for the loop to advance.
    const int stride = std::max(1, static_cast<int>(std::ceil(ax.interval)));
    for (int i = 0; i < f->GetNumLines(); i += stride) {
      const double v = std::atof(f->GetValue(i).GetCString());
      // Each label covers a narrow band around its value, so 1995 spans 1994.9 to 1995.1.
      ax.customLabels.push_back({v - 0.1, v + 0.1, f->GetDisplayLabel(i).GetCString()});
    }
    ax.labelAngle = o.GetInt(GDO::GO_LABEL_ANGLE);
  }
}

// Must follow SetupGraphAxes, as it reads the final range. Without a chosen precision, an axis no
// longer than 1 shows two or three decimals; a longer one keeps its empty format.
void knOutputGraphManager::SetYAxisLabelFormat() {
  const GDO& o = Options();
  knChartAxis& ay = m_pChart->axisY;
  if (o.GetInt(GDO::GO_Y_PRECISION) >= 0)
    ay.labelFormat = "F" + std::to_string(o.GetInt(GDO::GO_Y_PRECISION));
  else if (ay.maximum - ay.minimum <= 1.0)
    ay.labelFormat = "#,##0.00#";
}

// Describes the best fit of the records, not the model currently displayed, so the sentence stays
// the same when the user views another model. The shape depends on the session: one entry each for
// delay and non-delay, a list of sub-models, both cohorts of a comparison with the test result, or
// a single count.
std::string knOutputGraphManager::GetFinalSelectedModelString(const std::vector<knCalcData>& records, bool bComparison,
                                                              const int aiTrendknots[], int iTrendknotIndex,
                                                              const std::string& sCohortName,
                                                              const std::string asNames[]) const {
  (void)aiTrendknots;
  (void)iTrendknotIndex;
  const knSession& s = Session();
  auto count = [](int n) { return std::to_string(n) + (n == 1 ? " Trendknot" : " Trendknots"); };
  std::string text = "Final Selected Model: ";
  // The best fit of a bad cohort is ignored, and -1 stands for "none" in all the cases below.
  auto finalOf = [](const knCalcData& r) { return r.GetIsThisAGoodCohort() ? static_cast<int>(r.GetBestFit()) : -1; };
  // The final model, none when it failed its MADWD test.
  auto validFinalOf = [&](const knCalcData& r) {
    const int f = finalOf(r);
    return f >= 0 && Trendknot_MS_ExcelFuncs::IsMADWDModelFailedWithKnIndex(s, &r, f) ? -1 : f;
  };
  if (m_bDelay && !m_bJCR && !bComparison) {
    const int f0 = records.empty() ? -1 : validFinalOf(records[0]);
    const int f1 = records.size() < 2 ? -1 : validFinalOf(records[1]);
    text += f0 < 0 ? std::string("Delay - None, ") : "Delay - " + count(f0) + ", ";
    text += f1 < 0 ? std::string("Non-Delay - None.") : "Non-Delay - " + count(f1) + ".";
  } else if (m_bJCR) {
    const knCohortRecordLayout layout(s);
    std::vector<std::string> parts;
    for (size_t j = 0; j < records.size(); ++j) {
      const int f = finalOf(records[j]);
      // Bad sub-models are left out of the list; "None" appears only if no sub-model remains.
      if (f < 0) continue;
      const std::string name = m_bDelay ? knGraphTexts::GetJCRDelayNonDelayName(s, static_cast<int>(j))
                                        : knGraphTexts::GetJCRName(s, static_cast<int>(j));
      parts.push_back(name + " - " + count(f));
    }
    if (parts.empty()) text += "None";
    for (size_t i = 0; i < parts.size(); ++i) text += (i ? ", " : "") + parts[i];
    text += ".";
  } else if (bComparison && records.size() >= 3) {
    // Reduces a comparison label to one cohort's name: the "**" marks go, and so does everything
    // up to the last slash and the character after it. "Male/ Female" becomes "Female". The clamp
    // covers a label that ends in the slash.
    auto clean = [](std::string n) {
      n = RemoveAll(KnTrim(n), "**");
      const size_t slash = n.rfind('/');
      if (slash != std::string::npos && slash > 0) n = n.substr(std::min(n.size(), slash + 2));
      return KnTrim(n);
    };
    const int f1 = finalOf(records[0]), f2 = finalOf(records[1]);
    text += f1 < 0 ? std::string("None.") : clean(sCohortName) + " - " + count(f1) + ", ";
    text += clean(asNames[0].empty() ? records[1].GetCohortLabelFull() : asNames[0]) + " - " +
            (f2 < 0 ? std::string("None") : count(f2)) + ". ";
    text += records[2].IsComparisonParallel() ? "Failed to reject " : "Rejected ";
    text += s.GetInt(knSession::NV_COMPARISON_TYPE) == 1 ? "Coincidence" : "Parallelism";
    text += ".";
  } else {
    const int f = records.empty() ? -1 : validFinalOf(records[0]);
    text += f < 0 ? std::string("None.") : count(f) + ".";
  }
  if (s.GetBool(knSession::NV_MADWD)) text += "   MADWD Min. PPD: " + Printf("%g", s.GetDouble(knSession::NV_MADWD_MIN_PPD));
  return text;
}

// Composes the heading and also records the final model in m_sFinalSelected and the footnote. In a
// comparison the first elements of aiTrendknots and asNames describe the second cohort, while
// sCohortName and iTrendknotIndex describe the first.
void knOutputGraphManager::SetGraphTitle(bool bMultiView, const std::vector<knCalcData>& records, bool bComparison,
                                         int iTrendknotIndex, const int aiTrendknots[], const std::string& sCohortName,
                                         const std::string asNames[]) {
  const knSession& s = Session();
  GDO& o = Options();
  knChartTitle& t1 = m_pChart->Title("Title1");
  // This view has no single final model. The footnote is emptied, including anything GenerateGraph
  // put there before this call.
  if (bMultiView) {
    const std::string title = KnTrim(o.GetString(GDO::GS_GRAPH_TITLE).GetCString());
    t1.text = title.empty() ? "Multiple Trendknot Models" : title;
    m_pChart->Title("Title3").text.clear();
    return;
  }
  const bool delayOnly = s.GetInt(knSession::NV_DELAY_DATA) == 1 && s.GetInt(knSession::NV_DELAY_MODE) == 1;
  std::string title = KnTrim(o.GetString(GDO::GS_GRAPH_TITLE).GetCString());
  if (!title.empty()) title += ": ";
  const bool firstBad = !records.empty() && !records[0].GetIsThisAGoodCohort();
  const bool secondBad = records.size() > 1 && !records[1].GetIsThisAGoodCohort();
  m_sCustomGroupName = knGraphTexts::GetCustomGroupName(s, m_iCohort);
  std::string name = sCohortName;
  if (!m_sCustomGroupName.empty()) name += ": " + m_sCustomGroupName;
  if (bComparison) {
    // The bad-cohort mark is taken off the front and put back after the line break that replaces
    // the slash, so it appears once.
    if (firstBad && name.rfind("** ", 0) == 0) name = name.substr(3);
    if (delayOnly) title += "Delay ";
    const size_t slash = name.find('/');
    if (slash != std::string::npos && slash > 0) name.replace(slash, 1, firstBad ? "\r\n **" : "\r\n");
  }
  title += KnTrim(name);
  if (m_bJCR) {
    std::vector<std::string> parts;
    const int n = m_bDelay ? 6 : 3;
    // A negative number of trendknots means that the sub-model is not displayed, so its name is
    // left out. Both arrays need six usable entries when delay data are combined with joint
    // models, otherwise three.
    for (int j = 0; j < n; ++j)
      if (aiTrendknots[j] >= 0 && !KnTrim(asNames[j]).empty()) parts.push_back(asNames[j]);
    title += kCrLf;
    for (size_t i = 0; i < parts.size(); ++i) title += (i ? ", " : "") + parts[i];
  } else if (m_bDelay && !bComparison) {
    title += kCrLf;
    if (aiTrendknots[1] < 0) title += asNames[0];
    else if (aiTrendknots[0] < 0) title += asNames[1];
    else title += asNames[0] + "  versus  " + asNames[1];
  } else {
    // With no model chosen the best fit is named. A bad first cohort has no fit to name and reads
    // "Observed".
    const int shown = iTrendknotIndex >= 0 ? iTrendknotIndex : (records.empty() ? -1 : records[0].GetBestFit());
    if (shown >= 0 || firstBad) {
      if (delayOnly && !bComparison && !title.empty()) title += std::string(kCrLf) + "Delay";
      if (!title.empty()) title += ": ";
      title += firstBad ? std::string("Observed") : Knots(shown);
    }
  }
  // The second cohort's label can repeat the first one in front of "/ ", so only the part behind
  // it is used. Its mark is removed first and added again before the name, and a bad cohort or a
  // missing fit reads "Observed".
  if (bComparison && !title.empty()) {
    std::string second = asNames[0].empty() && records.size() > 1 ? records[1].GetCohortLabelFull() : asNames[0];
    if (secondBad && second.rfind("** ", 0) == 0) second = second.substr(3);
    const size_t part = second.find("/ ");
    if (part != std::string::npos) second = second.substr(part + 2);
    title += std::string("  versus  ") + (secondBad ? "** " : "") + (delayOnly ? "Delay " : "") + second + ": ";
    int second_k = aiTrendknots[0];
    if (second_k < 0 && records.size() > 1) second_k = records[1].GetBestFit();
    title += (second_k >= 0 && !secondBad) ? std::to_string(second_k) + (second_k == 1 ? " Trendknot" : " Trendknots")
                                           : std::string("Observed");
  }
  m_sFinalSelected =
      GetFinalSelectedModelString(records, bComparison, aiTrendknots, iTrendknotIndex, sCohortName, asNames);
  AppendFootnote(m_sFinalSelected);
  // Excluded points (outputs that keep them per group) are marked "#", as
  // the footnote explains.
  if (!CohortExcludedPoints(m_iCohort).empty() && s.GetProgramVersAsDouble() >= 5.031) title += "#";
  t1.text = title;
  m_sCustomGroupName.clear();
}

// Entry point for a complete graph. iTrendknotIndex is the model of a single graph or first
// cohort, negative for the best fit; aiTrendknots holds one entry per sub-model, or the second
// cohort's model in entry 0. An exception is passed on with its path extended, and the chart then
// stays in whatever state it had reached.
void knOutputGraphManager::GenerateGraph(bool bMultiView, int iCohort, int iCohortCount, int iComparison,
                                         int iRelationship, int iTrendknotIndex,
                                         const int aiTrendknots[MAX_TRENDKNOT_INDICES],
                                         const std::string asNames[MAX_TRENDKNOT_INDICES],
                                         const std::string& sCohortName, bool bHighResolution) {
  try {
    const knSession& s = Session();
    GDO& o = Options();
    const int K = MaxKnots();
    knChart& c = *m_pChart;
    // The -1 makes CohortExcludedPoints return nothing, so title and footnote of the
    // multiple-model view do not mention excluded points of one cohort.
    m_iCohort = bMultiView ? -1 : iCohort;
    const knCohortRecordLayout layout(s);
    const bool subGraph = layout.IsJCR() || layout.IsDelay();
    knChartTitle& t3 = c.Title("Title3");
    t3.bottom = true;
    std::vector<knCalcData> records;
    if (!bMultiView) records = RecordsOf(iCohort, iComparison);
    const bool comparison = !bMultiView && !subGraph && records.size() > 1;
    const bool log = s.GetBool(knSession::NV_LOG_MODEL);
    bool empirical = false;
    if (!records.empty() && records[0].GetNumModels() > 0) {
      const int m = ModelIndexOf(records[0], iTrendknotIndex);
      empirical = m >= 0 && s.GetInt(knSession::NV_CI_METHOD) == knSession::CI_EMPIRICAL_QUANTILE;
    }
    // Assigned rather than appended: this starts the footnote anew for each graph, and later steps
    // add to it.
    t3.text = log ? knGraphTexts::GetAPCFootnote(s, knGraphTexts::TAB_GRAPH, empirical,
                                                 !CohortExcludedPoints(m_iCohort).empty())
                  : knGraphTexts::GetSlopeFootnote(s);
    bool parallel = false;
    bool firstModelFailedMADWD = false;
    m_sFinalSelected.clear();
    if (bMultiView) {
      CreateBaseGraphMultiCohort();
    } else {
      // Existing blocks are reused when there are enough of them. CreateGraphLines then empties
      // them, and UpdateGraphSettings follows because it replaces the default markers set there.
      if (static_cast<int>(c.series.size()) < SetsForSession() * (K + 2)) CreateBaseGraph();
      CreateGraphLines(records, comparison, aiTrendknots);
      // The combined fit is drawn only with all three records, two good cohorts and relationship
      // 0; otherwise each cohort shows its own fit.
      parallel = comparison && records.size() >= 3 && records[0].GetIsThisAGoodCohort() &&
                 records[1].GetIsThisAGoodCohort() && iRelationship == 0;
      UpdateGraphSettings(parallel);
      if (!m_bDelay && !records.empty() && records[0].GetIsThisAGoodCohort()) {
        const int m = ModelIndexOf(records[0], iTrendknotIndex);
        firstModelFailedMADWD = m >= 0 && Trendknot_MS_ExcelFuncs::IsMADWDModelFailedWithKnIndex(
                                              s, &records[0], records[0].GetModel(m).GetNumTrendknots());
      }
    }
    c.axisX.title = o.GetString(GDO::GS_X_AXIS_TITLE).GetCString();
    const knVariable& indep = s.GetKNVar(knSession::KV_INDEPENDENT);
    if (indep.GetName() && *indep.GetName()) c.axisX.title = indep.GetName();
    c.axisY.title = o.GetString(GDO::GS_Y_AXIS_TITLE).GetCString();

    int sets = 0;
    if (bMultiView) sets = static_cast<int>(m_vMultiView.size());
    else if (subGraph) sets = static_cast<int>(records.size());
    else sets = static_cast<int>(records.size()) - (records.size() > 1 ? 1 : 0);
    bool badNoted = false;
    std::vector<std::pair<const knCalcData*, int>> legendSets;
    std::vector<int> legendOffsets;
    std::vector<knCalcData> multiRecords;
    // Filled completely before the loop, because legendSets and lastDrawn keep pointers to its
    // elements and growing the vector later would invalidate them.
    if (bMultiView)
      for (const auto& e : m_vMultiView) multiRecords.push_back(m_pHandler->GetCalcData(e.cohortIndex));
    int madwdFailed = 0;
    const knCalcData* lastDrawn = nullptr;
    int lastModel = -1;
    for (int i = 0; i < sets; ++i) {
      const knCalcData& rec = bMultiView ? multiRecords[static_cast<size_t>(i)] : records[static_cast<size_t>(i)];
      const int obs = i * (K + 2);
      int t = iTrendknotIndex;
      std::string name;
      if (bMultiView) {
        t = m_vMultiView[static_cast<size_t>(i)].trendknotIndex;
        name = m_vMultiView[static_cast<size_t>(i)].cohortName;
      } else if (subGraph) {
        t = aiTrendknots[i];
      } else if (i == 1) {
        t = aiTrendknots[0];
      }
      // For sub-models a negative number means hidden. It must not reach ModelIndexOf, which would
      // take it as a request for the best fit.
      const int model = (subGraph && t < 0) ? -1 : ModelIndexOf(rec, t);
      // A sub-model that failed its MADWD test shows its observed points without a curve; the
      // number of failures decides about the warning further down.
      bool show = true;
      if (subGraph && model >= 0 && rec.GetIsThisAGoodCohort() &&
          Trendknot_MS_ExcelFuncs::IsMADWDModelFailedWithKnIndex(s, &rec, rec.GetModel(model).GetNumTrendknots())) {
        show = false;
        ++madwdFailed;
      }
      // Only the first bad cohort is described in the footnote.
      if (!rec.GetIsThisAGoodCohort() && !badNoted) {
        AppendFootnote(rec.GetCohortBadDescription());
        badNoted = true;
      }
      int curKnot = 0, curLine = obs + 1;
      const bool visible = !subGraph || aiTrendknots[i] >= 0;
      // The whole block is switched off, and skipping the rest keeps the hidden sub-model out of
      // both legends.
      if (subGraph && !visible) {
        for (int j = 0; j < K + 2; ++j) SeriesAt(obs + j).enabled = false;
        continue;
      }
      AddGridRows(bMultiView, rec, model, curKnot, curLine, obs, visible, parallel, show, name, subGraph);
      if (ExcludedPointsKeptApart()) {
        const int cohort = bMultiView ? ExclusionCohortOf(m_vMultiView[static_cast<size_t>(i)].cohortIndex, true)
                                      : iCohort;
        // Appended after the matrix rows, so these points stand at the end of the series and not
        // in x order.
        for (const auto& p : CohortExcludedPoints(cohort))
          SeriesAt(obs).points.push_back({p.first, p.second, "", false, 0});
      }
      lastDrawn = &rec;
      lastModel = model;
      // Individual fits are not listed when the combined one is meant to be displayed.
      if (!parallel && !(comparison && iRelationship == 0)) {
        legendSets.push_back({&rec, model});
        legendOffsets.push_back(obs);
      }
    }
    if (parallel) {
      const knCalcData& comb = records.back();
      const int model = ModelIndexOf(comb, iTrendknotIndex);
      DrawParallelCurves(comb, model);
      legendSets.push_back({&comb, model});
      // The combined fit is listed on the second curve's lines, whose first series is K + 3.
      legendOffsets.push_back(K + 2);
    }
    // The order counts from here: the title step sets m_sFinalSelected for the warnings below, the
    // label format needs the finished axes, and the AAPC legend copies the font that UpdateLegend
    // sets.
    SetGraphTitle(bMultiView, bMultiView ? multiRecords : records, comparison, iTrendknotIndex, aiTrendknots,
                  sCohortName, asNames);
    SetupGraphAxes(bMultiView, iCohort, iComparison, iCohortCount, bMultiView ? multiRecords : records);
    UpdateLegend(legendSets, legendOffsets);
    if (o.GetRegBool(GDO::GR_SHOW_AAPC_LEGEND) && lastDrawn) UpdateAAPCLegend(*lastDrawn, lastModel);
    SetYAxisLabelFormat();
    // Two or more failed models with delay data replace the footnote but keep the final-model
    // sentence. A single failure only adds a line. Without delay data the warning stands alone,
    // replacing everything gathered so far.
    if (m_bDelay && madwdFailed >= 2)
      t3.text = m_sFinalSelected + kCrLf + Trendknot_MS_ExcelFuncs::GetMADWDCohortWarningMessage(s);
    else if (m_bDelay && madwdFailed == 1)
      AppendFootnote(Trendknot_MS_ExcelFuncs::GetMADWDDelayModelWarningMessage(s));
    else if (firstModelFailedMADWD || (!m_bDelay && madwdFailed > 0))
      t3.text = Trendknot_MS_ExcelFuncs::GetMADWDWarningMessage(s);
    // Comes after all font assignments, which would otherwise undo the enlargement.
    if (bHighResolution) UpdateFontSizes();
    if (lastDrawn && lastDrawn->GetIsThisAGoodCohort() && s.GetBool(knSession::NV_HAS_EXCLUDED_POINTS))
      FlagExcludedDataPoint();
  } catch (KnException& e) {
    Rethrow(e, "GenerateGraph");
    throw;
  }
}

void knOutputGraphManager::UpdateFontSizes() {
  if (m_pChart && m_pHandler) UpdateSpecificFontSizes(*m_pChart, Options());
}

// Works on a copy, so the displayed chart keeps its size and fonts. The new size has to be set
// before the scaling, which reads it from the chart.
knChart knOutputGraphManager::ResizedCopy(const knChart& chart, int iWidth, int iHeight,
                                          const GraphDisplayOptions& options) {
  knChart copy = chart;
  copy.width = iWidth;
  copy.height = iHeight;
  UpdateSpecificFontSizes(copy, options);
  return copy;
}

// Scales by the longer side and does nothing below 1400. At 2000 the factor is 2: fonts become
// their base size plus 14, and lines and markers double. Font sizes are set from constants and so
// do not grow on a second call, but the widths and marker sizes are multiplied each time, so a
// chart should be scaled once per build.
void knOutputGraphManager::UpdateSpecificFontSizes(knChart& chart, const GraphDisplayOptions& options) {
  const double size = std::max(chart.width, chart.height);
  if (size < 1400.0) return;
  const double f = size / 1000.0;
  const double a = 7.0 * f;
  const std::string titleFont = options.GetString(GDO::GS_TITLE_FONT).GetCString();
  // The footnote is one of these titles and takes on the title font and size as well.
  for (knChartTitle& t : chart.titles) {
    t.font.name = titleFont;
    t.font.size = FONT_TITLE_0_BASE_SIZE + a;
  }
  for (knChartAxis* ax : {&chart.axisX, &chart.axisY}) {
    ax->titleFont.size = FONT_AXIS_X_TITLE_BASE_SIZE + a;
    ax->labelFont.size = FONT_AXIS_X_TITLE_BASE_SIZE + a;
    ax->lineWidth *= f;
  }
  for (knChartLegend& l : chart.legends) l.font.size = FONT_LEGENDS_0_BASE_SIZE + a;
  for (knChartSeries& s : chart.series) {
    s.font.size = FONT_SERIES_BASE_SIZE + a;
    s.markerSize *= f;
    s.lineWidth *= f;
  }
  chart.areaBorderWidth *= f;
}
