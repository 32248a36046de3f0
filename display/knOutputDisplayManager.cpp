/*
 * Fills the tabs of the output window with results. A Refresh method first clears the grids and
 * labels of its tab, then has BuildView gather the models to show and passes each View to the
 * tab's loader. Loaders write through the setters here, which send a value to the registered
 * window control or, without one, to the off-screen cache, so the same loading works with and
 * without a window. SetCalcHandler must come before a refresh: it supplies the records and sets
 * the session flags that steer BuildView.
 */
#include "display/knOutputDisplayManager.h"

#include <utility>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "display/knAAPCTools.h"
#include "display/knCohortRecordLayout.h"
#include "display/knGraphTexts.h"
#include "display/knGridSink.h"
#include "display/knLabelSink.h"
#include "display/knOutputDisplayManagerView.h"
#include "display/knPanelSink.h"
#include "display/knTableText.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "session/knSession.h"

namespace {
constexpr const char* kClass = "knOutputDisplayManager";
}

// The combined record of a comparison comes before the single models; an empty view gives null.
// The pointer is borrowed from the view and is valid as long as a shared owner of the record
// remains.
const knCalcData* knOutputDisplayManager::View::Last() const {
  if (combined) return combined.get();
  return models.empty() ? nullptr : models.back().record.get();
}

knOutputDisplayManager::knOutputDisplayManager() { Init(); }

// Forgets the registered controls without deleting them, since the window owns them.
knOutputDisplayManager::~knOutputDisplayManager() { ClearControls(); }

// Registering switches a grid from the cache to the window, and registering null switches it back.
// An index outside the array, negative ones included after the cast, makes at() throw
// std::out_of_range.
void knOutputDisplayManager::AddGridControl(int iGrid, knGridSink* pGrid) {
  m_apGrids.at(static_cast<size_t>(iGrid)) = pGrid;
}
void knOutputDisplayManager::AddLabelControl(int iLabel, knLabelSink* pLabel) {
  m_apLabels.at(static_cast<size_t>(iLabel)) = pLabel;
}
void knOutputDisplayManager::AddPanelControl(int iPanel, knPanelSink* pPanel) {
  m_apPanels.at(static_cast<size_t>(iPanel)) = pPanel;
}

// The window has to call this, or register null, before its controls are destroyed; otherwise
// later setters would write through dangling pointers.
void knOutputDisplayManager::ClearControls() {
  m_apGrids.fill(nullptr);
  m_apLabels.fill(nullptr);
  m_apPanels.fill(nullptr);
  m_bWidthAdjustedByUser = false;
}

// Also empties the multi-view list, so AddMultiViewCohort calls must follow it. The handler is
// left as it is.
void knOutputDisplayManager::Init() {
  m_sCustomAgeName.clear();
  ClearControls();
  m_vMultiView.clear();
  m_abGridVisible.fill(false);
  m_cCache.Reset();
}

// Asked of the handler each time: saving the output reads it again, which
// replaces the handler's session.
const knSession* knOutputDisplayManager::Session() const {
  return m_pHandler == nullptr ? nullptr : m_pHandler->GetSession();
}

// The session settings are read into flags once, here, so a changed setting takes effect at the
// next call. Without a handler or session the flags are all false and BuildView has no comparison
// to make.
void knOutputDisplayManager::SetCalcHandler(knCalcHandler* pHandler) {
  m_pHandler = pHandler;
  if (Session() == nullptr) {
    m_bJCR = m_bComparison = m_bDelay = m_bVCM = false;
    return;
  }
  const knSession& s = *Session();
  m_bJCR = s.GetInt(knSession::NV_JUMP_CR_MODEL) != 0;
  m_bComparison = s.GetInt(knSession::NV_ADVANCED_ANALYSIS) == 1;
  // Delay counts as on when the session has delay data and the mode is 2 as well; either one alone
  // is not enough.
  m_bDelay = s.GetInt(knSession::NV_DELAY_DATA) == 1 && s.GetInt(knSession::NV_DELAY_MODE) == 2;
  m_bVCM = s.GetInt(knSession::NV_HETEROSCEDASTICITY) == knSession::HETER_VCV_MATRIX;
}

void knOutputDisplayManager::AddMultiViewCohort(int iCohortIndex, int iTrendknotIndex, const std::string& sCohortName,
                                                const std::string& sFullCohortName, const std::string& sItemName,
                                                const std::string& sNameWithoutTrendknot, int iTrueCohortIndex,
                                                int iSubCohortOffset) {
  // Entries are shown in the order they were added, and ForEachEntry derives their alternating
  // colour from that order.
  m_vMultiView.push_back({iCohortIndex, iTrendknotIndex, sCohortName, sFullCohortName, sItemName,
                          sNameWithoutTrendknot, iTrueCohortIndex, iSubCohortOffset});
}

// ---- accessors ------------------------------------------------------------------

std::string knOutputDisplayManager::GetGridText(int iGrid, int iCol, int iRow) const {
  // A registered grid answers for itself and the cache is not consulted, so values cached before
  // the registration are no longer seen through this getter. The other grid getters that have a
  // cache follow the same rule.
  if (const knGridSink* g = m_apGrids.at(static_cast<size_t>(iGrid))) return g->GetCell(iCol, iRow);
  return m_cCache.GetText(iGrid, iCol, iRow);
}

std::string knOutputDisplayManager::GetGridColumnHeaderText(int iGrid, int iCol) const {
  if (const knGridSink* g = m_apGrids.at(static_cast<size_t>(iGrid))) return g->GetColumnHeaderText(iCol);
  return m_cCache.GetColumnHeaderText(iGrid, iCol);
}

bool knOutputDisplayManager::IsGridColumnVisible(int iGrid, int iCol) const {
  if (const knGridSink* g = m_apGrids.at(static_cast<size_t>(iGrid))) return g->IsColumnVisible(iCol);
  return m_cCache.IsColumnVisible(iGrid, iCol);
}

int knOutputDisplayManager::GetNumGridRows(int iGrid) const {
  if (const knGridSink* g = m_apGrids.at(static_cast<size_t>(iGrid))) return g->GetRowCount();
  return m_cCache.GetRowCount(iGrid);
}

int knOutputDisplayManager::GetNumGridColumns(int iGrid) const {
  if (const knGridSink* g = m_apGrids.at(static_cast<size_t>(iGrid))) return g->GetColumnCount();
  return m_cCache.GetColumnCount(iGrid);
}

std::string knOutputDisplayManager::GetLabelText(int iLabel) const {
  // Numbers from enNumLabelControls upwards have no slot in the control array, where at() would
  // throw; they are answered from the cache.
  if (iLabel < enNumLabelControls)
    if (const knLabelSink* l = m_apLabels.at(static_cast<size_t>(iLabel))) return l->GetText();
  return m_cCache.GetLabelText(iLabel);
}

bool knOutputDisplayManager::IsLabelVisible(int iLabel) const {
  if (iLabel < enNumLabelControls)
    if (const knLabelSink* l = m_apLabels.at(static_cast<size_t>(iLabel))) return l->IsVisible();
  return m_cCache.IsLabelVisible(iLabel);
}

// Reads the cache even when a panel is registered, which works because SetPanelVisibility writes
// it in both cases.
bool knOutputDisplayManager::IsPanelVisible(int iPanel) const { return m_cCache.IsPanelVisible(iPanel); }

void knOutputDisplayManager::SetGridValue(int iGrid, int iCol, int iRow, const std::string& sValue) {
  // Returning the void call leaves the method before the cache write, so a registered grid's text
  // is kept in the window alone. The column, count and label setters below use the same form.
  if (knGridSink* g = m_apGrids.at(static_cast<size_t>(iGrid))) return g->SetCell(iCol, iRow, sValue);
  m_cCache.SetText(iGrid, iCol, iRow, sValue);
}

void knOutputDisplayManager::SetGridColumnHeaderText(int iGrid, int iCol, const std::string& sText) {
  if (knGridSink* g = m_apGrids.at(static_cast<size_t>(iGrid))) return g->SetColumnHeaderText(iCol, sText);
  m_cCache.SetColumnHeaderText(iGrid, iCol, sText);
}

void knOutputDisplayManager::SetGridColumnVisibility(int iGrid, int iCol, bool bVisible) {
  if (knGridSink* g = m_apGrids.at(static_cast<size_t>(iGrid))) return g->SetColumnVisible(iCol, bVisible);
  m_cCache.SetColumnVisible(iGrid, iCol, bVisible);
}

void knOutputDisplayManager::SetGridColumnCount(int iGrid, int n) {
  if (knGridSink* g = m_apGrids.at(static_cast<size_t>(iGrid))) return g->SetColumnCount(n);
  m_cCache.SetColumnCount(iGrid, n);
}

void knOutputDisplayManager::SetGridRowCount(int iGrid, int n) {
  if (knGridSink* g = m_apGrids.at(static_cast<size_t>(iGrid))) return g->SetRowCount(n);
  m_cCache.SetRowCount(iGrid, n);
}

void knOutputDisplayManager::SetGridVisibility(int iGrid, bool bVisible) {
  // Recorded with or without a control, because knGridSink can set its visibility but has no way
  // to report it.
  m_abGridVisible.at(static_cast<size_t>(iGrid)) = bVisible;
  if (knGridSink* g = m_apGrids.at(static_cast<size_t>(iGrid))) g->SetVisible(bVisible);
}

void knOutputDisplayManager::SetLabelText(int iLabel, const std::string& sText) {
  if (knLabelSink* l = m_apLabels.at(static_cast<size_t>(iLabel))) return l->SetText(sText);
  m_cCache.SetLabelText(iLabel, sText);
}

void knOutputDisplayManager::SetLabelVisibility(int iLabel, bool bVisible) {
  if (knLabelSink* l = m_apLabels.at(static_cast<size_t>(iLabel))) return l->SetVisible(bVisible);
  m_cCache.SetLabelVisible(iLabel, bVisible);
}

void knOutputDisplayManager::SetPanelVisibility(int iPanel, bool bVisible) {
  // The cache is written first and unconditionally, since it is what IsPanelVisible reads.
  m_cCache.SetPanelVisible(iPanel, bVisible);
  if (knPanelSink* p = m_apPanels.at(static_cast<size_t>(iPanel))) p->SetVisible(bVisible);
}

// Widths belong to real controls: without one the value is dropped and GetGridColumnWidth reports
// 0. A width above kMaxColumnWidth is cut to it.
void knOutputDisplayManager::SetGridColumnWidth(int iGrid, int iCol, int iWidth) {
  if (knGridSink* g = m_apGrids.at(static_cast<size_t>(iGrid)))
    g->SetColumnWidth(iCol, iWidth > kMaxColumnWidth ? kMaxColumnWidth : iWidth);
}

int knOutputDisplayManager::GetGridColumnWidth(int iGrid, int iCol) const {
  if (const knGridSink* g = m_apGrids.at(static_cast<size_t>(iGrid))) return g->GetColumnWidth(iCol);
  return 0;
}

// Applies the same limits as knGridLayout::ClampHeaderHeight, so a height that came from the
// layout passes unchanged.
void knOutputDisplayManager::SetGridColumnHeaderHeight(int iGrid, int iHeight) {
  if (knGridSink* g = m_apGrids.at(static_cast<size_t>(iGrid)))
    g->SetColumnHeaderHeight(iHeight < 4 || iHeight > 32768 ? 4 : iHeight);
}

// Row colours are not cached; without a registered grid the call has no effect.
void knOutputDisplayManager::SetGridRowBackColor(int iGrid, int iRow, const std::string& sColour) {
  if (knGridSink* g = m_apGrids.at(static_cast<size_t>(iGrid))) g->SetRowBackColor(iRow, sColour);
}

// ---- helpers ---------------------------------------------------------------------

int knOutputDisplayManager::GetModelIndexFromTrendknotIndex(int iKNIndex) const {
  // Without a session the number of trendknots is itself the model position, with negative values
  // taken as 0. With one, the session's own settings decide.
  if (Session() == nullptr) return iKNIndex < 0 ? 0 : iKNIndex;
  return Trendknot_MS_ExcelFuncs::GetModelIndexFromTrendknotIndex(iKNIndex, *Session());
}

int knOutputDisplayManager::GetCalcDataBestFitTrendknotIndex(const knCalcData& record) { return record.GetBestFit(); }

// Like OptionOn, it reads the handler directly, so a handler must be set first.
int knOutputDisplayManager::Option(int iId) const {
  return m_pHandler->GetOutputDisplayOptions().GetInt(iId);
}

bool knOutputDisplayManager::OptionOn(int iId) const {
  return m_pHandler->GetOutputDisplayOptions().GetBool(iId);
}

std::string knOutputDisplayManager::RegionFormatValue(const std::string& text) const {
  return knTableText::RegionFormatValue(text, Option(OutputDisplayOptions::OO_DECIMAL_SEPARATOR));
}

// The number is formatted and trimmed first; the decimal separator from the output options is
// applied to the finished text.
std::string knOutputDisplayManager::Number(int iWidth, int iPrecision, double dValue) const {
  return RegionFormatValue(knTableText::FixedTrimmed(iWidth, iPrecision, dValue));
}

std::string knOutputDisplayManager::GetCohortName(const knCalcData& record, int iOffset, bool bIsMultiView) const {
  // Later names win: the custom group label replaces the record's label, and outside multi-view a
  // jump or comparability-ratio session replaces both with the name for iOffset. The delay variant
  // of that name is used when m_bDelay is set too.
  std::string name = record.GetCohortLabelLastVar(-1);
  if (!m_sCustomAgeName.empty()) name = m_sCustomAgeName;
  if (!bIsMultiView && m_bJCR)
    name = m_bDelay ? knGraphTexts::GetJCRDelayNonDelayName(*Session(), iOffset)
                    : knGraphTexts::GetJCRName(*Session(), iOffset);
  return name;
}

void knOutputDisplayManager::SetCustomGroupLabel(int iCohortIndex) {
  // Cleared before the checks, so an early return leaves no label from the previous cohort behind.
  m_sCustomAgeName.clear();
  const int n = Session()->GetNumAdjustmentFormats();
  if (!Session()->GetAdjGroupLabels().GetHasAdjustGroupLabels() || n == 0 || iCohortIndex < 0) return;
  // The formats repeat along the cohort index: with 3 formats, cohort 7 takes format 7 % 3 = 1.
  // The test for n == 0 above keeps the remainder from dividing by zero.
  m_sCustomAgeName = Session()->GetAdjustmentFormat(iCohortIndex % n).label.GetCString();
}

bool knOutputDisplayManager::AreCurvesParallel(const View& view) const {
  return view.combined != nullptr && view.combined->IsComparisonParallel();
}

// With an error display set, the error ends here and the refresh returns normally; otherwise the
// caller of the refresh gets the exception.
void knOutputDisplayManager::ShowError(const KnException& e, const char* /*entryPoint*/) {
  if (m_fErrorDisplay) {
    m_fErrorDisplay(e);
    return;
  }
  throw e;
}

// Returns the index of the new last row: a grid with 3 rows grows to 4 and the result is 3.
int knOutputDisplayManager::AppendRow(int iGrid) {
  const int row = GetNumGridRows(iGrid);
  SetGridRowCount(iGrid, row + 1);
  return row;
}

// Removes the rows and hides the grid; the column count and headers stay as they were. With
// bHideTitleLabel false the title labels are left alone.
void knOutputDisplayManager::ClearGrid(int iGrid, bool bHideTitleLabel) {
  SetGridRowCount(iGrid, 0);
  SetGridVisibility(iGrid, false);
  if (!bHideTitleLabel) return;
  // The titles the loaders show with their grids go with them.
  switch (iGrid) {
    case dgvDataGrid: SetLabelVisibility(lblDataGrid, false); break;
    case dgvMEModelStatGrid: SetLabelVisibility(lblMEModelStatGridTitle, false); break;
    case dgvMEEstimatedTrendknotsGrid: SetLabelVisibility(lblMEEstimatedTrendknotsTitle, false); break;
    // The heading over both coefficient grids goes with this one, so clearing just the
    // general-parameterization grid leaves it in place.
    case dgvMECoeffsStdParamsGrid:
      SetLabelVisibility(lblMECoeffsTitle, false);
      SetLabelVisibility(lblMECoeffsStdParamsTitle, false);
      break;
    case dgvMECoeffsGenParamsGrid:
      SetLabelVisibility(lblMECoeffsGenParamsTitle, false);
      SetLabelVisibility(lblMECoeffsGenFooter1, false);
      break;
    case dgvMECorrGrid: SetLabelVisibility(lblMECorrTitle, false); break;
    case dgvMECovarGrid: SetLabelVisibility(lblMECovarTitle, false); break;
    case dgvMEJumpGrid: SetLabelVisibility(lblMEJumpGridTitle, false); break;
    case dgvMECompRatioGrid: SetLabelVisibility(lblMECompRatioTitle, false); break;
    // Grids of the other tabs have no case here; their refresh methods hide the titles themselves,
    // as RefreshTrendsTab does.
    default: break;
  }
}

std::string knOutputDisplayManager::XText(double dX, int iPrecision, int iWidth) const {
  // Custom x labels: the independent variable's format label of the value.
  if (m_pHandler->GetGraphDisplayOptions().GetBool(GraphDisplayOptions::GO_CUSTOM_X_LABELS)) {
    const knVariable& x = Session()->GetKNVar(knSession::KV_INDEPENDENT);
    if (x.HasFormat()) {
      KnString label;
      // Labels are looked up by an int, so the value is turned into text and back through
      // std::stoi. When the variable has no format or the label found is empty, the plain number
      // below is used.
      const std::string value = knTableText::CompressBlanks(knTableText::Fixed(14, 0, dX));
      x.GetLabel(std::stoi(value), label);
      if (label.GetLength() > 0) return label.GetCString();
    }
  }
  return Number(iWidth, iPrecision, dX);
}

// ---- the models in view --------------------------------------------------------------

knOutputDisplayManager::View knOutputDisplayManager::BuildView(int iCohortIndex, int iTrendknotIndex,
                                                               int iComparisonCohortIndex, int iRelationship,
                                                               const int iaTrendknotIndex[6],
                                                               const std::string& sCohortName,
                                                               bool bMultiView) const {
  // Four kinds of view are tried in order: a multi-view entry, a comparison of two cohorts, the
  // sub-models of a jump or delay session, and a single cohort. The first that applies returns, so
  // a multi-view entry is not split into sub-models even in a jump session.
  View view;
  view.cohort = iCohortIndex;
  view.cohortName = sCohortName;
  view.multiView = bMultiView;
  knCalcHandler& handler = *m_pHandler;
  // Assignment copies the record whole (the copy constructor leaves out the
  // best-fit models of the clusters and the cluster MADWD results).
  auto copy = [&](int index) {
    // The view shares ownership of its own copy, so it does not depend on the handler's record
    // after this point.
    auto record = std::make_shared<knCalcData>();
    *record = handler.GetCalcData(index);
    return record;
  };
  // A number of trendknots as a model position; -1: the record's final model.
  auto modelOf = [&](const knCalcData& record, int trendknots) {
    if (trendknots < 0) {
      // A record without a best fit reports a negative index; position 0 stands in for it.
      const int best = record.GetBestFitModelIndex();
      return best < 0 ? 0 : best;
    }
    return GetModelIndexFromTrendknotIndex(trendknots);
  };
  if (bMultiView) {
    Shown s;
    s.record = copy(iCohortIndex);
    s.model = modelOf(*s.record, iTrendknotIndex);
    s.label = sCohortName;
    view.models.push_back(std::move(s));
    view.plainCohort = false;
    return view;
  }
  // A comparison index of 0 or less means that no second cohort is chosen, and the code goes on to
  // the cases below.
  if (m_bComparison && iComparisonCohortIndex >= 1) {
    std::vector<std::unique_ptr<knCalcData>> records;
    handler.GetCalcDataVector(iCohortIndex, iComparisonCohortIndex, records);
    view.plainCohort = false;
    // The first two records are the compared cohorts and the third is their combination. With
    // fewer than three, control falls through to the cases below, with plainCohort already false.
    if (records.size() >= 3) {
      view.comparison = true;
      // Ownership moves from the vector to the view, so this entry of records is null from here
      // on.
      view.combined = std::shared_ptr<knCalcData>(std::move(records[2]));
      // Relationship 0 shows the combined record with the requested number of trendknots; for
      // other relationships the -1 makes modelOf take its final model.
      view.combinedModel = modelOf(*view.combined, iRelationship == 0 ? iTrendknotIndex : -1);
      view.parallelShown = iRelationship == 0;
      for (int c = 0; c < 2; ++c) {
        Shown s;
        s.record = std::shared_ptr<knCalcData>(std::move(records[static_cast<size_t>(c)]));
        // The two cohorts take their numbers from different parameters: the first from
        // iTrendknotIndex, the second from element 0 of the array.
        s.model = modelOf(*s.record, c == 0 ? iTrendknotIndex : iaTrendknotIndex[0]);
        s.label = GetCohortName(*s.record, c, false);
        s.slot = s.group = c;
        s.colour = c == 0 ? "White" : "PaleTurquoise";
        view.models.push_back(std::move(s));
      }
      return view;
    }
  }
  const knCohortRecordLayout layout(*Session());
  if (layout.IsJCR() || layout.IsDelay()) {
    view.plainCohort = false;
    const char* colours[3] = {"White", "PaleTurquoise", "PaleGreen"};
    int shown = 0;
    for (int slot = 0; slot < layout.GetRecordsPerCohort() && slot < kNumSubModelSlots; ++slot) {
      // Here a negative number means that the slot is not shown, unlike in the other cases, where
      // modelOf reads it as the final model.
      if (iaTrendknotIndex[slot] < 0) continue;
      const int index = layout.GetRecordIndex(iCohortIndex, slot);
      // A slot whose record would lie past the base cohorts is left out instead of being read from
      // the handler.
      if (index >= handler.GetNumBaseCohorts()) continue;
      Shown s;
      s.record = copy(index);
      s.model = modelOf(*s.record, iaTrendknotIndex[slot]);
      s.label = GetCohortName(*s.record, slot, false);
      s.slot = slot;
      // Data tab groups: one per analysis type (a jump / comparability-ratio
      // run, in row blocks by kind of data), else delay and non-delay.
      s.group = layout.IsJCR() ? layout.GetSubModelOfSlot(slot) : (layout.IsDelaySlot(slot) ? 0 : 1);
      // Colours follow the count of models shown, not the slot: with slots 0 and 2 shown they are
      // White and PaleTurquoise, so a skipped slot leaves no gap.
      s.colour = colours[shown % 3];
      ++shown;
      view.models.push_back(std::move(s));
    }
    return view;
  }
  Shown s;
  s.record = copy(iCohortIndex);
  s.model = modelOf(*s.record, iTrendknotIndex);
  // A name given by the caller wins over the record's full label. GetCohortName is not used here,
  // so a custom group label does not appear.
  s.label = sCohortName.empty() ? std::string(s.record->GetCohortLabelFull()) : sCohortName;
  view.models.push_back(std::move(s));
  return view;
}

// Calls load once per stored multi-view entry, or once for the chosen cohort. Multi-view with an
// empty list is treated as the single case, so load runs at least once unless building the view
// throws.
template <class Loader>
void knOutputDisplayManager::ForEachEntry(bool bIsMultiView, int iCohortIndex, int iTrendknotIndex,
                                          int iComparisonCohortIndex, int iRelationship,
                                          const int iaTrendknotIndex[6], const std::string& sCohortName,
                                          Loader&& load) {
  if (bIsMultiView && !m_vMultiView.empty()) {
    // Multi-view entries carry no sub-model choice and no comparison, hence the -1 values handed
    // to BuildView.
    const int none[6] = {-1, -1, -1, -1, -1, -1};
    for (size_t e = 0; e < m_vMultiView.size(); ++e) {
      const MultiView_Cohort_Storage& entry = m_vMultiView[e];
      View view = BuildView(entry.iCohortIndex, entry.iTrendknotIndex, -1, -1, none,
                            entry.sCohortName + " - " + entry.sItemName, true);
      // Uses the entry's name without its trendknot part, next to the label above, which is built
      // from the item name.
      view.selectionName = entry.sCohortName + " - " + entry.sNameWithoutTrendknot;
      // Entries at even positions are White and odd ones PaleTurquoise, which sets neighbouring
      // cohorts apart in a shared grid.
      load(view, e % 2 == 0 ? "White" : "PaleTurquoise");
    }
    return;
  }
  const View view = BuildView(iCohortIndex, iTrendknotIndex, iComparisonCohortIndex, iRelationship, iaTrendknotIndex,
                              sCohortName, false);
  load(view, "White");
}

// ---- refresh entry points ---------------------------------------------------------------

void knOutputDisplayManager::RefreshDataTab(bool bIsMultiView, int iCohortIndex, int iTrendknotIndex,
                                            int iComparisonCohortIndex, int iComparisonRelationshipIndex,
                                            const int iaTrendknotIndex[6], const std::string& sCohortName,
                                            const std::string& /*sCurrentComparisonCohortName*/) {
  try {
    KnWithCallpath("RefreshDataTab()", kClass, [&] {
      // Clearing happens once, ahead of ForEachEntry; inside the loader each multi-view entry
      // would wipe the rows of the one before it.
      ClearGrid(dgvDataGrid);
      ClearGrid(dgvVarianceCovarianceMatrix);
      for (int l : {lblDataTabBadCohortFootnote, lblDataTabFootnote, lblGroup1Label, lblGroup2Label, lblGroup3Label,
                    lblCovidExclusionFootnote, lblCohortWarningFootnote, lblVarianceCovarianceMatrix}) {
        // Texts are emptied as well as hidden, so a label shown again later cannot bring back the
        // text of the previous cohort.
        SetLabelText(l, "");
        SetLabelVisibility(l, false);
      }
      ForEachEntry(bIsMultiView, iCohortIndex, iTrendknotIndex, iComparisonCohortIndex, iComparisonRelationshipIndex,
                   iaTrendknotIndex, sCohortName, [&](const View& view, const char* colour) {
                     LoadDataGrid(view, colour);
                     // The matrix is loaded for a single selection alone, so in multi-view it
                     // stays cleared and hidden.
                     if (!view.multiView) LoadVarianceCovarianceGrid(view);
                   });
    });
  } catch (const KnException& e) {
    ShowError(e, "RefreshDataTab()");
  }
}

// Returns true when LoadModelGrids reported true for at least one view. After an error that was
// displayed the result is false, even if earlier views had loaded.
bool knOutputDisplayManager::RefreshModelTab(bool bIsMultiView, int iCohortIndex, int iTrendknotIndex,
                                             int iComparisonCohortIndex, int iComparisonRelationshipIndex,
                                             const int iaTrendknotIndex[6], const std::string& sCohortName,
                                             const std::string& /*sCurrentComparisonCohortName*/,
                                             int /*itbcOutputWidth*/) {
  bool shown = false;
  try {
    KnWithCallpath("RefreshModelTab()", kClass, [&] {
      ClearGridVisibilityStorage();
      for (int g : {dgvMEModelStatGrid, dgvMEEstimatedTrendknotsGrid, dgvMECoeffsStdParamsGrid,
                    dgvMECoeffsGenParamsGrid, dgvMECorrGrid, dgvMECovarGrid})
        ClearGrid(g);
      SetLabelText(lblModelEstimatesNote, "");
      SetLabelVisibility(lblModelEstimatesNote, false);
      SetPanelVisibility(pnlMECoeffsGenFooter, false);
      // Reset before the entries are loaded, so row colouring starts from the same state at each
      // refresh.
      m_bKNEstGridRowColorToggle = false;
      // The loader call stands to the left of the ||; the other way round, the first true result
      // would keep the remaining entries from being loaded.
      ForEachEntry(bIsMultiView, iCohortIndex, iTrendknotIndex, iComparisonCohortIndex, iComparisonRelationshipIndex,
                   iaTrendknotIndex, sCohortName,
                   [&](const View& view, const char*) { shown = LoadModelGrids(view) || shown; });
    });
  } catch (const KnException& e) {
    ShowError(e, "RefreshModelTab()");
    return false;
  }
  return shown;
}

void knOutputDisplayManager::RefreshTrendsTab(bool bIsMultiView, int iCohortIndex, int iTrendknotIndex,
                                              int iComparisonCohortIndex, int iComparisonRelationshipIndex,
                                              const int iaTrendknotIndex[6], const std::string& sCohortName,
                                              const std::string& /*sCurrentComparisonCohortName*/,
                                              int /*itbcOutputWidth*/, int /*iActualComparisonCohortIndex*/,
                                              bool& bAPCMissing, bool& bAAPCMissing) {
  // Set before the try block, so the caller gets defined values even when loading fails. The
  // loader then receives the same two flags for each view.
  bAPCMissing = bAAPCMissing = false;
  try {
    KnWithCallpath("RefreshTrendsTab()", kClass, [&] {
      ClearGridVisibilityStorage();
      for (int g : {dgvTrdEstimatedTrendknotsGrid, dgvTrdAPCGrid, dgvTrdAAPCGrid, dgvTrdAAPCCompGrid}) ClearGrid(g);
      // ClearGrid knows no titles for the trend grids, so they are hidden here together with the
      // footnotes.
      for (int l : {lblTrdAPCFootnote, lblTrdEstimatedTrendknotsTitle, lblTrdAPCTitle, lblTrdAAPCTitle,
                    lblTrdAAPCFootnote, lblTrdAAPCCompFootnote, lblAAPCFootnoteHelp, lblTrdAAPCCompTitle,
                    lblTrendsTabNote, lblAPCFootnoteHelp})
        SetLabelVisibility(l, false);
      SetLabelText(lblTrendsTabNote, "");
      ForEachEntry(bIsMultiView, iCohortIndex, iTrendknotIndex, iComparisonCohortIndex, iComparisonRelationshipIndex,
                   iaTrendknotIndex, sCohortName,
                   [&](const View& view, const char*) { LoadTrendGrids(view, bAPCMissing, bAAPCMissing); });
    });
  } catch (const KnException& e) {
    ShowError(e, "RefreshTrendsTab()");
  }
}

void knOutputDisplayManager::RefreshBestFitTab(bool bIsMultiView, int iCohortIndex, int iTrendknotIndex,
                                               int iComparisonCohortIndex, int iComparisonRelationshipIndex,
                                               const int iaTrendknotIndex[6], const std::string& sCohortName,
                                               const std::string& /*sCurrentComparisonCohortName*/,
                                               int /*itbcOutputWidth*/) {
  try {
    KnWithCallpath("RefreshBestFitTab()", kClass, [&] {
      for (int g : {dgvPermTestGrid, dgvBICGrid, dgvModelSelectedGrid, dgvSelectionResultsGrid, dgvMADWDGrid})
        ClearGrid(g);
      for (int l : {lblPermTestTitle, lblBICTitle, lblSelectionResultsTitle, lblMADWDTitle, lblPermutationTabNote})
        SetLabelVisibility(l, false);
      SetLabelText(lblPermutationTabNote, "");
      // These footnotes and their panel are shown before loading starts, unlike the titles above,
      // which begin hidden.
      SetLabelVisibility(lblBestFitFootnote1, true);
      SetLabelVisibility(lblBestFitFootnote2, true);
      SetPanelVisibility(pnlBestFitFooter, true);
      SetLabelText(lblPermTabFinalSelectedModel, "");
      // Starts afresh for each refresh and is then handed to the loader with every view, so an
      // earlier selection does not carry over.
      m_bAnyMADWDModelFailed = false;
      const int perms = Session()->GetInt(knSession::NV_NUM_PERMUTATIONS);
      // The leading asterisk answers the one in the "Number of Permutations*" header. The total
      // counts the observed data as one more: 4499 permutations give "*4500 permutations includes
      // 4499 plus ...".
      SetLabelText(lblNumPermutationsFootnote, "*" + std::to_string(perms + 1) + " permutations includes " +
                                                   std::to_string(perms) + " plus orignial data");
      ForEachEntry(bIsMultiView, iCohortIndex, iTrendknotIndex, iComparisonCohortIndex, iComparisonRelationshipIndex,
                   iaTrendknotIndex, sCohortName,
                   [&](const View& view, const char* colour) {
                     LoadBestFitGrids(view, colour, m_bAnyMADWDModelFailed);
                   });
    });
  } catch (const KnException& e) {
    ShowError(e, "RefreshBestFitTab()");
  }
}

void knOutputDisplayManager::RefreshComparisonTab(bool /*bIsMultiView*/, int iCohortIndex, int iTrendknotIndex,
                                                  int iComparisonCohortIndex, int iComparisonRelationshipIndex,
                                                  const int iaTrendknotIndex[6], const std::string& sCohortName,
                                                  const std::string& /*sCurrentComparisonCohortName*/,
                                                  int /*itbcOutputWidth*/) {
  try {
    KnWithCallpath("RefreshComparisonTab()", kClass, [&] {
      ClearGrid(dgvComparisonTestGrid);
      SetLabelText(lblComparisonTabNote, "");
      SetLabelVisibility(lblComparisonTabNote, false);
      // One view is built even in multi-view mode, whose flag this tab ignores. BuildView decides
      // whether it really holds a comparison, so LoadComparisonGrid can also receive a view
      // without a combined record.
      const View view = BuildView(iCohortIndex, iTrendknotIndex, iComparisonCohortIndex, iComparisonRelationshipIndex,
                                  iaTrendknotIndex, sCohortName, false);
      LoadComparisonGrid(view);
    });
  } catch (const KnException& e) {
    ShowError(e, "RefreshComparisonTab()");
  }
}

// ClearGrid takes the titles of both grids with it, while the footnote panels and the fourth
// comparability footnote have to be hidden separately before the views are loaded.
void knOutputDisplayManager::RefreshJumpTab(bool bIsMultiView, int iCohortIndex, int iTrendknotIndex,
                                            int iComparisonCohortIndex, int iComparisonRelationshipIndex,
                                            const int iaTrendknotIndex[6], const std::string& sCohortName,
                                            const std::string& /*sCurrentComparisonCohortName*/,
                                            int /*itbcOutputWidth*/) {
  try {
    KnWithCallpath("RefreshJumpTab()", kClass, [&] {
      ClearGridVisibilityStorage();
      ClearGrid(dgvMEJumpGrid);
      ClearGrid(dgvMECompRatioGrid);
      SetPanelVisibility(pnlMEJumpModelFootnotes, false);
      SetPanelVisibility(pnlMECompRatioFootnotes, false);
      SetLabelVisibility(lblMECompRatioFootnote4, false);
      ForEachEntry(bIsMultiView, iCohortIndex, iTrendknotIndex, iComparisonCohortIndex, iComparisonRelationshipIndex,
                   iaTrendknotIndex, sCohortName, [&](const View& view, const char*) { LoadJumpGrids(view); });
    });
  } catch (const KnException& e) {
    ShowError(e, "RefreshJumpTab()");
  }
}

void knOutputDisplayManager::RefreshCrossClusterTab(bool /*bIsMultiView*/, int iCohortIndex, int iTrendknotIndex,
                                                    int iComparisonCohortIndex, int iComparisonRelationshipIndex,
                                                    const int iaTrendknotIndex[6], const std::string& sCohortName,
                                                    const std::string& /*sCurrentComparisonCohortName*/,
                                                    int /*itbcOutputWidth*/) {
  try {
    KnWithCallpath("RefreshCrossClusterTab()", kClass, [&] {
      // Relies on the cluster grids being numbered without a gap from dgvInitialCompressionGrid to
      // dgvClusterSummary. A grid number added between them is cleared here too; one added outside
      // the range is not.
      for (int g = dgvInitialCompressionGrid; g <= dgvClusterSummary; ++g) ClearGrid(g);
      // Shown again only with the clusters' MADWD.
      for (int l : {lblBestClusters, lblClusterMADWDTitle, lblBestClusterFootnote}) SetLabelVisibility(l, false);
      // As on the comparison tab, one view is built from the selected cohort and the multi-view
      // list is not used.
      const View view =
          BuildView(iCohortIndex, iTrendknotIndex, iComparisonCohortIndex, iComparisonRelationshipIndex,
                    iaTrendknotIndex, sCohortName, false);
      LoadCrossClusterGrids(view);
    });
  } catch (const KnException& e) {
    ShowError(e, "RefreshCrossClusterTab()");
  }
}
