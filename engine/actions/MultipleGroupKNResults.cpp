/*
 * Fits segmented trend models to a set of groups, once for all groups stacked and once for each
 * group, and finds a knot number common to them. Slot 0 stands for the stacked data and slot r for
 * group r; slotData and SlotRows turn a slot number into its data and rows. The best-model search
 * passes one random generator from fit to fit, so slot order affects the draws. A second route
 * refits the slots at given settings for many response vectors, and a third fills the record from
 * one existing fit.
 */
#include "engine/actions/MultipleGroupKNResults.h"

#include <algorithm>

#include "core/knBackgroundProgressTrackerWithBar.h"
#include "engine/regmodel/BaseKNRegModel.h"
#include "engine/regmodel/BestKNRegModel.h"
#include "engine/regmodel/EngineMemberGuard.h"

namespace {

constexpr const char* kClass = "MultipleGroupKNResults";

bool Cancelled(const knBackgroundProgressTrackerWithBar* p) { return p != nullptr && p->IsCancelRequested(); }

// First stacked row (0-based) and row count of slot r.
void SlotRows(const TrendKNActionData& data, int32_t r, int32_t& first, int32_t& count) {
  const int32_t q = data.capcvX.Size.Dimension1;
  first = 0;
  count = 0;
  if (r == 0) {
    for (int32_t g = 0; g < q; ++g) count += data.capcvX[g].Nrows();
    return;
  }
  // Groups are stacked in order, so with sizes 5, 4 and 6 slot 3 has first = 9 and count = 6, that
  // is rows 10 to 15.
  for (int32_t g = 0; g < r - 1; ++g) first += data.capcvX[g].Nrows();
  count = data.capcvX[r - 1].Nrows();
}

// Rows first + 1 .. first + count of a stacked vector.
kn::ColumnVector SlotPart(const kn::ColumnVector& v, int32_t first, int32_t count) {
  kn::ColumnVector out(count);
  for (int32_t i = 1; i <= count; ++i) out(i) = v(first + i);
  return out;
}

}  // namespace

MultipleGroupKNResults::MultipleGroupKNResults() { _initToDefault(); }

MultipleGroupKNResults::MultipleGroupKNResults(const MultipleGroupKNResults& other) {
  _initToDefault();
  *this = other;
}

MultipleGroupKNResults::~MultipleGroupKNResults() { _release_AllocatedStorage(); }

MultipleGroupKNResults& MultipleGroupKNResults::operator=(const MultipleGroupKNResults& other) {
  return RunEngineMember(kClass, "operator=", [&]() -> MultipleGroupKNResults& {
    if (this == &other) return *this;
    lKMin = other.lKMin;
    lKMax = other.lKMax;
    capBestKNRegModel_ModelOutput = other.capBestKNRegModel_ModelOutput;
    lKM = other.lKM;
    cvRSSY0lKM = other.cvRSSY0lKM;
    cRandomZeroToOne = other.cRandomZeroToOne;
    return *this;
  });
}

MultipleGroupKNResults& MultipleGroupKNResults::operator=(int /*value*/) {
  // The argument is ignored: assigning any int empties the object. Both calls are needed, since
  // the release leaves the knot numbers alone and the defaults do not touch storage.
  _delete_Pointer();
  _initToDefault();
  return *this;
}

void MultipleGroupKNResults::_initToDefault() {
  lKMin = 0;
  lKMax = 0;
  lKM = -1;
}

void MultipleGroupKNResults::_delete_Pointer() {
  capBestKNRegModel_ModelOutput._release_AllocatedStorage();
  cvRSSY0lKM.CleanUp();
  cRandomZeroToOne._delete_Pointer();
}

void MultipleGroupKNResults::_release_AllocatedStorage() { _delete_Pointer(); }

void MultipleGroupKNResults::release_StorageDataInfo() {
  RunEngineMember(kClass, "release_StorageDataInfo", [&] {
    for (int32_t i = 0; i < capBestKNRegModel_ModelOutput.Size.Dimension1; ++i)
      capBestKNRegModel_ModelOutput[i].release_StorageDataInfo();
  });
}

TrendKNActionData MultipleGroupKNResults::slotData(const TrendKNActionData& data, int32_t r) {
  return RunEngineMember(kClass, "slotData", [&] {
    // Slot 0 is the full data with its groups still separate; other slots become a data set with a
    // single group.
    if (r == 0) return data;
    TrendKNActionData s;
    s.capstrGroupID.initialize(1, nullptr);
    s.capcvX.initialize(1, nullptr);
    s.capcvY.initialize(1, nullptr);
    // Group names may be absent or too few; the name then stays at its default and the slot is
    // still built.
    if (data.capstrGroupID.Size.Dimension1 >= r) s.capstrGroupID[0] = data.capstrGroupID[r - 1];
    s.capcvX[0] = data.capcvX[r - 1];
    s.capcvY[0] = data.capcvY[r - 1];
    int32_t first = 0, count = 0;
    SlotRows(data, r, first, count);
    if (data.smV.Nrows() > 0) {
      // The square block of the stacked variance matrix on the slot's rows.
      s.smV.ReSize(count);
      // Filling the lower triangle is enough for a symmetric matrix. For a group with first = 5,
      // element (2, 1) comes from (7, 6) of the stacked matrix; covariances with other groups are
      // left out.
      for (int32_t i = 1; i <= count; ++i)
        for (int32_t j = 1; j <= i; ++j) s.smV(i, j) = data.smV(first + i, first + j);
    }
    return s;
  });
}

int32_t MultipleGroupKNResults::find_CommonNKN_MultipleGroupKNResults(
    const OneDimensionArray<kn::Matrix>& capmW, const OneDimensionArray<kn::Matrix>& capmV,
    const OneDimensionArray<kn::Matrix>& capmSqrtW, const OneDimensionArray<kn::Matrix>& capmSqrtV,
    const BestKNRegModel_ModelInfo& info, knBackgroundProgressTrackerWithBar* pProgress, int32_t* plNumFits) {
  return RunEngineMember(kClass, "find_CommonNKN_MultipleGroupKNResults", [&] {
    const int32_t q = info.cTrendKNActionData.capcvX.Size.Dimension1;
    // A fit array of q + 1 elements serves as a cache; any other is refitted.
    const bool bCache = capBestKNRegModel_ModelOutput.Size.Dimension1 == q + 1;
    if (!bCache) capBestKNRegModel_ModelOutput.initialize(q + 1, nullptr);
    cvRSSY0lKM.ReSize(q + 1);
    lKMin = info.lMinNumKN;
    lKMax = info.lMaxNumKN;
    kn::ColumnVector cvSelected(q + 1);
    // G carries the generator through the loop. A slot kept from the cache does not advance it, so
    // later fits draw other numbers than in a run without a cache.
    ClassesRandomFuns::RandomZeroToOne G = info.cRandomZeroToOne;
    BestKNRegModel fitter;

    bool bCancelled = false;
    for (int32_t r = 0; r <= q; ++r) {
      if (Cancelled(pProgress)) {
        bCancelled = true;
        break;
      }
      BestKNRegModel_ModelOutput& slot = capBestKNRegModel_ModelOutput[r];
      // Each slot is judged by itself, so a partly filled cache has just its unfinished slots
      // fitted.
      const bool bKeep = bCache && slot.lFitDone == 1;
      if (q == 1 && r == 1) {
        // One group: it is the combined group.
        if (!bKeep) slot = capBestKNRegModel_ModelOutput[0];
      } else if (!bKeep) {
        // The settings are shared by all slots, whereas the data, the four matrices and the
        // generator state have to be replaced for each one.
        BestKNRegModel_ModelInfo I = info;
        I.cRandomZeroToOne = G;
        I.cTrendKNActionData = slotData(info.cTrendKNActionData, r);
        I.mW = capmW[r];
        I.mV = capmV[r];
        I.mSqrtW = capmSqrtW[r];
        I.mSqrtV = capmSqrtV[r];
        fitter.fit_BestKNRegModel(slot, I, pProgress);
        // This counts searches actually run: with three groups and no cache it adds 4, with one
        // group 1, because copied and cached slots do not pass here.
        if (plNumFits != nullptr) ++*plNumFits;
        G = slot.cRandomZeroToOne;  // the stream runs on from fit to fit
      }
      cvSelected(r + 1) = slot.lFinalNumKN;
    }
    // A cancel during the slots leaves lKM as it was, which is -1 on a new object.
    if (bCancelled) return lKM;

    // The largest selection wins: slots choosing 1, 2, 0 and 1 knots give 2, and every slot is
    // then read at 2 knots even where it preferred fewer.
    const int32_t kPlus = static_cast<int32_t>(cvSelected.Maximum());
    lKM = kPlus;
    for (int32_t r = 0; r <= q; ++r) {
      if (Cancelled(pProgress)) return kPlus;
      // Element 0 of each slot's fits belongs to lKMin knots, so the fits must cover every number
      // from lKMin to kPlus without gaps.
      cvRSSY0lKM(r + 1) =
          capBestKNRegModel_ModelOutput[r].capcBaseKNRegModel_ModelOutput[kPlus - lKMin].dSumSqErrors;
    }
    // The generator is stored after the SSE loop, so a cancel inside that loop returns kPlus
    // without updating it.
    cRandomZeroToOne = G;
    return kPlus;
  });
}

void MultipleGroupKNResults::fit_MultipleGroupKNResults_BaseKNReg(OneDimensionArray<BaseKNRegModel_ModelOutput>& out,
                                                                  const OneDimensionArray<kn::Matrix>& capmW,
                                                                  const OneDimensionArray<kn::Matrix>& capmV,
                                                                  const OneDimensionArray<kn::Matrix>& capmSqrtW,
                                                                  const OneDimensionArray<kn::Matrix>& capmSqrtV,
                                                                  const BaseKNRegModel_ModelInfo& info) {
  RunEngineMember(kClass, "fit_MultipleGroupKNResults_BaseKNReg", [&] {
    const TrendKNActionData& data = info.cTrendKNActionData;
    const int32_t q = data.capcvX.Size.Dimension1;
    const OneDimensionArray<kn::ColumnVector>& P = info.capcvY;
    // Without extra responses p is 1, and each slot is fitted to its own y.
    const int32_t p = std::max<int32_t>(1, P.Size.Dimension1);
    out.initialize(q + 1, nullptr);
    BaseKNRegModel fitter;
    for (int32_t r = 0; r <= q; ++r) {
      if (q == 1 && r == 1) {
        // With one group both slots hold the same rows, so the first fit is copied instead of
        // repeated.
        out[1] = out[0];
        continue;
      }
      BaseKNRegModel_ModelInfo M = info;
      M.cTrendKNActionData = slotData(data, r);
      M.mW = capmW[r];
      M.mV = capmV[r];
      M.mSqrtW = capmSqrtW[r];
      M.mSqrtV = capmSqrtV[r];
      // A design prepared for other rows would fit the wrong data: every
      // slot prepares its own.
      M.cBaseKNRegModel_FittingData._delete_Pointer();
      int32_t first = 0, count = 0;
      SlotRows(data, r, first, count);
      M.capcvY.initialize(p, nullptr);
      BaseKNRegModel::cat_columnvectors(M.capcvY[0], M.cTrendKNActionData.capcvY);
      // P[0] is not read, as response 0 was taken from the slot's data above; callers must put
      // their first response there. Slot 0 uses the stacked vectors whole and the others just
      // their rows.
      for (int32_t j = 1; j < p; ++j) M.capcvY[j] = r == 0 ? P[j] : SlotPart(P[j], first, count);
      BaseKNRegModel_ModelOutput o;
      fitter.fit_BaseKNRegModel(o, M, 1, "NO", nullptr);
      out[r] = o;
    }
  });
}

void MultipleGroupKNResults::fit_MultipleGroupKNResults_BestKNReg(
    OneDimensionArray<BestKNRegModel_ModelOutput>& out, ClassesRandomFuns::RandomZeroToOne& generatorOut,
    const OneDimensionArray<kn::Matrix>& capmW, const OneDimensionArray<kn::Matrix>& capmV,
    const OneDimensionArray<kn::Matrix>& capmSqrtW, const OneDimensionArray<kn::Matrix>& capmSqrtV,
    const BestKNRegModel_ModelInfo& info, knBackgroundProgressTrackerWithBar* pProgress) {
  RunEngineMember(kClass, "fit_MultipleGroupKNResults_BestKNReg", [&] {
    const int32_t q = info.cTrendKNActionData.capcvX.Size.Dimension1;
    // There is no combined fit here: out has q elements, and out[r] belongs to group r + 1.
    out.initialize(q, nullptr);
    ClassesRandomFuns::RandomZeroToOne G = info.cRandomZeroToOne;
    BestKNRegModel fitter;
    for (int32_t r = 0; r < q; ++r) {
      BestKNRegModel_ModelInfo I = info;
      I.cRandomZeroToOne = G;
      I.cTrendKNActionData = slotData(info.cTrendKNActionData, r + 1);
      I.mW = capmW[r];
      I.mV = capmV[r];
      I.mSqrtW = capmSqrtW[r];
      I.mSqrtV = capmSqrtV[r];
      fitter.fit_BestKNRegModel(out[r], I, pProgress);
      // Each search starts where the previous one stopped, and generatorOut receives the state
      // after the last group.
      G = out[r].cRandomZeroToOne;
    }
    generatorOut = G;
  });
}

void MultipleGroupKNResults::from_BestKNRegResults_to_MultipleGroupKNResults(const BestKNRegModel_ModelOutput& fit) {
  RunEngineMember(kClass, "from_BestKNRegResults_to_MultipleGroupKNResults", [&] {
    const OneDimensionArray<BaseKNRegModel_ModelOutput>& sizes = fit.capcBaseKNRegModel_ModelOutput;
    lKM = fit.lFinalNumKN;
    // The knot range is read from the first and last stored fit, so the list must not be empty and
    // must rise in steps of one for the index lKM - lKMin to hit the right fit.
    lKMin = sizes[0].lKNNum;
    lKMax = sizes[sizes.Size.Dimension1 - 1].lKNNum;
    capBestKNRegModel_ModelOutput.initialize(2, nullptr);
    // The one fit fills both slots, the layout that find_CommonNKN_MultipleGroupKNResults produces
    // for a single group, where group and stacked data coincide.
    capBestKNRegModel_ModelOutput[0] = fit;
    capBestKNRegModel_ModelOutput[1] = fit;
    cvRSSY0lKM.ReSize(2);
    for (int32_t i = 0; i < 2; ++i)
      cvRSSY0lKM(i + 1) = capBestKNRegModel_ModelOutput[i].capcBaseKNRegModel_ModelOutput[lKM - lKMin].dSumSqErrors;
  });
}
