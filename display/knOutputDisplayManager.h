#pragma once
// knOutputDisplayManager: builds the result tables of one output (the grids,
// their titles and footnotes, a few footer panels of the tabs Data, Model
// Estimates, Trends, Model Selection, Comparison, Jump and Cross Cluster) as
// plain texts from the output's handler and session.
//
// Two users: the output window registers its grids, labels and panels by id
// (knGridSink, knLabelSink, knPanelSink) and the manager writes into them;
// the report registers none and reads every text back from the manager's
// off-screen cache (knGridCache) through GetGridText, GetNumGridRows,
// GetLabelText ... Every write and read goes through the id-addressed
// accessors below, which pick the registered control or the cache.
//
// The refresh entry points take the models in view as the cohort tree gives
// them: the cohort (a by-group: its records are laid out as
// knCohortRecordLayout says), a number of trendknots (-1: the final selected
// model), the comparison entry of the cohort (>= 1 in a pairwise run) and
// the relationship (0 parallel), six sub-model slots (numbers of
// trendknots, -1 hides the slot), the cohort's name and the comparison's.
// The AAPCs are recomputed for the session's current AAPC ranges when they
// are shown (knDisplayAAPCs), so changing the ranges changes the tables
// without a new run; the Trends tab needs a registered interval engine.
//
// Ownership: borrows the handler (and the registered controls); the handler
// must outlive every refresh. A refresh reads records from the handler's
// file. Thread safety: one thread (the user-interface thread).
// Errors: a KnException inside a refresh gets the call-path entry
// "<entry point>()" of "knOutputDisplayManager" and goes to the error display
// (SetErrorDisplay; by default it is thrown on); what was filled stays.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/knGridCache.h"

class KnException;
class knCalcData;
class knCalcHandler;
class knGridSink;
class knLabelSink;
class knPanelSink;
class knSession;
class knTable;

class knOutputDisplayManager {
 public:
  enum GridControlsInvolved : int {
    dgvDataGrid = 0, dgvPermTestGrid, dgvBICGrid, dgvComparisonTestGrid, dgvMEModelStatGrid,
    dgvMEEstimatedTrendknotsGrid, dgvMEJumpGrid, dgvMECompRatioGrid, dgvMECoeffsStdParamsGrid,
    dgvMECoeffsGenParamsGrid, dgvMECorrGrid, dgvMECovarGrid, dgvTrdEstimatedTrendknotsGrid, dgvTrdAPCGrid,
    dgvTrdAAPCGrid, dgvTrdAAPCCompGrid, dgvModelSelectedGrid, dgvSelectionResultsGrid,
    dgvVarianceCovarianceMatrix, dgvMADWDGrid, dgvInitialCompressionGrid, dgvClusters1, dgvClusters2,
    dgvClusterMADWD1, dgbBestClusters, dgvClusterMADWD2, dgvClusterSummary, enNumGridControls
  };
  enum LabelControlsInvolved : int {
    lblDataTabBadCohortFootnote = 0, lblDataTabFootnote, lblGroup1Label, lblGroup2Label, lblGroup3Label,
    lblMEModelStatGridTitle, lblMEEstimatedTrendknotsTitle, lblMEJumpGridTitle, lblMECompRatioTitle,
    lblMECoeffsTitle, lblMECoeffsStdParamsTitle, lblMECoeffsGenParamsTitle, lblMECorrTitle, lblMECovarTitle,
    lblModelEstimatesNote, lblTrdAPCFootnote, lblTrdEstimatedTrendknotsTitle, lblTrdAPCTitle, lblTrdAAPCTitle,
    lblTrdAAPCFootnote, lblTrdAAPCCompFootnote, lblAAPCFootnoteHelp, lblTrdAAPCCompTitle, lblTrendsTabNote,
    lblBestFitFootnote1, lblBestFitFootnote2, lblPermTestTitle, lblBICTitle, lblPermTabFinalSelectedModel,
    lblPermutationTabNote, lblBestFitHelp, lblNoPerms, lblComparisonTestGrid, lblComparisonTestGridFootnote,
    lblComparisonTabNote, lblMeasurementLabel, lblMEJumpModelFootnote1, lblMECompRatioFootnote1,
    lblMECompRatioFootnote2, lblMECompRatioFootnote3, lblMECompRatioFootnote4, lblCohortWarningFootnote,
    lblMECoeffsGenFooter1, lblModelSelectionMethodTitle, lblSelectionResultsTitle, lblAPCFootnoteHelp,
    lblVarianceCovarianceMatrix, lblDataGrid, lblMADWDTitle, lblInitialCompressionTitle, lblFSMClusters,
    lblClusterMADWDTitle, lblBestClusters, lblClusterSummary, lblBestClusterFootnote, lblCovidExclusionFootnote,
    lblNumPermutationsFootnote, lblPairwiseNumPermutationsFootnote, enNumLabelControls
  };
  enum PanelControlsInvolved : int {
    pnlBestFitFooter = 0, pnlMEJumpModelFootnotes, pnlMECompRatioFootnotes, pnlCohortWarningFootnote,
    pnlComparisonFooter, pnlMECoeffsGenFooter, pnlSelectionResultsFooter, pnlDataTab, enNumPanelControls
  };
  enum ComparisonCohorts : int { COHORT_ONE = 0, COHORT_TWO = 1, COHORT_COMPARE = 2 };

  static constexpr int MAX_GRID_COLS = knGridCache::kNumColumns;
  static constexpr int MAX_GRID_ROWS = knGridCache::kInitialRows;
  static constexpr int MAX_LABELS = knGridCache::kNumLabels;
  static constexpr int MAX_PANELS = knGridCache::kNumPanels;
  static constexpr int kMaxColumnWidth = 250;
  static constexpr int kNumSubModelSlots = 6;
  // The footnote of the "~" in the jump grid's "Jump Value ~" heading: the
  // second line of lblMEJumpModelFootnote1.
  static constexpr const char* kJumpValueFootnote = "~ Comparability Ratio = exp(Jump Value)";
  // lblMECompRatioFootnote4, shown when a comparability-ratio row shows "-".
  static constexpr const char* kNotCalculatedFootnote = "- The statistic could not be calculated.";

  // One model shown in multiple-model view.
  struct MultiView_Cohort_Storage {
    int iCohortIndex = 0;  // record index
    int iTrendknotIndex = -1;
    std::string sCohortName, sFullCohortName, sItemName, sNameWithoutTrendknot;
    int iTrueCohortIndex = 0;
    int iSubCohortOffset = 0;
  };

  knOutputDisplayManager();
  ~knOutputDisplayManager();
  knOutputDisplayManager(const knOutputDisplayManager&) = delete;
  knOutputDisplayManager& operator=(const knOutputDisplayManager&) = delete;

  // ---- set-up ----------------------------------------------------------------
  void AddGridControl(int iGrid, knGridSink* pGrid);
  void AddLabelControl(int iLabel, knLabelSink* pLabel);
  void AddPanelControl(int iPanel, knPanelSink* pPanel);
  void ClearControls();
  // Controls cleared, multiple-model list emptied, cache reset.
  void Init();
  void SetCalcHandler(knCalcHandler* pHandler);
  // Values below 1.0 become 1.0.
  void SetFontFactor(double d) { m_dFontFactor = d < 1.0 ? 1.0 : d; }
  double GetFontFactor() const { return m_dFontFactor; }
  void SetWidthAdjustedByUser(bool b) { m_bWidthAdjustedByUser = b; }
  bool GetWidthAdjustedByUser() const { return m_bWidthAdjustedByUser; }
  // After RefreshBestFitTab with NV_MADWD on: whether any model of a shown
  // cohort's first record failed its MADWD test.
  bool GetAnyMADWDModelFailed() const { return m_bAnyMADWDModelFailed; }
  void ClearMultiViewCohorts() { m_vMultiView.clear(); }
  void AddMultiViewCohort(int iCohortIndex, int iTrendknotIndex, const std::string& sCohortName,
                          const std::string& sFullCohortName, const std::string& sItemName,
                          const std::string& sNameWithoutTrendknot, int iTrueCohortIndex, int iSubCohortOffset);
  // Where a refresh shows a KnException it caught.
  void SetErrorDisplay(std::function<void(const KnException&)> display) { m_fErrorDisplay = std::move(display); }

  // ---- refresh entry points --------------------------------------------------
  void RefreshDataTab(bool bIsMultiView, int iCohortIndex, int iTrendknotIndex, int iComparisonCohortIndex,
                      int iComparisonRelationshipIndex, const int iaTrendknotIndex[6], const std::string& sCohortName,
                      const std::string& sCurrentComparisonCohortName);
  bool RefreshModelTab(bool bIsMultiView, int iCohortIndex, int iTrendknotIndex, int iComparisonCohortIndex,
                       int iComparisonRelationshipIndex, const int iaTrendknotIndex[6], const std::string& sCohortName,
                       const std::string& sCurrentComparisonCohortName, int itbcOutputWidth);
  void RefreshTrendsTab(bool bIsMultiView, int iCohortIndex, int iTrendknotIndex, int iComparisonCohortIndex,
                        int iComparisonRelationshipIndex, const int iaTrendknotIndex[6], const std::string& sCohortName,
                        const std::string& sCurrentComparisonCohortName, int itbcOutputWidth,
                        int iActualComparisonCohortIndex, bool& bAPCMissing, bool& bAAPCMissing);
  void RefreshBestFitTab(bool bIsMultiView, int iCohortIndex, int iTrendknotIndex, int iComparisonCohortIndex,
                         int iComparisonRelationshipIndex, const int iaTrendknotIndex[6],
                         const std::string& sCohortName, const std::string& sCurrentComparisonCohortName,
                         int itbcOutputWidth);
  void RefreshComparisonTab(bool bIsMultiView, int iCohortIndex, int iTrendknotIndex, int iComparisonCohortIndex,
                            int iComparisonRelationshipIndex, const int iaTrendknotIndex[6],
                            const std::string& sCohortName, const std::string& sCurrentComparisonCohortName,
                            int itbcOutputWidth);
  void RefreshJumpTab(bool bIsMultiView, int iCohortIndex, int iTrendknotIndex, int iComparisonCohortIndex,
                      int iComparisonRelationshipIndex, const int iaTrendknotIndex[6], const std::string& sCohortName,
                      const std::string& sCurrentComparisonCohortName, int itbcOutputWidth);
  void RefreshCrossClusterTab(bool bIsMultiView, int iCohortIndex, int iTrendknotIndex, int iComparisonCohortIndex,
                              int iComparisonRelationshipIndex, const int iaTrendknotIndex[6],
                              const std::string& sCohortName, const std::string& sCurrentComparisonCohortName,
                              int itbcOutputWidth);

  // ---- read interface --------------------------------------------------------
  std::string GetGridText(int iGrid, int iCol, int iRow) const;
  std::string GetGridValue(int iGrid, int iCol, int iRow) const { return GetGridText(iGrid, iCol, iRow); }
  std::string GetGridColumnHeaderText(int iGrid, int iCol) const;
  bool IsGridColumnVisible(int iGrid, int iCol) const;
  bool GetGridColumnVisibility(int iGrid, int iCol) const { return IsGridColumnVisible(iGrid, iCol); }
  int GetNumGridRows(int iGrid) const;
  int GetGridRowCount(int iGrid) const { return GetNumGridRows(iGrid); }
  int GetNumGridColumns(int iGrid) const;
  int GetGridColumnCount(int iGrid) const { return GetNumGridColumns(iGrid); }
  std::string GetLabelText(int iLabel) const;
  bool IsLabelVisible(int iLabel) const;
  bool IsPanelVisible(int iPanel) const;
  // Which grids the last refreshes showed.
  bool GetGridVisibility(int iGrid) const { return m_abGridVisible[static_cast<size_t>(iGrid)]; }
  // The cache's row capacity.
  int GetNumMaxRows() const { return m_cCache.GetNumMaxRows(); }

  // ---- accessors the loaders write through -----------------------------------
  void SetGridValue(int iGrid, int iCol, int iRow, const std::string& sValue);
  void SetGridColumnHeaderText(int iGrid, int iCol, const std::string& sText);
  void SetGridColumnVisibility(int iGrid, int iCol, bool bVisible);
  void SetGridColumnCount(int iGrid, int n);
  void SetGridRowCount(int iGrid, int n);
  void SetGridVisibility(int iGrid, bool bVisible);
  void SetLabelText(int iLabel, const std::string& sText);
  void SetLabelVisibility(int iLabel, bool bVisible);
  void SetPanelVisibility(int iPanel, bool bVisible);
  // Layout: applied to a registered grid only. Widths are capped at 250;
  // header heights outside 4 .. 32768 become 4.
  void SetGridColumnWidth(int iGrid, int iCol, int iWidth);
  int GetGridColumnWidth(int iGrid, int iCol) const;
  void SetGridColumnHeaderHeight(int iGrid, int iHeight);
  void SetGridRowBackColor(int iGrid, int iRow, const std::string& sColour);
  void ClearGridVisibilityStorage() { m_abGridVisible.fill(false); }

  // ---- helpers ---------------------------------------------------------------
  // iKNIndex - NV_MIN_KNOTS; 0 for a negative argument or result.
  int GetModelIndexFromTrendknotIndex(int iKNIndex) const;
  // The record's final selected number of trendknots.
  static int GetCalcDataBestFitTrendknotIndex(const knCalcData& record) ;
  // Number texts: "%<width>.<p>f" trimmed, decimal separator rewritten.
  std::string Number(int iWidth, int iPrecision, double dValue) const;
  std::string RegionFormatValue(const std::string& text) const;
  // An output display option by id.
  int Option(int iId) const;
  bool OptionOn(int iId) const;

 private:
  struct Shown;  // one model in view
  struct View;   // the models of one refresh
  View BuildView(int iCohortIndex, int iTrendknotIndex, int iComparisonCohortIndex, int iRelationship,
                 const int iaTrendknotIndex[6], const std::string& sCohortName, bool bMultiView) const;
  std::string GetCohortName(const knCalcData& record, int iOffset, bool bIsMultiView) const;
  void SetCustomGroupLabel(int iCohortIndex);
  bool AreCurvesParallel(const View& view) const;
  void ShowError(const KnException& e, const char* entryPoint);
  // Runs the loader once, or once per multiple-model entry.
  template <class Loader>
  void ForEachEntry(bool bIsMultiView, int iCohortIndex, int iTrendknotIndex, int iComparisonCohortIndex,
                    int iRelationship, const int iaTrendknotIndex[6], const std::string& sCohortName,
                    Loader&& load);
  int AppendRow(int iGrid);
  void ClearGrid(int iGrid, bool bHideTitleLabel = true);
  std::string XText(double dX, int iPrecision, int iWidth) const;

  void LoadDataGrid(const View& view, const std::string& sColour);
  void LoadVarianceCovarianceGrid(const View& view);
  bool LoadModelGrids(const View& view);
  void LoadJumpGrids(const View& view);
  void LoadTrendGrids(const View& view, bool& bAPCMissing, bool& bAAPCMissing);
  void LoadBestFitGrids(const View& view, const std::string& sColour, bool& bAnyMADWDModelFailed);
  void LoadMADWDGrid(const knCalcData& record, const std::string& label, const std::string& sColour);
  void LoadComparisonGrid(const View& view);
  void LoadCrossClusterGrids(const View& view);

  const knSession* Session() const;

  knCalcHandler* m_pHandler = nullptr;
  bool m_bJCR = false, m_bComparison = false, m_bDelay = false, m_bVCM = false;
  std::array<knGridSink*, enNumGridControls> m_apGrids{};
  std::array<knLabelSink*, enNumLabelControls> m_apLabels{};
  std::array<knPanelSink*, enNumPanelControls> m_apPanels{};
  std::array<bool, enNumGridControls> m_abGridVisible{};
  knGridCache m_cCache;
  std::vector<MultiView_Cohort_Storage> m_vMultiView;
  double m_dFontFactor = 1.0;
  bool m_bWidthAdjustedByUser = false;
  bool m_bAnyMADWDModelFailed = false;
  bool m_bKNEstGridRowColorToggle = false;
  std::string m_sCustomAgeName;
  std::function<void(const KnException&)> m_fErrorDisplay;
};
