#pragma once
// knOutputGraphManager: draws the result graphs of an output into a plain
// chart description (knChart): the observed values of a cohort, the fitted
// segments of the chosen model joined at the trendknots, trendknot labels,
// the titles, footnotes, the APC legend, the AAPC legend and both axes.
// The Graph tab, the cluster graph window, the graph export and the report
// each make their own manager, lend it a chart (SetGraph) and the output's
// handler (SetCalcHandler), and call GenerateGraph per graph.
//
// Series layout: a single-cohort graph holds S sets of K + 2 series (K =
// NV_MAX_KNOTS): an observed point series, then K + 1 line series that take
// the fitted segments one after another; set s starts at s * (K + 2). S is 1,
// 2 for a pairwise comparison or a delay run, k for a jump / CR run (k =
// knCohortRecordLayout::GetCohortOffsetForJCR), 2k with delay. The
// multiple-model view holds one such block per entry of its list.
//
// Errors: a model of more than 10 segments raises "Graph can only support up
// to 9 trendknots." (source "knFrmOutput"); other KnExceptions pass through
// with "knOutputGraphManager::<operation>" added to their call path.
// Ownership: borrows the chart and the handler; owns its palette, marker
// list and multiple-model list.
// Thread safety: one thread at a time (it reads records through the handler).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "display/knChart.h"

class GraphDisplayOptions;
class knCalcData;
class knCalcHandler;
class knSession;
class knTable;

class knOutputGraphManager {
 public:
  static constexpr int MAX_TRENDKNOT_INDICES = 6;
  static constexpr const char* OUTPUT_GRAPH_MGR_TITLE_JUMP_MODEL = "Jump Model";
  static constexpr const char* OUTPUT_GRAPH_MGR_TITLE_CR_MODEL = "CR Model";
  static constexpr const char* OUTPUT_GRAPH_MGR_TITLE_STANDARDMODEL = "Standard Trendknot Model";
  static constexpr const char* OUTPUT_GRAPH_MGR_TITLE_DELAY = "Delay";
  static constexpr const char* OUTPUT_GRAPH_MGR_TITLE_NONDELAY = "Non-Delay";
  static constexpr double FONT_AXIS_X_TITLE_BASE_SIZE = 10.0;
  static constexpr double FONT_AXIS_Y_TITLE_BASE_SIZE = 10.0;
  static constexpr double FONT_TITLE_0_BASE_SIZE = 9.75;
  static constexpr double FONT_TITLE_1_BASE_SIZE = 9.75;
  static constexpr double FONT_LEGENDS_0_BASE_SIZE = 8.0;
  static constexpr double FONT_SERIES_BASE_SIZE = 8.0;
  static constexpr int kNumPaletteColors = 107;

  struct MultiView_Cohort_Storage {
    int cohortIndex = 0;
    int trendknotIndex = -1;
    std::string cohortName;
    std::string fullCohortName;
    std::string itemName;
    std::string nameWithoutTrendknot;
    int trueCohortIndex = 0;
    int subCohortOffset = 0;
  };

  struct NamedColor {
    const char* name;
    uint32_t argb;
  };

  knOutputGraphManager();
  ~knOutputGraphManager();
  knOutputGraphManager(const knOutputGraphManager&) = delete;
  knOutputGraphManager& operator=(const knOutputGraphManager&) = delete;

  void SetGraph(knChart* pChart) { m_pChart = pChart; }
  // Caches the jump / CR, delay and pairwise flags of the handler's session.
  void SetCalcHandler(knCalcHandler* pHandler);

  // Rebuilds the series skeleton, titles and legends for the session.
  void CreateBaseGraph();
  // Draws one graph (see the file comment). iTrendknotIndex -1: the final
  // selected model; aiTrendknots: per sub-model (or, in a comparison, the
  // second cohort's in slot 0); asNames: the sub-model names.
  void GenerateGraph(bool bMultiView, int iCohort, int iCohortCount, int iComparison, int iRelationship,
                     int iTrendknotIndex, const int aiTrendknots[MAX_TRENDKNOT_INDICES],
                     const std::string asNames[MAX_TRENDKNOT_INDICES], const std::string& sCohortName,
                     bool bHighResolution);

  void ClearMultiViewCohorts() { m_vMultiView.clear(); }
  void AddMultiViewCohort(int iCohort, int iTrendknotIndex, const std::string& sCohortName,
                          const std::string& sFullCohortName, const std::string& sItemName,
                          const std::string& sNameWithoutTrendknot, int iTrueCohort, int iSubCohortOffset);
  const std::vector<MultiView_Cohort_Storage>& GetMultiViewCohortList() const { return m_vMultiView; }

  // Entry i of the multiple-model list gets palette colour aiColors[i] on
  // its observed series and next (max + 1) line series; -1 keeps the colour.
  void SetCustomGraphColors(const std::vector<int>& aiColors, int iMaxTrendknots);

  // Large renderings: max(width, height) >= 1400 scales fonts and widths.
  void UpdateFontSizes();
  static void UpdateSpecificFontSizes(knChart& chart, const GraphDisplayOptions& options);
  // A copy of a drawn chart for an image of another size (the high
  // resolution export): the same description at width x height with its
  // fonts and widths scaled; the chart itself is left as it is.
  static knChart ResizedCopy(const knChart& chart, int iWidth, int iHeight, const GraphDisplayOptions& options);

  static const std::vector<NamedColor>& Palette();
  // Palette index of a colour, -1 when it is not a palette colour.
  static int PaletteIndexOf(uint32_t argb);
  static const std::vector<knMarker>& Markers();

  // ---- rules, public for the windows and tests ----
  // Symbol 1..9 (Square, Circle, Diamond, Triangle, Cross, Star4, Star5,
  // Star6, Star10) shows the series with that marker; other values hide it.
  static void SetObservedLineSymbolMarker(knChartSeries& series, int iSymbol);
  // The segment legend texts of a model into line series iOffset + 1 ...
  void SetAPCLegendText(const knTable& model, int iOffset);
  // A trendknot point (labelled when trendknot labels are on).
  void AddTrendknotPointToGraph(knChartSeries& series, int iNumber, int iCount, double x, double y,
                                const std::string& sCohortName) const;
  // Y axis step for the data range (0 for a log axis).
  double ComputeYAxisInterval(double dMin, double dMax) const;
  // Major tick interval of a linear Y axis spanning dRange: 1 / 10^(n + 1),
  // n = 1 when the range is whole or its first decimal is not 0, else the
  // number of zeros that follow the first decimal zero.
  static double YAxisTickInterval(double dRange);
  // The X ends widened around the data.
  static void BoundXAxisMinMax(double& dMin, double& dMax);
  // Log-axis ends for positive data: 10^floor(log10(min)) (0.00001 when min
  // <= 0) and 10^q, q the divisions by 10 while the maximum is above 1.
  static void LogAxisRange(double dMin, double dMax, double& dLow, double& dHigh);
  // The axis minimum rounded down to three decimals (the lowest points stay
  // on the axis).
  static double RoundAxisMinimum(double dMin);

  knChart* GetGraph() const { return m_pChart; }
  int GetNumberOfSets() const { return m_iSets; }

 private:
  struct SetToDraw;
  const knSession& Session() const;
  GraphDisplayOptions& Options() const;
  int MaxKnots() const;
  int SetsForSession() const;
  knChartSeries& SeriesAt(int i);
  std::vector<knCalcData> RecordsOf(int iCohort, int iComparison) const;
  int ModelIndexOf(const knCalcData& record, int iTrendknots) const;
  void AddSeriesSet(int iSet);
  void UpdateGraphSettings(bool bParallel);
  void SetSeriesColors(bool bParallel);
  void CreateBaseGraphMultiCohort();
  void CreateGraphLines(const std::vector<knCalcData>& records, bool bComparison, const int aiTrendknots[]);
  void AddGridRows(bool bMultiView, const knCalcData& record, int iModel, int& iCurKnot, int& iCurLine, int iObserved,
                   bool bVisible, bool bParallel, bool bShowKnots, const std::string& sCohortName, bool bSingleSub);
  void DrawParallelCurves(const knCalcData& record, int iModel);
  void SetGraphTitle(bool bMultiView, const std::vector<knCalcData>& records, bool bComparison, int iTrendknotIndex,
                     const int aiTrendknots[], const std::string& sCohortName, const std::string asNames[]);
  std::string GetFinalSelectedModelString(const std::vector<knCalcData>& records, bool bComparison,
                                          const int aiTrendknots[], int iTrendknotIndex,
                                          const std::string& sCohortName, const std::string asNames[]) const;
  void SetupGraphAxes(bool bMultiView, int iCohort, int iComparison, int iCohortCount,
                      const std::vector<knCalcData>& records);
  void ComputeCohortAxisMinMax(const std::vector<knCalcData>& records, int iCohort, double& dYMin, double& dYMax,
                               double& dXMin, double& dXMax, double& dDataMin, double& dDataMax);
  void GetMinMaxY(const knCalcData& record, double& dMin, double& dMax) const;
  void UpdateLegend(const std::vector<std::pair<const knCalcData*, int>>& sets, const std::vector<int>& offsets);
  void UpdateAAPCLegend(const knCalcData& record, int iModel);
  void SetYAxisLabelFormat();
  void AppendFootnote(const std::string& text);
  // The x values of the session's first exclusion group (none unless the
  // session flags excluded points).
  std::vector<double> ExcludedXs() const;
  // Green markers on the observed points at the excluded x values.
  void FlagExcludedDataPoint();
  // The excluded points (x, y) of a cohort: its group of the session's
  // excluded-point list, without the "invalid" entries (none unless the
  // session flags excluded points).
  std::vector<std::pair<double, double>> CohortExcludedPoints(int iCohort) const;
  // Outputs of programs from 5.0 up to 5.031 keep the excluded points out of
  // the graph matrices.
  bool ExcludedPointsKeptApart() const;
  // The base cohort whose excluded points a record or entry shows.
  int ExclusionCohortOf(int iCohortOrRecord, bool bRecord) const;

  knChart* m_pChart = nullptr;
  knCalcHandler* m_pHandler = nullptr;
  bool m_bJCR = false;
  bool m_bDelay = false;
  bool m_bComparison = false;
  int m_iSets = 1;
  std::string m_sCustomGroupName;
  int m_iCohort = -1;  // the cohort GenerateGraph draws
  std::string m_sFinalSelected;  // its final-selected-model text
  std::vector<MultiView_Cohort_Storage> m_vMultiView;
};
