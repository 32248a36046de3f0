/*
 * Builds the fixed description of the printed cohort report: its parameters, data sets, page
 * header and footer, the items of a cohort section and the sub-reports those items call. Small
 * builders make conditions, text sources, columns and notes; one function per sub-report assembles
 * them, and MakeCohortBase ties the sub-reports together by name and hands them their parameters.
 * Nothing is evaluated here: conditions and texts are stored as data to be resolved at layout.
 * Conditions state when an item is hidden, so IfParam on a name such as bShowGraph hides the item
 * when the parameter is true.
 */
#include "report/ReportDefinition.h"

#include <tuple>
#include <utility>

namespace ReportDefinitions {

// The builders fill Condition by position: kind, name, number, text, terms. A change to the member
// order of Condition has to be followed in each of them. An empty Condition is what Never returns,
// so a table whose hide is left unset stays visible.
Condition Never() { return {}; }
Condition Always() { return {Condition::Kind::Always, {}, 0, {}, {}}; }
Condition IfParam(std::string name) { return {Condition::Kind::ParamTrue, std::move(name), 0, {}, {}}; }
Condition UnlessParam(std::string name) { return {Condition::Kind::ParamFalse, std::move(name), 0, {}, {}}; }
// Below and AtMost differ at the limit: for value 3, IfParamBelow holds for 2 but not for 3, while
// IfParamAtMost holds for both.
Condition IfParamBelow(std::string name, int value) {
  return {Condition::Kind::ParamIntBelow, std::move(name), value, {}, {}};
}
Condition IfParamAtMost(std::string name, int value) {
  return {Condition::Kind::ParamIntAtMost, std::move(name), value, {}, {}};
}
Condition IfParamIs(std::string name, int value) {
  return {Condition::Kind::ParamIntIs, std::move(name), value, {}, {}};
}
Condition IfParamIsNot(std::string name, int value) {
  return {Condition::Kind::ParamIntIsNot, std::move(name), value, {}, {}};
}
Condition IfField(std::string name) { return {Condition::Kind::FieldTrue, std::move(name), 0, {}, {}}; }
Condition IfFieldNull(std::string name) { return {Condition::Kind::FieldNull, std::move(name), 0, {}, {}}; }
// FieldLacks asks whether the text is absent from the field's value, FieldIsNot whether the value
// differs from the text. Against "0", the value "100" does not meet the first condition but meets
// the second.
Condition IfFieldLacks(std::string name, std::string text) {
  return {Condition::Kind::FieldLacks, std::move(name), 0, std::move(text), {}};
}
Condition IfFieldIsNot(std::string name, std::string text) {
  return {Condition::Kind::FieldIsNot, std::move(name), 0, std::move(text), {}};
}
// AnyOf and AllOf carry whole conditions in terms, which is how a column's or table's own rule is
// joined with the rule of its group or twin.
Condition AnyOf(std::vector<Condition> terms) { return {Condition::Kind::AnyOf, {}, 0, {}, std::move(terms)}; }
Condition AllOf(std::vector<Condition> terms) { return {Condition::Kind::AllOf, {}, 0, {}, std::move(terms)}; }

// TextSource is filled by position as well: kind, text, name, alternative, parts. Depending on the
// kind, the text slot holds the literal, the choice for true or the fallback.
TextSource Literal(std::string text) { return {TextSource::Kind::Literal, std::move(text), {}, {}, {}}; }
TextSource Param(std::string name) { return {TextSource::Kind::Param, {}, std::move(name), {}, {}}; }
TextSource Field(std::string name) { return {TextSource::Kind::Field, {}, std::move(name), {}, {}}; }
// The argument order is not the slot order: when_true goes into the text slot, ahead of the name.
// With bLogTrans, "APC" and "Slope", a true parameter gives "APC" and a false one "Slope".
TextSource ParamChoice(std::string name, std::string when_true, std::string when_false) {
  return {TextSource::Kind::ParamChoice, std::move(when_true), std::move(name), std::move(when_false), {}};
}
// The fallback stands in when the parameter is not given, so a caller may leave such a heading
// out.
TextSource ParamOr(std::string name, std::string fallback) {
  return {TextSource::Kind::ParamOr, std::move(fallback), std::move(name), {}, {}};
}
TextSource Concat(std::vector<TextSource> parts) { return {TextSource::Kind::Concat, {}, {}, {}, std::move(parts)}; }
// For kinds that need neither text nor name, such as the page number or the current date.
TextSource Special(TextSource::Kind kind) { return {kind, {}, {}, {}, {}}; }

const SubReport* TopDefinition::FindSubReport(const std::string& sub_report) const {
  // A linear search by exact name. An unknown name gives null, which the caller has to check. The
  // returned pointer leads into sub_reports, so it is invalid once that vector is changed or the
  // definition is gone.
  for (const SubReport& candidate : sub_reports)
    if (candidate.name == sub_report) return &candidate;
  return nullptr;
}

namespace {

using PT = ParameterType;

// The five key parameters every sub-report declares (the first is named
// Cohort_ID in the graph picture's).
std::vector<Parameter> Keys(const std::string& first = "CohortID") {
  // The first name has to agree with the one given to Call: GraphImageSubReport declares Cohort_ID
  // and is called with Cohort_ID, while the other sub-reports use the default CohortID on both
  // sides.
  return {{first, PT::Integer},
          {"Trendknot", PT::Integer},
          {"ComparisonCohortID", PT::Integer},
          {"ComparisonKN", PT::Integer},
          {"Relationship", PT::Integer}};
}

std::vector<Parameter> With(std::vector<Parameter> base, const std::vector<Parameter>& more) {
  // base is taken by value, so the caller's list is left alone and the additions follow it in
  // order.
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

std::vector<KeyFilter> KeyFilterOf(const std::string& first_field = "Cohort_ID",
                                   const std::string& first_parameter = "CohortID") {
  // Each pair is a row field and the parameter it is matched with, which narrows a data set to the
  // rows of the current cohort and model. The same key can have two names: Cohort_KN_Model in the
  // rows is Trendknot among the parameters.
  return {{first_field, first_parameter},
          {"Cohort_KN_Model", "Trendknot"},
          {"Comparison_Cohort_ID", "ComparisonCohortID"},
          {"Comparison_KN", "ComparisonKN"},
          {"Relationship", "Relationship"}};
}

Column Col(std::string heading, std::string field, Condition hide = Never()) {
  // The last member is the picture flag, false for text columns; GraphImageSubReport writes its
  // one picture column out by hand to set it.
  return {Literal(std::move(heading)), std::move(field), std::move(hide), false};
}
Column ColFrom(TextSource heading, std::string field, Condition hide = Never()) {
  return {std::move(heading), std::move(field), std::move(hide), false};
}
TextItem Note(std::string text, Condition hide = Never()) {
  // Notes and headings leave the item's data set name empty. A text that has to name the data set
  // it reads, as in GraphImageSubReport, is written out as a TextItem instead.
  return {Literal(std::move(text)), std::move(hide), TextStyle::Footnote, {}};
}
TextItem NoteFrom(TextSource text, Condition hide = Never()) {
  return {std::move(text), std::move(hide), TextStyle::Footnote, {}};
}
TextItem Heading(std::string text, Condition hide) {
  return {Literal(std::move(text)), std::move(hide), TextStyle::Heading, {}};
}

// The comparison twin's condition: hidden when bComparisonRun or when the
// relationship is not the one it shows.
Condition TwinHidden() { return AnyOf({IfParam("bComparisonRun"), IfParamAtMost("Relationship", 0)}); }

// A table with its twin over the comparison data set.
void AddWithTwin(SubReport& report, Table table, const std::string& twin_data_set, Condition twin_hide) {
  // The copy has to be taken before table is moved into the report; afterwards the columns and the
  // hide rule would be gone.
  Table twin = table;
  twin.data_set = twin_data_set;
  // The twin obeys its table's rule and its own. For the correlation matrix, a true
  // bModEstCorrMatrix hides both tables, while a true bComparisonRun alone hides just the twin.
  twin.hide = AnyOf({table.hide, std::move(twin_hide)});
  report.items.emplace_back(std::move(table));
  report.items.emplace_back(std::move(twin));
}

SubReport SessionInfoSubRpt() {
  SubReport r;
  r.name = "SessionInfoSubRpt";
  r.parameters = Keys();
  // This is the one sub-report without a key filter: the session settings belong to the whole run
  // and not to a cohort.
  r.data_sets = {{"SessionInfo", "SessionPrintInfo", {}}};
  // Hides the permutation options unless the method text is exactly "Permutation Test". The text
  // is compared with what the feed writes, so a new wording there would hide the options for
  // permutation runs too.
  const Condition perm = IfFieldIsNot("Model_Selection_Method", "Permutation Test");
  ValueBlock b;
  b.title = "Session Parameters";
  b.data_set = "SessionInfo";
  // Whatever follows the session block starts on a new page.
  b.page_break_after = true;
  // Each line gives its level, label, field name, hide condition and a heading flag, which is set
  // on the three lines that name a tab. Level 1 lines belong under the level 0 line before them.
  // Optional lines such as Delay Variable go away when their field is null, and Rates per N is
  // printed only for a value with a 0 in it, such as 100000.
  b.lines = {
      {0, "Input File Tab:", "", Never(), true},
      {0, "Input File Name:", "Input_Data_File", Never(), false},
      {0, "By Variables:", "ByVarsAsDelimString", Never(), false},
      {0, "Delimiters:", "File_Delimiter", Never(), false},
      {0, "Missing Character:", "Missing_Character", Never(), false},
      {0, "File Contains Column Headers:", "Contains_Col_Headers", Never(), false},
      {0, "Separators:", "", Never(), false},
      {1, "Thousands:", "ThousandsSeparator", Never(), false},
      {1, "Decimal:", "DecimalSeparator", Never(), false},
      {0, "Interval Type:", "IntervalType", Never(), false},
      {0, "Run Type:", "Rate_Obtained_From", Never(), false},
      {0, "Dependent Variable:", "", Never(), false},
      {1, "Type of Variable:", "Type", Never(), false},
      {1, "Rate/Proportion/Pct:", "Rate_Prop_Var", Never(), false},
      {1, "Standard Error:", "Standard_Error", Never(), false},
      {1, "Count/Numerator:", "Count_Var", Never(), false},
      {1, "Pop/Denominator:", "Pop_Var", Never(), false},
      {1, "Adjustment Variable:", "Group_Var", Never(), false},
      {1, "Standard Population:", "Stand_Pop_Var", Never(), false},
      {1, "Delay Variable:", "Delay_Var", IfFieldNull("Delay_Var"), false},
      {1, "Delay Standard Error:", "Delay_SE_Var", IfFieldNull("Delay_SE_Var"), false},
      {1, "Rates per N:", "Rates_Per_N", IfFieldLacks("Rates_Per_N", "0"), false},
      {0, "Independent Variable:", "Independent_Var", Never(), false},
      {0, "Exclude Data Point(s):", "Exclude_Last_Data_Pt", Never(), false},
      {0, "Shift Data Points:", "Shift_Data_Pts_By", Never(), false},
      {0, "Method and Parameters Tab:", "", Never(), true},
      {0, "Heteroscedastic Error Option:", "Heterosc_Error_Option", Never(), false},
      {0, "Log Transformation:", "Model", Never(), false},
      {0, "Number Trendknots:", "", Never(), false},
      {1, "Minimum:", "Min_Num_KNs", Never(), false},
      {1, "Maximum:", "Max_Num_KNs", Never(), false},
      {0, "Method:", "Method", Never(), false},
      {0, "Autocorrelated Errors Options:", "Autocorr_Error_Option", Never(), false},
      {0, "Number of Trendknots:", "", Never(), false},
      {1, "Minimum number of observations from a trendknot to either end of the data:", "MinNumObs_KN_to_End",
       Never(), false},
      {1, "Minimum number of observations between two trendknots:", "MinNumObs_Between_KNs", Never(), false},
      {1, "Number of points to place between adjacent observed x values in the grid search:",
       "MinPoints_Between_Xs", Never(), false},
      {0, "Model Selection Method:", "Model_Selection_Method", Never(), false},
      {0, "Permutation Test Options:", "", perm, false},
      {1, "Overall significance level for the permutations tests:", "Overall_Sig_Level", perm, false},
      {1, "Number of randomly permuted data sets for permutation test:", "MaxNum_Rand_Perm_Data", perm, false},
      {1, "Early Stopping Options:", "Early_Stopping_Option", perm, false},
      {0, "Min. percentage points difference between consecutive APC segments (MADWD):", "MADWD", Never(), false},
      {0, "APC/AAPC/Tau Confidence Intervals:", "AAPC_Type", Never(), false},
      {0, "# of Resamples:", "Number_Resamples", Never(), false},
      {0, "AAPC Segment Ranges:", "", Never(), false},
      {1, "Ranges:", "Last_N_AAPC_Range_One", IfFieldNull("Last_N_AAPC_Range_One"), false},
      {1, "Additional Ranges:", "AAPC_Additonal_Range_One", IfFieldNull("AAPC_Additonal_Range_One"), false},
      {0, "Advanced Analysis Tools Tab:", "", Never(), true},
      {0, "Advanced Analyses:", "ComparisonType", Never(), false},
      {0, "Pairwise Comparison:", "PairwiseComparison", Never(), false},
      {1, "Significance level:", "Pairwise_Significance_Level", Never(), false},
      {1, "Max number of randomly permuted data sets:", "Pairwise_Max_Permutations", Never(), false},
      {0, "Jump Model / Comparability Ratio:", "Jump_Model_Comp_Ratio", Never(), false},
      {1, "Jump Location:", "Jump_Location", Never(), false},
      {1, "Comparability Ratio:", "Comparability_Ratio", Never(), false},
      {1, "Variance of CR:", "Variance_Of_CR", Never(), false},
  };
  r.items.emplace_back(std::move(b));
  return r;
}

SubReport GraphImageSubReport() {
  SubReport r;
  r.name = "GraphImageSubReport";
  r.parameters = With(Keys("Cohort_ID"), {{"bComparisonRun", PT::Boolean},
                                          {"Cohort_Footnote", PT::String},
                                          {"IsGoodCohort", PT::Boolean}});
  r.data_sets = {{"GraphImages", "GraphImageItem", {}}};
  // The names are crossed compared with the other sub-reports: here the row field is CohortID and
  // the parameter Cohort_ID, elsewhere the field is Cohort_ID and the parameter CohortID. With the
  // default arguments the filter would name a parameter that this sub-report does not declare.
  r.key_filter = KeyFilterOf("CohortID", "Cohort_ID");
  Table picture;
  picture.data_set = "GraphImages";
  // The table serves as a frame for the picture, so it prints no header row.
  picture.header_row = false;
  picture.columns = {{Literal(""), "CohortImage", Never(), true}};
  r.items.emplace_back(std::move(picture));
  // Footnote and Parallel are row fields, so these two texts have to name the data set they are
  // read from. Cohort_Footnote further down arrives as a parameter and needs no data set.
  r.items.emplace_back(TextItem{Field("Footnote"), Never(), TextStyle::Footnote, "GraphImages"});
  r.items.emplace_back(TextItem{Field("Parallel"), IfParam("bComparisonRun"), TextStyle::Footnote, "GraphImages"});
  // Under the picture the cohort footnote is printed only for a cohort that is not a good one; for
  // a good cohort it goes under the data table instead.
  r.items.emplace_back(TextItem{Param("Cohort_Footnote"), IfParam("IsGoodCohort"), TextStyle::Footnote, {}});
  return r;
}

SubReport DataTabSubReportThreeColumn() {
  SubReport r;
  r.name = "DataTabSubReportThreeColumn";
  r.schema = 2016;
  // The five keys and 21 more. MakeCohortBase hands over all 26 by name in three steps, so a
  // parameter added here needs a matching pass there.
  r.parameters = With(Keys(), {{"sAPC_Footnote_DataTab", PT::String}, {"sAAPC_Footnote", PT::String},
                               {"bTrendsEstKNs", PT::Boolean},       {"bTrendsAPC", PT::Boolean},
                               {"bComparisonRun", PT::Boolean},      {"bShowAAPC", PT::Boolean},
                               {"bTrendsAAPC", PT::Boolean},         {"Cohort_Footnote", PT::String},
                               {"IsGoodCohort", PT::Boolean},        {"bShowSE", PT::Boolean},
                               {"bLogTrans", PT::Boolean},           {"bShowDataTab", PT::Boolean},
                               {"bShowCohortRowLabel", PT::Boolean}, {"bShowColumn2", PT::Boolean},
                               {"bShowColumn3", PT::Boolean},        {"sCohort1ObservedYValue", PT::String},
                               {"sCohort1ModeledYValue", PT::String}, {"sCohort2ObservedYValue", PT::String},
                               {"sCohort2ModeledYValue", PT::String}, {"sCohort3ObservedYValue", PT::String},
                               {"sCohort3ModeledYValue", PT::String}});
  r.data_sets = {{"DataPointStringValues", "DataPoint_S", {}}};
  r.key_filter = KeyFilterOf();
  Table t;
  t.title = Literal("Observed and Modeled Data Points");
  t.data_set = "DataPointStringValues";
  // A true bShowDataTab hides the table, while bShowCohortRowLabel, bShowColumn2 and bShowColumn3
  // go through UnlessParam and hide when false. The name of a flag does not tell its direction;
  // the builder around it does.
  t.hide = IfParam("bShowDataTab");
  // These two columns are shared by the three cohorts and have to come first, which puts the first
  // cohort's block at column index 2.
  t.columns = {Col("Cohort", "Cohort_Row_Label", UnlessParam("bShowCohortRowLabel")), Col("X Value", "X_Value")};
  for (int g = 1; g <= 3; ++g) {
    const std::string n = std::to_string(g);
    // The first cohort's value fields carry no number: Y_Value, then Y_Value_2 and Y_Value_3. Its
    // label and its heading parameters do, as in Cohort_Label_1 and sCohort1ObservedYValue, so
    // those are built from n and not from suffix.
    const std::string suffix = g == 1 ? "" : "_" + n;
    // The first cohort has no flag of its own and is visible whenever the table is.
    const Condition group_hidden = g == 1 ? Never() : UnlessParam("bShowColumn" + n);
    // Joins the block's rule to a column's own rule. For cohort 2 the Standard Error column is
    // hidden when bShowSE is true or bShowColumn2 is false; for cohort 1 bShowSE alone decides.
    auto hidden = [&](Condition own) {
      return g == 1 ? own : AnyOf({std::move(own), group_hidden});
    };
    // The group has to be added before its columns, because the column count at this moment is its
    // start: 2, 7 and 12 for the three cohorts, 17 columns in the end. The 5 is the number of
    // columns pushed below, hidden ones included, and must change together with them.
    t.groups.push_back({Field("Cohort_Label_" + n), static_cast<int>(t.columns.size()), 5, group_hidden});
    t.columns.push_back(ColFrom(Param("sCohort" + n + "ObservedYValue"), "Y_Value" + suffix, hidden(Never())));
    t.columns.push_back(Col("Standard Error", "Y_SE_Value" + suffix, hidden(IfParam("bShowSE"))));
    // Field names are looked up as exact text, so the spelling Modeleded_Y_Value can be changed
    // only together with the field of the data set.
    t.columns.push_back(ColFrom(Param("sCohort" + n + "ModeledYValue"), "Modeleded_Y_Value" + suffix, hidden(Never())));
    t.columns.push_back(Col("KN Location", "KN_Location" + suffix, hidden(Never())));
    t.columns.push_back(
        ColFrom(ParamChoice("bLogTrans", "APC", "Slope"), "AAPC_Value" + suffix, hidden(IfParam("bShowAAPC"))));
  }
  // The footnotes belong to the table: they go with it when it is hidden.
  const Condition footnote_hidden = AnyOf({UnlessParam("IsGoodCohort"), IfParam("bShowDataTab")});
  t.footnotes = {NoteFrom(Param("Cohort_Footnote"), footnote_hidden),
                 NoteFrom(Param("sAPC_Footnote_DataTab"), footnote_hidden)};
  r.items.emplace_back(std::move(t));
  return r;
}

// Shared by the two coefficient tables, which carry it whenever they are shown, and the ratio
// table, where it also needs bShowComparabilityGridFootnoteText4.
const char* const kNotCalculated = "- The statistic could not be calculated.";

SubReport ModelEstGenParamSubReport() {
  SubReport r;
  r.name = "ModelEstGenParamSubReport";
  // bModEstJumpModel and bModEstCompRatio are declared as String, here and in MakeCohortBase, yet
  // IfParam tests them below, so their text has to be readable as true or false. Keep the types in
  // both lists in step.
  r.parameters = With(Keys(), {{"bModEstModelStats", PT::Boolean},
                               {"bModEstEstimateKNs", PT::Boolean},
                               {"bModEstRegCoeff", PT::Boolean},
                               {"bModEstCovMatrix", PT::Boolean},
                               {"bModEstCorrMatrix", PT::Boolean},
                               {"bModEstJumpModel", PT::String},
                               {"bModEstCompRatio", PT::String},
                               {"sComparabilityGridFootnoteText3", PT::String},
                               {"bShowComparabilityGridFootnoteText4", PT::Boolean},
                               {"sJumpModelFootnoteText1", PT::String},
                               {"bModEstGenParamShowFootnote", PT::Boolean},
                               {"sModEstGenParamFootnoteText1", PT::String}});
  r.data_sets = {{"ModelEstGeneralParam", "GeneralParameterization", {}},
                 {"ModelEstStandardParam", "StandardParameterization", {}},
                 {"ModelEstModelStatistics", "ModelStatistics", {}},
                 {"ModelEstJumpModel", "JumpModel", {}},
                 {"ModelEstCompRatio", "CompRatio", {}},
                 {"ModelEstEstimatedTrendknots", "EstimatedTrendknots", {}}};
  r.key_filter = KeyFilterOf();

  Table stats;
  stats.title = Literal("Model Statistics");
  stats.data_set = "ModelEstModelStatistics";
  stats.hide = IfParam("bModEstModelStats");
  stats.columns = {Col("Cohort", "Cohort"),
                   Col("Number of Trendknots", "NumberOfTrendknots"),
                   Col("Number of Observations", "NumberOfObservations"),
                   Col("Number of Parameters", "NumberParameters"),
                   Col("Degrees of Freedom", "DegreesFreedom"),
                   Col("Sum of Squared Errors", "SumSquaredErrors"),
                   Col("Mean Squared Error", "MeanSquaredError"),
                   Col("Autocorrelation\nParameter", "AutoCorrelation")};
  r.items.emplace_back(std::move(stats));

  Table knots;
  knots.title = Literal("Estimated Trendknots");
  knots.data_set = "ModelEstEstimatedTrendknots";
  // A Trendknot of 0 hides the table whatever the flag says, since a model without trendknots has
  // no estimates to list.
  knots.hide = AnyOf({IfParam("bModEstEstimateKNs"), IfParamIs("Trendknot", 0)});
  knots.columns = {Col("Cohort", "Cohort"), Col("Trendknot", "TrendKnot"), Col("Estimate", "Estimate"),
                   Col("Lower CI", "LowerCI"), Col("Upper CI", "UpperCI")};
  r.items.emplace_back(std::move(knots));

  // The heading is an item of its own and carries the same condition as the two tables after it;
  // with a different one it could be left standing alone.
  r.items.emplace_back(Heading("Estimated Regression Coefficients (Beta)", IfParam("bModEstRegCoeff")));
  // The first pair spells out its type because the element type of the list is deduced from it;
  // the second can then be plain braces. The two tables share their columns and differ in title
  // and data set alone.
  for (const auto& [title, data_set] : {std::pair<const char*, const char*>{"Standard Parameterization",
                                                                            "ModelEstStandardParam"},
                                        {"General Parameterization", "ModelEstGeneralParam"}}) {
    Table beta;
    beta.title = Literal(title);
    beta.data_set = data_set;
    beta.hide = IfParam("bModEstRegCoeff");
    beta.columns = {Col("Cohort", "Cohort"),
                    Col("Parameter", "Parameter"),
                    Col("Param Estimate", "ParamEstimate"),
                    Col("Standard Error", "StandardError"),
                    Col("Test Statistic (t)", "Z_Value"),
                    Col("Prob > |t|", "Prob")};
    beta.footnotes = {Note(kNotCalculated)};
    r.items.emplace_back(std::move(beta));
  }

  Table jump;
  jump.title = Literal("Jump Model");
  jump.data_set = "ModelEstJumpModel";
  jump.hide = IfParam("bModEstJumpModel");
  jump.columns = {Col("Cohort", "Cohort"),
                  Col("Jump Location", "JumpPoint"),
                  Col("Jump Value ~", "JumpValue"),
                  Col("SE", "JumpModelSE"),
                  Col("Lower CI", "JumpModelLowerCI"),
                  Col("Upper CI", "JumpModelUpperCI"),
                  Col("Test Statistic (t)", "JumpModelTestStat"),
                  Col("Prob > |t|", "JumpModelProbT")};
  // The ~ in the Jump Value heading points to the second note. By its formula a jump value of 0
  // gives a ratio of exp(0) = 1, which means no jump.
  jump.footnotes = {NoteFrom(Param("sJumpModelFootnoteText1")), Note("~ Comparability Ratio = exp(Jump Value)")};
  r.items.emplace_back(std::move(jump));

  Table ratio;
  ratio.title = Literal("Comparability Ratio");
  ratio.data_set = "ModelEstCompRatio";
  ratio.hide = IfParam("bModEstCompRatio");
  ratio.columns = {Col("Cohort", "Cohort"),
                   Col("Jump Location", "CRJumpLocation"),
                   Col("Comparability Ratio ~ (CR)", "CRCompRatio"),
                   Col("Standard Error of CR", "CRVarianceOfCR"),
                   Col("Lower Cl", "CRLowerCI"),
                   Col("Upper Cl", "CRUpperCI"),
                   Col("Test Statistic *", "CRTestStat"),
                   Col("P-Value *", "CRProbT")};
  // The marks in the headings tie the columns to these notes, ~ to the first and * to the second,
  // so a heading and its note have to be changed together.
  ratio.footnotes = {
      Note("~ Ratio of dependent variable before jump to after jump. CR is input to the CR model and estimated by "
           "Jump Model (CR = exp (Jump Value))."),
      Note("* t-distribution and Prob > |t| used for Jump Model. Normal (z) distribution and Prob > |z| used for CR "
           "model. "),
      NoteFrom(Param("sComparabilityGridFootnoteText3")),
      Note(kNotCalculated, UnlessParam("bShowComparabilityGridFootnoteText4"))};
  r.items.emplace_back(std::move(ratio));

  // Here the flag works the plain way: the note appears when bModEstGenParamShowFootnote is true.
  r.items.emplace_back(NoteFrom(Param("sModEstGenParamFootnoteText1"), UnlessParam("bModEstGenParamShowFootnote")));
  return r;
}

SubReport ModelEstCorrMatrixSubReport() {
  SubReport r;
  r.name = "ModelEstCorrMatrixSubReport";
  r.parameters = With(Keys(), {{"bModEstCovMatrix", PT::Boolean},
                               {"bModEstCorrMatrix", PT::Boolean},
                               {"bComparisonRun", PT::Boolean},
                               {"bDelayBothRun", PT::Boolean},
                               {"iNumInterceptCols", PT::Integer},
                               {"iNumSlopeCols", PT::Integer}});
  // Two tables read four data sets: the names ending in 2 feed the comparison twins and have the
  // same row type as their first set, so the copied columns fit them.
  r.data_sets = {{"ModelEstCorrMatrix", "CorrMatrixBeta", {}},
                 {"ModelEstCorrMatrix2", "CorrMatrixBeta", {}},
                 {"ModelEstCovarMatrix", "CovarMatrixBeta", {}},
                 {"ModelEstCovarMatrix2", "CovarMatrixBeta", {}}};
  r.key_filter = KeyFilterOf();
  // Each entry is a title, a data set and the flag that hides the table. The flag cannot be
  // derived from the data set name, as bModEstCovMatrix against ModelEstCovarMatrix shows. The
  // first entry spells out the tuple type so that the list's type can be deduced.
  for (const auto& [title, data_set, flag] :
       {std::tuple<const char*, const char*, const char*>{"Correlation Matrix", "ModelEstCorrMatrix",
                                                          "bModEstCorrMatrix"},
        {"Covariance Matrix", "ModelEstCovarMatrix", "bModEstCovMatrix"}}) {
    Table m;
    m.title = Literal(title);
    m.data_set = data_set;
    m.hide = IfParam(flag);
    m.columns = {Col("Cohort", "Cohort"), Col("Parameter", "Parameter")};
    // All ten columns are declared and the surplus is hidden: with iNumInterceptCols = 3, columns
    // 1 to 3 stay, because 3 is not below their number, and 4 to 10 go. A count of 0 hides all
    // ten, and a count above 10 still shows ten.
    for (int k = 1; k <= 10; ++k)
      m.columns.push_back(Col("Intercept " + std::to_string(k), "Intercept_" + std::to_string(k),
                              IfParamBelow("iNumInterceptCols", k)));
    // The slopes follow the same scheme with a count of their own, so the two blocks can differ in
    // width.
    for (int k = 1; k <= 10; ++k)
      m.columns.push_back(
          Col("Slope " + std::to_string(k), "Slope_" + std::to_string(k), IfParamBelow("iNumSlopeCols", k)));
    // Appending 2 forms the twin's data set name, such as ModelEstCorrMatrix2, so the names have
    // to keep that pattern. This twin depends on bComparisonRun and not on Relationship, unlike
    // those that use TwinHidden.
    AddWithTwin(r, std::move(m), std::string(data_set) + "2", IfParam("bComparisonRun"));
  }
  return r;
}

SubReport TrendTabSubReport() {
  SubReport r;
  r.name = "TrendTabSubReport";
  r.schema = 2016;
  r.parameters = With(Keys(), {{"sAPC_Footnote", PT::String},
                               {"sAAPC_Footnote", PT::String},
                               {"sAPC_Title", PT::String},
                               {"sAPC_Heading", PT::String},
                               {"sAAPC_Title", PT::String},
                               {"sAAPC_Heading", PT::String},
                               {"bTrendsEstKNs", PT::Boolean},
                               {"bTrendsAPC", PT::Boolean},
                               {"bTrendsAAPC", PT::Boolean},
                               {"bComparisonRun", PT::Boolean},
                               {"bDelayBothRun", PT::Boolean},
                               {"APCTestStatisticLabel", PT::String},
                               {"APCPValueLabel", PT::String},
                               {"AAPCTestStatisticLabel", PT::String},
                               {"AAPCPValueLabel", PT::String}});
  // The name pairs of TrendTabAAPC lead from the names used in the columns below to the fields of
  // that data set, so both tables can ask for TestStatisticColLabel and PValeColLabel. TrendTabAPC
  // has no pairs, so its rows have to offer these two names themselves.
  r.data_sets = {{"TrendEstimatedTrendknots", "TrendEstimatedTrendknots", {}},
                 {"TrendTabAAPCComp", "TrendAAPCCompItem", {}},
                 {"TrendTabAAPC",
                  "TrendAAPCItem",
                  {{"TestStatisticColLabel", "TestStaticColLabel"}, {"PValeColLabel", "PValueColLabel"}}},
                 {"TrendTabAPC", "TrendAPCItem", {}}};
  r.key_filter = KeyFilterOf();

  Table knots;
  knots.title = Literal("Estimated Trendknots");
  knots.data_set = "TrendEstimatedTrendknots";
  // The same zero-trendknot rule as in ModelEstGenParamSubReport, but with this tab's own flag, so
  // the two lists of trendknots can be switched separately.
  knots.hide = AnyOf({IfParam("bTrendsEstKNs"), IfParamIs("Trendknot", 0)});
  knots.columns = {Col("Cohort", "Cohort"), Col("Trendknot", "TrendKnot"), Col("Estimate", "Estimate"),
                   Col("Lower CI", "LowerCI"), Col("Upper CI", "UpperCI")};
  r.items.emplace_back(std::move(knots));

  Table apc;
  apc.title = Param("sAPC_Title");
  apc.data_set = "TrendTabAPC";
  apc.hide = IfParam("bTrendsAPC");
  // The headings of the last two columns are row fields, so the label of the statistic travels
  // with the data and is not fixed here.
  apc.columns = {Col("Cohort", "Cohort"),
                 Col("Segment", "Segment"),
                 Col("Lower EndPoint", "LowerEndpoint"),
                 Col("Upper Endpoint", "UpperEndpoint"),
                 ColFrom(Param("sAPC_Heading"), "APC"),
                 Col("Lower CI", "LowerCI"),
                 Col("Upper CI", "UpperCI"),
                 ColFrom(Field("TestStatisticColLabel"), "TestStatistic"),
                 ColFrom(Field("PValeColLabel"), "PValue")};
  apc.footnotes = {NoteFrom(Field("Footnote"))};
  r.items.emplace_back(std::move(apc));

  Table aapc;
  aapc.title = Param("sAAPC_Title");
  aapc.data_set = "TrendTabAAPC";
  aapc.hide = IfParam("bTrendsAAPC");
  aapc.columns = {Col("Cohort", "Cohort"),
                  Col("Range", "Range"),
                  Col("Lower EndPoint", "LowerEndpoint"),
                  Col("Upper Endpoint", "UpperEndpoint"),
                  ColFrom(Param("sAAPC_Heading"), "AAPC"),
                  Col("Lower CI", "LowerCI"),
                  Col("Upper CI", "UpperCI"),
                  ColFrom(Field("TestStatisticColLabel"), "TestStatistic"),
                  ColFrom(Field("PValeColLabel"), "PValue")};
  aapc.footnotes = {NoteFrom(Field("Footnote"))};
  r.items.emplace_back(std::move(aapc));

  Table comparison;
  comparison.title = Literal("Average Annual Percent Change (AAPC) Comparison");
  comparison.data_set = "TrendTabAAPCComp";
  // One of the four conditions is enough to hide the table. It is shown for Relationship 1 with
  // all three flags false; Relationship 0 or a true bDelayBothRun removes it. Sharing bTrendsAAPC
  // makes it go together with the AAPC table above.
  comparison.hide = AnyOf({IfParam("bTrendsAAPC"), IfParam("bComparisonRun"), IfParamAtMost("Relationship", 0),
                           IfParam("bDelayBothRun")});
  // AAPC_Differnce is a lookup key like the other field names, so its spelling has to match the
  // row's field.
  comparison.columns = {Col("Cohort", "Cohort"),
                        Col("Range", "Range"),
                        Col("Lower Endpoint", "LowerEndpoint"),
                        Col("Upper Endpoint", "UpperEndpoint"),
                        Col("AAPC Difference", "AAPC_Differnce"),
                        Col("Lower CI", "LowerCI"),
                        Col("Upper CI", "UpperCI"),
                        Col("Test Statistic", "TestStatistic"),
                        Col("P-Value", "PValue")};
  r.items.emplace_back(std::move(comparison));
  return r;
}

SubReport ComparisonOnly(std::string name, std::vector<Parameter> more = {}) {
  SubReport r;
  r.name = std::move(name);
  // The inner With puts bComparisonRun ahead of the extra parameters, the outer one puts the five
  // keys ahead of both. BICTestTabSubReport thus gets seven parameters, with bShowBIC3 last.
  r.parameters = With(Keys(), With({{"bComparisonRun", PT::Boolean}}, more));
  r.key_filter = KeyFilterOf();
  return r;
}

SubReport ModelSelMethodTabSubReport() {
  SubReport r = ComparisonOnly("ModelSelMethodTabSubReport");
  // Both sets have the same row type, which suits the twin because it reuses its table's columns
  // unchanged.
  r.data_sets = {{"ModelSelectionMethodItem", "ModelSelectionMethodItem", {}},
                 {"ModelSelectionMethodCompItem", "ModelSelectionMethodItem", {}}};
  Table t;
  t.title = Literal("Model Selection Method");
  t.data_set = "ModelSelectionMethodItem";
  t.columns = {Col("Cohort", "Cohort"), Col("Model Selection Method", "Model")};
  // With bComparisonRun false, the twin shows for Relationship 1 or 2 and is hidden for 0.
  AddWithTwin(r, std::move(t), "ModelSelectionMethodCompItem", TwinHidden());
  return r;
}

SubReport PermTestTabSubReport() {
  SubReport r = ComparisonOnly("PermTestTabSubReport");
  // The comparison set has a row type of its own here. The twin still copies the columns of
  // PermTestNumKN, so both row types have to offer the same field names, Footnote included.
  r.data_sets = {{"PermTestNumKNComp", "PermTestNumKNCompItem", {}}, {"PermTestNumKN", "PermTestNumKNItem", {}}};
  Table t;
  t.title = Literal("Test for Number of Trendknots");
  t.data_set = "PermTestNumKN";
  t.columns = {Col("Cohort", "Cohort"),
               Col("Test Number", "TestNumber"),
               Col("Null Hypothesis", "NULLHypothesis"),
               Col("Alternate Hypothesis", "AltHypothesis"),
               Col("Number Degrees of Freedom", "NumDegreesFreedom"),
               Col("Denominator Degrees of Freedom", "DenomDegreesFreedom"),
               Col("Number of Permutations", "NumPerms"),
               Col("P-Value", "PValue"),
               Col("Significance Level ~", "SigLevel")};
  t.footnotes = {NoteFrom(Field("Footnote")), Note("^ Final Selected Model"),
                 Note("~ Significance level for individual test")};
  // Stricter than TwinHidden: Relationship has to be exactly 1. A value of 2 hides this twin,
  // while the twins that use TwinHidden stay visible.
  AddWithTwin(r, std::move(t), "PermTestNumKNComp",
              AnyOf({IfParam("bComparisonRun"), IfParamIsNot("Relationship", 1)}));
  return r;
}

SubReport BICTestTabSubReport() {
  SubReport r = ComparisonOnly("BICTestTabSubReport", {{"bShowBIC3", PT::Boolean}});
  r.schema = 2016;
  r.data_sets = {{"BICTestNumKNItem", "BICTestNumKNItem", {}}, {"BICTestNumKNCompItem", "BICTestNumKNItem", {}}};
  Table t;
  t.title = Literal("Test for Number of Trendknots");
  t.data_set = "BICTestNumKNItem";
  // The heading over BayesianInfo is read from the rows through BICHeaderText, so it can change
  // with the data. BIC3 needs a true bShowBIC3, because UnlessParam hides it otherwise.
  t.columns = {Col("Cohort", "Cohort"),
               Col("Model", "Model"),
               Col("Number of Trendknots", "NumberOfKNs"),
               Col("Number of Observations", "NumberOfObs"),
               Col("Number of Parameters", "NumParams"),
               Col("Degrees of Freedom", "DegreeFreedom"),
               Col("Sum of Squared Errors", "SumSquaredErrors"),
               ColFrom(Field("BICHeaderText"), "BayesianInfo"),
               Col("BIC3", "BIC3", UnlessParam("bShowBIC3"))};
  t.footnotes = {NoteFrom(Field("Footnote"))};
  AddWithTwin(r, std::move(t), "BICTestNumKNCompItem", TwinHidden());
  return r;
}

SubReport WBICTabSubReport() {
  SubReport r =
      ComparisonOnly("WBICTabSubReport", {{"bShowBIC3", PT::Boolean}, {"bShowWBICReport", PT::Boolean}});
  r.schema = 2016;
  // These are the same two data sets that BICTestTabSubReport reads. This sub-report adds the
  // Weight and WBICTilde columns and fixes the BIC heading, so a change to the row type touches
  // both.
  r.data_sets = {{"BICTestNumKNItem", "BICTestNumKNItem", {}}, {"BICTestNumKNCompItem", "BICTestNumKNItem", {}}};
  Table t;
  t.title = Literal("Test for Number of Trendknots");
  t.data_set = "BICTestNumKNItem";
  t.columns = {Col("Cohort", "Cohort"),
               Col("Model", "Model"),
               Col("Number of Trendknots", "NumberOfKNs"),
               Col("Number\nof Obs", "NumberOfObs"),
               Col("Number of Params", "NumParams"),
               Col("Degrees of Freedom", "DegreeFreedom"),
               Col("Sum of Squared Errors", "SumSquaredErrors"),
               Col("BIC", "BayesianInfo"),
               Col("BIC3", "BIC3", UnlessParam("bShowBIC3")),
               Col("Weight", "Weight"),
               Col("WBIC~", "WBICTilde")};
  t.footnotes = {NoteFrom(Field("Footnote"))};
  AddWithTwin(r, std::move(t), "BICTestNumKNCompItem", TwinHidden());
  return r;
}

SubReport DDSSelectionResultsSubReport() {
  // The two headings state thresholds, so they come in as parameters. MakeCohortBase supplies "max
  // Delta <= 10" and "diff Delta > 200" when the entry gives none.
  SubReport r = ComparisonOnly("DDSSelectionResultsSubReport",
                               {{"sMaxDeltaHeading", PT::String}, {"sDiffDeltaHeading", PT::String}});
  r.data_sets = {{"DDSSelResultsItem", "DDSSelResultsItem", {}}, {"DDSSelResultsCompItem", "DDSSelResultsItem", {}}};
  Table t;
  t.title = Literal("Selection Results");
  t.data_set = "DDSSelResultsItem";
  t.columns = {Col("Cohort", "Cohort"),
               Col("BIC Selected Model", "BICSelectedModel"),
               Col("BIC3 Selected Model", "BIC3SelectedModel"),
               Col("Delta BIC", "DeltaBIC"),
               Col("Delta BIC3", "DeltaBIC3"),
               ColFrom(Param("sMaxDeltaHeading"), "MaxDelta"),
               ColFrom(Param("sDiffDeltaHeading"), "DiffDelta"),
               Col("Chosen Method", "ChosenMethod"),
               Col("Final Selected Model", "FinalSelectedModel")};
  AddWithTwin(r, std::move(t), "DDSSelResultsCompItem", TwinHidden());
  return r;
}

SubReport MADWDTestTabSubReport() {
  SubReport r = ComparisonOnly("MADWDTestTabSubReport");
  r.data_sets = {{"MADWDTestNumKNItem", "MADWDTestNumKNItem", {}},
                 {"MADWDTestNumKNCompItem", "MADWDTestNumKNItem", {}}};
  Table t;
  t.title = Literal("Minimum APC Difference Worth Detecting (MADWD)");
  t.data_set = "MADWDTestNumKNItem";
  t.columns = {Col("Cohort", "Cohort"),
               Col("Model", "Model"),
               Col("Number of Trendknots", "NumberOfKNs"),
               Col("Segment 1 Range (APC)", "Segment1"),
               Col("Segment 2 Range (APC)", "Segment2"),
               Col("Absolute APC Difference", "APCDifferences"),
               Col("Min. PPD Allowed", "PSI"),
               Col("MADWD Result", "MADWDResult")};
  AddWithTwin(r, std::move(t), "MADWDTestNumKNCompItem", TwinHidden());
  return r;
}

SubReport ComparisonTabSubReport() {
  SubReport r;
  r.name = "ComparisonTabSubReport";
  // Built without ComparisonOnly, because the table is itself the comparison: it has no twin and
  // so needs no bComparisonRun.
  r.parameters = With(Keys(), {{"sComparisonTabTableTitle", PT::String}});
  r.data_sets = {{"ComparisonTabTable", "ComparisonTestItem", {}}};
  r.key_filter = KeyFilterOf();
  Table t;
  t.title = Param("sComparisonTabTableTitle");
  t.data_set = "ComparisonTabTable";
  // Two columns share the heading Degrees of Freedom and differ only in their field,
  // DegreesFreedom_A and DegreesFreedom_B, so their order matters to the reader. The marks ^ and ~
  // refer to the notes below.
  t.columns = {Col("Kmax^", "Num_KNs"),
               Col("Degrees of Freedom", "DegreesFreedom_A"),
               Col("Degrees of Freedom", "DegreesFreedom_B"),
               Col("Number of Permutations", "NumPerms"),
               Col("P-Value", "PValue"),
               Col("Significance Level~", "SigLevel")};
  t.footnotes = {NoteFrom(Field("Footnote1")), Note("~ Significance level for individual test"),
                 Note("^ Assumed number of trendknots for the comparison (parallel or coincident) test.")};
  r.items.emplace_back(std::move(t));
  return r;
}

// For a parameter that keeps its name on the way down. One that is renamed, such as bShowBIC3 from
// bShowBIC3Col, is written out at the call.
ParameterPass Pass(const std::string& name) { return {name, Param(name)}; }

// The keys handed from the header entry to a sub-report.
std::vector<ParameterPass> KeyPasses(const std::string& first = "CohortID") {
  // On the left is the sub-report's parameter, on the right the field of the current CohortMainIDs
  // entry. A key thus travels from the entry to a parameter declared by Keys and on to the row
  // filter of KeyFilterOf, and renaming one means changing all three lists.
  return {{first, Field("Cohort_ID")},
          {"Trendknot", Field("Cohort_KN_Model")},
          {"ComparisonCohortID", Field("Comparison_Cohort_ID")},
          {"ComparisonKN", Field("Comparison_KN")},
          {"Relationship", Field("Relationship")}};
}

SubReportCall Call(std::string sub_report, Condition hide, const std::vector<std::string>& passed,
                   const std::string& first_key = "CohortID") {
  // The keys come first and the passed names follow, so a call that passes just bComparisonRun
  // carries six parameters. Names in passed have to be the same at the top and in the sub-report.
  SubReportCall call{std::move(sub_report), std::move(hide), KeyPasses(first_key)};
  for (const std::string& name : passed) call.parameters.push_back(Pass(name));
  return call;
}

TopDefinition MakeCohortBase() {
  TopDefinition d;
  d.name = "CohortBase";
  d.schema = 2016;
  // The names listed here are the ones that Pass and the conditions below refer to. The headings
  // read through ParamOr, such as sAPC_Title and sMaxDeltaHeading, are not declared here and bring
  // a fallback instead.
  const std::vector<std::pair<const char*, PT>> parameters = {
      {"Report_Title", PT::String},
      {"Report_Title2", PT::String},
      {"bComparisonRun", PT::Boolean},
      {"bShowAAPC", PT::Boolean},
      {"bShowSessionInfo", PT::Boolean},
      {"bShowGraph", PT::Boolean},
      {"bShowDataTab", PT::Boolean},
      {"bShowModelEstTabInfo", PT::Boolean},
      {"bShowTrendTabInfo", PT::Boolean},
      {"bShowPermutations", PT::Boolean},
      {"bShowComparison", PT::Boolean},
      {"bModEstModelStats", PT::Boolean},
      {"bModEstJumpModel", PT::String},
      {"bModEstCompRatio", PT::String},
      {"bModEstEstimateKNs", PT::Boolean},
      {"bModEstRegCoeff", PT::Boolean},
      {"bModEstCovMatrix", PT::Boolean},
      {"bModEstCorrMatrix", PT::Boolean},
      {"bTrendsEstKNs", PT::Boolean},
      {"bTrendsAPC", PT::Boolean},
      {"bTrendsAAPC", PT::Boolean},
      {"sAPC_Footnote", PT::String},
      {"sAAPC_Footnote", PT::String},
      {"sComparisonTabTableTitle", PT::String},
      {"sAPC_Footnote_DataTab", PT::String},
      {"sProgram_Version", PT::String},
      {"sJobSubmitted", PT::String},
      {"bShowBIC", PT::Boolean},
      {"bShowSE", PT::Boolean},
      {"bLogTrans", PT::Boolean},
      {"bDelayBothRun", PT::Boolean},
      {"bShowCohortRowLabel", PT::Boolean},
      {"bShowColumn2", PT::Boolean},
      {"bShowColumn3", PT::Boolean},
      {"iNumInterceptCols", PT::Integer},
      {"iNumSlopeCols", PT::Integer},
      {"sCohort1ObservedYValue", PT::String},
      {"sCohort1ModeledYValue", PT::String},
      {"sCohort2ObservedYValue", PT::String},
      {"sCohort2ModeledYValue", PT::String},
      {"sCohort3ObservedYValue", PT::String},
      {"sCohort3ModeledYValue", PT::String},
      {"sComparabilityGridFootnoteText3", PT::String},
      {"bShowComparabilityGridFootnoteText4", PT::Boolean},
      {"sJumpModelFootnoteText1", PT::String},
      {"bModEstGenParamShowFootnote", PT::Boolean},
      {"sModEstGenParamFootnoteText1", PT::String},
      {"bShowBIC3Col", PT::Boolean},
      {"bShowWBICReport", PT::Boolean},
      {"APCTestStatisticLabel", PT::String},
      {"APCPValueLabel", PT::String},
      {"AAPCTestStatisticLabel", PT::String},
      {"AAPCPValueLabel", PT::String},
  };
  for (const auto& [name, type] : parameters) d.parameters.push_back({name, type});
  // These are the top level's own declarations. Each sub-report lists the sets it reads, so
  // GraphImages and a few others appear in both places.
  d.data_sets = {{"DataPoints", "DataPoint", {}},
                 {"GraphSeries", "Series_DataPoint", {}},
                 {"SessionByVars", "Session_ByVar", {}},
                 {"CohortMainIDs", "Cohort_ID_Info", {}},
                 {"GraphImages", "GraphImageItem", {}},
                 {"DataPointStringValues", "DataPoint_S", {}},
                 {"ModelEstGeneralParam", "GeneralParameterization", {}},
                 {"SessionInfo", "SessionPrintInfo", {}}};

  // Report_Title2 has Always as its hide condition, so its line stays out of the header even when
  // the parameter has a value. The Continuation kind stands for the text set in d.continuation
  // below.
  d.page_header.left = {{Param("Report_Title"), Never(), TextStyle::Title, {}},
                        {Param("Report_Title2"), Always(), TextStyle::Title, {}},
                        {Special(TextSource::Kind::Continuation), Never(), TextStyle::Heading, {}}};
  d.page_header.right = {{Param("sProgram_Version"), Never(), TextStyle::Normal, {}},
                         {Special(TextSource::Kind::CurrentDate), Never(), TextStyle::Normal, {}}};
  d.page_footer.left = {{Special(TextSource::Kind::PageOfPages), Never(), TextStyle::Normal, {}}};
  d.page_footer.right = {{Param("sJobSubmitted"), Never(), TextStyle::Normal, {}}};

  // A true bShowSessionInfo hides the session block. No keys are passed, which fits a sub-report
  // that has no key filter.
  d.session = {"SessionInfoSubRpt", IfParam("bShowSessionInfo"), {}};

  d.section_data_set = "CohortMainIDs";
  // Entries are grouped by these four fields. Relationship is handed to the sub-reports as a fifth
  // key but does not start a group of its own.
  d.group_fields = {"Cohort_ID", "Cohort_KN_Model", "Comparison_Cohort_ID", "Comparison_KN"};
  d.section_heading = Concat({Field("Cohort_Label"), Literal("\n"), Field("KN_Model_Label")});
  // For the labels "Male" and "2 Trendknots" this reads "Male, 2 Trendknots continued...", whereas
  // the section heading puts the two on separate lines.
  d.continuation = Concat({Field("Cohort_Label"), Literal(", "), Field("KN_Model_Label"), Literal(" continued...")});

  // These two come from the entry's fields, so Pass, which reads parameters, does not fit. The
  // field is called IsAGoodCohort but the parameter IsGoodCohort.
  const std::vector<ParameterPass> good = {{"Cohort_Footnote", Field("Cohort_Footnote")},
                                           {"IsGoodCohort", Field("IsAGoodCohort")}};
  auto with_good = [&](SubReportCall call) {
    call.parameters.insert(call.parameters.end(), good.begin(), good.end());
    return call;
  };
  // Prints the footnote in the section itself only when the cohort is not good and bShowGraph and
  // bShowDataTab are both true, that is, when the picture and the data table are both hidden. A
  // visible picture prints the footnote for such a cohort, so without the bShowGraph test it could
  // appear twice.
  d.section_items.emplace_back(TextItem{
      Field("Cohort_Footnote"),
      AnyOf({IfField("IsAGoodCohort"), UnlessParam("bShowGraph"), UnlessParam("bShowDataTab")}),
      TextStyle::Warning,
      {}});
  // The last argument names the first key Cohort_ID, because this sub-report declares it and
  // filters by it under that name.
  d.section_items.emplace_back(
      with_good(Call("GraphImageSubReport", IfParam("bShowGraph"), {"bComparisonRun"}, "Cohort_ID")));
  d.section_items.emplace_back(TextItem{Field("Cohort_Warning"), Never(), TextStyle::Warning, {}});
  // The call itself has no hide condition; bShowDataTab is passed down with the second batch of
  // names, and the sub-report hides its table and footnotes by it.
  SubReportCall data = with_good(Call("DataTabSubReportThreeColumn", Never(),
                                      {"sAPC_Footnote_DataTab", "sAAPC_Footnote", "bTrendsEstKNs", "bTrendsAPC",
                                       "bComparisonRun", "bShowAAPC", "bTrendsAAPC"}));
  for (const char* name : {"bShowSE", "bLogTrans", "bShowDataTab", "bShowCohortRowLabel", "bShowColumn2",
                           "bShowColumn3", "sCohort1ObservedYValue", "sCohort1ModeledYValue",
                           "sCohort2ObservedYValue", "sCohort2ModeledYValue", "sCohort3ObservedYValue",
                           "sCohort3ModeledYValue"})
    data.parameters.push_back(Pass(name));
  d.section_items.emplace_back(std::move(data));
  d.section_items.emplace_back(Call("ModelEstGenParamSubReport", IfParam("bShowModelEstTabInfo"),
                                    {"bModEstModelStats", "bModEstEstimateKNs", "bModEstRegCoeff",
                                     "bModEstCovMatrix", "bModEstCorrMatrix", "bModEstJumpModel", "bModEstCompRatio",
                                     "sComparabilityGridFootnoteText3", "bShowComparabilityGridFootnoteText4",
                                     "sJumpModelFootnoteText1", "bModEstGenParamShowFootnote",
                                     "sModEstGenParamFootnoteText1"}));
  // Hidden with the whole model tab or when both matrices are hidden. With bModEstCovMatrix true
  // and bModEstCorrMatrix false the AllOf does not hold, so the sub-report stays for the
  // correlation matrix.
  d.section_items.emplace_back(
      Call("ModelEstCorrMatrixSubReport",
           AnyOf({IfParam("bShowModelEstTabInfo"), AllOf({IfParam("bModEstCovMatrix"), IfParam("bModEstCorrMatrix")})}),
           {"bModEstCovMatrix", "bModEstCorrMatrix", "bComparisonRun", "bDelayBothRun", "iNumInterceptCols",
            "iNumSlopeCols"}));
  // The trend and selection headings follow the entry's grids (the
  // interval's name, the record's thresholds) when the entry gives them.
  SubReportCall trends = Call("TrendTabSubReport", Never(),
                              {"sAPC_Footnote", "sAAPC_Footnote", "bTrendsEstKNs", "bTrendsAPC", "bTrendsAAPC",
                               "bComparisonRun", "bDelayBothRun", "APCTestStatisticLabel", "APCPValueLabel",
                               "AAPCTestStatisticLabel", "AAPCPValueLabel"});
  // Pass would offer nothing in place of a heading the entry leaves out, so these four go through
  // ParamOr and the tables keep a title.
  trends.parameters.push_back({"sAPC_Title", ParamOr("sAPC_Title", "Annual Percent Change (APC)")});
  trends.parameters.push_back({"sAPC_Heading", ParamOr("sAPC_Heading", "APC")});
  trends.parameters.push_back({"sAAPC_Title", ParamOr("sAAPC_Title", "Average Annual Percent Change (AAPC)")});
  trends.parameters.push_back({"sAAPC_Heading", ParamOr("sAAPC_Heading", "AAPC")});
  d.section_items.emplace_back(std::move(trends));
  d.section_items.emplace_back(Call("ModelSelMethodTabSubReport", IfParam("bShowPermutations"), {"bComparisonRun"}));
  // bShowBIC chooses between this sub-report and the next: true keeps the permutation tests and
  // hides the BIC table, false does the reverse. A true bShowPermutations hides both, so the two
  // conditions have to be changed together.
  d.section_items.emplace_back(Call("PermTestTabSubReport",
                                    AnyOf({IfParam("bShowPermutations"), UnlessParam("bShowBIC")}),
                                    {"bComparisonRun"}));
  SubReportCall bic = Call("BICTestTabSubReport", AnyOf({IfParam("bShowPermutations"), IfParam("bShowBIC")}),
                           {"bComparisonRun"});
  // The top level calls the flag bShowBIC3Col, while the sub-report tests bShowBIC3, so the value
  // is passed under the sub-report's name.
  bic.parameters.push_back({"bShowBIC3", Param("bShowBIC3Col")});
  d.section_items.emplace_back(std::move(bic));
  // A true bShowWBICReport hides this table. bShowBIC plays no part here, so the table can stand
  // next to either the permutation tests or the BIC table.
  SubReportCall wbic = Call("WBICTabSubReport", AnyOf({IfParam("bShowPermutations"), IfParam("bShowWBICReport")}),
                            {"bComparisonRun"});
  wbic.parameters.push_back({"bShowBIC3", Param("bShowBIC3Col")});
  wbic.parameters.push_back(Pass("bShowWBICReport"));
  d.section_items.emplace_back(std::move(wbic));
  SubReportCall dds = Call("DDSSelectionResultsSubReport", IfParam("bShowPermutations"), {"bComparisonRun"});
  dds.parameters.push_back({"sMaxDeltaHeading", ParamOr("sMaxDeltaHeading", "max Delta <= 10")});
  dds.parameters.push_back({"sDiffDeltaHeading", ParamOr("sDiffDeltaHeading", "diff Delta > 200")});
  d.section_items.emplace_back(std::move(dds));
  d.section_items.emplace_back(Call("MADWDTestTabSubReport", IfParam("bShowPermutations"), {"bComparisonRun"}));
  // No condition applies to this call; the key filter alone decides which comparison rows reach
  // the table.
  d.section_items.emplace_back(Call("ComparisonTabSubReport", Never(), {"sComparisonTabTableTitle"}));

  // FindSubReport searches this list, so each name used in a Call or in d.session needs its
  // definition here. The sequence of the calls in a section is set by section_items and not by
  // this list.
  d.sub_reports = {SessionInfoSubRpt(),          GraphImageSubReport(),        DataTabSubReportThreeColumn(),
                   ModelEstGenParamSubReport(),  ModelEstCorrMatrixSubReport(), TrendTabSubReport(),
                   ModelSelMethodTabSubReport(), PermTestTabSubReport(),        BICTestTabSubReport(),
                   WBICTabSubReport(),           DDSSelectionResultsSubReport(), MADWDTestTabSubReport(),
                   ComparisonTabSubReport()};
  return d;
}

}  // namespace

const TopDefinition& CohortBase() {
  // Built on the first call; the language runs the initialisation of a local static once, even
  // when several threads arrive together. The definition is const and lives until the program
  // ends, so pointers that FindSubReport returns from it stay valid.
  static const TopDefinition definition = MakeCohortBase();
  return definition;
}

}  // namespace ReportDefinitions
