#pragma once
// MultipleGroupKNResults: the best-model fits of q groups for the
// multiple-group comparability test: slot 0 the combined group (groups
// 1..q stacked in order), slot r group r alone; the common number of
// trendknots k+ (the largest selected number); the error sum of squares of
// every slot's fit with k+ trendknots; the generator state after the fits.
//
// Slot r's sub-problem: the labels, x and y of its groups, the block of the
// stacked variance matrix on its rows (rows of group r follow those of
// groups 1..r-1) and element r of each error-model matrix array.
//
// Record protocol of the model records (see core/OneDimensionArray.h).
// Ownership: owns every member. Thread safety: one thread at a time; tasks
// may run these operations at once on different objects.

#include <cstdint>

#include "core/KnMatrix.h"
#include "core/OneDimensionArray.h"
#include "engine/regmodel/BaseKNRegModel_ModelInfo.h"
#include "engine/regmodel/BaseKNRegModel_ModelOutput.h"
#include "engine/regmodel/BestKNRegModel_ModelInfo.h"
#include "engine/regmodel/BestKNRegModel_ModelOutput.h"
#include "stats/RandomZeroToOne.h"

class knBackgroundProgressTrackerWithBar;

class MultipleGroupKNResults {
 public:
  MultipleGroupKNResults();
  MultipleGroupKNResults(const MultipleGroupKNResults& other);
  ~MultipleGroupKNResults();
  // Deep copy; returns the object.
  MultipleGroupKNResults& operator=(const MultipleGroupKNResults& other);
  // Ignores the value: releases everything and resets to the defaults (the
  // reset of an element of an owned array).
  MultipleGroupKNResults& operator=(int value);

  // lKMin = lKMax = 0, lKM = -1; nothing else.
  void _initToDefault();
  // Frees the fits, empties cvRSSY0lKM and the generator; the longs stay.
  void _delete_Pointer();
  void _release_AllocatedStorage();
  // Slims every fit (BestKNRegModel_ModelOutput::release_StorageDataInfo).
  void release_StorageDataInfo();

  // k+ from the best-model fits of the q + 1 slots of info's data (info's
  // settings and generator). Cache rule: when the fit array already has
  // q + 1 elements, a slot whose fit carries lFitDone == 1 is kept as it is
  // and not fitted (callers must hand in only fits of the same groups and
  // settings: nothing checks that they are). *plNumFits grows by one per fit
  // performed. pProgress must not be null; its cancel request, read before
  // every slot, stops the fits (lKM, cvRSSY0lKM and the result are then
  // undefined; the caller tests the cancel itself). With q = 1, slot 1 is a
  // copy of slot 0.
  int32_t find_CommonNKN_MultipleGroupKNResults(const OneDimensionArray<kn::Matrix>& capmW,
                                                const OneDimensionArray<kn::Matrix>& capmV,
                                                const OneDimensionArray<kn::Matrix>& capmSqrtW,
                                                const OneDimensionArray<kn::Matrix>& capmSqrtV,
                                                const BestKNRegModel_ModelInfo& info,
                                                knBackgroundProgressTrackerWithBar* pProgress, int32_t* plNumFits);
  // Fits info's number of trendknots to every response set of info.capcvY
  // (all observations stacked; at least the slot's own y) for every slot,
  // search results and counts only. out gets q + 1 fits; slot r's
  // cvSumSqErrors(j) is the SSE of response set j.
  static void fit_MultipleGroupKNResults_BaseKNReg(OneDimensionArray<BaseKNRegModel_ModelOutput>& out,
                                                   const OneDimensionArray<kn::Matrix>& capmW,
                                                   const OneDimensionArray<kn::Matrix>& capmV,
                                                   const OneDimensionArray<kn::Matrix>& capmSqrtW,
                                                   const OneDimensionArray<kn::Matrix>& capmSqrtV,
                                                   const BaseKNRegModel_ModelInfo& info);
  // One best-model fit per group (q fits, no combined slot, no cache), the
  // generator running on from fit to fit; generatorOut takes its last state.
  static void fit_MultipleGroupKNResults_BestKNReg(OneDimensionArray<BestKNRegModel_ModelOutput>& out,
                                                   ClassesRandomFuns::RandomZeroToOne& generatorOut,
                                                   const OneDimensionArray<kn::Matrix>& capmW,
                                                   const OneDimensionArray<kn::Matrix>& capmV,
                                                   const OneDimensionArray<kn::Matrix>& capmSqrtW,
                                                   const OneDimensionArray<kn::Matrix>& capmSqrtV,
                                                   const BestKNRegModel_ModelInfo& info,
                                                   knBackgroundProgressTrackerWithBar* pProgress);
  // The record of one group: two copies of fit, lKM its selected number.
  void from_BestKNRegResults_to_MultipleGroupKNResults(const BestKNRegModel_ModelOutput& fit);

  // The data of slot r (0 all groups, r >= 1 group r) of a stacked data set.
  static TrendKNActionData slotData(const TrendKNActionData& data, int32_t r);

  int32_t lKMin;  // smallest number of trendknots of the fits
  int32_t lKMax;  // largest number of trendknots of the fits
  OneDimensionArray<BestKNRegModel_ModelOutput> capBestKNRegModel_ModelOutput;  // slot 0 combined, r group r
  int32_t lKM;    // k+, the common number of trendknots (-1 unset)
  kn::ColumnVector cvRSSY0lKM;  // element r + 1: SSE of slot r's fit with k+ trendknots
  ClassesRandomFuns::RandomZeroToOne cRandomZeroToOne;  // state after the last fit
};
