#include "forms/frmOutput.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "display/knAAPCTools.h"
#include "display/knChart.h"
#include "forms/frmOutputGraph.h"
#include "forms/knCohortTreeSource.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "session/knSession.h"
#include "support/SampleRuns.h"
#include "support/TkTestSupport.h"

namespace {

// The sample with up to one trendknot (short runs), with MADWD, as a
// pairwise run and with jump and comparability-ratio models.
constexpr const char* kPlain = "maximum trendknots=1\n";
constexpr const char* kMadwd = "maximum trendknots=1\nmadwd=true\nmadwd psi value=4.0\n";
constexpr const char* kPairwise = "pairwise=parallel\nmaximum trendknots=1\n";
constexpr const char* kJump =
    "jump model=true\ncomparability ratio=true\ninclude standard analysis=true\njump location=2005\n"
    "comparability ratio value=1.05\ncr variance=0.0001\nmaximum trendknots=1\n";

class frmOutputTest : public tktest::TempDir {
 protected:
  std::string Run(const std::string& name, const std::string& options = "") {
    return tktest::RunSample(dir_, name + ".kno", options);
  }
  // The model over an output with its tree built and opened as the window
  // opens it.
  struct Opened {
    Opened(const std::string& out, const knCohortDisplayFilter& filter)
        : handler(out.c_str(), nullptr), model(handler, filter, knMakeCohortTreeInput(handler, false)) {
      model.BuildTree(model.GetFilter());
      model.OpenOnFirstValidCohort();
    }
    knCalcHandler handler;
    frmOutput model;
  };
  static knCohortDisplayFilter Multiple() {
    knCohortDisplayFilter filter;
    filter.bViewMultipleCohortsSimultaneously = true;
    return filter;
  }
  // Record r lies below (or is) record node.
  static bool Below(const knCohortTree& tree, int32_t r, int32_t node) {
    for (; r >= 0; r = tree.Records()[static_cast<size_t>(r)].giParentIndex)
      if (r == node) return true;
    return false;
  }
  static std::vector<int32_t> Checked(const knCohortTree& tree) {
    std::vector<int32_t> out;
    for (size_t i = 0; i < tree.Records().size(); ++i)
      if (tree.Records()[i].gbChecked) out.push_back(static_cast<int32_t>(i));
    return out;
  }
};

// What the filter may hide follows the output: invalid models only where
// the run tested MADWD, no multiple-model view for the pairs of a
// comparison (even when the filter asks for it), and the view kept where
// it is offered.
TEST_F(frmOutputTest, TheFiltersEnableRulesFollowTheOutput) {
  struct Case {
    const char* name;
    const char* options;
    bool invalidModels, multipleEnabled;
  };
  for (const Case& c : {Case{"plain", kPlain, false, true}, Case{"madwd", kMadwd, true, true},
                        Case{"pairwise", kPairwise, false, false}, Case{"jump", kJump, false, true}}) {
    SCOPED_TRACE(c.name);
    const std::string out = Run(c.name, c.options);
    knCalcHandler handler(out.c_str(), nullptr);
    frmOutput model(handler, Multiple(), knMakeCohortTreeInput(handler, false));
    const knCohortDisplayFilter& f = model.GetFilter();
    EXPECT_EQ(f.bEnableInvalidModels, c.invalidModels);
    EXPECT_EQ(f.bEnableInvalidCohorts, handler.GetNumBadCohorts() > 0);
    EXPECT_FALSE(f.bEnableExcludedCohorts);
    EXPECT_EQ(f.bViewMultipleCohortsSimultaneouslyEnabled, c.multipleEnabled);
    EXPECT_EQ(model.IsMultipleView(), c.multipleEnabled);
    EXPECT_EQ(model.IsPairwiseComparison(), std::string(c.name) == "pairwise");
    // A later filter keeps the output's rules whatever it says.
    knCohortDisplayFilter asked = Multiple();
    asked.bEnableInvalidModels = !c.invalidModels;
    asked.bViewMultipleCohortsSimultaneouslyEnabled = true;
    model.BuildTree(asked);
    EXPECT_EQ(model.GetFilter().bEnableInvalidModels, c.invalidModels);
    EXPECT_EQ(model.IsMultipleView(), c.multipleEnabled);
  }
}

// The window opens on the first valid cohort's default models, in
// multiple-model view too: the final selected model of cohort 0 alone.
TEST_F(frmOutputTest, TheTreeOpensOnTheFirstValidCohort) {
  const std::string out = Run("plain", kPlain);
  for (const bool multiple : {false, true}) {
    SCOPED_TRACE(multiple ? "multiple" : "single");
    Opened opened(out, multiple ? Multiple() : knCohortDisplayFilter());
    const knCohortTree& tree = opened.model.Tree();
    EXPECT_EQ(opened.model.IsMultipleView(), multiple);
    ASSERT_EQ(tree.GetNumberOfTreeChecks(), 1);
    const knCohortTreeRecord& r = tree.Records()[static_cast<size_t>(tree.FirstChecked())];
    EXPECT_EQ(r.giCohortIndex, 0);
    const knCalcData& record = opened.handler.GetCalcData(0);
    EXPECT_EQ(r.giTrendknotIndex,
              static_cast<int32_t>(record.GetModel(record.GetBestFitModelIndex()).GetNumTrendknots()));
  }
}

// The tree menu's selection commands check or uncheck every model below a
// node, or in the whole tree, and only in multiple-model view.
TEST_F(frmOutputTest, SelectionCommandsCheckTheModelsBelowANode) {
  const std::string out = Run("plain", kPlain);
  {
    Opened single(out, knCohortDisplayFilter());
    const std::vector<int32_t> before = Checked(single.model.Tree());
    for (int command : {8, 9, 10, 11}) EXPECT_FALSE(single.model.SelectModels(0, command)) << command;
    EXPECT_EQ(Checked(single.model.Tree()), before);
  }
  Opened opened(out, Multiple());
  frmOutput& model = opened.model;
  const knCohortTree& tree = model.Tree();
  std::set<int32_t> models;
  for (size_t i = 0; i < tree.Records().size(); ++i)
    if (tree.Records()[i].gbHasCheckbox) models.insert(static_cast<int32_t>(i));
  ASSERT_GT(models.size(), 6u);
  // Commands on a node need one; other commands do nothing.
  EXPECT_FALSE(model.SelectModels(-1, frmOutput::kCheckBelow));
  EXPECT_FALSE(model.SelectModels(-1, frmOutput::kUncheckBelow));
  EXPECT_FALSE(model.SelectModels(0, 5));

  EXPECT_TRUE(model.SelectModels(-1, frmOutput::kCheckAll));
  const std::vector<int32_t> all = Checked(tree);
  EXPECT_EQ(std::set<int32_t>(all.begin(), all.end()), models);
  EXPECT_TRUE(model.SelectModels(-1, frmOutput::kUncheckAll));
  EXPECT_TRUE(Checked(tree).empty());

  // The second top-level node: exactly the models below it.
  int32_t node = -1, tops = 0;
  for (size_t i = 0; i < tree.Records().size() && node < 0; ++i)
    if (tree.Records()[i].giParentIndex < 0 && tops++ == 1) node = static_cast<int32_t>(i);
  ASSERT_GE(node, 0);
  std::vector<int32_t> below;
  for (int32_t r : models)
    if (Below(tree, r, node)) below.push_back(r);
  ASSERT_FALSE(below.empty());
  ASSERT_LT(below.size(), models.size());
  EXPECT_TRUE(model.SelectModels(node, frmOutput::kCheckBelow));
  EXPECT_EQ(Checked(tree), below);
  EXPECT_TRUE(model.SelectModels(-1, frmOutput::kCheckAll));
  EXPECT_TRUE(model.SelectModels(node, frmOutput::kUncheckBelow));
  for (int32_t r : models) EXPECT_EQ(tree.Records()[static_cast<size_t>(r)].gbChecked, !Below(tree, r, node)) << r;
}

// The display options and the AAPC ranges open on the checked model of the
// current cohort with its x values; without a check the AAPC ranges take
// the first model and the display options none.
TEST_F(frmOutputTest, TheDialogsOpenOnTheModelInView) {
  const std::string out = Run("plain", kPlain);
  Opened opened(out, knCohortDisplayFilter());
  frmOutput& model = opened.model;
  const knCohortTree& tree = model.Tree();
  ASSERT_TRUE(tree.IsValidCohort(2));
  model.Tree().SetCohortIndex(2);
  const frmOutput::ModelInView view = model.GetModelInView();
  EXPECT_EQ(view.record, 2);
  EXPECT_EQ(view.trendknots, tree.GetTrendknotIndex());
  const knCalcData& record = opened.handler.GetCalcData(2);
  const std::vector<double> x =
      Trendknot_MS_ExcelFuncs::GetModelXValues(record.GetModel(view.trendknots - model.GetMinKnots()));
  ASSERT_FALSE(x.empty());
  EXPECT_EQ(model.DisplayOptionsXValues(), x);
  EXPECT_EQ(model.AAPCXValues(), x);

  const knDisplayOptionsModel::Inputs inputs = model.DisplayOptionsInputs(3, true);
  EXPECT_EQ(inputs.currentTab, 3);
  EXPECT_TRUE(inputs.numericValues);
  EXPECT_TRUE(inputs.logLinear);
  EXPECT_EQ(inputs.advancedType, 0);
  EXPECT_FALSE(inputs.multipleModels);
  EXPECT_FALSE(inputs.varCovarInput);
  EXPECT_FALSE(inputs.jumpRun);
  EXPECT_FALSE(inputs.crRun);
  EXPECT_EQ(inputs.standardErrors, model.HasStandardErrors());

  const knOutputCommandState state = model.CommandStates();
  EXPECT_TRUE(state.options);
  EXPECT_TRUE(state.exportAndPrint);
  EXPECT_TRUE(state.specifyAAPC);
  EXPECT_TRUE(state.redefineByVars);

  // Nothing checked (multiple-model view, which exports and prints nothing).
  Opened none(out, Multiple());
  ASSERT_TRUE(none.model.SelectModels(-1, frmOutput::kUncheckAll));
  ASSERT_EQ(none.model.Tree().GetNumberOfTreeChecks(), 0);
  EXPECT_EQ(none.model.GetModelInView().trendknots, -1);
  EXPECT_TRUE(none.model.DisplayOptionsXValues().empty());
  EXPECT_EQ(none.model.AAPCXValues(),
            Trendknot_MS_ExcelFuncs::GetModelXValues(none.handler.GetCalcData(0).GetModel(0)));
  EXPECT_FALSE(none.model.CommandStates().options);
  EXPECT_FALSE(none.model.CommandStates().exportAndPrint);
  EXPECT_TRUE(none.model.DisplayOptionsInputs(0, false).multipleModels);
}

// A jump / comparability-ratio graph draws one slot per checked sub-model,
// each named; a pairwise graph the pair of the checked comparison.
TEST_F(frmOutputTest, TheGraphSetHasASlotPerCheckedSubModel) {
  {
    const std::string out = Run("jump", kJump);
    Opened opened(out, knCohortDisplayFilter());
    const knCohortTree& tree = opened.model.Tree();
    std::vector<const knCohortTreeRecord*> checked;
    for (const knCohortTreeRecord& r : tree.Records())
      if (r.gbChecked) checked.push_back(&r);
    ASSERT_GE(checked.size(), 2u);
    const frmOutputGraph graph(opened.handler);
    const frmOutputGraph::Set set = graph.SetOf(tree, checked);
    EXPECT_EQ(set.cohort, 0);
    EXPECT_FALSE(set.fullName.empty());
    EXPECT_EQ(set.comparison, 0);
    EXPECT_EQ(set.relationship, -1);
    std::set<int> slots;
    for (const knCohortTreeRecord* r : checked) {
      slots.insert(r->giBlock);
      EXPECT_EQ(set.knots[r->giBlock], r->giTrendknotIndex);
      EXPECT_FALSE(set.names[r->giBlock].empty());
    }
    for (int s = 0; s < frmOutputGraph::kSlots; ++s) {
      if (slots.count(s) != 0) continue;
      EXPECT_EQ(set.knots[s], -1) << s;
      EXPECT_TRUE(set.names[s].empty()) << s;
    }
  }
  {
    const std::string out = Run("pairwise", kPairwise);
    Opened opened(out, knCohortDisplayFilter());
    knCohortTree& tree = opened.model.Tree();
    // The first comparison node's models.
    int32_t pair = -1;
    for (size_t i = 0; i < tree.Records().size() && pair < 0; ++i) {
      const knCohortTreeRecord& r = tree.Records()[i];
      if (r.gbHasCheckbox && r.giComparisonEntry >= 1) pair = static_cast<int32_t>(i);
    }
    ASSERT_GE(pair, 0);
    tree.Click(pair);
    std::vector<const knCohortTreeRecord*> checked;
    for (const knCohortTreeRecord& r : tree.Records())
      if (r.gbChecked) checked.push_back(&r);
    ASSERT_FALSE(checked.empty());
    const frmOutputGraph::Set set = frmOutputGraph(opened.handler).SetOf(tree, checked);
    EXPECT_EQ(set.comparison, tree.GetComparisonEntry());
    EXPECT_GE(set.comparison, 1);
    EXPECT_EQ(set.relationship, tree.GetComparisonRelationshipIndex());
    EXPECT_FALSE(set.names[0].empty());
    EXPECT_GE(set.knots[0], 0);
  }
}

// Each drawn cohort holds maximum trendknots + 2 series, its observed
// points first: the labels are those of every such first series.
TEST_F(frmOutputTest, ObservedPointLabelsAreTheFirstSeriesOfEachCohort) {
  const std::string out = Run("plain", kPlain);
  knCalcHandler handler(out.c_str(), nullptr);
  const frmOutputGraph graph(handler);
  ASSERT_EQ(graph.GetMaxKnots(), 1);
  ASSERT_EQ(graph.SeriesPerCohort(), 3);
  knChart chart;
  for (int s = 0; s < 7; ++s) {
    knChartSeries series;
    for (int p = 0; p < 2; ++p) {
      knChartPoint point;
      point.label = std::to_string(s) + "." + std::to_string(p);
      series.points.push_back(point);
    }
    chart.series.push_back(series);
  }
  EXPECT_EQ(graph.ObservedPointLabels(chart),
            (std::vector<std::vector<std::string>>{{"0.0", "0.1"}, {"3.0", "3.1"}, {"6.0", "6.1"}}));
  EXPECT_TRUE(graph.ObservedPointLabels(knChart{}).empty());
}

}  // namespace
