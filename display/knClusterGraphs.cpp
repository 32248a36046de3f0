/*
 * Builds the charts of one cohort's cluster window and works out where they go. Create finds the
 * cohort's first cluster record, draws one chart per record through a single graph manager, and
 * collects the smallest and largest Y limits on the way. Only after the last chart is drawn can
 * the shared log scale be set on them all. Charts and APC texts run in parallel, so index i means
 * the same cluster in both.
 */
#include "display/knClusterGraphs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "display/knAAPCTools.h"
#include "display/knOutputGraphManager.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "results/knTable.h"

int knClusterGraphs::GetClusterCalcDataStartIndex(knCalcHandler& handler, int iRecord) {
  const int cohort = handler.GetCalcData(iRecord).GetCohortNumber();
  int index = 0;
  // The record at index tells how many records its own cohort takes, so the walk jumps from cohort
  // to cohort. With 3 and 2 clusters before it, the third cohort starts at 5. A cohort without
  // best-fit models still counts as one record, which keeps the walk moving.
  for (int c = 0; c < cohort && index < handler.GetNumCalcData(); ++c)
    index += std::max<int>(1, static_cast<int>(handler.GetCalcData(index).GetBestFitModels().GetNumElements()));
  return index;
}

knClusterGraphs::Place knClusterGraphs::ChartPlace(int k) {
  Place p;
  p.left = (k % kColumns) * (kChartWidth + kGap);
  p.top = (k / kColumns) * (kChartHeight + kGap);
  return p;
}

int knClusterGraphs::WindowWidth(int n) {
  // Fewer charts than columns narrow the window, and zero charts still get the width of one. Three
  // charts give 3 * 350 + 2 * 5 + 17 = 1077.
  const int columns = n < kColumns ? std::max(1, n) : kColumns;
  return columns * kChartWidth + (columns - 1) * kGap + 17;
}

int knClusterGraphs::WindowHeight(int n) {
  // Integer division rounded up: 5 charts need (5 + 3) / 4 = 2 rows.
  const int rows = std::max(1, (n + kColumns - 1) / kColumns);
  return rows * kChartHeight + (rows - 1) * kGap + 85;
}

int knClusterGraphs::XAxisInterval(double dRange) {
  int k = 1;
  // A range of 25 leaves 15, then 5, and gives 3. Exactly 10 stays at 1 because the test is
  // strict.
  for (double rest = dRange; rest > 10.0; rest -= 10.0) ++k;
  return k;
}

void knClusterGraphs::CommonLogScale(double dSmallest, double dLargest, double& dLow, double& dHigh) {
  dLow = std::floor(dSmallest / 10.0) * 10.0;
  dHigh = std::ceil(dLargest / 10.0) * 10.0;
  // A logarithmic axis cannot start at zero, which is what a minimum such as 7 rounds down to.
  // Limits of 23 and 187 become 20 and 190.
  if (dLow < 1.0) dLow = 0.1;
}

std::string knClusterGraphs::APCLabelText(const knTable& model) {
  std::string text;
  for (uint32_t i = 0; i < model.GetNumLineSegments(); ++i) {
    const knLineSegment& s = model.GetLineSegment(i);
    char line[160];
    std::snprintf(line, sizeof line, "%4.2f-%4.2f APC = %4.2f", s.GetRange().GetStart(), s.GetRange().GetEnd(),
                  s.GetAPC().GetValue());
    if (i) text += "\n";
    text += line;
    if (s.IsAPCSignificant()) text += "*";
  }
  return text;
}

void knClusterGraphs::Create(knCalcHandler& handler, int iRecord) {
  m_vCharts.clear();
  m_vAPCs.clear();
  m_sFootnote.clear();
  const int start = GetClusterCalcDataStartIndex(handler, iRecord);
  const int n = std::max<int>(1, static_cast<int>(handler.GetCalcData(start).GetBestFitModels().GetNumElements()));
  knOutputGraphManager manager;
  manager.SetCalcHandler(&handler);
  const int none[6] = {-1, -1, -1, -1, -1, -1};
  const std::string noNames[6];
  double smallest = 0.0, largest = 0.0;
  // The second test stops the loop when the records run out before n clusters are reached.
  for (int i = 0; i < n && start + i < handler.GetNumCalcData(); ++i) {
    const int r = start + i;
    knCalcData record = handler.GetCalcData(r);
    const KnVector<KnString> labels = record.GetCohortLabel();
    const std::string name = labels.GetNumElements() ? labels.GetElement(0).GetCString() : "";
    knChart chart;
    chart.width = kChartWidth;
    chart.height = kChartHeight;
    manager.SetGraph(&chart);
    manager.CreateBaseGraph();
    manager.GenerateGraph(false, r, n, 0, -1, record.GetBestFit(), none, noNames, name, false);
    chart.Legend("Legend1").enabled = false;
    knChartTitle& t3 = chart.Title("Title3");
    // Keeps the first footnote line, or the whole text when it has no CR. Each pass overwrites it,
    // so the last chart's line remains.
    m_sFootnote = t3.text.substr(0, t3.text.find('\r'));
    t3.visible = false;
    chart.axisX.interval = XAxisInterval(chart.axisX.maximum - chart.axisX.minimum);
    // The first chart seeds both limits; starting from the initial 0.0 would pull the minimum down
    // to zero.
    smallest = i == 0 ? chart.axisY.minimum : std::min(smallest, chart.axisY.minimum);
    largest = i == 0 ? chart.axisY.maximum : std::max(largest, chart.axisY.maximum);
    // The APC text of the cluster's final model.
    t3.text.clear();
    const int model = Trendknot_MS_ExcelFuncs::GetModelIndexFromTrendknotIndex(record.GetBestFit(), *handler.GetSession());
    // A cluster without a usable model gets an empty text rather than none, to keep both lists
    // aligned.
    m_vAPCs.push_back(record.GetIsThisAGoodCohort() && model < record.GetNumModels() ? APCLabelText(record.GetModel(model))
                                                                                     : std::string());
    m_vCharts.push_back(std::move(chart));
  }
  double low = 0.0, high = 0.0;
  CommonLogScale(smallest, largest, low, high);
  for (knChart& c : m_vCharts) {
    c.axisY.log = true;
    c.axisY.minimum = low;
    c.axisY.maximum = high;
    c.axisY.interval = 1.0;
    c.axisY.minorTicks = true;
    c.axisY.minorInterval = 1.0;
  }
}
