#pragma once
// knClusterGraphs: the rules of the cluster graph window. For one cohort of
// a clustering run it draws one small graph per cluster (each with its own
// graph manager pass), gives them a common logarithmic Y axis and the APC
// text of each cluster's final model, and lays them out four to a row.
// The grid has as many rows as the clusters need (there is no fixed number
// of chart places).
// Thread safety: one thread at a time per handler.

#include <string>
#include <vector>

#include "display/knChart.h"

class knCalcHandler;
class knTable;

class knClusterGraphs {
 public:
  static constexpr int kChartWidth = 350;
  static constexpr int kChartHeight = 300;
  static constexpr int kGap = 5;
  static constexpr int kColumns = 4;

  struct Place {
    int left = 0, top = 0, width = kChartWidth, height = kChartHeight;
  };

  // The first cluster record of the cohort of record iRecord: the records
  // of the cohorts before it, each as many as its clusters.
  static int GetClusterCalcDataStartIndex(knCalcHandler& handler, int iRecord);
  // Chart k (0-based): column k mod 4, row k div 4.
  static Place ChartPlace(int k);
  // Window client size for n charts.
  static int WindowWidth(int n);
  static int WindowHeight(int n);
  // The smallest k >= 1 with range <= 10 k.
  static int XAxisInterval(double dRange);
  // floor(min / 10) * 10 (0.1 when below 1) .. ceil(max / 10) * 10.
  static void CommonLogScale(double dSmallest, double dLargest, double& dLow, double& dHigh);
  // One line per segment, "%4.2f-%4.2f APC = %4.2f" and "*" when
  // significant, joined by "\n".
  static std::string APCLabelText(const knTable& model);

  // Draws the charts of the cohort of record iRecord.
  void Create(knCalcHandler& handler, int iRecord);

  const std::vector<knChart>& GetCharts() const { return m_vCharts; }
  const std::vector<std::string>& GetAPCTexts() const { return m_vAPCs; }
  const std::string& GetFootnote() const { return m_sFootnote; }
  int GetVisibleGraphs() const { return static_cast<int>(m_vCharts.size()); }

 private:
  std::vector<knChart> m_vCharts;
  std::vector<std::string> m_vAPCs;
  std::string m_sFootnote;
};
