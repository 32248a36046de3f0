/*
 * Answers a data set name with a view of the matching holder's rows, using one static table that
 * pairs names with small accessor functions. Find and DataSetNames both read that table, so an
 * entry added there becomes known to both, and its place in the table is its place in the list of
 * names.
 */
#include "report/ReportDataSources.h"

namespace ReportFeeds {

namespace {

struct Binding {
  const char* name;
  DataSetView (*view)(const ReportDataSources&);
};

// The lambda captures nothing, which lets it convert to the plain function pointer in Binding; the
// source object comes in at call time.
#define TK_BIND(name, member) \
  {name, [](const ReportDataSources& s) { return DataSetView(s.member.Rows()); }}

const Binding kBindings[] = {
    TK_BIND("SessionInfo", session_info),
    TK_BIND("SessionByVars", session_by_vars),
    TK_BIND("DataPoints", data_points),
    TK_BIND("DataPointStringValues", data_point_texts),
    TK_BIND("GraphImages", graph_images),
    TK_BIND("GraphSeries", graph_series),
    TK_BIND("ModelEstModelStatistics", model_statistics),
    TK_BIND("ModelEstJumpModel", jump_model),
    TK_BIND("ModelEstCompRatio", comparability_ratio),
    TK_BIND("ModelEstEstimatedTrendknots", model_est_trendknots),
    TK_BIND("ModelEstGeneralParam", general_parameterization),
    TK_BIND("ModelEstStandardParam", standard_parameterization),
    TK_BIND("ModelEstCorrMatrix", correlation_matrix),
    TK_BIND("ModelEstCorrMatrix2", correlation_matrix_2),
    TK_BIND("ModelEstCovarMatrix", covariance_matrix),
    TK_BIND("ModelEstCovarMatrix2", covariance_matrix_2),
    TK_BIND("TrendEstimatedTrendknots", trend_trendknots),
    TK_BIND("TrendTabAPC", apc),
    TK_BIND("TrendTabAAPC", aapc),
    TK_BIND("TrendTabAAPCComp", aapc_comparison),
    TK_BIND("PermTestNumKN", permutation_tests),
    TK_BIND("PermTestNumKNComp", permutation_tests_comparison),
    TK_BIND("BICTestNumKNItem", bic_tests),
    TK_BIND("BICTestNumKNCompItem", bic_tests_comparison),
    TK_BIND("ModelSelectionMethodItem", model_selection_methods),
    TK_BIND("ModelSelectionMethodCompItem", model_selection_methods_comparison),
    TK_BIND("DDSSelResultsItem", dds_results),
    TK_BIND("DDSSelResultsCompItem", dds_results_comparison),
    TK_BIND("MADWDTestNumKNItem", madwd_tests),
    TK_BIND("MADWDTestNumKNCompItem", madwd_tests_comparison),
    TK_BIND("ComparisonTabTable", comparison_tests),
    TK_BIND("CohortMainIDs", cohort_entries),
};

#undef TK_BIND

}  // namespace

// The match is exact and case-sensitive. The view points into this object's rows, so it must not
// be used after this object is gone.
std::optional<DataSetView> ReportDataSources::Find(std::string_view data_set) const {
  for (const Binding& binding : kBindings)
    if (data_set == binding.name) return binding.view(*this);
  return std::nullopt;
}

const std::vector<std::string>& ReportDataSources::DataSetNames() {
  // Built on the first call and kept, so the returned reference stays valid.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const Binding& binding : kBindings) all.emplace_back(binding.name);
    return all;
  }();
  return names;
}

}  // namespace ReportFeeds
