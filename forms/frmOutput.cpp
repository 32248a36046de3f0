/*
 * Joins the calculation results, the display filter and the cohort tree for the output window. The
 * constructor works out what this output allows, and BuildTree combines those limits with the
 * requested filter before the tree is built. Later questions, such as the model in view or the x
 * values, are answered from the tree's current checks and the handler's records, so they follow
 * each selection. A change between numbers and labels needs SetNumericValues, then ReadTreeInput,
 * then BuildTree to reach the tree.
 */
#include "forms/frmOutput.h"

#include <utility>

#include "display/knAAPCTools.h"
#include "display/knCohortRecordLayout.h"
#include "forms/knCohortTreeSource.h"
#include "forms/knDisplayOptionRules.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "session/GraphDisplayOptions.h"
#include "session/knSession.h"

frmOutput::frmOutput(knCalcHandler& handler, const knCohortDisplayFilter& filter, knCohortTreeInput input)
    : handler_(handler), filter_(filter), treeInput_(std::move(input)) {
  const knSession& session = GetSession();
  // The enable flags are computed from the output and replace those of the filter passed in.
  filter_.bEnableInvalidCohorts = handler_.GetNumBadCohorts() > 0;
  filter_.bEnableInvalidModels = session.GetBool(knSession::NV_MADWD);
  // One cohort the user left out is enough to turn this on.
  filter_.bEnableExcludedCohorts = false;
  for (int i = 0; i < session.GetUserSelectedUseCohortSize(); ++i)
    filter_.bEnableExcludedCohorts = filter_.bEnableExcludedCohorts || !session.GetUserSelectedUseCohort(i);
  const knCohortRecordLayout layout(session);
  // Several models at once are not offered for the pairs of a comparison.
  if (IsPairwiseComparison() && !layout.IsJCR() && !layout.IsDelay()) {
    // Both flags are cleared: the enabled one is what stops a later BuildTree from turning the
    // view on again.
    filter_.bViewMultipleCohortsSimultaneouslyEnabled = false;
    filter_.bViewMultipleCohortsSimultaneously = false;
  }
}

const knSession& frmOutput::GetSession() const { return *handler_.GetSession(); }

void frmOutput::BuildTree(const knCohortDisplayFilter& filter) {
  // The choices come from the caller and the enable flags from the filter in force, so a caller
  // cannot widen what this output allows. A multiple-model view that is requested but not enabled
  // becomes false.
  knCohortDisplayFilter next = filter;
  next.bEnableInvalidCohorts = filter_.bEnableInvalidCohorts;
  next.bEnableExcludedCohorts = filter_.bEnableExcludedCohorts;
  next.bEnableInvalidModels = filter_.bEnableInvalidModels;
  next.bViewMultipleCohortsSimultaneouslyEnabled = filter_.bViewMultipleCohortsSimultaneouslyEnabled;
  next.bViewMultipleCohortsSimultaneously =
      next.bViewMultipleCohortsSimultaneously && next.bViewMultipleCohortsSimultaneouslyEnabled;
  filter_ = next;
  tree_.SetMultipleView(filter_.bViewMultipleCohortsSimultaneously);
  tree_.Build(treeInput_, filter_);
}

void frmOutput::OpenOnFirstValidCohort() {
  for (const knCohortTreeRecord& r : tree_.Records()) {
    if (r.gbHasCheckbox && !r.gbShowBadCohortIcon && !r.gbShowExcludedByUserIcon) {
      // The cohort is selected in single-model mode and the filter's mode is put back afterwards,
      // which is how the default models get checked in multiple-model view too. When no record
      // qualifies, the selection is left alone.
      tree_.SetMultipleView(false);
      tree_.SetCohortIndex(r.giCohortIndex);
      tree_.SetMultipleView(filter_.bViewMultipleCohortsSimultaneously);
      return;
    }
  }
}

// Stores the state only. On true the caller still has to read the input and build the tree again.
bool frmOutput::SetNumericValues(bool on) {
  if (on == numericValues_) return false;
  numericValues_ = on;
  return true;
}

// Replaces the input but not the tree, which shows the old names until BuildTree runs.
void frmOutput::ReadTreeInput() { treeInput_ = knMakeCohortTreeInput(handler_, numericValues_); }

bool frmOutput::SelectModels(int32_t node, int command) {
  if (command < kCheckBelow || command > kUncheckAll || !filter_.bViewMultipleCohortsSimultaneously) return false;
  const bool below = command == kCheckBelow || command == kUncheckBelow;
  const bool check = command == kCheckBelow || command == kCheckAll;
  const std::vector<knCohortTreeRecord>& records = tree_.Records();
  const auto n = static_cast<int32_t>(records.size());
  if (below && node < 0) return false;
  // The children of each node in record order (a parent comes before them).
  std::vector<std::vector<int32_t>> children(records.size());
  std::vector<int32_t> pending;
  // For the commands on all models, each record without a parent in range starts a walk. For the
  // commands below a node, these are left out and the given node is the only start.
  for (int32_t i = 0; i < n; ++i) {
    const int32_t parent = records[static_cast<size_t>(i)].giParentIndex;
    if (parent >= 0 && parent < n) children[static_cast<size_t>(parent)].push_back(i);
    else if (!below) pending.push_back(i);
  }
  if (below) pending.push_back(node);
  // Depth first, the last pushed first.
  while (!pending.empty()) {
    const int32_t r = pending.back();
    pending.pop_back();
    if (r < 0 || r >= n) continue;
    // Children 3 and 5 are pushed in that order, so 5 and everything under it is handled before 3.
    // The start node itself is handled as well as those below it.
    for (int32_t child : children[static_cast<size_t>(r)]) pending.push_back(child);
    const knCohortTreeRecord& record = records[static_cast<size_t>(r)];
    // Click is sent only where the check differs from the wanted state, so models that are already
    // right are not touched.
    if (record.gbHasCheckbox && record.gbChecked != check) tree_.Click(r);
  }
  return true;
}

bool frmOutput::HasByVarsToFilter() const {
  const knSession& session = GetSession();
  const knCohortRecordLayout layout(session);
  // A run with both jump and delay parts accounts for two by-variables: with 2 in the session
  // there is nothing to filter, with 3 there is one.
  return session.GetNumByVars() > (layout.IsJCR() ? 1 : 0) + (layout.IsDelay() ? 1 : 0);
}

std::string frmOutput::ByVarSummary(const knCohortDisplayFilter& filter) const {
  return filter.GetSelectedByVarNames(IsPairwiseComparison());
}

frmOutput::ModelInView frmOutput::GetModelInView() const {
  const knCohortRecordLayout layout(GetSession());
  const int32_t cohort = tree_.GetCohortIndex();
  // The two lists run in parallel: entry i of each describes the same checked record.
  std::vector<int32_t> checkedSlots, knots;
  for (const knCohortTreeRecord& r : tree_.Records()) {
    // Records with a negative trendknot index carry no model and are passed over, as are checks in
    // other cohorts.
    if (!r.gbChecked || r.giCohortIndex != cohort || r.giTrendknotIndex < 0) continue;
    // A record outside any block counts as slot 0.
    checkedSlots.push_back(r.giBlock < 0 ? 0 : r.giBlock);
    knots.push_back(r.giTrendknotIndex);
  }
  const int32_t slot = knModelInViewSlot(checkedSlots, layout.IsDelay() && !layout.IsJCR());
  // The first checked record in the chosen slot supplies the knots. Without a match, the cohort's
  // slot 0 record is returned with -1 knots, which callers must test before using it as a model
  // number.
  for (size_t i = 0; i < checkedSlots.size(); ++i)
    if (checkedSlots[i] == slot) return ModelInView{layout.GetRecordIndex(cohort, slot), knots[i]};
  return ModelInView{layout.GetRecordIndex(cohort, 0), -1};
}

knOutputCommandState frmOutput::CommandStates() const {
  return knOutputCommandStates(tree_.GetNumberOfTreeChecks() > 0, IsMultipleView(), IsLogLinear(),
                               GetSession().GetNumByVars());
}

knDisplayOptionsModel::Inputs frmOutput::DisplayOptionsInputs(int32_t currentTab, bool numericValues) const {
  const knSession& session = GetSession();
  const GraphDisplayOptions& graph = handler_.GetGraphDisplayOptions();
  const int32_t jumpCr = session.GetInt(knSession::NV_JUMP_CR_MODEL);
  knDisplayOptionsModel::Inputs inputs;
  inputs.logLinear = IsLogLinear();
  inputs.currentTab = currentTab;
  inputs.advancedType = session.GetInt(knSession::NV_ADVANCED_ANALYSIS);
  inputs.standardErrors = HasStandardErrors();
  inputs.jumpRun = knIsJumpRun(jumpCr);
  inputs.crRun = knIsCrRun(jumpCr);
  inputs.multipleModels = IsMultipleView();
  // This is the caller's value, not the numericValues_ member.
  inputs.numericValues = numericValues;
  inputs.varCovarInput = IsVarianceCovarianceFit();
  // The axis ranges come from the handler's graph options, not from the session.
  inputs.chart.xMin = graph.GetDouble(GraphDisplayOptions::GO_X_MIN);
  inputs.chart.xMax = graph.GetDouble(GraphDisplayOptions::GO_X_MAX);
  inputs.chart.xStep = graph.GetDouble(GraphDisplayOptions::GO_X_STEP);
  inputs.chart.yMin = graph.GetDouble(GraphDisplayOptions::GO_Y_MIN);
  inputs.chart.yMax = graph.GetDouble(GraphDisplayOptions::GO_Y_MAX);
  inputs.chart.yStep = graph.GetDouble(GraphDisplayOptions::GO_Y_STEP);
  return inputs;
}

std::vector<double> frmOutput::DisplayOptionsXValues() const {
  const int32_t minKnots = GetMinKnots();
  const ModelInView view = GetModelInView();
  // Models are numbered from the minimum number of knots: with a minimum of 1, a view of 3 knots
  // is model 2. A view below the minimum has no such model and gives no values.
  if (view.trendknots < minKnots) return {};
  return Trendknot_MS_ExcelFuncs::GetModelXValues(handler_.GetCalcData(view.record).GetModel(view.trendknots - minKnots));
}

std::vector<double> frmOutput::AAPCXValues() const {
  const ModelInView view = GetModelInView();
  // Unlike the display options, this falls back to model 0 when nothing is checked or the index
  // would be negative, so the ranges dialog still gets x values.
  const int32_t model = view.trendknots < 0 ? 0 : view.trendknots - GetMinKnots();
  return Trendknot_MS_ExcelFuncs::GetModelXValues(handler_.GetCalcData(view.record).GetModel(model < 0 ? 0 : model));
}

int32_t frmOutput::GetMinKnots() const { return GetSession().GetInt(knSession::NV_MIN_KNOTS); }

int32_t frmOutput::GetMaxKnots() const { return GetSession().GetInt(knSession::NV_MAX_KNOTS); }

bool frmOutput::IsPairwiseComparison() const { return GetSession().GetInt(knSession::NV_ADVANCED_ANALYSIS) == 1; }

bool frmOutput::IsLogLinear() const { return GetSession().GetBool(knSession::NV_LOG_MODEL); }

bool frmOutput::IsPermutationSelection() const {
  return GetSession().GetInt(knSession::NV_MODEL_SELECTION) == knSession::SEL_PERMUTATION;
}

bool frmOutput::IsVarianceCovarianceFit() const {
  return GetSession().GetInt(knSession::NV_HETEROSCEDASTICITY) == knSession::HETER_VCV_MATRIX;
}

bool frmOutput::HasStandardErrors() const {
  // The answer depends on the file version of the results as well as on the session's option.
  return knOutputHasStandardErrors(GetSession().GetInt(knSession::NV_HETEROSCEDASTICITY),
                                   handler_.GetNumericData(knCalcHandler::ND_FILE_VERSION));
}

int32_t frmOutput::GetCIMethod() const { return GetSession().GetInt(knSession::NV_CI_METHOD); }

double frmOutput::GetJumpLocation() const { return GetSession().GetDouble(knSession::NV_JUMP_LOCATION); }
