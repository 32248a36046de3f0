/*
 * Holds the options panel's boxes as text between the option objects and the widgets. A row of
 * kBoxes gives a box its group, names, option and enabling rule. Load fills the text and the
 * enabled flags for all groups from the options and the session's Facts; Validate parses the text
 * of one group and reports what is out of range; Write and WriteGraph store it back. The expected
 * order is therefore Load, edits, Validate, then the write.
 */
#include "forms/knTabOptionsPanelModel.h"

#include "session/GraphDisplayOptions.h"
#include "session/OutputDisplayOptions.h"
#include "session/knSession.h"

namespace {

using O = OutputDisplayOptions;
using G = GraphDisplayOptions;
using P = knTabOptionsPanelModel;

// When a box is enabled.
enum class Rule { Always, Option, StandardErrors, Matrix, Madwd, Jump, Cr };

// One row of the table below. label is the caption of the box, messageName its wording in an error
// message; the two can differ, as in "Jump Model" and "the Jump Model".
struct BoxSpec {
  P::Group group;
  const char* label;
  const char* messageName;
  int32_t option;
  Rule rule;
  int32_t showOption;  // for Rule::Option, StandardErrors and Matrix
};

// The row order matters twice: Load pairs row i with boxes_[i], and Validate lists its messages in
// this order. showOption is -1 where the rule does not read it. Several rows may share one show
// option, as the three APC rows of the Trends group do, and are then enabled together.
const BoxSpec kBoxes[] = {
    {P::kData, "X Values", "X Values", O::OO_DATA_X_PREC, Rule::Always, -1},
    {P::kData, "Y Values", "Y Values", O::OO_DATA_Y_PREC, Rule::Always, -1},
    {P::kData, "APC Values", "APC Values", O::OO_DATA_APC_PREC, Rule::Option, O::OO_DATA_SHOW_APCS},
    {P::kData, "Standard Error", "Standard Error", O::OO_DATA_SE_PREC, Rule::StandardErrors, O::OO_DATA_SHOW_SES},
    {P::kData, "Var-Covar Matrix", "Var-Covar Matrix", O::OO_DATA_MATRIX_PREC, Rule::Matrix, O::OO_DATA_SHOW_MATRIX},
    {P::kModelEstimates, "Model Statistics", "Model Statistics", O::OO_MODEL_SSE_PREC, Rule::Always, -1},
    {P::kModelEstimates, "Est. Trendknots", "Est. Trendknots", O::OO_MODEL_KNOT_PREC, Rule::Always, -1},
    {P::kModelEstimates, "Reg. Coefficients", "Reg. Coeffiecients", O::OO_MODEL_PARAM_PREC, Rule::Always, -1},
    {P::kModelEstimates, "Covar. Matix", "Covar. Matrix", O::OO_MODEL_COVARIANCE_PREC, Rule::Option,
     O::OO_MODEL_SHOW_COVARIANCE},
    {P::kModelEstimates, "Corr. Matrix", "Corr. Matrix", O::OO_MODEL_CORRELATION_PREC, Rule::Option,
     O::OO_MODEL_SHOW_CORRELATION},
    {P::kTrends, "Est. Trendknots", "Est. Trendknots", O::OO_TREND_KNOT_PREC, Rule::Always, -1},
    {P::kTrends, "APC Ranges", "APC Ranges", O::OO_TREND_APC_RANGE_PREC, Rule::Option, O::OO_MODEL_SHOW_APCS},
    {P::kTrends, "APC Values", "APC Values", O::OO_TREND_APC_PREC, Rule::Option, O::OO_MODEL_SHOW_APCS},
    {P::kTrends, "APC P-Value", "APC P-Value", O::OO_TREND_T_PVALUE_PREC, Rule::Option, O::OO_MODEL_SHOW_APCS},
    {P::kTrends, "AAPC Ranges", "AAPC Ranges", O::OO_MODEL_SEGMENT_RANGE_PREC, Rule::Option, O::OO_MODEL_SHOW_AAPCS},
    {P::kTrends, "AAPC Values", "AAPC Values", O::OO_MODEL_AAPC_PREC, Rule::Option, O::OO_MODEL_SHOW_AAPCS},
    {P::kTrends, "AAPC P-Value", "AAPC P-Value", O::OO_TREND_PVALUE_PREC, Rule::Option, O::OO_MODEL_SHOW_AAPCS},
    {P::kModelSelection, "Test for Number of Trendknots", "Test for Number of Trendknots", O::OO_MODEL_FSTAT_PREC,
     Rule::Always, -1},
    {P::kModelSelection, "APC Difference", "APC Differences", O::OO_MADWD_PREC, Rule::Madwd, -1},
    {P::kComparison, "P-Value", "P-Value", O::OO_COMPARISON_PVALUE_PREC, Rule::Always, -1},
    {P::kComparison, "Significance Level", "the Significance Level", O::OO_COMPARISON_SIG_LEVEL_PREC, Rule::Always,
     -1},
    {P::kJump, "Jump Model", "the Jump Model", O::OO_MODEL_JUMP_PREC, Rule::Jump, -1},
    {P::kJump, "Comp. Ratio", "the Comparability Ratio", O::OO_MODEL_CR_PREC, Rule::Cr, -1},
    {P::kCrossCluster, "Est. Parameters", "Est. Parameters", O::OO_CLUSTER_PARAM_PREC, Rule::Always, -1},
    {P::kCrossCluster, "Est. Trendknots", "Est. Trendknots", O::OO_CLUSTER_KNOT_PREC, Rule::Always, -1},
    {P::kCrossCluster, "APC Ranges", "APC Ranges", O::OO_CLUSTER_SEGMENT_RANGE_PREC, Rule::Always, -1},
    {P::kCrossCluster, "APC Values", "APC Values", O::OO_CLUSTER_APC_PREC, Rule::Always, -1},
};


// Decides from the stored options and the session's facts, not from the box itself. With
// heteroscedasticity 5 and both show options on, the matrix box is enabled and the standard error
// box is not; with 2 or 3 it is the other way round.
bool Enabled(const BoxSpec& spec, const O& output, const P::Facts& facts) {
  switch (spec.rule) {
    case Rule::Always: return true;
    case Rule::Option: return output.GetBool(spec.showOption);
    case Rule::StandardErrors:
      return output.GetBool(spec.showOption) && (facts.heteroscedasticity == 2 || facts.heteroscedasticity == 3);
    case Rule::Matrix: return output.GetBool(spec.showOption) && facts.heteroscedasticity == 5;
    case Rule::Madwd: return facts.madwd;
    case Rule::Jump: return knIsJumpRun(facts.jumpCrModel);
    case Rule::Cr: return knIsCrRun(facts.jumpCrModel);
  }
  // The cases above all return, so this only serves a value outside the enumeration.
  return true;
}

// The message prefix of a group.
const char* Prefix(P::Group group) {
  switch (group) {
    case P::kData: return "Data Tab Options: ";
    case P::kModelEstimates: return "Model Estimates Tab Options: ";
    case P::kTrends: return "Trends Tab Options: ";
    case P::kModelSelection: return "Model Selection Tab Options: ";
    case P::kComparison: return "Two-Group Comparison Tab Options: ";
    case P::kJump: return "Jump Model Tab Options: ";
    default: return "";
  }
}

// The Model Estimates group also checks and writes the jump and
// comparability-ratio boxes.
bool InGroup(const P::Box& box, P::Group group) {
  // Validate and Write both select boxes through this test, so the jump boxes are checked and
  // stored with Model Estimates as well as with their own group.
  return box.group == group || (group == P::kModelEstimates && box.group == P::kJump);
}

// Boxes written whatever their state.
bool AlwaysWritten(const P::Box& box) {
  // These boxes all have Rule::Always in kBoxes, so Load enables them anyway; the list keeps them
  // written even if enabled is cleared in some other way.
  return box.group == P::kCrossCluster || box.option == O::OO_DATA_X_PREC || box.option == O::OO_DATA_Y_PREC ||
         box.option == O::OO_MODEL_SSE_PREC || box.option == O::OO_MODEL_KNOT_PREC ||
         box.option == O::OO_MODEL_PARAM_PREC;
}

// Graph group: the first failing axis test.
std::optional<std::string> AxisProblem(const std::string& minText, const std::string& maxText,
                                       const std::string& stepText, const char* axis) {
  const double lo = knLeadingDouble(minText);
  const double hi = knLeadingDouble(maxText);
  const double step = knLeadingDouble(stepText);
  const std::string a = axis;
  // The tests are negated rather than reversed so that a NaN fails them too. Their order counts:
  // the step test further down needs hi - lo to be positive.
  if (!(lo < hi)) return "The " + a + "-Axis Minimum must be less than the " + a + "-Axis Maximum\n";
  if (!(step > 0)) return "The " + a + "-Axis Step Value must be greater than zero\n";
  // The step must be strictly smaller than the range: for an axis from 0 to 10, a step of 5 passes
  // and a step of 10 is refused.
  if (!(step < hi - lo))
    return "The " + a + "-Axis Step Value must fall within the " + a + "-Axis range (" + a + "-Axis Max - " + a +
           "-Axis Min)\n";
  return std::nullopt;
}

}  // namespace

knTabOptionsPanelModel::knTabOptionsPanelModel() {
  // Creates one box per table row, in table order, with empty text and enabled; the real state
  // comes with Load.
  for (const BoxSpec& spec : kBoxes) boxes_.push_back(Box{spec.group, spec.label, spec.messageName, spec.option, "", true});
}

const char* knTabOptionsPanelModel::GroupCaption(Group group) {
  switch (group) {
    case kGraph: return "Graph Tab Options";
    case kData: return "Data Tab Options";
    case kModelEstimates: return "Model Estimates Tab Options";
    case kTrends: return "Trends Tab Options";
    case kModelSelection: return "Model Selection Tab Options";
    case kComparison: return "Comparison Tab Options";
    case kJump: return "Jump Model Tab Options";
    case kCrossCluster: return "Cross Cluster Tab Options";
    default: return "";
  }
}

void knTabOptionsPanelModel::Load(const GraphDisplayOptions& graph, const OutputDisplayOptions& output,
                                  const ChartAxes& chart, const Facts& facts) {
  // The limits and steps come from the chart's axes, while the graph options supply only the
  // automatic flags below.
  axes_.xMin = knNumberText(chart.xMin);
  axes_.xMax = knNumberText(chart.xMax);
  axes_.xStep = knNumberText(chart.xStep);
  axes_.yMin = knNumberText(chart.yMin);
  axes_.yMax = knNumberText(chart.yMax);
  axes_.yStep = knNumberText(chart.yStep);
  // The manual mode has a different number on each axis, 1 for X and 2 for Y; any other value
  // counts as automatic. WriteGraph stores the same numbers, so the two must be changed together.
  axes_.autoX = graph.GetInt(G::GO_X_SCALE) != 1;
  axes_.autoY = graph.GetInt(G::GO_Y_SCALE) != 2;
  for (size_t i = 0; i < boxes_.size(); ++i) {
    Box& box = boxes_[i];
    box.enabled = Enabled(kBoxes[i], output, facts);
    // A disabled box outside the jump group keeps the text it had, which is empty on a first Load.
    // Jump boxes get their number even while disabled.
    if (box.enabled || box.group == kJump) box.text = std::to_string(output.GetInt(box.option));
  }
}

// Looks up by option because labels repeat: "Est. Trendknots" appears in three groups. The pointer
// reaches into boxes_, so text changed through it is what Validate and Write parse. An unknown
// option gives null, which callers must check.
knTabOptionsPanelModel::Box* knTabOptionsPanelModel::FindBox(int32_t option) {
  for (Box& box : boxes_)
    if (box.option == option) return &box;
  return nullptr;
}

// Returns nothing when the group may be written. The graph group stops at its first problem,
// whereas the precision groups gather one line per failing box into a single message.
std::optional<knOptionMessage> knTabOptionsPanelModel::Validate(Group group) const {
  if (group == kGraph) {
    auto problem = AxisProblem(axes_.yMin, axes_.yMax, axes_.yStep, "Y");
    // The X axis is tested only once Y has passed, so a message names one axis at a time.
    if (!problem) problem = AxisProblem(axes_.xMin, axes_.xMax, axes_.xStep, "X");
    if (problem) return knOptionMessage{*problem, "Warning!"};
    return std::nullopt;
  }
  // Cross Cluster boxes are accepted without a range check, although Write stores them.
  if (group == kCrossCluster) return std::nullopt;
  std::string text;
  for (const Box& box : boxes_) {
    if (!InGroup(box, group)) continue;
    if (!box.enabled && box.option != O::OO_MADWD_PREC) continue;
    const knPrecisionLimits limits = knOutputPrecisionLimits(box.option);
    if (limits.Holds(knLeadingInt(box.text))) continue;
    // A jump box checked as part of Model Estimates is named by its label, so the text reads
    // "Model Estimates Tab Options: Number of decimal places for Jump Model"; under its own group
    // it reads "the Jump Model".
    const char* name = box.group == group ? box.messageName : box.label;
    text += std::string(Prefix(group)) + "Number of decimal places for " + name + " must be between " +
            std::to_string(limits.lo) + " and " + std::to_string(limits.hi) + ".\n";
  }
  if (text.empty()) return std::nullopt;
  return knOptionMessage{text, group == kData ? "Warning" : "Warning!"};
}

// Stores the parsed numbers without checking their range, so the limits hold only if Validate
// passed for the same group and text.
void knTabOptionsPanelModel::Write(Group group, OutputDisplayOptions& output) const {
  for (const Box& box : boxes_) {
    if (!InGroup(box, group)) continue;
    // Skipping a disabled box keeps the stored precision, which its possibly empty or outdated
    // text would otherwise replace.
    if (box.enabled || AlwaysWritten(box)) output.SetInt(box.option, knLeadingInt(box.text));
  }
}

// Each axis is handled on its own, so one can be automatic while the other is manual. For an
// automatic axis only the scale mode is stored; the minimum, maximum and step already in the
// options remain.
void knTabOptionsPanelModel::WriteGraph(GraphDisplayOptions& graph) const {
  if (axes_.autoX) {
    graph.SetInt(G::GO_X_SCALE, 0);
  } else {
    graph.SetDouble(G::GO_X_MIN, knLeadingDouble(axes_.xMin));
    graph.SetDouble(G::GO_X_MAX, knLeadingDouble(axes_.xMax));
    graph.SetDouble(G::GO_X_STEP, knLeadingDouble(axes_.xStep));
    graph.SetInt(G::GO_X_SCALE, 1);
  }
  if (axes_.autoY) {
    graph.SetInt(G::GO_Y_SCALE, 0);
  } else {
    graph.SetDouble(G::GO_Y_MIN, knLeadingDouble(axes_.yMin));
    graph.SetDouble(G::GO_Y_MAX, knLeadingDouble(axes_.yMax));
    graph.SetDouble(G::GO_Y_STEP, knLeadingDouble(axes_.yStep));
    graph.SetInt(G::GO_Y_SCALE, 2);
  }
}

knTabOptionsPanelModel::Group knTabOptionsPanelModel::GroupOfTab(int tab, const knSession& session) {
  // The cast needs the Group values up to kModelSelection to match the tab positions, so
  // reordering either one breaks the mapping. Any other index stands for the last tab, whose
  // content depends on the session's advanced analysis.
  if (tab >= 0 && tab <= kModelSelection) return static_cast<Group>(tab);
  switch (session.GetInt(knSession::NV_ADVANCED_ANALYSIS)) {
    case knSession::AA_JUMP_CR: return kJump;
    case knSession::AA_CLUSTERING: return kCrossCluster;
    // Every other analysis value, including none, falls to the comparison group.
    default: return kComparison;
  }
}

// Takes a snapshot: after the session changes, the facts must be fetched again and passed to Load
// for the enabled flags to follow.
knTabOptionsPanelModel::Facts knTabOptionsPanelModel::FactsOf(const knSession& session) {
  // The values are matched to the fields of Facts by position, so their order here must follow the
  // declaration.
  return Facts{session.GetInt(knSession::NV_HETEROSCEDASTICITY), session.GetBool(knSession::NV_MADWD),
               session.GetInt(knSession::NV_JUMP_CR_MODEL)};
}
