#pragma once
// knDisplayAAPCs: the AAPCs of a fitted model as the results show them.
// A run stores AAPCs only where it computed empirical-quantile intervals;
// whatever shows AAPCs (the output window's Trends tables, the graphs, the
// exports, tk-dump and the runner's table) computes the others again, for
// the session's current AAPC ranges, when it shows them:
//   - NV_CI_METHOD 0 (parametric) or 1 (first-to-last t): the list is
//     emptied and rebuilt (knTable::RunAAPCCalc) with the session's method;
//   - NV_CI_METHOD 3 (empirical quantile) with NV_EMPQ_FINAL_MODEL_ONLY on,
//     a model other than the final selected one (model index best fit -
//     NV_MIN_KNOTS, the model the run gave its intervals): rebuilt with
//     method 0;
//   - otherwise, and always for a cohort that was not analysed: the stored
//     AAPCs.
// A jump or comparability-ratio record rebuilds with the jump flag (its
// graph matrix holds the jump rows).
//
// Errors: a rebuild needs a registered interval engine
// (knTableIntervalEngine.h); the KnExceptions of knTable::RunAAPCCalc pass
// through (a rebuild that fails part way leaves the ranges computed so far).
// Thread safety: stateless; the record is the caller's.

#include "core/KnVector.h"
#include "results/knAAPCValue.h"

class knCalcData;
class knSession;

class knDisplayAAPCs {
 public:
  // What Override returns when the stored AAPCs are shown.
  static constexpr int kStored = -2;

  // The CI method override the AAPCs of model iModel are rebuilt with: -1
  // the session's method, 0 parametric; kStored when they are shown as
  // stored.
  static int Override(const knCalcData& record, int iModel, const knSession& session);

  // Rebuilds the AAPCs of model iModel of the record in place when they are
  // not shown as stored; true when it did.
  static bool Refresh(knCalcData& record, int iModel, const knSession& session);

  // The AAPCs that model iModel of the record shows; the record is left
  // as it is (a rebuild works on a copy of the model).
  static KnVector<knAAPCValue> Of(const knCalcData& record, int iModel, const knSession& session);
};
