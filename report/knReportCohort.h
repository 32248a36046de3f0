#pragma once
// knReportCohort: assembles the printed report of an output. It owns one
// off-screen display manager and one graph manager with its own chart and,
// for every cohort and model to print, asks them for the tables, labels and
// graph the output window would show, reads the texts back from the
// manager's cache and stores them in the report's feed lists. Then it works
// out the report's 53 parameters.
//
// Cohorts are the cohort tree's (by-groups); models are numbers of
// trendknots. The setters take model indexes (trendknots less
// NV_MIN_KNOTS), as the output window holds them.
//
// Each header entry carries its own trend-table flags and footnotes, data
// column visibility and headings and matrix width (Entry_Parameters), read
// right after its own grids were filled; so a bad cohort or a model with 0
// trendknots never hides a table of another cohort.
//
// Graph pictures come from the image function (a chart description to PNG
// bytes; the windows pass the Qt Charts renderer); without one the graph
// items hold no picture.
//
// Ownership: borrows the options (read by the constructor and Build only)
// and the handler (must outlive the object). Thread safety: one thread.
// Errors: KnExceptions get the call-path entry of the method and
// "knReportCohort"; a refresh error of the display manager is raised too
// (never swallowed), so an incomplete report is never shown silently.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "report/ReportDataSources.h"
#include "report/knReportLayout.h"

class knCalcData;
class knCalcHandler;
struct knChart;
class knOutputDisplayManager;
class knOutputGraphManager;
class knPrintOptions;
class knSession;

class knReportCohort {
 public:
  using GraphImage = std::function<ReportFeeds::Bytes(const knChart&)>;
  using ParameterList = std::vector<std::pair<std::string, std::string>>;

  static constexpr int kGraphWidth = 765;
  static constexpr int kGraphHeight = 431;
  // The most cohorts an all-cohort print takes (the caller checks).
  static constexpr int kMaxPrintedCohorts = 100;

  knReportCohort(const knPrintOptions& options, knCalcHandler& handler, GraphImage image = {});
  ~knReportCohort();
  knReportCohort(const knReportCohort&) = delete;
  knReportCohort& operator=(const knReportCohort&) = delete;

  void SetCurrentCohort(int iCohort) { m_iCohort = iCohort; }
  void SetCurrentKN(int iModelIndex) { m_iModel = iModelIndex; }
  void SetCurrentNonDelayKN(int iModelIndex) { m_iNonDelayModel = iModelIndex; }
  void SetCurrentJCRKN(int iSlot, int iModelIndex);
  void SetCurrentJCRDelayKN(int iSlot, int iModelIndex) { SetCurrentJCRKN(iSlot, iModelIndex); }
  // The comparison entry of the cohort (>= 1) in a pairwise run.
  void SetComparisonCohort(int iEntry) { m_iComparison = iEntry; }
  void SetComparisonKN(int iModelIndex) { m_iComparisonModel = iModelIndex; }
  void SetComparisonRelationship(int i) { m_iRelationship = i; }
  void SetComparisonActualCohortIndex(int i) { m_iActualComparison = i; }
  void SetDelayAdjDataDisplayOption(bool bDelay, bool bNonDelay) {
    m_bShowDelay = bDelay;
    m_bShowNonDelay = bNonDelay;
  }
  void SetSessionPrint(bool b) { m_bSessionPrint = b; }
  void SetTitle(const std::string& s) { m_sTitle = s; }

  // Fills the lists and works out the parameters; once.
  void Build();

  const ReportFeeds::ReportDataSources& Sources() const { return *m_pSources; }
  // The 53 report parameters, in the order they are handed over.
  const ParameterList& Parameters() const { return m_vParameters; }
  knReportLayout::Parameters ParameterMap() const;
  // Cohorts an all-cohort print of this output takes.
  int NumCohortsToPrint() const;

  // "<slot name>: Invalid Data" or "<slot name>: <n> Trendknot[s]".
  std::string GetJCRReportName(int iSlot, bool bHasTrendknots, int iCount) const;
  std::string GetJCRDelayReportName(int iSlot, bool bHasTrendknots, int iCount) const;
  // NV_MODEL_SELECTION; for data-driven selection the record's method.
  int GetModelSelected(const knCalcData& record) const;
  // The name of the variable in the role (knSession::knVars); " " for none.
  std::string GetVariableName(int iRole) const;
  // Whether the output's results carry standard errors (the print options'
  // flag): a standard-error variance and a file of version 4.03 or later.
  static bool StandardErrorsPresent(const knCalcHandler& handler);
  // "Job Submitted:  %m/%d/%Y %H:%M:%S" of the run's start (local time).
  static std::string JobSubmittedText(double dStartSeconds);

 private:
  struct Entry;  // keys of one printed header entry
  struct Calls;  // the manager arguments of one entry

  const knSession& Session() const;
  void ProcessData();
  void PrintCohort(int iCohort, int iComparison);
  void PrintSessionInfo();
  void AddEntry(Entry entry);
  Calls ManagerCalls(const Entry& e) const;
  void SetDataPoints(const Entry& e);
  void SetModelEstimates(const Entry& e);
  void SetGraphImages(const Entry& e);
  void SetTrendEstimates(const Entry& e);
  void SetPermutationTabInfo(const Entry& e);
  void SetComparisonTabInfo(const Entry& e);
  ReportFeeds::EntryParameters EntryParameters(const Entry& e);
  void WorkOutParameters();
  std::string Grid(int iGrid, int iCol, int iRow) const;
  std::string Label(int iLabel) const;

  const knPrintOptions& m_rOptions;
  knCalcHandler& m_rHandler;
  GraphImage m_fImage;
  std::unique_ptr<ReportFeeds::ReportDataSources> m_pSources;
  std::unique_ptr<knOutputDisplayManager> m_pDisplay;
  std::unique_ptr<knChart> m_pChart;
  std::unique_ptr<knOutputGraphManager> m_pGraph;
  ParameterList m_vParameters;
  bool m_bBuilt = false;

  bool m_bSessionPrint = false;
  std::string m_sTitle;
  bool m_bDelayBoth = false, m_bJCR = false, m_bPairwise = false;
  int m_iCohort = 0, m_iModel = 0, m_iNonDelayModel = 0;
  int m_aiJCRModels[6] = {-1, -1, -1, -1, -1, -1};
  int m_iComparison = -1, m_iComparisonModel = -1, m_iRelationship = -1, m_iActualComparison = -1;
  bool m_bShowDelay = true, m_bShowNonDelay = true;
  std::string m_sVersion;
  std::string m_sJob;
};
