#pragma once
// The row types of the printed report (namespace ReportFeeds). Each row is an
// immutable record: one constructor that takes every value in the order
// given, one read-only accessor per value, named letter for letter as the
// report definitions bind it (misspellings included: "Modeleded_Y_Value",
// "PValeColLabel", "TestStaticColLabel", "Last_N_AAPC_Range_Twp",
// "AAPC_Additonal_Range_One", "AAPC_Differnce"). Each row type also has a
// static field table, Fields(), from the bound field name to an accessor that
// returns the value as a FieldValue; the layout engine reads rows only
// through it.
//
// Header-entry rows (Cohort_ID_Info) also carry the entry's own report
// parameters, which take the place of the report-wide ones inside the
// entry's section: the trend-table hide flags and footnotes (bTrendsEstKNs,
// bTrendsAPC, bTrendsAAPC, sAPC_Footnote, sAAPC_Footnote), the data columns'
// visibility and headings (bShowCohortRowLabel, bShowColumn2, bShowColumn3,
// sCohort1ObservedYValue .. sCohort3ModeledYValue) and the matrix width
// (iNumInterceptCols, iNumSlopeCols). So one entry's values (a bad cohort, a
// model with 0 trendknots) never decide what another entry shows.
//
// Plain C++, no Qt. Ownership: a row owns copies of its values. Thread
// safety: rows are never changed after construction; concurrent reads are
// safe.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ReportFeeds {

// A text that may be null (a null text hides the parts that test for it).
using Text = std::optional<std::string>;
using Bytes = std::vector<unsigned char>;
using TextList = std::vector<std::string>;
// Report parameters of one header entry, by parameter name.
using EntryParameters = std::map<std::string, std::string>;

// A field's value as the layout engine sees it.
using FieldValue = std::variant<int32_t, double, Text, bool, Bytes, TextList>;

// The text a field shows: numbers in the shortest round-trip decimal form,
// flags as "True"/"False", a null text as "", a list joined by ", ".
std::string FieldText(const FieldValue& value);
// True for a null text (only texts can be null).
bool FieldIsNull(const FieldValue& value);

template <class Row>
struct FieldEntry {
  std::string_view name;
  FieldValue (*get)(const Row&);
};

// Finds a field of a row type's table by name; null when there is none.
template <class Row>
const FieldEntry<Row>* FindField(std::string_view name) {
  for (const FieldEntry<Row>& entry : Row::Fields())
    if (entry.name == name) return &entry;
  return nullptr;
}

}  // namespace ReportFeeds

// Row declarations from field lists: FIELDS(F) calls F(type, name) for every
// value in constructor order.
#define TK_FEED_DROP_FIRST_(first, ...) __VA_ARGS__
#define TK_FEED_DROP_FIRST(...) TK_FEED_DROP_FIRST_(__VA_ARGS__)
#define TK_FEED_PARAM(type, name) , type name
#define TK_FEED_INIT(type, name) , name##_(std::move(name))
#define TK_FEED_GETTER(type, name) \
  const type& name() const { return name##_; }
#define TK_FEED_MEMBER(type, name) type name##_;
#define TK_FEED_ENTRY(type, name) \
  {#name, [](const Self& row) -> ::ReportFeeds::FieldValue { return row.name(); }},

#define TK_FEED_ROW(Name, FIELDS)                                                        \
  class Name {                                                                           \
   public:                                                                               \
    using Self = Name;                                                                   \
    Name(TK_FEED_DROP_FIRST(FIELDS(TK_FEED_PARAM)))                                      \
        : TK_FEED_DROP_FIRST(FIELDS(TK_FEED_INIT)) {}                                    \
    FIELDS(TK_FEED_GETTER)                                                               \
    static const std::vector<::ReportFeeds::FieldEntry<Name>>& Fields() {                \
      static const std::vector<::ReportFeeds::FieldEntry<Name>> table{FIELDS(TK_FEED_ENTRY)}; \
      return table;                                                                      \
    }                                                                                    \
                                                                                         \
   private:                                                                              \
    FIELDS(TK_FEED_MEMBER)                                                               \
  };

// The five keys that filter the rows of one printed entry.
#define TK_FEED_KEYS(F)            \
  F(int32_t, Cohort_ID)            \
  F(int32_t, Cohort_KN_Model)      \
  F(int32_t, Comparison_Cohort_ID) \
  F(int32_t, Comparison_KN)        \
  F(int32_t, Relationship)

namespace ReportFeeds {

// Header entry of one printed cohort and model ("CohortMainIDs"). The last
// value, not bound by any field, holds the entry's own report parameters.
#define TK_FEED_COHORT_ID_INFO(F)  \
  F(int32_t, Cohort_ID)            \
  F(int32_t, Cohort_KN_Model)      \
  F(Text, Cohort_Label)            \
  F(Text, KN_Model_Label)          \
  F(Text, Cohort_Footnote)         \
  F(bool, IsAGoodCohort)           \
  F(int32_t, Comparison_Cohort_ID) \
  F(int32_t, Comparison_KN)        \
  F(int32_t, Relationship)         \
  F(Text, Cohort_Warning)
class Cohort_ID_Info {
 public:
  using Self = Cohort_ID_Info;
  Cohort_ID_Info(TK_FEED_DROP_FIRST(TK_FEED_COHORT_ID_INFO(TK_FEED_PARAM)),
                 EntryParameters Entry_Parameters = {})
      : TK_FEED_DROP_FIRST(TK_FEED_COHORT_ID_INFO(TK_FEED_INIT)),
        Entry_Parameters_(std::move(Entry_Parameters)) {}
  TK_FEED_COHORT_ID_INFO(TK_FEED_GETTER)
  const EntryParameters& Entry_Parameters() const { return Entry_Parameters_; }
  static const std::vector<FieldEntry<Cohort_ID_Info>>& Fields() {
    static const std::vector<FieldEntry<Cohort_ID_Info>> table{TK_FEED_COHORT_ID_INFO(TK_FEED_ENTRY)};
    return table;
  }

 private:
  TK_FEED_COHORT_ID_INFO(TK_FEED_MEMBER)
  EntryParameters Entry_Parameters_;
};

#define TK_FEED_GRAPH_IMAGE_ITEM(F) \
  F(int32_t, CohortID)              \
  F(int32_t, Cohort_KN_Model)       \
  F(int32_t, Comparison_Cohort_ID)  \
  F(int32_t, Comparison_KN)         \
  F(int32_t, Relationship)          \
  F(Bytes, CohortImage)             \
  F(Text, Footnote)                 \
  F(Text, Parallel)
TK_FEED_ROW(GraphImageItem, TK_FEED_GRAPH_IMAGE_ITEM)

#define TK_FEED_DATA_POINT(F) \
  F(int32_t, CohortID)        \
  F(int32_t, Cohort_KN_Model) \
  F(double, X_Value)          \
  F(double, Y_Value)          \
  F(double, Modeleded_Y_Value) \
  F(Text, KN_Location)        \
  F(double, AAPC_Value)
TK_FEED_ROW(DataPoint, TK_FEED_DATA_POINT)

#define TK_FEED_SERIES_DATA_POINT(F) \
  F(int32_t, CohortID)               \
  F(int32_t, Cohort_KN_Model)        \
  F(Text, Series_Label)              \
  F(double, X_Value)                 \
  F(double, Y_Value)                 \
  F(int32_t, Color)                  \
  F(int32_t, Min_X)                  \
  F(int32_t, Max_X)                  \
  F(int32_t, Min_Y)                  \
  F(int32_t, Max_Y)
TK_FEED_ROW(Series_DataPoint, TK_FEED_SERIES_DATA_POINT)

#define TK_FEED_DATA_POINT_S(F) \
  TK_FEED_KEYS(F)               \
  F(Text, Cohort_Label_1)       \
  F(Text, Cohort_Label_2)       \
  F(Text, Cohort_Label_3)       \
  F(Text, Cohort_Row_Label)     \
  F(Text, X_Value)              \
  F(Text, Y_Value)              \
  F(Text, Y_SE_Value)           \
  F(Text, Modeleded_Y_Value)    \
  F(Text, KN_Location)          \
  F(Text, AAPC_Value)           \
  F(Text, Y_Value_2)            \
  F(Text, Y_SE_Value_2)         \
  F(Text, Modeleded_Y_Value_2)  \
  F(Text, KN_Location_2)        \
  F(Text, AAPC_Value_2)         \
  F(Text, Y_Value_3)            \
  F(Text, Y_SE_Value_3)         \
  F(Text, Modeleded_Y_Value_3)  \
  F(Text, KN_Location_3)        \
  F(Text, AAPC_Value_3)
TK_FEED_ROW(DataPoint_S, TK_FEED_DATA_POINT_S)

#define TK_FEED_MODEL_STATISTICS(F) \
  TK_FEED_KEYS(F)                   \
  F(Text, Cohort)                   \
  F(Text, NumberOfTrendknots)       \
  F(Text, NumberOfObservations)     \
  F(Text, NumberParameters)         \
  F(Text, DegreesFreedom)           \
  F(Text, SumSquaredErrors)         \
  F(Text, MeanSquaredError)         \
  F(Text, AutoCorrelation)
TK_FEED_ROW(ModelStatistics, TK_FEED_MODEL_STATISTICS)

#define TK_FEED_JUMP_MODEL(F) \
  TK_FEED_KEYS(F)             \
  F(Text, Cohort)             \
  F(Text, JumpPoint)          \
  F(Text, JumpValue)          \
  F(Text, JumpModelSE)        \
  F(Text, JumpModelTestStat)  \
  F(Text, JumpModelProbT)     \
  F(Text, JumpModelLowerCI)   \
  F(Text, JumpModelUpperCI)
TK_FEED_ROW(JumpModel, TK_FEED_JUMP_MODEL)

#define TK_FEED_COMP_RATIO(F) \
  TK_FEED_KEYS(F)             \
  F(Text, Cohort)             \
  F(Text, CRJumpLocation)     \
  F(Text, CRCompRatio)        \
  F(Text, CRVarianceOfCR)     \
  F(Text, CRTestStat)         \
  F(Text, CRProbT)            \
  F(Text, CRLowerCI)          \
  F(Text, CRUpperCI)
TK_FEED_ROW(CompRatio, TK_FEED_COMP_RATIO)

#define TK_FEED_ESTIMATED_TRENDKNOTS(F) \
  TK_FEED_KEYS(F)                       \
  F(Text, Cohort)                       \
  F(Text, TrendKnot)                    \
  F(Text, Estimate)                     \
  F(Text, LowerCI)                      \
  F(Text, UpperCI)
TK_FEED_ROW(EstimatedTrendknots, TK_FEED_ESTIMATED_TRENDKNOTS)
TK_FEED_ROW(TrendEstimatedTrendknots, TK_FEED_ESTIMATED_TRENDKNOTS)

#define TK_FEED_PARAMETERIZATION(F) \
  TK_FEED_KEYS(F)                   \
  F(Text, Cohort)                   \
  F(Text, Parameter)                \
  F(Text, ParamEstimate)            \
  F(Text, StandardError)            \
  F(Text, Z_Value)                  \
  F(Text, Prob)
TK_FEED_ROW(StandardParameterization, TK_FEED_PARAMETERIZATION)
TK_FEED_ROW(GeneralParameterization, TK_FEED_PARAMETERIZATION)

#define TK_FEED_MATRIX_BETA(F)                                                              \
  TK_FEED_KEYS(F)                                                                           \
  F(Text, Cohort)                                                                           \
  F(Text, Parameter)                                                                        \
  F(Text, Intercept_1) F(Text, Intercept_2) F(Text, Intercept_3) F(Text, Intercept_4)       \
  F(Text, Intercept_5) F(Text, Intercept_6) F(Text, Intercept_7) F(Text, Intercept_8)       \
  F(Text, Intercept_9) F(Text, Intercept_10)                                                \
  F(Text, Slope_1) F(Text, Slope_2) F(Text, Slope_3) F(Text, Slope_4) F(Text, Slope_5)      \
  F(Text, Slope_6) F(Text, Slope_7) F(Text, Slope_8) F(Text, Slope_9) F(Text, Slope_10)
TK_FEED_ROW(CorrMatrixBeta, TK_FEED_MATRIX_BETA)
TK_FEED_ROW(CovarMatrixBeta, TK_FEED_MATRIX_BETA)

#define TK_FEED_TREND_APC_ITEM(F) \
  TK_FEED_KEYS(F)                 \
  F(Text, Cohort)                 \
  F(Text, Segment)                \
  F(Text, LowerEndpoint)          \
  F(Text, UpperEndpoint)          \
  F(Text, APC)                    \
  F(Text, LowerCI)                \
  F(Text, UpperCI)                \
  F(Text, TestStatistic)          \
  F(Text, PValue)                 \
  F(Text, Footnote)               \
  F(Text, TestStatisticColLabel)  \
  F(Text, PValeColLabel)
TK_FEED_ROW(TrendAPCItem, TK_FEED_TREND_APC_ITEM)

#define TK_FEED_TREND_AAPC_ITEM(F) \
  TK_FEED_KEYS(F)                  \
  F(Text, Cohort)                  \
  F(Text, Range)                   \
  F(Text, LowerEndpoint)           \
  F(Text, UpperEndpoint)           \
  F(Text, AAPC)                    \
  F(Text, LowerCI)                 \
  F(Text, UpperCI)                 \
  F(Text, TestStatistic)           \
  F(Text, PValue)                  \
  F(Text, Footnote)                \
  F(Text, TestStaticColLabel)      \
  F(Text, PValueColLabel)
TK_FEED_ROW(TrendAAPCItem, TK_FEED_TREND_AAPC_ITEM)

#define TK_FEED_TREND_AAPC_COMP_ITEM(F) \
  TK_FEED_KEYS(F)                       \
  F(Text, Cohort)                       \
  F(Text, Range)                        \
  F(Text, LowerEndpoint)                \
  F(Text, UpperEndpoint)                \
  F(Text, AAPC_Differnce)               \
  F(Text, LowerCI)                      \
  F(Text, UpperCI)                      \
  F(Text, TestStatistic)                \
  F(Text, PValue)
TK_FEED_ROW(TrendAAPCCompItem, TK_FEED_TREND_AAPC_COMP_ITEM)

#define TK_FEED_BIC_TEST_NUM_KN_ITEM(F) \
  TK_FEED_KEYS(F)                       \
  F(Text, Cohort)                       \
  F(Text, Model)                        \
  F(Text, NumberOfKNs)                  \
  F(Text, NumberOfObs)                  \
  F(Text, NumParams)                    \
  F(Text, DegreeFreedom)                \
  F(Text, SumSquaredErrors)             \
  F(Text, BayesianInfo)                 \
  F(Text, BIC3)                         \
  F(Text, Weight)                       \
  F(Text, WBICTilde)                    \
  F(Text, SelectedMode)                 \
  F(Text, Footnote)                     \
  F(Text, BICHeaderText)
TK_FEED_ROW(BICTestNumKNItem, TK_FEED_BIC_TEST_NUM_KN_ITEM)

// Built from the keys and ten texts (cohort, model, number of trendknots,
// number of observations, number of parameters, degrees of freedom, sum of
// squared errors, information criterion, selected mode, footnote); keeps
// five of the ten.
#define TK_FEED_MODEL_SELECTION_METHOD_ITEM(F) \
  TK_FEED_KEYS(F)                              \
  F(Text, Cohort)                              \
  F(Text, Model)                               \
  F(Text, DegreeFreedom)                       \
  F(Text, BayesianInfo)                        \
  F(Text, Footnote)
class ModelSelectionMethodItem {
 public:
  using Self = ModelSelectionMethodItem;
  ModelSelectionMethodItem(int32_t Cohort_ID, int32_t Cohort_KN_Model, int32_t Comparison_Cohort_ID,
                           int32_t Comparison_KN, int32_t Relationship, Text Cohort, Text Model,
                           const Text& /*number of trendknots*/, const Text& /*number of observations*/,
                           const Text& /*number of parameters*/, Text DegreeFreedom,
                           const Text& /*sum of squared errors*/, Text BayesianInfo,
                           const Text& /*selected mode*/, Text Footnote)
      : TK_FEED_DROP_FIRST(TK_FEED_MODEL_SELECTION_METHOD_ITEM(TK_FEED_INIT)) {}
  TK_FEED_MODEL_SELECTION_METHOD_ITEM(TK_FEED_GETTER)
  static const std::vector<FieldEntry<ModelSelectionMethodItem>>& Fields() {
    static const std::vector<FieldEntry<ModelSelectionMethodItem>> table{
        TK_FEED_MODEL_SELECTION_METHOD_ITEM(TK_FEED_ENTRY)};
    return table;
  }

 private:
  TK_FEED_MODEL_SELECTION_METHOD_ITEM(TK_FEED_MEMBER)
};

#define TK_FEED_MADWD_TEST_NUM_KN_ITEM(F) \
  TK_FEED_KEYS(F)                         \
  F(Text, Cohort)                         \
  F(Text, Model)                          \
  F(Text, NumberOfKNs)                    \
  F(Text, Segment1)                       \
  F(Text, Segment2)                       \
  F(Text, APCDifferences)                 \
  F(Text, PSI)                            \
  F(Text, MADWDResult)                    \
  F(Text, SelectedMode)                   \
  F(Text, Footnote)
TK_FEED_ROW(MADWDTestNumKNItem, TK_FEED_MADWD_TEST_NUM_KN_ITEM)

#define TK_FEED_DDS_SEL_RESULTS_ITEM(F) \
  TK_FEED_KEYS(F)                       \
  F(Text, Cohort)                       \
  F(Text, BICSelectedModel)             \
  F(Text, BIC3SelectedModel)            \
  F(Text, DeltaBIC)                     \
  F(Text, DeltaBIC3)                    \
  F(Text, MaxDelta)                     \
  F(Text, DiffDelta)                    \
  F(Text, ChosenMethod)                 \
  F(Text, FinalSelectedModel)           \
  F(Text, SelectedMode)                 \
  F(Text, Footnote)
TK_FEED_ROW(DDSSelResultsItem, TK_FEED_DDS_SEL_RESULTS_ITEM)

#define TK_FEED_PERM_TEST_NUM_KN_ITEM(F) \
  TK_FEED_KEYS(F)                        \
  F(Text, Cohort)                        \
  F(Text, TestNumber)                    \
  F(Text, NULLHypothesis)                \
  F(Text, AltHypothesis)                 \
  F(Text, NumDegreesFreedom)             \
  F(Text, DenomDegreesFreedom)           \
  F(Text, NumPerms)                      \
  F(Text, PValue)                        \
  F(Text, SigLevel)                      \
  F(Text, Footnote)
TK_FEED_ROW(PermTestNumKNItem, TK_FEED_PERM_TEST_NUM_KN_ITEM)
TK_FEED_ROW(PermTestNumKNCompItem, TK_FEED_PERM_TEST_NUM_KN_ITEM)

#define TK_FEED_COMPARISON_TEST_ITEM(F) \
  TK_FEED_KEYS(F)                       \
  F(Text, Cohort)                       \
  F(Text, Num_KNs)                      \
  F(Text, DegreesFreedom_A)             \
  F(Text, DegreesFreedom_B)             \
  F(Text, NumPerms)                     \
  F(Text, PValue)                       \
  F(Text, SigLevel)                     \
  F(Text, Footnote1)                    \
  F(Text, Footnote2)
TK_FEED_ROW(ComparisonTestItem, TK_FEED_COMPARISON_TEST_ITEM)

// The session's parameters ("SessionInfo"). The by-variable list is copied;
// an empty list becomes the one entry "No by variables".
#define TK_FEED_SESSION_PRINT_INFO_A(F) \
  F(Text, Program_Version)              \
  F(Text, File_Version)                 \
  F(Text, Input_Data_File)              \
  F(Text, Heterosc_Error_Option)        \
  F(Text, Rate_Obtained_From)           \
  F(Text, Type)                         \
  F(Text, Dependent_Var)                \
  F(Text, Count_Var)                    \
  F(Text, Pop_Var)                      \
  F(Text, Rate_Prop_Var)                \
  F(Text, Standard_Error)               \
  F(Text, Group_Var)                    \
  F(Text, Stand_Pop_Var)                \
  F(Text, Independent_Var)              \
  F(Text, Exclude_Last_Data_Pt)         \
  F(Text, Shift_Data_Pts_By)            \
  F(Text, Model)                        \
  F(int32_t, Min_Num_KNs)               \
  F(int32_t, Max_Num_KNs)               \
  F(Text, Method)                       \
  F(Text, Autocorr_Error_Option)        \
  F(Text, MinNumObs_KN_to_End)          \
  F(Text, MinNumObs_Between_KNs)        \
  F(Text, MinPoints_Between_Xs)         \
  F(Text, Model_Selection_Method)       \
  F(Text, Overall_Sig_Level)            \
  F(Text, MaxNum_Rand_Perm_Data)        \
  F(Text, Early_Stopping_Option)        \
  F(bool, ComparisonRun)                \
  F(Text, ComparisonType)               \
  F(Text, PairwiseComparison)
#define TK_FEED_SESSION_PRINT_INFO_B(F) \
  F(bool, DelayAdjustedData)            \
  F(Text, Delay_Adj_Type)               \
  F(Text, AAPC_Type)                    \
  F(Text, Number_Resamples)             \
  F(Text, Rates_Per_N)                  \
  F(Text, File_Delimiter)               \
  F(Text, Missing_Character)            \
  F(Text, Contains_Col_Headers)         \
  F(bool, EntireAAPCRange)              \
  F(Text, Last_N_AAPC_Range_One)        \
  F(Text, Last_N_AAPC_Range_Twp)        \
  F(Text, Delay_Var)                    \
  F(Text, Delay_SE_Var)                 \
  F(Text, AAPC_Additonal_Range_One)     \
  F(Text, AAPC_Additional_Range_Two)    \
  F(Text, AAPC_Additional_Range_Three)  \
  F(Text, Jump_Model_Comp_Ratio)        \
  F(Text, Jump_Location)                \
  F(Text, Comparability_Ratio)          \
  F(Text, Variance_Of_CR)               \
  F(Text, Pairwise_Significance_Level)  \
  F(Text, Pairwise_Max_Permutations)    \
  F(Text, MADWD)                        \
  F(Text, ThousandsSeparator)           \
  F(Text, DecimalSeparator)             \
  F(Text, IntervalType)
class SessionPrintInfo {
 public:
  using Self = SessionPrintInfo;
  SessionPrintInfo(TK_FEED_DROP_FIRST(TK_FEED_SESSION_PRINT_INFO_A(TK_FEED_PARAM)), const TextList& ByVars
                       TK_FEED_SESSION_PRINT_INFO_B(TK_FEED_PARAM));
  TK_FEED_SESSION_PRINT_INFO_A(TK_FEED_GETTER)
  TK_FEED_SESSION_PRINT_INFO_B(TK_FEED_GETTER)
  const TextList& ByVars() const { return ByVars_; }
  // The by-variable names joined by " // ".
  std::string ByVarsAsDelimString() const;
  static const std::vector<FieldEntry<SessionPrintInfo>>& Fields();

 private:
  TK_FEED_SESSION_PRINT_INFO_A(TK_FEED_MEMBER)
  TK_FEED_SESSION_PRINT_INFO_B(TK_FEED_MEMBER)
  TextList ByVars_;
};

#define TK_FEED_SESSION_BY_VAR(F) F(Text, ByVar)
TK_FEED_ROW(Session_ByVar, TK_FEED_SESSION_BY_VAR)

}  // namespace ReportFeeds
