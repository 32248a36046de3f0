/*
 * Holds the display options dialog as a table of control states and moves values between it, the
 * graph and output options and the stored user defaults. Fill loads the table, and each setter
 * changes one control, marks which buttons are usable and works out again which controls are
 * enabled. The option objects stay untouched until Apply or Ok runs the validators, which check a
 * tab's boxes and then write them. Saving and loading defaults connects the table with the
 * registry and bypasses the option objects, while the free function at the end puts stored
 * defaults straight into a handler's options. Two lookup functions tie controls to option numbers
 * for all of these paths.
 */
#include "forms/knDisplayOptionsModel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/KnException.h"
#include "core/KnString.h"
#include "forms/knDisplayOptionRules.h"
#include "forms/knRegistry.h"
#include "platform/knPrompter.h"
#include "results/knCalcHandler.h"
#include "session/GraphDisplayOptions.h"
#include "session/OutputDisplayOptions.h"
#include "session/knSession.h"

namespace {

using M = knDisplayOptionsModel;
using K = M::Kind;
using G = GraphDisplayOptions;
using O = OutputDisplayOptions;

constexpr const char kGraph[] = "Graph";
constexpr const char kAxes[] = "Axes";
constexpr const char kLabels[] = "Titles and Labels";
constexpr const char kColors[] = "Colors and Symbols";
constexpr const char kLegend[] = "Legend";
constexpr const char kData[] = "Data Tab Options";
constexpr const char kModel[] = "Model Estimates Tab";
constexpr const char kTrends[] = "Trends Tab";
constexpr const char kSelection[] = "Model Selection Tab";
constexpr const char kComparison[] = "Pairwise Comparison Tab";
constexpr const char kJump[] = "Jump Model Tab";
constexpr const char kCluster[] = "Cross-Cluster Tab";
constexpr const char kGeneral[] = "Decimal Separator";

constexpr M::Page GP = M::kGraphPage;
constexpr M::Page SP = M::kStatisticsPage;

// Captions: {A} the interval abbreviation (APC), {AA} its average form
// (AAPC), {N} the interval name.
const M::Spec kSpecs[M::kNumCtl] = {
    {K::Check, GP, kAxes, "Manual scale for all cohorts"},
    {K::Text, GP, kAxes, "X Min:"},
    {K::Text, GP, kAxes, "X Max:"},
    {K::Text, GP, kAxes, "X Step:"},
    {K::Check, GP, kAxes, "Manual scale for all cohorts"},
    {K::Text, GP, kAxes, "Y Min:"},
    {K::Text, GP, kAxes, "Y Max:"},
    {K::Text, GP, kAxes, "Y Step:"},
    {K::Check, GP, kAxes, "Use Logarithmic Scale"},
    {K::Check, GP, kAxes, "Set Y-Axis Minimum to Zero"},
    {K::Text, GP, kAxes, "X Label # Dec. Places:"},
    {K::Text, GP, kAxes, "Y Label # Dec. Places:"},
    {K::Check, GP, kAxes, "Use Custom Labels"},
    {K::Text, GP, kAxes, "Custom Label Angle:"},
    {K::Text, GP, kLabels, "Title:"},
    {K::Text, GP, kLabels, "X Axis Label:"},
    {K::Text, GP, kLabels, "Y Axis Label:"},
    {K::Text, GP, kLabels, "Title Font:"},
    {K::Text, GP, kLabels, "Size:"},
    {K::Text, GP, kLabels, "Footnote Font:"},
    {K::Text, GP, kLabels, "Size:"},
    {K::Text, GP, kLabels, "Legend Font:"},
    {K::Text, GP, kLabels, "Size:"},
    {K::Index, GP, kColors, "Color:"},
    {K::Text, GP, kColors, "Set Single Color..."},
    {K::Index, GP, kColors, "Observed Symbol:"},
    {K::Index, GP, kColors, "Second Cohort Symbol:"},
    {K::Index, GP, kColors, "Symbol Size:"},
    {K::Index, GP, kColors, "Line Width:"},
    {K::Check, GP, kColors, "Show Grid Lines"},
    {K::Check, GP, kColors, "Show Trendknot Labels"},
    {K::Check, GP, kLegend, "Show {A} Legend"},
    {K::Check, GP, kLegend, "Show {A} Ranges"},
    {K::Text, GP, kLegend, "{A}/Slope Decimal Places:"},
    {K::Text, GP, kLegend, "{A} Ranges Decimal Places:"},
    {K::Text, GP, kLegend, "CR Estimate Decimal Places:"},
    {K::Check, GP, kLegend, "Show A{A} Legend*"},
    {K::Check, GP, kLegend, "Show A{A} Ranges"},
    {K::Text, GP, kLegend, "{AA} Decimal Places:"},
    {K::Text, GP, kLegend, "A{A} Ranges Decimal Places:"},
    {K::Index, GP, kLegend, "Legend Location:"},
    {K::Text, GP, kLegend, "X:"},
    {K::Text, GP, kLegend, "Y:"},
    {K::Text, SP, kData, "X Values"},
    {K::Text, SP, kData, "Y Values"},
    {K::Check, SP, kData, "{A} Values"},
    {K::Text, SP, kData, ""},
    {K::Check, SP, kData, "Standard Errors"},
    {K::Text, SP, kData, ""},
    {K::Check, SP, kData, "Var-Covar Matrix"},
    {K::Text, SP, kData, ""},
    {K::Check, SP, kModel, "Model Statistics"},
    {K::Text, SP, kModel, ""},
    {K::Check, SP, kModel, "Estimated Trendknots"},
    {K::Text, SP, kModel, ""},
    {K::Check, SP, kModel, "Regression Coefficients"},
    {K::Text, SP, kModel, ""},
    {K::Check, SP, kModel, "Covariance Matrix"},
    {K::Text, SP, kModel, ""},
    {K::Check, SP, kModel, "Correlation Matrix"},
    {K::Text, SP, kModel, ""},
    {K::Check, SP, kTrends, "Estimated Trendknots"},
    {K::Text, SP, kTrends, ""},
    {K::Check, SP, kTrends, "{N} Percent Change"},
    {K::Text, SP, kTrends, "{A} Values"},
    {K::Text, SP, kTrends, "{A} Segment Ranges"},
    {K::Text, SP, kTrends, "Prob > |t|"},
    {K::Check, SP, kTrends, "Average {N} Percent Change"},
    {K::Text, SP, kTrends, "{AA} Values"},
    {K::Text, SP, kTrends, "{AA} Segment Ranges"},
    {K::Text, SP, kTrends, "P-Value"},
    {K::Text, SP, kSelection, "Test for Number of Trendknots"},
    {K::Text, SP, kSelection, "{A} Difference"},
    {K::Text, SP, kComparison, "P-Value"},
    {K::Text, SP, kComparison, "Significance Level"},
    {K::Check, SP, kJump, "Jump Model"},
    {K::Text, SP, kJump, ""},
    {K::Check, SP, kJump, "Comparability Ratio"},
    {K::Text, SP, kJump, ""},
    {K::Text, SP, kCluster, "Est. Parameters"},
    {K::Text, SP, kCluster, "Est. Trendknots"},
    {K::Text, SP, kCluster, "APC Segment Ranges"},
    {K::Text, SP, kCluster, "APC Values"},
    {K::Text, SP, kCluster, "MADWD"},
    {K::Text, SP, kCluster, "Q Star"},
    {K::Check, SP, kGeneral, "Comma"},
    {K::Check, SP, kGeneral, "Display Numeric Values For Cohorts"},
};

// The output option of each Statistics-page control (-1 none).
int32_t OutId(M::Ctl id) {
  // A Statistics-page control without an option of its own, such as NumericValues, ends in the
  // default. Fill skips a -1, but the validators and the default functions use the result
  // unchecked as an option number or array index, so a control must be listed here before it joins
  // one of their lists.
  switch (id) {
    case M::XValueDP: return O::OO_DATA_X_PREC;
    case M::YValueDP: return O::OO_DATA_Y_PREC;
    case M::ShowAPCColumn: return O::OO_DATA_SHOW_APCS;
    case M::APCValueDP: return O::OO_DATA_APC_PREC;
    case M::ShowSEColumn: return O::OO_DATA_SHOW_SES;
    case M::SEDP: return O::OO_DATA_SE_PREC;
    case M::ShowVarCovar: return O::OO_DATA_SHOW_MATRIX;
    case M::VarCovarDP: return O::OO_DATA_MATRIX_PREC;
    case M::ShowModelStats: return O::OO_MODEL_SHOW_INFO;
    case M::SqErrorsDP: return O::OO_MODEL_SSE_PREC;
    case M::ShowEstKN: return O::OO_MODEL_SHOW_KNOTS;
    case M::KNValuesDP: return O::OO_MODEL_KNOT_PREC;
    case M::ShowRegrCoeffs: return O::OO_MODEL_SHOW_COEFFICIENTS;
    case M::ParEstDP: return O::OO_MODEL_PARAM_PREC;
    case M::ShowCovar: return O::OO_MODEL_SHOW_COVARIANCE;
    case M::CovarDP: return O::OO_MODEL_COVARIANCE_PREC;
    case M::ShowCorr: return O::OO_MODEL_SHOW_CORRELATION;
    case M::CorrDP: return O::OO_MODEL_CORRELATION_PREC;
    case M::TrdShowKN: return O::OO_TREND_SHOW_KNOTS;
    case M::TrdKNValuesDP: return O::OO_TREND_KNOT_PREC;
    case M::ShowAPCValues: return O::OO_MODEL_SHOW_APCS;
    case M::APCDP: return O::OO_TREND_APC_PREC;
    case M::APCSegRanges: return O::OO_TREND_APC_RANGE_PREC;
    case M::ProbLessAbst: return O::OO_TREND_T_PVALUE_PREC;
    case M::ShowAAPCValues: return O::OO_MODEL_SHOW_AAPCS;
    case M::AAPCDP: return O::OO_MODEL_AAPC_PREC;
    case M::AAPCSegRngDP: return O::OO_MODEL_SEGMENT_RANGE_PREC;
    case M::PValue: return O::OO_TREND_PVALUE_PREC;
    case M::FStatDP: return O::OO_MODEL_FSTAT_PREC;
    case M::APCDifference: return O::OO_MADWD_PREC;
    case M::CompPValue: return O::OO_COMPARISON_PVALUE_PREC;
    case M::CompSigLevel: return O::OO_COMPARISON_SIG_LEVEL_PREC;
    case M::ShowJump: return O::OO_MODEL_SHOW_JUMP;
    case M::JumpDP: return O::OO_MODEL_JUMP_PREC;
    case M::ShowCR: return O::OO_MODEL_SHOW_CR;
    case M::CRDP: return O::OO_MODEL_CR_PREC;
    case M::ClusterEst: return O::OO_CLUSTER_PARAM_PREC;
    case M::ClusterKN: return O::OO_CLUSTER_KNOT_PREC;
    case M::ClusterSegRanges: return O::OO_CLUSTER_SEGMENT_RANGE_PREC;
    case M::ClusterAPCValues: return O::OO_CLUSTER_APC_PREC;
    case M::ClusterMADWD: return O::OO_CLUSTER_MADWD_PREC;
    case M::ClusterQStar: return O::OO_CLUSTER_QSTAR_PREC;
    case M::DecSepComma: return O::OO_DECIMAL_SEPARATOR;
    default: return -1;
  }
}

// Graph settings options bound one to one (-1 none).
int32_t RegId(M::Ctl id) {
  // SingleColor is left out on purpose of the callers: its value is handled as a double, not
  // through GetRegInt and SetRegInt, so Fill, ValidateGraph and the two default functions each
  // treat it separately. Legend X and Y are missing too, because they are kept both as a double
  // and as a whole number.
  switch (id) {
    case M::ColorOption: return G::GR_COLOR;
    case M::ObsShape: return G::GR_SYMBOL;
    case M::ObsSize: return G::GR_SYMBOL_SIZE;
    case M::ShowGrid: return G::GR_SHOW_GRID;
    case M::LineWidth: return G::GR_LINE_WIDTH;
    case M::ShowLegend: return G::GR_SHOW_LEGEND;
    case M::ApcSlopePrec: return G::GR_LEGEND_PRECISION;
    case M::ObsShapeTwo: return G::GR_COMP_SYMBOL;
    case M::APCRanges: return G::GR_SHOW_APC_RANGES;
    case M::LegendLocation: return G::GR_LEGEND_LOCATION;
    case M::KnotLabels: return G::GR_TRENDKNOT_LABELS;
    case M::APCSegRangePrec: return G::GR_APC_SEGMENT_PRECISION;
    case M::CREstimatePrec: return G::GR_CR_ESTIMATE_PRECISION;
    case M::AAPCPrec: return G::GR_AAPC_PRECISION;
    case M::AAPCSegRangePrec: return G::GR_AAPC_RANGE_PRECISION;
    case M::ShowAAPCLegend: return G::GR_SHOW_AAPC_LEGEND;
    case M::AAPCRanges: return G::GR_SHOW_AAPC_RANGES;
    default: return -1;
  }
}

// Plain graph options and strings bound one to one.
struct PlainBinding {
  M::Ctl ctl;
  // Which group of options this number belongs to follows from the table it stands in: GetBool for
  // kPlainBools, GetDouble for kPlainNumbers, GetString for kStrings. A row in the wrong table
  // would compile and read a different option.
  int32_t id;
};
const PlainBinding kPlainBools[] = {{M::UseLogScale, G::GO_LOG_Y_AXIS},
                                    {M::YMinZero, G::GO_Y_FROM_ZERO},
                                    {M::UseCustomLabels, G::GO_CUSTOM_X_LABELS}};
// Shown through knNumberText and read back through knLeadingDouble. ValidateGraph writes every
// row, also the axis limits while manual scaling is off, and a box that was emptied is written as
// 0.
const PlainBinding kPlainNumbers[] = {{M::XMin, G::GO_X_MIN},
                                      {M::XMax, G::GO_X_MAX},
                                      {M::XStep, G::GO_X_STEP},
                                      {M::YMin, G::GO_Y_MIN},
                                      {M::YMax, G::GO_Y_MAX},
                                      {M::YStep, G::GO_Y_STEP},
                                      {M::TitleSize, G::GO_TITLE_FONT_SIZE},
                                      {M::FootnoteSize, G::GO_FOOTNOTE_FONT_SIZE},
                                      {M::LegendSize, G::GO_LEGEND_FONT_SIZE}};
const PlainBinding kStrings[] = {{M::GraphTitle, G::GS_GRAPH_TITLE},    {M::XAxisLabel, G::GS_X_AXIS_TITLE},
                                 {M::YAxisLabel, G::GS_Y_AXIS_TITLE},   {M::TitleFont, G::GS_TITLE_FONT},
                                 {M::FootnoteFont, G::GS_FOOTNOTE_FONT}, {M::LegendFont, G::GS_LEGEND_FONT}};

// Number of entries of each list control.
int32_t ListSize(M::Ctl id) {
  // LoadDefaults accepts a stored index only from 0 up to one less than this size, so the numbers
  // must follow the lists the dialog shows: 21 allows 0 to 20. The default of 0 refuses every
  // index for a control that has no list.
  switch (id) {
    case M::ColorOption: return 3;
    case M::ObsShape:
    case M::ObsShapeTwo: return 10;
    case M::ObsSize: return 21;
    case M::LineWidth: return 11;
    case M::LegendLocation: return 5;
    default: return 0;
  }
}

// The statistics defaults, in the order they are saved.
const M::Ctl kStatisticsDefaults[] = {
    M::ShowAPCColumn, M::XValueDP,     M::YValueDP,   M::APCValueDP,    M::ShowModelStats, M::ShowEstKN,
    M::ShowRegrCoeffs, M::ShowCovar,   M::ShowCorr,   M::SqErrorsDP,    M::KNValuesDP,     M::ParEstDP,
    M::CovarDP,       M::CorrDP,       M::TrdShowKN,  M::ShowAPCValues, M::ShowAAPCValues, M::TrdKNValuesDP,
    M::APCDP,         M::AAPCDP,       M::AAPCSegRngDP, M::APCSegRanges, M::ProbLessAbst,  M::PValue,
    M::FStatDP,       M::ShowVarCovar, M::VarCovarDP, M::DecSepComma};

// Stricter than knLeadingInt, which stops at the first character that does not fit: "45x" and
// "4.5" are refused here, although that function would read 45 and 4. Spaces around the number are
// allowed, as in " -45 ", and an empty or blank text is not a number.
bool IsWholeNumber(const std::string& text) {
  size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) return false;
  if (text[i] == '+' || text[i] == '-') ++i;
  const size_t digits = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  return i > digits && text.find_first_not_of(' ', i) == std::string::npos;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement that contains the pattern itself
  // is not replaced again and the loop ends. The pattern must not be empty, since an empty one is
  // found at every position.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

const char* const knDisplayOptionsModel::kShapeNames[10] = {
    "None", "Square", "Circle", "Diamond", "Triangle", "Cross", "4-point Star", "5-point Star", "6-point Star",
    "10-point Star"};

// The table is addressed by the value of the control, so its rows must stand in exactly the order
// of the Ctl enumeration. A control added in the middle of one needs its row at the same place in
// the other; otherwise kinds, pages and captions shift for all that follow.
const knDisplayOptionsModel::Spec& knDisplayOptionsModel::GetSpec(Ctl id) { return kSpecs[static_cast<size_t>(id)]; }

// The texts for the captions are fetched once here and do not follow later changes of the session.
// Fill comes last and may throw on an axis scale it does not know, in which case no model comes
// into being.
knDisplayOptionsModel::knDisplayOptionsModel(GraphDisplayOptions& graph, OutputDisplayOptions& output,
                                             const knSession& session, const Inputs& inputs, knPrompter& prompter)
    : graph_(graph), output_(output), session_(session), inputs_(inputs), prompter_(prompter) {
  KnString text;
  abbrev_ = session_.GetIntervalAbbrev(text, knSession::ABBREV_PERCENT_CHANGE, knSession::INTERVAL_UPPER);
  average_ = session_.GetIntervalAbbrev(text, knSession::ABBREV_AVERAGE, knSession::INTERVAL_UPPER);
  name_ = session_.GetIntervalName(text, knSession::INTERVAL_CAPITALISED);
  Fill();
}

double knDisplayOptionsModel::GetJumpLocation() const { return session_.GetDouble(knSession::NV_JUMP_LOCATION); }

std::string knDisplayOptionsModel::Caption(Ctl id) const {
  // In a run that is not log-linear the data column holds slopes, so this one caption is replaced
  // as a whole. Otherwise the marks are filled in: with "APC" as the abbreviation "Show A{A}
  // Legend" becomes "Show AAPC Legend". The mark {A} does not match inside {AA}, so the two cannot
  // disturb each other.
  if (id == ShowAPCColumn && !inputs_.logLinear) return "Slope Values";
  std::string caption = GetSpec(id).caption;
  caption = Replace(caption, "{AA}", average_);
  caption = Replace(caption, "{A}", abbrev_);
  return Replace(caption, "{N}", name_);
}

void knDisplayOptionsModel::Fill() {
  const int32_t xScale = graph_.GetInt(G::GO_X_SCALE);
  const int32_t yScale = graph_.GetInt(G::GO_Y_SCALE);
  const bool xBad = xScale < 0 || xScale > 1;
  // Both scales are checked before the first control is touched, so a throw leaves the table as it
  // was. When both are out of range, the message names the value of the X axis.
  if (xBad || yScale < 0 || yScale > 2) {
    const int32_t value = xBad ? xScale : yScale;
    throw KnException(("Option " + std::to_string(value) + " is not accounted for in the switch statement.").c_str(),
                        "TDlgDisplayOptions");
  }
  // Manual scaling is 1 on the X axis but 2 on the Y axis. ValidateGraph writes the same two
  // numbers back, so the pairs have to be changed together.
  Get(XManual).checked = xScale == 1;
  Get(YManual).checked = yScale == 2;
  for (const PlainBinding& b : kPlainBools) Get(b.ctl).checked = graph_.GetBool(b.id);
  for (const PlainBinding& b : kPlainNumbers) Get(b.ctl).text = knNumberText(graph_.GetDouble(b.id));
  for (const PlainBinding& b : kStrings) Get(b.ctl).text = graph_.GetString(b.id).GetCString();
  // A negative number of decimal places in the options is shown as 0, which is the lowest value
  // ValidateGraph lets through.
  Get(GraphXPrec).text = std::to_string(std::max(0, graph_.GetInt(G::GO_X_PRECISION)));
  Get(GraphYPrec).text = std::to_string(std::max(0, graph_.GetInt(G::GO_Y_PRECISION)));
  Get(LabelAngle).text = std::to_string(graph_.GetInt(G::GO_LABEL_ANGLE));
  Get(SingleColor).text = knNumberText(graph_.registryOptions[G::GR_SINGLE_COLOR]);
  Get(LegendX).text = knNumberText(graph_.GetDouble(G::GO_LEGEND_X));
  Get(LegendY).text = knNumberText(graph_.GetDouble(G::GO_LEGEND_Y));
  // Fills the controls bound one to one, with the kind of the control deciding which of its fields
  // receives the value. A graph setting can be a check, a list index or a text. The output options
  // know only checks and texts, so the second half needs no index case, and a check there is on
  // only for a value of exactly 1.
  for (int32_t i = 0; i < kNumCtl; ++i) {
    const Ctl id = static_cast<Ctl>(i);
    if (const int32_t reg = RegId(id); reg >= 0) {
      if (GetSpec(id).kind == K::Check) Get(id).checked = graph_.GetRegBool(reg);
      else if (GetSpec(id).kind == K::Index) Get(id).index = graph_.GetRegInt(reg);
      else Get(id).text = std::to_string(graph_.GetRegInt(reg));
    }
    if (const int32_t out = OutId(id); out >= 0) {
      if (GetSpec(id).kind == K::Check) Get(id).checked = output_.GetInt(out) == 1;
      else Get(id).text = std::to_string(output_.GetInt(out));
    }
  }
  Get(NumericValues).checked = inputs_.numericValues;
  const int32_t type = inputs_.advancedType;
  // Controls of an advanced analysis are shown only in a run of that type. They are filled above
  // all the same, so their texts are usable numbers even while they are hidden.
  for (Ctl id : {CompPValue, CompSigLevel}) Get(id).visible = type == knSession::AA_COMPARISON;
  for (Ctl id : {ShowJump, JumpDP, ShowCR, CRDP}) Get(id).visible = type == knSession::AA_JUMP_CR;
  for (Ctl id : {ClusterEst, ClusterKN, ClusterSegRanges, ClusterAPCValues, ClusterMADWD, ClusterQStar})
    Get(id).visible = type == knSession::AA_CLUSTERING;
  Get(APCDifference).visible = session_.GetBool(knSession::NV_MADWD);
  // Has to come last, because what is enabled is derived from the checks and list indexes filled
  // above.
  UpdateEnabling();
}

// Works out the state of the whole table from the checks, the inputs and the session instead of
// following single changes, so it can be called after any of them. The order of the lines matters:
// a check's own enabled state is set before the boxes that depend on it, because the helper below
// reads both. With the lines swapped, a box would follow the state from before the change.
void knDisplayOptionsModel::UpdateEnabling() {
  // For checks that can be disabled themselves: ShowSEColumn may still be checked in a run without
  // standard errors, and its decimals box must stay disabled then. Lines that look at the check
  // alone do so for checks this function does not disable, such as ShowLegend.
  auto on = [this](Ctl id) { return Get(id).checked && Get(id).enabled; };
  for (Ctl id : {XMin, XMax, XStep}) Get(id).enabled = Get(XManual).checked;
  for (Ctl id : {YMin, YMax, YStep}) Get(id).enabled = Get(YManual).checked;
  Get(YMinZero).enabled = !Get(YManual).checked;
  // A manual Y minimum and a minimum of zero exclude each other. The check is cleared, not just
  // disabled, so switching manual scaling off again makes the box usable but does not bring the
  // check back.
  if (Get(YManual).checked) Get(YMinZero).checked = false;
  Get(UseCustomLabels).enabled = session_.GetBool(knSession::NV_CUSTOM_X_LABELS);
  Get(LabelAngle).enabled = on(UseCustomLabels);
  Get(SingleColor).visible = Get(ColorOption).index == G::SINGLE_COLOR;
  Get(ObsShape).enabled = !inputs_.multipleModels;
  // A second symbol is needed where two series are told apart: in a comparison run, or in a run
  // that has both a jump model and a comparability ratio.
  Get(ObsShapeTwo).enabled =
      inputs_.advancedType == knSession::AA_COMPARISON || (inputs_.jumpRun && inputs_.crRun);
  for (Ctl id : {APCRanges, ApcSlopePrec, APCSegRangePrec}) Get(id).enabled = Get(ShowLegend).checked;
  Get(CREstimatePrec).enabled = Get(ShowLegend).checked && (inputs_.jumpRun || inputs_.crRun);
  for (Ctl id : {AAPCRanges, AAPCPrec, AAPCSegRangePrec}) Get(id).enabled = Get(ShowAAPCLegend).checked;
  for (Ctl id : {LegendX, LegendY}) Get(id).enabled = Get(LegendLocation).index == G::LEGEND_CUSTOM;

  Get(APCValueDP).enabled = Get(ShowAPCColumn).checked;
  Get(ShowSEColumn).enabled = inputs_.standardErrors;
  Get(SEDP).enabled = on(ShowSEColumn);
  Get(ShowVarCovar).enabled = inputs_.varCovarInput;
  Get(VarCovarDP).enabled = on(ShowVarCovar);
  const std::pair<Ctl, Ctl> pairs[] = {{ShowModelStats, SqErrorsDP}, {ShowEstKN, KNValuesDP},
                                       {ShowRegrCoeffs, ParEstDP},   {ShowCovar, CovarDP},
                                       {ShowCorr, CorrDP}};
  for (const auto& [check, box] : pairs) Get(box).enabled = Get(check).checked;
  // Outside a log-linear run these three checks are disabled, and through the helper all the boxes
  // below them. Their checked state is kept, and ValidateTrends still writes it.
  for (Ctl id : {TrdShowKN, ShowAPCValues, ShowAAPCValues}) Get(id).enabled = inputs_.logLinear;
  Get(TrdKNValuesDP).enabled = on(TrdShowKN);
  for (Ctl id : {APCDP, APCSegRanges, ProbLessAbst}) Get(id).enabled = on(ShowAPCValues);
  for (Ctl id : {AAPCDP, AAPCSegRngDP, PValue}) Get(id).enabled = on(ShowAAPCValues);
  Get(ShowJump).enabled = inputs_.jumpRun;
  Get(JumpDP).enabled = on(ShowJump);
  Get(ShowCR).enabled = inputs_.jumpRun || inputs_.crRun;
  Get(CRDP).enabled = on(ShowCR);
  Get(ClusterMADWD).enabled = session_.GetBool(knSession::NV_CLUSTER_MADWD);
}

bool knDisplayOptionsModel::AreDefaultsEnabled(Page page, bool load) const {
  return load ? loadDefaultsEnabled_[page] : setDefaultsEnabled_[page];
}

// Every change makes Apply usable. The controls in the list stop there; any other control also
// enables both default buttons, but only those of its own page. A new line width, for example,
// enables saving and loading on the graph page and leaves the statistics page alone.
void knDisplayOptionsModel::Changed(Ctl id) {
  applyEnabled_ = true;
  static const Ctl kApplyOnly[] = {TitleFont,   TitleSize,   FootnoteFont, FootnoteSize,
                                   LegendFont,  LegendSize,  UseLogScale,  YMinZero,
                                   UseCustomLabels, LabelAngle, NumericValues, DecSepComma};
  for (Ctl only : kApplyOnly)
    if (only == id) return;
  const Page page = GetSpec(id).page;
  setDefaultsEnabled_[page] = true;
  loadDefaultsEnabled_[page] = true;
}

// The text is taken as typed and is not checked here, so a half-typed number raises no message.
// The validators read it later.
void knDisplayOptionsModel::SetText(Ctl id, const std::string& text) {
  Get(id).text = text;
  Changed(id);
  UpdateEnabling();
}

void knDisplayOptionsModel::SetChecked(Ctl id, bool on) {
  Get(id).checked = on;
  // Manual scaling starts from the chart's current axis.
  const auto& chart = inputs_.chart;
  if (on && id == XManual) {
    // Only an empty box takes the chart's value, so limits that are already there survive
    // switching manual scaling off and on. Fill puts a number into each of these boxes, which
    // means that just the boxes cleared since then are affected.
    const std::pair<Ctl, double> boxes[] = {{XMin, chart.xMin}, {XMax, chart.xMax}, {XStep, chart.xStep}};
    for (const auto& [box, value] : boxes)
      if (Get(box).text.empty()) Get(box).text = knNumberText(value);
  }
  if (on && id == YManual) {
    const std::pair<Ctl, double> boxes[] = {{YMin, chart.yMin}, {YMax, chart.yMax}, {YStep, chart.yStep}};
    for (const auto& [box, value] : boxes)
      if (Get(box).text.empty()) Get(box).text = knNumberText(value);
  }
  Changed(id);
  UpdateEnabling();
}

void knDisplayOptionsModel::SetIndex(Ctl id, int32_t index) {
  Get(id).index = index;
  // Unlike the axis boxes, both positions are overwritten each time the custom location is chosen,
  // so the legend starts from where the chart has it now and earlier entries are lost. The index
  // itself is taken over without a range check.
  if (id == LegendLocation && index == G::LEGEND_CUSTOM) {
    Get(LegendX).text = knNumberText(inputs_.chart.legendX);
    Get(LegendY).text = knNumberText(inputs_.chart.legendY);
  }
  Changed(id);
  UpdateEnabling();
}

// Reads as far as the text is a number, so "3 places" gives 3 and an empty box gives 0. An empty
// decimals box therefore passes a range that starts at 0 but fails one that starts at 3.
int32_t knDisplayOptionsModel::Int(Ctl id) const { return knLeadingInt(Get(id).text); }
double knDisplayOptionsModel::Dbl(Ctl id) const { return knLeadingDouble(Get(id).text); }

void knDisplayOptionsModel::Warn(const std::string& text, const std::string& title) {
  prompter_.Message(text, title, knButtons::Ok, knIcon::Warning);
}

bool knDisplayOptionsModel::PrecisionsHold(std::initializer_list<Ctl> ids, int32_t lo, int32_t hi) const {
  for (Ctl id : ids) {
    const int32_t v = Int(id);
    if (v < lo || v > hi) return false;
  }
  return true;
}

// Checks everything before it writes anything, so a refused page leaves graph_ unchanged. Decimals
// and axes share one message, in which the first problem found wins; the legend and label checks
// have messages of their own, so one call can show several in a row.
bool knDisplayOptionsModel::ValidateGraph() {
  bool ok = true;
  bool graphPrecisions = true;
  for (Ctl id : {GraphXPrec, GraphYPrec, ApcSlopePrec, APCSegRangePrec, CREstimatePrec, AAPCPrec, AAPCSegRangePrec}) {
    // Read as a decimal number so that "2.5" can be told from 2 and refused; the whole-number
    // reader would cut it to 2 without notice. Disabled boxes are checked as well.
    const double v = Dbl(id);
    graphPrecisions = graphPrecisions && v == std::floor(v) && kGraphPrecisionLimits.Holds(static_cast<int32_t>(v));
  }
  // Gives the text of the first broken rule, or an empty text when all three hold. For 1975 to
  // 2020 the range is 45, so a step of 5 passes, while 45 is refused because the step must be
  // smaller than the range.
  auto axis = [this](Ctl lo, Ctl hi, Ctl step, const std::string& a) -> std::string {
    if (!(Dbl(lo) < Dbl(hi))) return "The " + a + "-Axis Minimum must be less than the " + a + "-Axis Maximum";
    if (!(Dbl(step) > 0)) return "The " + a + "-Axis Step Value must be greater than zero";
    if (!(Dbl(step) < Dbl(hi) - Dbl(lo)))
      return "The " + a + "-Axis Step Value must fall within the " + a + "-Axis range (" + a + "-Axis Max - " + a +
             "-Axis Min)";
    return std::string();
  };
  std::string problem;
  if (!graphPrecisions) problem = "Graph Tab: Number of Decimal Places must be an integer between 0 and 10";
  if (problem.empty() && Get(XManual).checked) problem = axis(XMin, XMax, XStep, "X");
  if (problem.empty() && Get(YManual).checked) problem = axis(YMin, YMax, YStep, "Y");
  if (!problem.empty()) {
    Warn(problem, "Warning");
    ok = false;
  }
  const int32_t location = Get(LegendLocation).index;
  // With both legends shown only Right and Left are accepted, which also rules out the custom
  // location. The position check below is therefore skipped after this message.
  if (Get(ShowLegend).checked && Get(ShowAAPCLegend).checked && location != G::LEGEND_RIGHT &&
      location != G::LEGEND_LEFT) {
    Warn("The Legend Location must be either Right or Left when displaying both Legends.", "Warning");
    ok = false;
  }
  // Runs only while nothing has failed, so these messages do not pile up on earlier ones. Both
  // coordinates go into a single text, and the limits 0 and 100 themselves are allowed.
  if (ok && location == G::LEGEND_CUSTOM) {
    std::string text;
    if (Dbl(LegendX) < 0 || Dbl(LegendX) > 100) text += "The Legend X Location must be between 0 and 100.\n";
    if (Dbl(LegendY) < 0 || Dbl(LegendY) > 100) text += "The Legend Y Location must be between 0 and 100.\n";
    if (!text.empty()) {
      Warn(text, "Warning");
      ok = false;
    }
  }
  // The angle matters only while custom labels are checked and available, so otherwise its text is
  // not looked at. The whole-number test comes first because Int would accept "45x" as 45.
  if (Get(UseCustomLabels).checked && Get(UseCustomLabels).enabled &&
      (!IsWholeNumber(Get(LabelAngle).text) || Int(LabelAngle) < -90 || Int(LabelAngle) > 90)) {
    Warn("The Label Angle must be between -90 and 90.", "Warning");
    ok = false;
  }
  // The last way out before the first write to graph_; a new check belongs above this line.
  if (!ok) return false;

  graph_.SetInt(G::GO_X_SCALE, Get(XManual).checked ? 1 : 0);
  graph_.SetInt(G::GO_Y_SCALE, Get(YManual).checked ? 2 : 0);
  for (const PlainBinding& b : kPlainBools) graph_.SetBool(b.id, Get(b.ctl).checked);
  for (const PlainBinding& b : kPlainNumbers) graph_.SetDouble(b.id, Dbl(b.ctl));
  for (const PlainBinding& b : kStrings) graph_.SetString(b.id, Get(b.ctl).text.c_str());
  // An emptied decimals box leaves the option as it is, where the reader alone would have stored
  // 0.
  if (!Get(GraphXPrec).text.empty()) graph_.SetInt(G::GO_X_PRECISION, Int(GraphXPrec));
  if (!Get(GraphYPrec).text.empty()) graph_.SetInt(G::GO_Y_PRECISION, Int(GraphYPrec));
  graph_.SetInt(G::GO_LABEL_ANGLE, Int(LabelAngle));
  graph_.registryOptions[G::GR_SINGLE_COLOR] = Dbl(SingleColor);
  graph_.SetDouble(G::GO_LEGEND_X, Dbl(LegendX));
  graph_.SetDouble(G::GO_LEGEND_Y, Dbl(LegendY));
  // The legend position is kept twice, exact in the graph options and cut to a whole number in the
  // graph settings: 62.5 is stored as 62.5 and as 62.
  graph_.SetRegInt(G::GR_LEGEND_X, static_cast<int32_t>(Dbl(LegendX)));
  graph_.SetRegInt(G::GR_LEGEND_Y, static_cast<int32_t>(Dbl(LegendY)));
  // The counterpart of the loop in Fill, with the same choice by kind. SingleColor has no number
  // in RegId and was written above.
  for (int32_t i = 0; i < kNumCtl; ++i) {
    const Ctl id = static_cast<Ctl>(i);
    const int32_t reg = RegId(id);
    if (reg < 0) continue;
    if (GetSpec(id).kind == K::Check) graph_.SetRegBool(reg, Get(id).checked);
    else if (GetSpec(id).kind == K::Index) graph_.SetRegInt(reg, Get(id).index);
    else graph_.SetRegInt(reg, Int(id));
  }
  return true;
}

bool knDisplayOptionsModel::ValidateData() {
  // All five boxes must hold, even one that is disabled because its column is switched off, since
  // all five are written below.
  if (!PrecisionsHold({XValueDP, YValueDP, APCValueDP, SEDP, VarCovarDP}, 0, 10)) {
    Warn("Data Tab: Number of Decimal Places must be an integer between 0 and 10", "Warning");
    return false;
  }
  for (Ctl id : {XValueDP, YValueDP, APCValueDP, SEDP, VarCovarDP}) output_.SetInt(OutId(id), Int(id));
  output_.SetBool(O::OO_DATA_SHOW_APCS, Get(ShowAPCColumn).checked);
  output_.SetBool(O::OO_DATA_SHOW_MATRIX, Get(ShowVarCovar).checked);
  // Without standard errors the check cannot be changed by the user, so the option keeps the value
  // it had.
  if (inputs_.standardErrors) output_.SetBool(O::OO_DATA_SHOW_SES, Get(ShowSEColumn).checked);
  return true;
}

bool knDisplayOptionsModel::ValidateModelEstimates() {
  if (!PrecisionsHold({SqErrorsDP, KNValuesDP, ParEstDP, CovarDP, CorrDP}, 0, 10)) {
    Warn("Model Estimates Tab: Number of Decimal Places must be an integer between 0 and 10", "Warning");
    return false;
  }
  const Ctl shows[] = {ShowModelStats, ShowEstKN, ShowRegrCoeffs, ShowCovar, ShowCorr};
  // Both the decimals and this rule are checked before the first write, so an empty selection
  // leaves all ten options as they were. The same list serves the test and the writing, which
  // keeps the two in step.
  bool any = false;
  for (Ctl id : shows) any = any || Get(id).checked;
  if (!any) {
    Warn("ALERT:\n\nAt least one statistic on the Models Tab must be selected", "Warning");
    return false;
  }
  for (Ctl id : {SqErrorsDP, KNValuesDP, ParEstDP, CovarDP, CorrDP}) output_.SetInt(OutId(id), Int(id));
  for (Ctl id : shows) output_.SetBool(OutId(id), Get(id).checked);
  return true;
}

bool knDisplayOptionsModel::ValidateModelSelection() {
  const knPrecisionLimits f = knOutputPrecisionLimits(O::OO_MODEL_FSTAT_PREC);
  const knPrecisionLimits madwd = knOutputPrecisionLimits(O::OO_MADWD_PREC);
  std::string text;
  // The two boxes are judged separately: a good value is written at once even if the other one is
  // refused and the function returns false. The messages are collected and shown as one.
  if (f.Holds(Int(FStatDP))) output_.SetInt(O::OO_MODEL_FSTAT_PREC, Int(FStatDP));
  else text += "Test for Number of Trendknots Number of Decimal PLaces must be an integer betwwen 3 and 10.\n\n";
  if (madwd.Holds(Int(APCDifference))) {
    output_.SetInt(O::OO_MADWD_PREC, Int(APCDifference));
  } else {
    KnString abbrev;
    text += std::string(session_.GetIntervalAbbrev(abbrev, knSession::ABBREV_PERCENT_CHANGE,
                                                   knSession::INTERVAL_CAPITALISED)) +
            " Difference Number of Decimal Places must be an integer betwwen 0 and 10.";
  }
  if (text.empty()) return true;
  Warn("Model Selection Tab:  " + text, "Warning");
  return false;
}

bool knDisplayOptionsModel::ValidateTrends() {
  // The two probabilities need at least 3 decimal places, the other boxes of the tab may have 0,
  // so "2" is refused here but accepted for APCDP. The first failing check ends the function, and
  // nothing is written before all three have passed.
  if (!knOutputPrecisionLimits(O::OO_TREND_T_PVALUE_PREC).Holds(Int(ProbLessAbst))) {
    Warn("ALERT:\n\nNumber of Decimal Places for Prob < |t| must be an integer between 3 and 10", "Warning");
    return false;
  }
  if (!knOutputPrecisionLimits(O::OO_TREND_PVALUE_PREC).Holds(Int(PValue))) {
    Warn("ALERT:\n\nNumber of Decimal Places for P-Value must be an integer between 3 and 10", "Warning");
    return false;
  }
  if (!PrecisionsHold({APCDP, APCSegRanges, AAPCDP, AAPCSegRngDP, TrdKNValuesDP}, 0, 10)) {
    Warn("Trends Tab: Number of Decimal Places must be an integer between 0 and 10", "Warning");
    return false;
  }
  for (Ctl id : {APCDP, APCSegRanges, ProbLessAbst, AAPCDP, AAPCSegRngDP, PValue, TrdKNValuesDP})
    output_.SetInt(OutId(id), Int(id));
  for (Ctl id : {ShowAPCValues, ShowAAPCValues, TrdShowKN}) output_.SetBool(OutId(id), Get(id).checked);
  return true;
}

void knDisplayOptionsModel::WriteGeneral() { output_.SetInt(O::OO_DECIMAL_SEPARATOR, Get(DecSepComma).checked ? 1 : 0); }

bool knDisplayOptionsModel::ValidateAdvanced() {
  const std::string range = "Number of Decimal Places must be an integer between 0 and 10";
  // Only the boxes of the run's own analysis type are checked and written. Any other type returns
  // true without touching an option, which Ok relies on because it calls this for every run.
  switch (inputs_.advancedType) {
    case knSession::AA_COMPARISON: {
      std::vector<std::string> problems;
      if (!knOutputPrecisionLimits(O::OO_COMPARISON_PVALUE_PREC).Holds(Int(CompPValue)))
        problems.push_back("Comparison P-Value Number of Decimal Places must be an integer between 3 and 10");
      if (!knOutputPrecisionLimits(O::OO_COMPARISON_SIG_LEVEL_PREC).Holds(Int(CompSigLevel)))
        problems.push_back("Significance Level Number of Decimal Places must be an integer between 0 and 10");
      if (!problems.empty()) {
        std::string text = "Comparison Tab:  ";
        // Both problems are shown in one message, separated by a line break but without one at the
        // end.
        for (size_t i = 0; i < problems.size(); ++i) text += (i > 0 ? "\n" : "") + problems[i];
        Warn(text, "Comparison Tab Error");
        return false;
      }
      for (Ctl id : {CompPValue, CompSigLevel}) output_.SetInt(OutId(id), Int(id));
      return true;
    }
    case knSession::AA_JUMP_CR:
      // Both boxes must hold although only the parts the run really has are written below. For the
      // other part the option keeps its earlier value.
      if (!PrecisionsHold({JumpDP, CRDP}, 0, 10)) {
        Warn("Jump Model Tab:  " + range, "Jump Model Tab Error");
        return false;
      }
      if (inputs_.jumpRun) {
        output_.SetBool(O::OO_MODEL_SHOW_JUMP, Get(ShowJump).checked);
        output_.SetInt(O::OO_MODEL_JUMP_PREC, Int(JumpDP));
      }
      if (inputs_.crRun) {
        output_.SetBool(O::OO_MODEL_SHOW_CR, Get(ShowCR).checked);
        output_.SetInt(O::OO_MODEL_CR_PREC, Int(CRDP));
      }
      return true;
    case knSession::AA_CLUSTERING: {
      // The named list keeps its controls alive for the whole block, so the check and the loop
      // that writes work on the same six.
      const std::initializer_list<Ctl> boxes = {ClusterEst,       ClusterKN,    ClusterSegRanges,
                                                ClusterAPCValues, ClusterMADWD, ClusterQStar};
      if (!PrecisionsHold(boxes, 0, 10)) {
        Warn("Cross Cluster Tab:  " + range, "Cross Cluster Tab Error");
        return false;
      }
      for (Ctl id : boxes) output_.SetInt(OutId(id), Int(id));
      return true;
    }
    default: return true;
  }
}

// The tabs are independent of each other here: one that is refused shows its message and is not
// redrawn, while the others are still written and redrawn. Each redraw follows its own validator,
// so it sees the new options.
void knDisplayOptionsModel::Apply() {
  auto redraw = [this](Redraw part) {
    // The callback may be unset; the options are then written without a redraw.
    if (redraw_) redraw_(part);
  };
  if (ValidateGraph()) redraw(kRedrawGraph);
  if (ValidateData()) redraw(kRedrawData);
  if (ValidateModelEstimates()) redraw(kRedrawModel);
  if (ValidateModelSelection()) redraw(kRedrawSelection);
  if (ValidateTrends()) redraw(kRedrawTrends);
  if (inputs_.advancedType != knSession::AA_NONE && ValidateAdvanced()) redraw(kRedrawAdvanced);
  applyEnabled_ = false;
}

bool knDisplayOptionsModel::Ok() {
  // Stops at the first tab that is refused, so the user gets the messages of one tab at a time.
  // Tabs before it have already been written by then: a bad value on the trends tab returns false
  // with graph, data, model and selection options changed. Redrawing is left to the caller.
  if (!ValidateGraph() || !ValidateData() || !ValidateModelEstimates() || !ValidateModelSelection() ||
      !ValidateTrends())
    return false;
  WriteGeneral();
  return ValidateAdvanced();
}

void knDisplayOptionsModel::SetAsDefault(Page page, knRegistry& registry) {
  if (page == kGraphPage) {
    GraphDisplayOptions saved;
    // Starts from the stored set and replaces only the listed options, so settings that this page
    // does not save keep their stored values. The new values come from the controls, not from
    // graph_, so edits that were not applied yet are saved too.
    registry.GetGraphDisplayOptions(saved);
    for (Ctl id : {ShowLegend, LegendLocation, APCRanges, APCSegRangePrec, ApcSlopePrec, CREstimatePrec, SingleColor,
                   ColorOption, ObsShape, ObsShapeTwo, LineWidth, ObsSize, ShowGrid, KnotLabels}) {
      const int32_t reg = id == SingleColor ? static_cast<int32_t>(G::GR_SINGLE_COLOR) : RegId(id);
      const Kind kind = GetSpec(id).kind;
      // The registry keeps every option as a double. SingleColor must not go through Int: an
      // opaque black is 4278190080, which knLeadingInt would cut to 2147483647, a different
      // colour.
      saved.registryOptions[static_cast<uint32_t>(reg)] =
          kind == K::Check ? (Get(id).checked ? 1.0 : 0.0)
          : kind == K::Index ? static_cast<double>(Get(id).index)
          : id == SingleColor ? Dbl(id)
                              : static_cast<double>(Int(id));
    }
    registry.SetGraphDisplayOptions(saved);
    prompter_.Message("Default settings for the Legend section and the Colors and Symbols section saved.", "Notice",
                      knButtons::Ok, knIcon::Information);
  } else {
    OutputDisplayOptions saved;
    registry.GetOutputDisplayOptions(saved);
    std::vector<Ctl> ids(std::begin(kStatisticsDefaults), std::end(kStatisticsDefaults));
    // Options that belong to a special kind of run are saved only from such a run. From any other
    // run the stored values stay, so saving in an ordinary run does not overwrite the user's
    // choices for comparisons or clusters.
    if (inputs_.standardErrors) ids.insert(ids.begin(), {ShowSEColumn, SEDP});
    switch (inputs_.advancedType) {
      case knSession::AA_COMPARISON: ids.insert(ids.end(), {CompPValue, CompSigLevel}); break;
      case knSession::AA_JUMP_CR:
        if (inputs_.jumpRun) ids.insert(ids.end(), {ShowJump, JumpDP});
        if (inputs_.crRun) ids.insert(ids.end(), {ShowCR, CRDP});
        break;
      case knSession::AA_CLUSTERING:
        ids.insert(ids.end(), {ClusterEst, ClusterKN, ClusterSegRanges, ClusterAPCValues, ClusterMADWD, ClusterQStar});
        break;
      default: break;
    }
    for (Ctl id : ids)
      saved.options[static_cast<uint32_t>(OutId(id))] =
          GetSpec(id).kind == K::Check ? (Get(id).checked ? 1.0 : 0.0) : static_cast<double>(Int(id));
    registry.SetOutputDisplayOptions(saved);
    prompter_.Message("Default settings saved.", "Notice", knButtons::Ok, knIcon::Information);
  }
  // The controls and the stored defaults now agree, so neither saving nor loading has anything to
  // do until the next change on this page.
  setDefaultsEnabled_[page] = false;
  loadDefaultsEnabled_[page] = false;
}

void knDisplayOptionsModel::LoadDefaults(Page page, knRegistry& registry) {
  if (page == kGraphPage) {
    GraphDisplayOptions stored;
    registry.GetGraphDisplayOptions(stored);
    for (Ctl id : {ShowLegend, APCRanges, ApcSlopePrec, APCSegRangePrec, CREstimatePrec, KnotLabels, SingleColor,
                   LegendLocation, ColorOption, ObsShape, ObsShapeTwo, LineWidth, ObsSize, ShowGrid}) {
      const int32_t reg = id == SingleColor ? static_cast<int32_t>(G::GR_SINGLE_COLOR) : RegId(id);
      const double value = stored.registryOptions[static_cast<uint32_t>(reg)];
      // An option that was never stored leaves the control as it is.
      if (value == knRegistry::kOptionMissing) continue;
      const Kind kind = GetSpec(id).kind;
      if (kind == K::Check) {
        Get(id).checked = value != 0.0;
      } else if (kind == K::Index) {
        const int32_t index = static_cast<int32_t>(value);
        // A stored index outside the list is ignored and the current choice stays. For LineWidth
        // with 11 entries, 10 is taken and 11 is not.
        if (index >= 0 && index < ListSize(id)) Get(id).index = index;
      } else {
        // The colour keeps its full value as a text, since it can lie above the int32 range; the
        // other numbers are cut to whole ones.
        Get(id).text = id == SingleColor ? knNumberText(value) : std::to_string(static_cast<int32_t>(value));
      }
    }
  } else {
    OutputDisplayOptions stored;
    registry.GetOutputDisplayOptions(stored);
    std::vector<Ctl> ids(std::begin(kStatisticsDefaults), std::end(kStatisticsDefaults));
    // Loads the controls of every kind of run, unlike saving, which picks those of the current
    // one. Filling hidden controls changes no option, because ValidateAdvanced writes only those
    // of the run's own type.
    ids.insert(ids.end(), {ShowSEColumn, SEDP, CompPValue, CompSigLevel, ShowJump, JumpDP, ShowCR, CRDP, ClusterEst,
                           ClusterKN, ClusterSegRanges, ClusterAPCValues, ClusterMADWD, ClusterQStar});
    for (Ctl id : ids) {
      const double value = stored.options[static_cast<uint32_t>(OutId(id))];
      if (value == knRegistry::kOptionMissing) continue;
      // A check is on only for exactly 1 here, as in Fill, whereas on the graph page any value
      // other than 0 switches it on.
      if (GetSpec(id).kind == K::Check) Get(id).checked = value == 1.0;
      else Get(id).text = std::to_string(static_cast<int32_t>(value));
    }
  }
  // Loading changes the controls alone, so Apply has to be usable for the values to reach the
  // options. The enabling is worked out last because the loaded checks decide it.
  applyEnabled_ = true;
  setDefaultsEnabled_[page] = false;
  loadDefaultsEnabled_[page] = false;
  UpdateEnabling();
}

void knApplyUserDisplayDefaults(knRegistry& registry, knCalcHandler& handler) {
  constexpr double kMissing = knRegistry::kOptionMissing;
  GraphDisplayOptions storedGraph;
  registry.GetGraphDisplayOptions(storedGraph);
  // Works on the handler's current options and lays the stored values over them, so whatever is
  // missing in the registry keeps the handler's value. The result goes back in one call after the
  // loop.
  GraphDisplayOptions graph = handler.GetGraphDisplayOptions();
  // Relies on the settings being numbered without gaps between these two names. An option numbered
  // after the last one is not applied until the bound is moved.
  for (int32_t id = G::GR_COLOR; id <= G::GR_CR_ESTIMATE_PRECISION; ++id) {
    const double value = storedGraph.registryOptions[static_cast<uint32_t>(id)];
    // Infinity and not-a-number are dropped before the conversions below, because turning them
    // into an integer is undefined.
    if (value == kMissing || !std::isfinite(value)) continue;
    if (G::IsBoolOption(static_cast<G::RegistryOption>(id))) {
      graph.SetRegBool(id, value != 0.0);
    } else if (id == G::GR_SINGLE_COLOR) {
      // An ARGB colour; the settings file starts with 1, which has none.
      const auto argb = static_cast<uint32_t>(static_cast<int64_t>(value));
      // The detour through 64 bits accepts the colour in signed and unsigned form: -16777216 and
      // 4278190080 both become FF000000 in hexadecimal. A top byte of 0 means a fully transparent
      // colour, so a stored 1 is skipped and the handler's colour stays.
      if ((argb >> 24) != 0) graph.SetRegInt(id, static_cast<int32_t>(argb));
    } else {
      graph.SetRegInt(id, static_cast<int32_t>(value));
    }
  }
  handler.SetGraphDisplayOptions(std::move(graph));

  OutputDisplayOptions storedOutput;
  registry.GetOutputDisplayOptions(storedOutput);
  OutputDisplayOptions output = handler.GetOutputDisplayOptions();
  const auto loaded = [](int32_t id) {
    // Only these numbers are taken from the registry. Options 19 to 26, 38 to 40 and those above
    // 43 keep what the handler has, whatever is stored for them.
    return (id >= 0 && id <= 18) || (id >= 27 && id <= 37) || (id >= 41 && id <= 43);
  };
  for (int32_t id = 0; id < O::OO_NUM_OPTIONS; ++id) {
    if (!loaded(id)) continue;
    const double value = storedOutput.options[static_cast<uint32_t>(id)];
    if (value == kMissing || !std::isfinite(value)) continue;
    if (O::IsBoolOption(id)) {
      output.SetBool(id, value != 0.0);
    } else if (id == O::OO_DATA_X_PREC && value == 0.0) {
      // 0: as many decimals as the shift of the data points has.
      const knSession* session = handler.GetSession();
      // Stays 0 without a session or when the shift is a whole number.
      int32_t decimals = 0;
      if (session != nullptr) {
        const std::string text = knNumberText(session->GetDouble(knSession::NV_SHIFT_DATA_POINTS));
        const size_t dot = text.find('.');
        // Counts the characters behind the full stop: a shift of 0.5 gives "0.5" with the stop at
        // position 1, so 3 - 1 - 1 = 1 decimal. knNumberText writes no trailing zeros that could
        // raise the count.
        if (dot != std::string::npos) decimals = static_cast<int32_t>(text.size() - dot - 1);
      }
      output.SetInt(id, decimals);
    } else {
      output.SetInt(id, static_cast<int32_t>(value));
    }
  }
  // Comes after the loop so that the session decides the separator, whatever the loop has set.
  // Without a session the value reached so far stays.
  if (const knSession* session = handler.GetSession())
    output.SetInt(O::OO_DECIMAL_SEPARATOR, session->GetInt(knSession::NV_DECIMAL_SEPARATOR) == 1 ? 1 : 0);
  handler.SetOutputDisplayOptions(std::move(output));
}
