/*
 * Drives the model behind the display options dialog without a window. A test sets controls by id,
 * then calls Ok, Apply or a single page's check, and looks at three places: the graph and output
 * options the model writes to, the messages kept by the scripted prompter, and the state of the
 * controls. An answer has to be queued before a call that will show a message. Pages are checked
 * and written one after another, so a failure on a later page can leave earlier ones already
 * stored. Defaults take a separate path through the registry.
 */
#include "forms/knDisplayOptionsModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "forms/knRegistry.h"
#include "session/GraphDisplayOptions.h"
#include "session/OutputDisplayOptions.h"
#include "session/knSession.h"
#include "support/TkTestSupport.h"
#include "support/knScriptedPrompter.h"

namespace {

using M = knDisplayOptionsModel;
using G = GraphDisplayOptions;
using O = OutputDisplayOptions;

class knDisplayOptionsModelTest : public tktest::TempDir {
 protected:
  // The options are filled with defaults first, so that each test changes only the values it is
  // about.
  knDisplayOptionsModelTest() {
    output_.SetUninitializedToDefault();
    graph_.SetUninitializedToDefaults();
  }
  // The model works on the fixture's own option objects, which is why a test can read the result
  // of Ok in graph_ and output_.
  std::unique_ptr<M> Make(M::Inputs inputs = {}) {
    return std::make_unique<M>(graph_, output_, session_, inputs, prompter_);
  }
  // Opened on first use and then kept, so all saves in a test go through the same object.
  knRegistry& Registry() {
    if (!registry_) registry_ = std::make_unique<knRegistry>(PathOf("config").c_str(), PathOf("data").c_str());
    return *registry_;
  }
  // Joins caption and text, so one comparison covers both and also the order of the messages.
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const auto& asked : prompter_.GetAsked()) out.push_back(asked.caption + ": " + asked.text);
    return out;
  }
  G graph_;
  O output_;
  knSession session_;
  tktest::knScriptedPrompter prompter_;
  std::unique_ptr<knRegistry> registry_;
};

TEST_F(knDisplayOptionsModelTest, OpeningShowsTheOptionsAndStartsWithApplyOff) {
  output_.SetInt(O::OO_DATA_Y_PREC, 4);
  // A negative precision is not shown as such; the box opens with 0.
  graph_.SetInt(G::GO_X_PRECISION, -1);
  // For the Y axis scale 1 is not the manual one, so the manual box stays unchecked.
  graph_.SetInt(G::GO_Y_SCALE, 1);
  auto m = Make();
  EXPECT_EQ(m->Get(M::YValueDP).text, "4");
  EXPECT_EQ(m->Get(M::GraphXPrec).text, "0");
  EXPECT_FALSE(m->Get(M::YManual).checked);
  EXPECT_FALSE(m->IsApplyEnabled());
  EXPECT_FALSE(m->AreDefaultsEnabled(M::kGraphPage, false));
  EXPECT_TRUE(m->AreDefaultsEnabled(M::kGraphPage, true));
  EXPECT_EQ(m->GetStartPage(), M::kGraphPage);
  EXPECT_EQ(m->Caption(M::ShowAAPCLegend), "Show AAPC Legend*");
  EXPECT_EQ(m->Caption(M::AAPCDP), "AAPC Values");
  // A scale outside the known values stops the dialog from being built at all.
  graph_.SetInt(G::GO_X_SCALE, 3);
  EXPECT_THROW(Make(), KnException);
}

TEST_F(knDisplayOptionsModelTest, BothLegendsAtTopWritesNothing) {
  auto m = Make();
  m->SetChecked(M::ShowLegend, true);
  m->SetChecked(M::ShowAAPCLegend, true);
  m->SetIndex(M::LegendLocation, G::LEGEND_TOP);
  // Also out of range, but the legend check fails first and ends Ok, so this box causes no second
  // message.
  m->SetText(M::XValueDP, "11");
  // Copies taken before Ok, to show that neither set of options was touched.
  const G graphBefore = graph_;
  const O outputBefore = output_;
  prompter_.AnswerMessage(knAnswer::Ok);
  EXPECT_FALSE(m->Ok());
  EXPECT_EQ(Messages(),
            std::vector<std::string>{
                "Warning: The Legend Location must be either Right or Left when displaying both Legends."});
  EXPECT_EQ(graph_.registryOptions[G::GR_LEGEND_LOCATION], graphBefore.registryOptions[G::GR_LEGEND_LOCATION]);
  EXPECT_EQ(output_.options[O::OO_DATA_X_PREC], outputBefore.options[O::OO_DATA_X_PREC]);
}

TEST_F(knDisplayOptionsModelTest, ADataPrecisionOfElevenStopsOkAfterTheGraphIsWritten) {
  auto m = Make();
  m->SetText(M::GraphTitle, "Incidence");
  m->SetText(M::XValueDP, "11");
  prompter_.AnswerMessage(knAnswer::Ok);
  EXPECT_FALSE(m->Ok());
  EXPECT_EQ(Messages(),
            std::vector<std::string>{"Warning: Data Tab: Number of Decimal Places must be an integer between 0 and 10"});
  // The graph page passed its checks before the data page failed, so its title is already stored
  // although Ok returned false.
  EXPECT_STREQ(graph_.GetString(G::GS_GRAPH_TITLE).GetCString(), "Incidence");
  m->SetText(M::XValueDP, "10");
  EXPECT_TRUE(m->Ok());
  EXPECT_EQ(output_.GetInt(O::OO_DATA_X_PREC), 10);
}

// Up to three messages for one OK: axis, legend location, angle; the
// custom-position check only when nothing else failed.
TEST_F(knDisplayOptionsModelTest, GraphChecksRunInTheirOrder) {
  session_.SetBool(knSession::NV_CUSTOM_X_LABELS, true);
  auto m = Make();
  m->SetChecked(M::XManual, true);
  // The minimum must be strictly below the maximum, so equal values are refused. The Y step of 0
  // set below adds no message of its own in this round, because only one axis message is shown.
  m->SetText(M::XMin, "5");
  m->SetText(M::XMax, "5");
  m->SetChecked(M::YManual, true);
  m->SetText(M::YStep, "0");
  m->SetChecked(M::ShowLegend, true);
  m->SetChecked(M::ShowAAPCLegend, true);
  m->SetIndex(M::LegendLocation, G::LEGEND_CUSTOM);
  // Out of range, yet not reported at first: it comes up only in the second round, once the other
  // checks pass.
  m->SetText(M::LegendX, "150");
  m->SetChecked(M::UseCustomLabels, true);
  // This lies between -90 and 90 and is still refused, while the whole number -45 passes later.
  m->SetText(M::LabelAngle, "12.5");
  for (int i = 0; i < 3; ++i) prompter_.AnswerMessage(knAnswer::Ok);
  EXPECT_FALSE(m->ValidateGraph());
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "Warning: The X-Axis Minimum must be less than the X-Axis Maximum",
                            "Warning: The Legend Location must be either Right or Left when displaying both Legends.",
                            "Warning: The Label Angle must be between -90 and 90."}));
  m->SetText(M::XMax, "10");
  m->SetText(M::XStep, "2");
  m->SetText(M::YMin, "0");
  m->SetText(M::YMax, "4");
  m->SetText(M::YStep, "1");
  // With a single legend the custom location is allowed, which lets the check reach the legend's
  // position.
  m->SetChecked(M::ShowAAPCLegend, false);
  m->SetText(M::LabelAngle, "-45");
  prompter_.AnswerMessage(knAnswer::Ok);
  EXPECT_FALSE(m->ValidateGraph());
  EXPECT_EQ(Messages().back(), "Warning: The Legend X Location must be between 0 and 100.\n");
  m->SetText(M::LegendX, "40");
  EXPECT_TRUE(m->ValidateGraph());
  // The two axes number their modes differently: manual is 1 for X but 2 for Y.
  EXPECT_EQ(graph_.GetInt(G::GO_X_SCALE), 1);
  EXPECT_EQ(graph_.GetInt(G::GO_Y_SCALE), 2);
  EXPECT_EQ(graph_.GetInt(G::GO_LABEL_ANGLE), -45);
  EXPECT_EQ(graph_.GetRegInt(G::GR_LEGEND_X), 40);
}

TEST_F(knDisplayOptionsModelTest, StatisticsMessages) {
  struct Case {
    M::Ctl box;
    const char* text;
    const char* message;
  };
  // Each value lies outside its box's range, whose lower end is 3 for the test and p-value boxes
  // and 0 for the others. So 2 fails for FStatDP, while CorrDP needs -1 to fail.
  const Case cases[] = {
      {M::FStatDP, "2",
       "Warning: Model Selection Tab:  Test for Number of Trendknots Number of Decimal PLaces must be an integer "
       "betwwen 3 and 10.\n\n"},
      {M::APCDifference, "12",
       "Warning: Model Selection Tab:  APC Difference Number of Decimal Places must be an integer betwwen 0 and 10."},
      {M::ProbLessAbst, "2",
       "Warning: ALERT:\n\nNumber of Decimal Places for Prob < |t| must be an integer between 3 and 10"},
      {M::PValue, "11", "Warning: ALERT:\n\nNumber of Decimal Places for P-Value must be an integer between 3 and 10"},
      {M::AAPCDP, "11", "Warning: Trends Tab: Number of Decimal Places must be an integer between 0 and 10"},
      {M::CorrDP, "-1",
       "Warning: Model Estimates Tab: Number of Decimal Places must be an integer between 0 and 10"},
  };
  for (const Case& c : cases) {
    // Each case has its own prompter and copy of the output options, so messages and stored values
    // do not carry over to the next.
    tktest::knScriptedPrompter prompter;
    O output = output_;
    M m(graph_, output, session_, {}, prompter);
    m.SetText(c.box, c.text);
    prompter.AnswerMessage(knAnswer::Ok);
    EXPECT_FALSE(m.Ok()) << c.message;
    ASSERT_EQ(prompter.GetAsked().size(), 1u) << c.message;
    EXPECT_EQ(prompter.GetAsked()[0].caption + ": " + prompter.GetAsked()[0].text, c.message);
  }
  auto m = Make();
  // These are all the statistics of the Models page, and at least one must stay checked.
  for (M::Ctl id : {M::ShowModelStats, M::ShowEstKN, M::ShowRegrCoeffs, M::ShowCovar, M::ShowCorr})
    m->SetChecked(id, false);
  prompter_.AnswerMessage(knAnswer::Ok);
  EXPECT_FALSE(m->ValidateModelEstimates());
  EXPECT_EQ(Messages().back(), "Warning: ALERT:\n\nAt least one statistic on the Models Tab must be selected");
}

TEST_F(knDisplayOptionsModelTest, ApplyRedrawsWhatPassedAndLeavesTheSeparator) {
  M::Inputs inputs;
  // Makes this a comparison run, so the comparison page is checked too.
  inputs.advancedType = knSession::AA_COMPARISON;
  auto m = Make(inputs);
  std::vector<M::Redraw> redrawn;
  m->SetRedraw([&](M::Redraw part) { redrawn.push_back(part); });
  m->SetChecked(M::DecSepComma, true);
  m->SetText(M::CompPValue, "2");
  prompter_.AnswerMessage(knAnswer::Ok);
  m->Apply();
  // The comparison page failed, so its part is missing from the list, while the five that passed
  // are redrawn.
  EXPECT_EQ(redrawn, (std::vector<M::Redraw>{M::kRedrawGraph, M::kRedrawData, M::kRedrawModel, M::kRedrawSelection,
                                             M::kRedrawTrends}));
  EXPECT_EQ(Messages().back(),
            "Comparison Tab Error: Comparison Tab:  Comparison P-Value Number of Decimal Places must be an integer "
            "between 3 and 10");
  // Apply does not store the decimal separator even though the comma box is checked; the
  // successful Ok below does. Apply also switches itself off although one page failed.
  EXPECT_EQ(output_.GetInt(O::OO_DECIMAL_SEPARATOR), 0);
  EXPECT_FALSE(m->IsApplyEnabled());
  m->SetText(M::CompPValue, "4");
  EXPECT_TRUE(m->Ok());
  EXPECT_EQ(output_.GetInt(O::OO_DECIMAL_SEPARATOR), 1);
  EXPECT_EQ(output_.GetInt(O::OO_COMPARISON_PVALUE_PREC), 4);
}

// What "Set As Default" saves, a new dialog loads: the comparison symbol,
// the legend, and on the Statistics page the decimal separator too.
TEST_F(knDisplayOptionsModelTest, DefaultsSavedAreTheDefaultsLoaded) {
  {
    auto m = Make();
    m->SetIndex(M::ObsShapeTwo, 4);
    m->SetChecked(M::ShowLegend, false);
    m->SetIndex(M::LegendLocation, G::LEGEND_BOTTOM);
    m->SetIndex(M::ObsSize, 12);
    // With false as the second argument the state follows unsaved changes: it turns on after an
    // edit and off again once the page is saved as default.
    EXPECT_TRUE(m->AreDefaultsEnabled(M::kGraphPage, false));
    prompter_.AnswerMessage(knAnswer::Ok);
    m->SetAsDefault(M::kGraphPage, Registry());
    EXPECT_FALSE(m->AreDefaultsEnabled(M::kGraphPage, false));
    m->SetChecked(M::DecSepComma, true);
    m->SetText(M::YValueDP, "7");
    m->SetChecked(M::ShowVarCovar, true);
    prompter_.AnswerMessage(knAnswer::Ok);
    m->SetAsDefault(M::kStatisticsPage, Registry());
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "Notice: Default settings for the Legend section and the Colors and Symbols section saved.",
                              "Notice: Default settings saved."}));
  }
  // A second registry on the same paths, opened while the first still exists, so the saves must
  // already have reached storage.
  knRegistry fresh(PathOf("config").c_str(), PathOf("data").c_str());
  auto m = Make();
  // A new model opens with the options in graph_, not with the saved defaults; those arrive only
  // through LoadDefaults.
  EXPECT_EQ(m->Get(M::ObsShapeTwo).index, graph_.GetRegInt(G::GR_COMP_SYMBOL));
  m->LoadDefaults(M::kGraphPage, fresh);
  m->LoadDefaults(M::kStatisticsPage, fresh);
  EXPECT_EQ(m->Get(M::ObsShapeTwo).index, 4);
  EXPECT_FALSE(m->Get(M::ShowLegend).checked);
  EXPECT_EQ(m->Get(M::LegendLocation).index, G::LEGEND_BOTTOM);
  EXPECT_EQ(m->Get(M::ObsSize).index, 12);
  EXPECT_TRUE(m->Get(M::DecSepComma).checked);
  EXPECT_EQ(m->Get(M::YValueDP).text, "7");
  EXPECT_TRUE(m->Get(M::ShowVarCovar).checked);
  // Loading changes only the controls, so Apply becomes available just as after an edit by hand.
  EXPECT_TRUE(m->IsApplyEnabled());
  EXPECT_FALSE(m->AreDefaultsEnabled(M::kStatisticsPage, true));
}

TEST_F(knDisplayOptionsModelTest, EnablingRules) {
  M::Inputs inputs;
  inputs.multipleModels = true;
  auto m = Make(inputs);
  EXPECT_FALSE(m->Get(M::ObsShape).enabled);
  EXPECT_FALSE(m->Get(M::XMin).enabled);
  // Checked first on purpose: switching to a manual Y axis must clear this box as well as disable
  // it.
  m->SetChecked(M::YMinZero, true);
  m->SetChecked(M::YManual, true);
  EXPECT_FALSE(m->Get(M::YMinZero).enabled);
  EXPECT_FALSE(m->Get(M::YMinZero).checked);
  EXPECT_TRUE(m->Get(M::YMin).enabled);
  EXPECT_FALSE(m->Get(M::SEDP).enabled);
  // Without a comparison run the control is hidden, not merely disabled.
  EXPECT_FALSE(m->Get(M::CompPValue).visible);
  m->SetIndex(M::ColorOption, G::SINGLE_COLOR);
  EXPECT_TRUE(m->Get(M::SingleColor).visible);
  // The p-value precision belongs to the AAPC values, so its box is disabled when they are not
  // shown.
  m->SetChecked(M::ShowAAPCValues, false);
  EXPECT_FALSE(m->Get(M::PValue).enabled);
}

}  // namespace
