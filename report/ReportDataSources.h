#pragma once
// The report's data sources: one instance of every feed holder, and the
// binding of the report's data set names ("TrendTabAPC", "CohortMainIDs",
// ...) to them. The report window fills the holders; the layout engine reads
// each data set by name through a DataSetView, field by field name.
//
// Plain C++, no Qt. Ownership: owns the holders; a DataSetView borrows the
// list it was made from and must not outlive it. Thread safety: none; fill
// first, then read from one thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/ReportFeedLists.h"

namespace ReportFeeds {

// Read-only view of one data set: its rows and their fields by name.
class DataSetView {
 public:
  template <class Row>
  explicit DataSetView(const std::vector<Row>& rows)
      : rows_(&rows),
        size_([](const void* list) { return static_cast<const std::vector<Row>*>(list)->size(); }),
        field_([](const void* list, size_t row, std::string_view name) -> std::optional<FieldValue> {
          const FieldEntry<Row>* entry = FindField<Row>(name);
          if (entry == nullptr) return std::nullopt;
          return entry->get((*static_cast<const std::vector<Row>*>(list))[row]);
        }),
        has_([](std::string_view name) { return FindField<Row>(name) != nullptr; }) {}

  size_t Size() const { return size_(rows_); }
  bool HasField(std::string_view name) const { return has_(name); }
  // The value of a field of row (0-based, below Size()); none when the row
  // type has no field of that name.
  std::optional<FieldValue> Field(size_t row, std::string_view name) const { return field_(rows_, row, name); }

 private:
  const void* rows_;
  size_t (*size_)(const void*);
  std::optional<FieldValue> (*field_)(const void*, size_t, std::string_view);
  bool (*has_)(std::string_view);
};

struct ReportDataSources {
  Session_Info_Main session_info;
  Session_ByVars_Main session_by_vars;
  Cohort_List_Main cohort_entries;
  GraphImageList graph_images;
  Series_DataPoints graph_series;
  DataPoints data_points;
  DataPoints_String data_point_texts;
  ModelEst_ModelStatistics_List model_statistics;
  ModelEst_JumpModel_List jump_model;
  ModelEst_CompRatio_List comparability_ratio;
  ModelEst_EstimatedKN_List model_est_trendknots;
  ModelEst_StndParam_List standard_parameterization;
  ModelEst_GenParam_List general_parameterization;
  ModelEst_CorrMatrixBeta_List correlation_matrix;
  ModelEst_CorrMatrixBeta_List correlation_matrix_2;
  ModelEst_CovarMatrixBeta_List covariance_matrix;
  ModelEst_CovarMatrixBeta_List covariance_matrix_2;
  Trend_EstKN_List trend_trendknots;
  Trend_APC_List apc;
  Trend_AAPC_List aapc;
  Trend_AAPC_Comp_List aapc_comparison;
  Perm_TestNumKN_List permutation_tests;
  Perm_TestNumKN_Comp_List permutation_tests_comparison;
  BIC_TestNumKN_List bic_tests;
  BIC_TestNumKN_List bic_tests_comparison;
  ModelSelMeth_List model_selection_methods;
  ModelSelMeth_List model_selection_methods_comparison;
  DDS_SelResults_List dds_results;
  DDS_SelResults_List dds_results_comparison;
  MADWD_TestNumKN_List madwd_tests;
  MADWD_TestNumKN_List madwd_tests_comparison;
  Comparison_Test_List comparison_tests;

  // The data set of that name; none for a name the report does not know.
  std::optional<DataSetView> Find(std::string_view data_set) const;
  // Every data set name, in the order the report window hands them over
  // (the sub-reports' 31, then "CohortMainIDs").
  static const std::vector<std::string>& DataSetNames();
};

}  // namespace ReportFeeds
