#pragma once
// The holder lists of the report feeds (namespace ReportFeeds): one class per
// row type, each owning one list, created empty. The add operation takes
// exactly the row type's constructor values and appends one row; the get
// operation returns the holder's list itself (not a copy), in insertion
// order. Rows are never removed.
//
// Plain C++, no Qt. Ownership: a holder owns its rows; the list a getter
// returns lives as long as the holder. Thread safety: none; one thread fills
// a holder before anything reads it.

#include <utility>
#include <vector>

#include "report/ReportFeedRows.h"

#define TK_FEED_HOLDER(Holder, Row, Add, Get)                                     \
  class Holder {                                                                  \
   public:                                                                        \
    using RowType = Row;                                                          \
    template <class... Values>                                                    \
    void Add(Values&&... values) {                                                \
      rows_.emplace_back(std::forward<Values>(values)...);                       \
    }                                                                             \
    std::vector<Row>& Get() { return rows_; }                                     \
    const std::vector<Row>& Get() const { return rows_; }                         \
    const std::vector<Row>& Rows() const { return rows_; }                        \
                                                                                  \
   private:                                                                       \
    std::vector<Row> rows_;                                                       \
  };

namespace ReportFeeds {

TK_FEED_HOLDER(Cohort_List_Main, Cohort_ID_Info, AddCohortID, GetCohortList)
TK_FEED_HOLDER(GraphImageList, GraphImageItem, AddImage, GetImageList)
TK_FEED_HOLDER(DataPoints, DataPoint, AddDataPoint, GetDataPoints)
TK_FEED_HOLDER(Series_DataPoints, Series_DataPoint, AddSeriesDataPoint, GetSeriesDataPoints)
TK_FEED_HOLDER(DataPoints_String, DataPoint_S, AddDataPoint, GetDataPoints)
TK_FEED_HOLDER(ModelEst_ModelStatistics_List, ModelStatistics, AddModelStatisticItem, GetModelStatPoints)
TK_FEED_HOLDER(ModelEst_JumpModel_List, JumpModel, AddJumpModelItem, GetJumpModelPoints)
TK_FEED_HOLDER(ModelEst_CompRatio_List, CompRatio, AddCompRatioItem, GetCompRatioPoints)
TK_FEED_HOLDER(ModelEst_EstimatedKN_List, EstimatedTrendknots, AddEstKNItem, GetEstKNPoints)
TK_FEED_HOLDER(ModelEst_StndParam_List, StandardParameterization, AddStndParamItem, GetStndParameterPoints)
TK_FEED_HOLDER(ModelEst_GenParam_List, GeneralParameterization, AddGenParamItem, GetGenParameterPoints)
TK_FEED_HOLDER(ModelEst_CorrMatrixBeta_List, CorrMatrixBeta, AddCorrMatrixBetaItem, GetCorrMatrixPoints)
TK_FEED_HOLDER(ModelEst_CovarMatrixBeta_List, CovarMatrixBeta, AddCovarMatrixBetaItem, GetCovarMatrixPoints)
TK_FEED_HOLDER(Trend_EstKN_List, TrendEstimatedTrendknots, AddEstKNItem, GetTrendEstKNPoints)
TK_FEED_HOLDER(Trend_APC_List, TrendAPCItem, AddTrendAPCItem, GetTrendAPCItems)
TK_FEED_HOLDER(Trend_AAPC_List, TrendAAPCItem, AddTrendAAPCItem, GetTrendAAPCItems)
TK_FEED_HOLDER(Trend_AAPC_Comp_List, TrendAAPCCompItem, AddTrendAAPCCompItem, GetTrendAAPCCompItems)
TK_FEED_HOLDER(BIC_TestNumKN_List, BICTestNumKNItem, AddBICTestNumKNItem, GetBICTestNumKNItems)
TK_FEED_HOLDER(ModelSelMeth_List, ModelSelectionMethodItem, AddModelSelectionMethodItem,
               GetModelSelectionMethodItems)
TK_FEED_HOLDER(MADWD_TestNumKN_List, MADWDTestNumKNItem, AddMADWDTestNumKNItem, GetMADWDTestNumKNItems)
TK_FEED_HOLDER(DDS_SelResults_List, DDSSelResultsItem, AddDDSSelResultsItem, GetDDSSelResultsItems)
TK_FEED_HOLDER(Perm_TestNumKN_List, PermTestNumKNItem, AddPermTestNumKNItem, GetPermTestNumKNItems)
TK_FEED_HOLDER(Perm_TestNumKN_Comp_List, PermTestNumKNCompItem, AddPermTestNumKNCompItem,
               GetPermTestNumKNCompItems)
TK_FEED_HOLDER(Comparison_Test_List, ComparisonTestItem, AddComparisonTestItem, GetComparisonTestItems)
TK_FEED_HOLDER(Session_Info_Main, SessionPrintInfo, AddSessionInfo, GetSessionInfo)
TK_FEED_HOLDER(Session_ByVars_Main, Session_ByVar, AddSessionByVar, GetByVars)

}  // namespace ReportFeeds
