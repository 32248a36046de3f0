// Resampling of a fitted model for empirical-quantile intervals: N - 1
// responses generated from the fitted model, refitted in one multi-response
// fit, and the per-quantity vectors (segment slopes, trendknots, AAPCs of a
// range) with their standard deviations.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/KnAssistBoard.h"
#include "core/KnException.h"
#include "engine/regmodel/BaseKNRegModel.h"
#include "engine/regmodel/BaseKNRegModel_ModelInfo.h"
#include "engine/regmodel/BaseKNRegModel_FittingData.h"
#include "engine/regmodel/BaseKNRegModel_ModelOutput.h"
#include "engine/regmodel/EngineMemberGuard.h"
#include "engine/regmodel/ResampledErrors.h"
#include "engine/regmodel/TrendknotSearchKernel.h"
#include "stats/MatrixHelpers.h"
#include "stats/MersenneTwister.h"
#include "stats/RandomZeroToOne.h"
#include "stats/SortingAndSummaryStatistics.h"
#include "stats/TestsAndEmpiricalQuantiles.h"

namespace {

constexpr const char* kClass = "BaseKNRegModel";
const std::string kResamplingMethod = "SimulatingEmpiricalCDF";

// The generation model shared by the resampling forms.
struct Generator {
  kn::ColumnVector cvSqrtWErrorsOrig;  // whitened residuals, ascending
  double dLowerQuadra = 0.0;           // their 25 % quantile
  double dUpperQuadra = 0.0;           // their 75 % quantile
  kn::ColumnVector cvAllX;             // x of all groups stacked
  kn::ColumnVector cvDelta;            // slope changes
  double dB0 = 0.0, dB1 = 0.0;         // intercept and first slope
  double dSigma = 0.0;                 // sqrt(SSE / df)
  int32_t lGroups = 0;
};

// Steps shared by every form: the whitened residuals and their quartiles,
// the seeding, the fitted line. bTwoGroup: one intercept whatever c is.
Generator prepareGenerator(const BaseKNRegModel_MethodSetInput& in, bool bTwoGroup, const char* routine) {
  if (!(in.dDegreeFreedom > 0.0))
    KnException::Generatef(
        "The model has %g residual degrees of freedom: resampled intervals need at least one (the residual "
        "scale is not defined).",
        (std::string(kClass) + "::" + routine + "()").c_str(), in.dDegreeFreedom);
  if (in.pRandom == nullptr)
    KnException::Generate("No random generator was given for the resampling.",
                          (std::string(kClass) + "::" + routine + "()").c_str());
  Generator gen;
  const kn::ColumnVector cvAllErrors = concatenateCVs(in.capcvErrors);
  gen.cvSqrtWErrorsOrig = in.mSqrtW * cvAllErrors;
  sortCV(gen.cvSqrtWErrorsOrig);
  const kn::ColumnVector q =
      getEmpiricalQuantiles(gen.cvSqrtWErrorsOrig, kn::ColumnVector::FromList({0.25, 0.75}), true);
  gen.dLowerQuadra = q(1);
  gen.dUpperQuadra = q(2);
  // Reseed only for exactly "NO": trunc(dSeed), its low 32 bits.
  if (in.strSkipRandomSeed == "NO") {
    const double t = std::trunc(in.dSeed);
    const int64_t v = std::fabs(t) < 9.0e18 ? static_cast<int64_t>(t) : 0;
    in.pRandom->setSeed(static_cast<uint32_t>(v));
  }
  gen.cvAllX = concatenateCVs(in.cData.capcvX);
  gen.lGroups = in.cData.capcvX.Size.Dimension1;
  const int32_t c = bTwoGroup ? 1 : in.lNumDiffCurve;
  gen.dB0 = in.cvBetaDelta(1);
  gen.dB1 = in.cvBetaDelta(c + 1);
  const int32_t nd = in.cvBetaDelta.Nrows() - (c + 1);
  gen.cvDelta.ReSize(nd > 0 ? nd : 0);
  for (int32_t j = 1; j <= nd; ++j) gen.cvDelta(j) = in.cvBetaDelta(c + 1 + j);
  gen.dSigma = std::sqrt(in.dSumSqErrors / in.dDegreeFreedom);
  return gen;
}

// Response i (2..N): the fitted mean plus SqrtV times errors drawn from the
// empirical distribution of the whitened residuals. The two-group form
// splits the drawn errors at random between the cohorts; the response is
// the two simulated cohorts stacked in group order.
kn::ColumnVector generate(BaseKNRegModel& model, const BaseKNRegModel_MethodSetInput& in, const Generator& gen,
                          int32_t i, bool bTwoGroup) {
  if (!bTwoGroup)
    return model.calc_dY_singleGXValues(*in.pRandom, in.cvTau, gen.cvDelta, gen.dB0, gen.dB1, gen.dSigma, in.mSqrtV,
                                        gen.cvAllX, gen.cvSqrtWErrorsOrig, gen.dUpperQuadra, gen.dLowerQuadra,
                                        in.lEmpiricalQuantileMethod, i, KnString(kResamplingMethod));
  kn::ColumnVector y1, y2;
  model.calc_dY_singleGXValues_TwoGroup(*in.pRandom, in.cvTau, gen.cvDelta, gen.dB0, gen.dB1, gen.dSigma, in.mSqrtV,
                                        gen.cvAllX, gen.cvSqrtWErrorsOrig, gen.dUpperQuadra, gen.dLowerQuadra,
                                        in.lEmpiricalQuantileMethod, i, KnString(kResamplingMethod), in.cvGroup1,
                                        in.cvGroup2, y1, y2);
  kn::ColumnVector y(y1.Nrows() + y2.Nrows());
  for (int32_t r = 1; r <= y1.Nrows(); ++r) y(r) = y1(r);
  for (int32_t r = 1; r <= y2.Nrows(); ++r) y(y1.Nrows() + r) = y2(r);
  return y;
}

// The model information of a refit: the data, the settings of the method
// set input and the given level in the AAPC slot.
void fillRefitInfo(BaseKNRegModel_ModelInfo& info, const BaseKNRegModel_MethodSetInput& in, double dAAPCSigLevel) {
  info.cTrendKNActionData = in.cData;
  info.mW = in.mW;
  info.mV = in.mV;
  info.mSqrtW = in.mSqrtW;
  info.mSqrtV = in.mSqrtV;
  info.dShiftX = in.dShiftXOutSide;
  info.lIndicatorModelType = in.lIndicatorModelType;
  info.lKNNum = in.lKNNum;
  info.lFittingMethods = in.lFittingMethods;
  info.lSearchMethod = in.lSearchMethod;
  info.lJumpModel = in.lJumpModel;
  info.dJumpPoint = in.dJumpPoint;
  info.lNEnd = in.lNEnd;
  info.lNBetwn = in.lNBetwn;
  info.lNMidpt = in.lNMidpt;
  info.lIndicatorLogModel = in.lIndicatorLogModel;
  info.cvTauPredefined = in.cvTauPredefined;
  info.bUseTauPredefined = in.bUseTauPredefined;
  info.dAlpha = in.dAlpha;
  info.dKNSigLevel = in.dKNSigLevel;
  info.dAPCSigLevel = in.dAPCSigLevel;
  info.dAAPCSigLevel = dAAPCSigLevel;
  info.dClstSigLevel = in.dClstSigLevel;
}

void dumpParameters(KnDump& dump, const BaseKNRegModel_MethodSetInput& in, const Generator& gen,
                    double dAAPCSigLevel, int32_t iAAPCIndex) {
  UnitTest_AddLine_FileType(dump, "ResampleNew");
  UnitTest_AddLine_SectionType(dump, "Parameters");
  UnitTest_AddLine_LongVariable(dump, "lNumPerm", in.lNumPerm);
  UnitTest_AddLine_DoubleVariable(dump, "dUpperQuadra", gen.dUpperQuadra);
  UnitTest_AddLine_DoubleVariable(dump, "dLowerQuadra", gen.dLowerQuadra);
  UnitTest_AddLine_LongVariable(dump, "lEmpiricalQuantileMethod", in.lEmpiricalQuantileMethod);
  UnitTest_AddLine_LongVariable(dump, "lNumDiffCurve", in.lNumDiffCurve);
  UnitTest_AddLine_LongVariable(dump, "lKNNum", in.lKNNum);
  UnitTest_AddLine_DoubleVariable(dump, "dAAPCSigLevel", dAAPCSigLevel);
  UnitTest_AddLine_LongVariable(dump, "lIndicatorModelType", in.lIndicatorModelType);
  UnitTest_AddLine_LongVariable(dump, "lIndicatorLogModel", in.lIndicatorLogModel);
  UnitTest_AddLine_LongVariable(dump, "lSearchMethod", in.lSearchMethod);
  UnitTest_AddLine_LongVariable(dump, "lJumpModel", in.lJumpModel);
  UnitTest_AddLine_DoubleVariable(dump, "dJumpPoint", in.dJumpPoint);
  UnitTest_AddLine_DoubleVariable(dump, "dSeed", in.dSeed);
  UnitTest_AddLine_DoubleVariable(dump, "dRSS", in.dSumSqErrors);
  UnitTest_AddLine_DoubleVariable(dump, "dDegreeFreedom", in.dDegreeFreedom);
  UnitTest_AddLine_LongVariable(dump, "lCohortNumber", in.lCohortNumber);
  UnitTest_AddLine_LongVariable(dump, "iModel", in.iModel);
  UnitTest_AddLine_LongVariable(dump, "iAAPCIndex", iAAPCIndex);
  UnitTest_AddLine_String(dump, "strResamplingMethod", kResamplingMethod);
  UnitTest_AddLine_String(dump, "strSkipRandomSeed", in.strSkipRandomSeed);
  UnitTest_AddLine_ColumnVector(dump, "cvTau", in.cvTau);
  UnitTest_AddLine_ColumnVector(dump, "cvAllX", gen.cvAllX);
  UnitTest_AddLine_ColumnVector(dump, "cvSqrtWErrorsOrig", gen.cvSqrtWErrorsOrig);
  UnitTest_AddLine_ColumnVector(dump, "cvTauPredefined", in.cvTauPredefined);
  UnitTest_AddLine_ColumnVector(dump, "cvBetaDelta", in.cvBetaDelta);
  UnitTest_AddLine_IndexedColumnVector(dump, "capcvPredY", in.capcvPredY);
  UnitTest_AddLine_IndexedColumnVector(dump, "capcvErrors", in.capcvErrors);
  UnitTest_AddLine_Matrix(dump, "mW", in.mW);
  UnitTest_AddLine_Matrix(dump, "mV", in.mV);
  UnitTest_AddLine_Matrix(dump, "mSqrtW", in.mSqrtW);
  UnitTest_AddLine_Matrix(dump, "mSqrtV", in.mSqrtV);
}

// The multi-response form shared by resample_new and resample_new_TwoGroup.
void resampleAll(BaseKNRegModel& model, OneDimensionArray<BaseKNRegModel_ModelOutput>& resamples,
                 BaseKNRegModel_MethodSetInput& in, double dAAPCSigLevel, int32_t iAAPCIndex, bool bTwoGroup,
                 const char* routine) {
  const Generator gen = prepareGenerator(in, bTwoGroup, routine);
  const int32_t N = in.lNumPerm;
  resamples.initialize(N, nullptr);
  KnDump dump;
  if (model.bUnitTestOutput) dumpParameters(dump, in, gen, dAAPCSigLevel, iAAPCIndex);

  // Every response first (the generator's stream in response order), then
  // one fit of all of them: one design, one multi-response search.
  BaseKNRegModel_ModelInfo info;
  info.capcvY.initialize(N > 1 ? N - 1 : 0, nullptr);
  for (int32_t i = 2; i <= N; ++i) {
    info.capcvY[i - 2] = generate(model, in, gen, i, bTwoGroup);
    if (i == 2) in.cData.capcvY = splitVectorEqually(info.capcvY[0], gen.lGroups);
  }
  if (model.bUnitTestOutput)
    UnitTest_WriteResultsFile(model.strUnitTestDir, "UnitTest_ResampleNew", dump);
  fillRefitInfo(info, in, dAAPCSigLevel);
  BaseKNRegModel_ModelOutput fit;
  model.fit_BaseKNRegModel(fit, info, in.lResultsCalc, "CalcForResampling", nullptr);
  for (int32_t i = 2; i <= N; ++i) {
    BaseKNRegModel_ModelOutput& e = resamples[i - 1];
    e.cvBeta = fit.capcvBeta[i - 2];
    e.cvTau = fit.capcvTau[i - 2];
    e.cvDistinctX = fit.cvDistinctX;
  }
}

// Whether the off-diagonal entries of the square matrix are all exactly 0:
// then M e is M_ii e_i exactly (the other products are zeros).
bool isDiagonal(const kn::Matrix& M) {
  const int32_t n = M.Nrows();
  if (M.Ncols() != n) return false;
  const double* m = M.data();
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j)
      if (i != j && m[static_cast<size_t>(i) * n + j] != 0.0) return false;
  return true;
}

// Storage of the compact resampling reused from one model to the next on a
// thread (responses and X'WY of 5000 responses are megabytes; fresh ones
// would be paged in and zeroed for every model).
// Uniforms drawn at a time, and responses per piece of shared work.
constexpr int32_t kDrawBlockValues = 1 << 16;
constexpr int32_t kResponsePiece = 256;

struct CompactWork {
  std::vector<uint32_t> u[2];  // generator words of two blocks of responses
  kn::EigenRowMatrix Y;    // n x R responses
  kn::Matrix X0WY;         // C x R
};

CompactWork& compactWork() {
  thread_local CompactWork ws;
  return ws;
}

// first() on the calling thread and fn(b, e) for the pieces [0, grain),
// [grain, 2 grain), ... of [0, count), shared on the calling thread's board
// (first is its chunk 0, which the board runs on the poster); without a
// board first, then the pieces in order.
void firstWithPieces(const std::function<void()>& first, int32_t count, int32_t grain,
                     const std::function<void(int32_t, int32_t)>& fn) {
  const int32_t pieces = count <= 0 ? 0 : (count + grain - 1) / grain;
  auto piece = [&](int32_t c) { fn(c * grain, std::min(count, (c + 1) * grain)); };
  KnAssistBoard* board = KnAssistBoard::Current();
  if (board == nullptr) {
    first();
    for (int32_t c = 0; c < pieces; ++c) piece(c);
    return;
  }
  board->Share(pieces + 1, [&](int32_t c) {
    if (c == 0)
      first();
    else
      piece(c - 1);
  });
}

// The compact form of resampleAll (one group). Each step reproduces the
// arithmetic of generate + fit_BaseKNRegModel("CalcForResampling") for the
// numbers the intervals read; returns false (nothing drawn) when that form
// must be used instead.
bool resampleCompact(BaseKNRegModel& model, OneDimensionArray<BaseKNRegModel_ModelOutput>& resamples,
                     BaseKNRegModel_MethodSetInput& in, double dAAPCSigLevel, int32_t iAAPCIndex,
                     const char* routine) {
  const int32_t N = in.lNumPerm;
  if (N <= 1) return false;
  const int32_t R = N - 1;
  const int32_t K = in.lKNNum > 0 ? in.lKNNum : 0;
  const Generator gen = prepareGenerator(in, false, routine);
  KnDump dump;
  if (model.bUnitTestOutput) dumpParameters(dump, in, gen, dAAPCSigLevel, iAAPCIndex);

  // The refit's preparation, as fit_BaseKNRegModel makes it (the design does
  // not depend on the responses, so it is made before any draw and a
  // fallback finds the generator untouched).
  BaseKNRegModel_ModelInfo M;
  fillRefitInfo(M, in, dAAPCSigLevel);
  TrendKNActionData D = M.cTrendKNActionData;
  const double xmin = getMinOfArray(D.capcvX);
  const double xmax = getMaxOfArray(D.capcvX);
  if (!(xmin < M.dJumpPoint && M.dJumpPoint < xmax)) M.lJumpModel = 0;
  const bool bShift = xmin != 0.0 && !bKeepXUnshifted;
  if (bShift) {
    for (int32_t g = 0; g < D.capcvX.Size.Dimension1; ++g) D.capcvX[g].eigen().array() += -xmin;
    M.dJumpPoint -= xmin;
    M.cvTauPredefined.eigen().array() -= xmin;
  }
  BaseKNRegModel_FittingData fd;
  fd.mW = M.mW;
  fd.mV = M.mV;
  fd.mSqrtW = M.mSqrtW;
  fd.mSqrtV = M.mSqrtV;
  BaseKNRegModel::prepare_BaseKNRegModel_FittingData(fd, D, OneDimensionArray<kn::ColumnVector>(), M.cvTauPredefined,
                                                     M.bUseTauPredefined, M.lIndicatorModelType, M.lJumpModel,
                                                     M.dJumpPoint, M.lNEnd, M.lNBetwn, M.lNMidpt, M.lSearchMethod);
  const int32_t nGrid = fd.cvGridIndex.Nrows();
  if (K > nGrid || fd.cvAllY.Nrows() != gen.cvAllX.Nrows()) return false;
  // Draws: response r (column r - 2), errors in x order, from one support.
  const kn::ColumnVector V = resampled_errors::EmpiricalSupport(gen.cvSqrtWErrorsOrig, gen.dUpperQuadra,
                                                                 gen.dLowerQuadra);
  const double* v = V.data();
  const int32_t nr = gen.cvSqrtWErrorsOrig.Nrows();
  const int32_t n = gen.cvAllX.Nrows();
  std::vector<double> yhat(static_cast<size_t>(n));
  for (int32_t i = 1; i <= n; ++i)
    yhat[static_cast<size_t>(i - 1)] =
        resampled_errors::FittedValue(in.cvTau, gen.cvDelta, gen.dB1, gen.cvAllX(i), gen.dB0);
  // Uniforms per response: one per error, two for variant 1. They are drawn
  // in order, a block of responses at a time, and turned into errors in
  // pieces that the pool's idle threads may share.
  const int32_t perResponse = n * (in.lEmpiricalQuantileMethod == 1 ? 2 : 1);
  CompactWork& ws = compactWork();
  kn::EigenRowMatrix& Y = ws.Y;
  Y.resize(n, R);
  const bool diagV = isDiagonal(in.mSqrtV) && in.mSqrtV.Nrows() == n;
  kn::Matrix E;
  if (!diagV) E.ReSize(n, R);
  std::vector<double> sv(static_cast<size_t>(n));
  for (int32_t i = 0; i < n && diagV; ++i) sv[static_cast<size_t>(i)] = in.mSqrtV.element(i, i);
  const int32_t block = std::max<int32_t>(1, kDrawBlockValues / std::max<int32_t>(1, perResponse));
  // The generator's words of block b + 1 are drawn (in order, on this
  // thread) while the pool's idle threads turn those of block b into
  // uniforms (mtToUnit(mtTemper(w)): the numbers of fillRandom) and errors.
  auto fill = [&](int32_t first) {
    std::vector<uint32_t>& u = ws.u[(first / block) % 2];
    const int32_t count = std::min(block, R - first);
    u.resize(static_cast<size_t>(count) * static_cast<size_t>(perResponse));
    in.pRandom->fillWords(u.data(), static_cast<int64_t>(count) * perResponse);
  };
  fill(0);
  for (int32_t first = 0; first < R; first += block) {
    const int32_t count = std::min(block, R - first);
    const std::vector<uint32_t>& uBlock = ws.u[(first / block) % 2];
    firstWithPieces(
        [&] {
          if (first + block < R) fill(first + block);
        },
        count, kResponsePiece, [&](int32_t b, int32_t e) {
          for (int32_t c = b; c < e; ++c) {
            const int32_t r = first + c;
            const uint32_t* u = uBlock.data() + static_cast<size_t>(c) * static_cast<size_t>(perResponse);
            auto next = [&u] { return ClassesRandomFuns::mtToUnit(ClassesRandomFuns::mtTemper(*u++)); };
            for (int32_t i = 0; i < n; ++i) {
              const double ei = resampled_errors::DrawEmpiricalCDF(next, v, nr, in.lEmpiricalQuantileMethod, false);
              // Y = fitted + SqrtV E; a diagonal SqrtV scales (its other
              // products are zeros), a full one is one product for all
              // responses below.
              if (diagV)
                Y(i, r) = yhat[static_cast<size_t>(i)] + sv[static_cast<size_t>(i)] * ei;
              else
                E.element(i, r) = ei;
            }
          }
        });
  }
  if (!diagV) {
    if (in.mSqrtV.Ncols() != n) kn::ThrowMatrixSizeError("Matrix product", in.mSqrtV.Nrows(), in.mSqrtV.Ncols(), n, R);
    Y.noalias() = in.mSqrtV.eigen() * E.eigen();
    for (int32_t i = 0; i < n; ++i)
      for (int32_t r = 0; r < R; ++r) Y(i, r) += yhat[static_cast<size_t>(i)];
    E.CleanUp();
  }
  {
    kn::ColumnVector first(n);
    for (int32_t i = 1; i <= n; ++i) first(i) = Y(i - 1, 0);
    in.cData.capcvY = splitVectorEqually(first, gen.lGroups);
  }
  if (model.bUnitTestOutput) UnitTest_WriteResultsFile(model.strUnitTestDir, "UnitTest_ResampleNew", dump);

  // The fit's data are the first response (its stacked groups, column 0).
  for (int32_t i = 1; i <= n; ++i) fd.cvAllY(i) = Y(i - 1, 0);
  // y'Wy = sum_r y_r (W y)_r in row order; W y by the fit's product (a
  // diagonal W gives W_rr y_r exactly).
  OneDimensionArray<double> yWy(R);
  const kn::EigenRowMatrix& W = fd.mW.eigen();
  const bool diagW = isDiagonal(fd.mW);
  if (fd.mX0W.Ncols() != n) kn::ThrowMatrixSizeError("Matrix product", fd.mX0W.Nrows(), fd.mX0W.Ncols(), n, R);
  // X'WY of all responses (the fit's product, into reused storage), a
  // piece of columns at a time.
  kn::Matrix& X0WY = ws.X0WY;
  // Every cell is written by the products below: sized without clearing
  // (same size as the thread's last model: no new memory either).
  X0WY.eigen().resize(fd.mX0W.Nrows(), R);
  KnAssistBoard::ForRange(R, kResponsePiece, [&](int32_t b, int32_t e) {
    Eigen::VectorXd yr(n), Wy(n);
    for (int32_t r = b; r < e; ++r) {
      for (int32_t i = 0; i < n; ++i) yr(i) = Y(i, r);
      if (diagW)
        for (int32_t i = 0; i < n; ++i) Wy(i) = W(i, i) * yr(i);
      else
        Wy.noalias() = W * yr;
      double q = 0.0;
      for (int32_t i = 0; i < n; ++i) q += yr(i) * Wy(i);
      yWy[r] = q;
    }
    X0WY.eigen().middleCols(b, e - b).noalias() = fd.mX0W.eigen() * Y.middleCols(b, e - b);
  });

  TrendknotSearchKernel kernel;
  TrendknotSearchKernel::Problem pr;
  pr.K = K;
  pr.lMBETA = fd.lMBETA;
  pr.bJump = M.lJumpModel != 0;
  pr.bSpline = M.lSearchMethod == 2;
  pr.bResampling = true;
  pr.cvGridIndex = &fd.cvGridIndex;
  pr.mX0 = &fd.mX0;
  pr.mX0WX0 = &fd.mX0WX0;
  pr.mX0WY = &X0WY;
  pr.mW = &fd.mW;
  pr.cvY1 = &fd.cvAllY;
  pr.capdYWY = &yWy;
  pr.G = R;
  // Only the minimum and first best placement of each resampled response
  // are read: the search may skip what provably cannot reach them (the
  // bound checks that the design is one it covers; the kernel sweeps a
  // small search whole). The observed fit's placement gives each response
  // a first threshold.
  const TrendknotSearchKernel::LineBound bound(fd.mX0, fd.lMBETA, fd.mW, fd.cvGrid, fd.cvGridIndex, K, pr.bJump,
                                               pr.bSpline, Y.data(), 1, R);
  pr.exact = lPruneResampledSearch != 0 ? &bound : nullptr;
  if (lPruneResampledSearch == 2) pr.prunePlacementsPerCell = 0.0;
  std::vector<int32_t> observed(static_cast<size_t>(K), 0);
  bool matched = K >= 1 && in.cvTau.Nrows() == K;
  for (int32_t k = 0; k < K && matched; ++k) {
    const double tau = in.cvTau(k + 1) - (bShift ? xmin : 0.0);
    matched = false;
    for (int32_t g = 1; g <= nGrid && !matched; ++g)
      if (std::fabs(fd.cvGrid(g) - tau) <= 1e-9 * std::max(1.0, std::fabs(tau))) {
        observed[static_cast<size_t>(k)] = g;
        matched = true;
      }
  }
  if (matched) pr.startIdx = observed.data();
  kernel.Run(pr);
  bool all = kernel.bImproved;
  for (int32_t g = 1; g < R && all; ++g) all = kernel.improvedG[static_cast<size_t>(g)] != 0;
  if (!all)
    KnException::Generate("A resampled data set has no fit (no placement gave a finite error sum of squares).",
                          (std::string(kClass) + "::" + routine + "()").c_str());

  // Slopes: s_1 = b(P + 1), s_c = s_{c-1} + b(P + c), P = p0 - 1 (the
  // intercept shift back to the data's x leaves them alone). Trendknots:
  // grid value + xmin, + the outside shift.
  const bool bOutside = in.lResultsCalc == 0;
  const double dOutside = M.dShiftX;
  resamples.initialize(1, nullptr);
  BaseKNRegModel_ModelOutput& store = resamples[0];
  // Row 1 (the observed data's place) holds zeros; the others are written
  // below, piece by piece (their pages first touched there).
  store.mResampleSlopes.eigen().resize(N, K + 1);
  store.mResampleTau.eigen().resize(N, K);
  store.mResampleSlopes.eigen().row(0).setZero();
  store.mResampleTau.eigen().row(0).setZero();
  const int32_t P = fd.lMBETA - 1;
  KnAssistBoard::ForRange(R, kResponsePiece, [&](int32_t b, int32_t e) {
    kernel.ForEachBestBeta(b, e, [&](int32_t g, const double* beta) {
      double* s = store.mResampleSlopes.data() + static_cast<size_t>(g + 1) * (K + 1);
      s[0] = beta[P];
      for (int32_t c = 2; c <= K + 1; ++c) s[c - 1] = s[c - 2] + beta[P + c - 1];
      double* t = store.mResampleTau.data() + static_cast<size_t>(g + 1) * K;
      for (int32_t k = 0; k < K; ++k) {
        double tau = fd.cvGrid(kernel.bestIdxPerResponse[static_cast<size_t>(g) * K + k]);
        if (bShift) tau += xmin;
        if (bOutside) tau += dOutside;
        t[k] = tau;
      }
    });
  });
  store.cvDistinctX = fd.cvDistinctX;
  if (bShift) store.cvDistinctX.eigen().array() += xmin;
  if (bOutside) store.cvDistinctX.eigen().array() += dOutside;
  return true;
}

// The AAPC of [a, b] of one data set: weights of calc_WeightsIntervals_sumone
// over T = (min x, tau, max x), summed as calc_AAPCValue does.
double compactAAPC(double a, double b, double dMinX, double dMaxX, const double* tau, const double* slopes,
                   int32_t K, double* T, double* L) {
  const int32_t m = K + 2;
  T[0] = dMinX;
  for (int32_t k = 0; k < K; ++k) T[k + 1] = tau[k];
  T[m - 1] = dMaxX;
  double mn = T[0], mx = T[0];
  for (int32_t i = 1; i < m; ++i) mn = std::min(mn, T[i]);
  for (int32_t i = 1; i < m; ++i) mx = std::max(mx, T[i]);
  const double first = std::min(std::min(a, b), mn);
  const double last = std::max(std::max(a, b), mx);
  double total = 0.0;
  for (int32_t i = 0; i < m - 1; ++i) {
    const double lo = i == 0 ? first : T[i];
    const double hi = i + 1 == m - 1 ? last : T[i + 1];
    L[i] = std::max(0.0, std::min(b, hi) - std::max(a, lo));
    total += L[i];
  }
  double v = 0.0;
  for (int32_t i = 0; i < m - 1; ++i) v += slopes[i] * (total != 0.0 ? L[i] / total : 0.0);
  return v;
}

// Segment slopes of a resample: its own, or from its general change-point
// parameters when it holds a whole fit without them.
kn::ColumnVector resampleSlopes(const BaseKNRegModel_ModelOutput& e, int32_t c, int32_t K) {
  if (e.cvBeta.Nrows() > 0) return e.cvBeta;
  kn::ColumnVector s;
  BaseKNRegModel::prepare_BetaOfLineSegs(s, e.cKNMParameterResults.cvGeneralPara, c, K);
  return s;
}

double sdOf(const std::vector<double>& v) {
  kn::ColumnVector x(static_cast<int32_t>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) x(static_cast<int32_t>(i) + 1) = v[i];
  return getStandardDeviation(x);
}

}  // namespace

void BaseKNRegModel::resample_new(OneDimensionArray<BaseKNRegModel_ModelOutput>& resamples,
                                  BaseKNRegModel_MethodSetInput& in, double dAAPCSigLevel, int32_t iAAPCIndex) {
  RunEngineMember(kClass, "resample_new", [&] {
    resampleAll(*this, resamples, in, dAAPCSigLevel, iAAPCIndex, false, "resample_new");
  });
}

void BaseKNRegModel::resample_new_compact(OneDimensionArray<BaseKNRegModel_ModelOutput>& resamples,
                                          BaseKNRegModel_MethodSetInput& in, double dAAPCSigLevel,
                                          int32_t iAAPCIndex) {
  RunEngineMember(kClass, "resample_new_compact", [&] {
    // The fallback decisions come before any draw, so the stream is untouched
    // when the designed form takes over.
    if (!resampleCompact(*this, resamples, in, dAAPCSigLevel, iAAPCIndex, "resample_new_compact"))
      resampleAll(*this, resamples, in, dAAPCSigLevel, iAAPCIndex, false, "resample_new_compact");
  });
}

bool BaseKNRegModel::is_CompactResamples(const OneDimensionArray<BaseKNRegModel_ModelOutput>& resamples) {
  return resamples.Size.Dimension1 == 1 && resamples[0].mResampleSlopes.Nrows() > 0;
}

void BaseKNRegModel::resample_new_TwoGroup(OneDimensionArray<BaseKNRegModel_ModelOutput>& resamples,
                                           BaseKNRegModel_MethodSetInput& in, double dAAPCSigLevel,
                                           int32_t iAAPCIndex) {
  RunEngineMember(kClass, "resample_new_TwoGroup", [&] {
    resampleAll(*this, resamples, in, dAAPCSigLevel, iAAPCIndex, true, "resample_new_TwoGroup");
  });
}

void BaseKNRegModel::resample(OneDimensionArray<BaseKNRegModel_ModelOutput>& resamples,
                              BaseKNRegModel_MethodSetInput& in, double dAAPCSigLevel) {
  RunEngineMember(kClass, "resample", [&] {
    const Generator gen = prepareGenerator(in, false, "resample");
    const int32_t N = in.lNumPerm;
    resamples.initialize(N, nullptr);
    for (int32_t i = 2; i <= N; ++i) {
      const kn::ColumnVector y = generate(*this, in, gen, i, false);
      in.cData.capcvY = splitVectorEqually(y, gen.lGroups);
      BaseKNRegModel_ModelInfo info;
      fillRefitInfo(info, in, dAAPCSigLevel);
      fit_BaseKNRegModel(resamples[i - 1], info, in.lResultsCalc, "NO", nullptr);
      resamples[i - 1]._release_SpecialStorage();
    }
  });
}

void BaseKNRegModel::handle_resampleresults(kn::ColumnVector& result, double* pdSD,
                                            const OneDimensionArray<BaseKNRegModel_ModelOutput>& resamples,
                                            const kn::ColumnVector& cvAAPCInterval, int32_t c, int32_t lKNNum,
                                            int32_t lNumPerm, double dObservedAAPC) {
  RunEngineMember(kClass, "handle_resampleresults", [&] {
    const int32_t N = lNumPerm;
    result.ReSize(N > 0 ? N : 0);
    std::vector<double> values;
    if (is_CompactResamples(resamples) && N >= 2) {
      const BaseKNRegModel_ModelOutput& e = resamples[0];
      const kn::Matrix& S = e.mResampleSlopes;
      const kn::Matrix& T = e.mResampleTau;
      if (N > S.Nrows()) kn::ThrowMatrixSizeError("handle_resampleresults", S.Nrows(), S.Ncols(), N, 1);
      const int32_t K = T.Ncols();
      const kn::ColumnVector r(e.cvDistinctX);
      double mn = r(1), mx = r(1);
      for (int32_t i = 2; i <= r.Nrows(); ++i) mn = std::min(mn, r(i));
      for (int32_t i = 2; i <= r.Nrows(); ++i) mx = std::max(mx, r(i));
      // Each resample's AAPC on its own: pieces for the pool's idle threads.
      values.resize(static_cast<size_t>(N - 1));
      const double a = cvAAPCInterval(1), b = cvAAPCInterval(2);
      KnAssistBoard::ForRange(N - 1, kResponsePiece * 4, [&](int32_t begin, int32_t end) {
        std::vector<double> work(2 * static_cast<size_t>(K) + 4);
        for (int32_t i = begin + 2; i <= end + 1; ++i) {
          const double v = compactAAPC(a, b, mn, mx, T.data() + static_cast<size_t>(i - 1) * K,
                                       S.data() + static_cast<size_t>(i - 1) * (K + 1), K, work.data(),
                                       work.data() + K + 2);
          result(i) = v;
          values[static_cast<size_t>(i - 2)] = v;
        }
      });
      result(1) = dObservedAAPC;
      *pdSD = sdOf(values);
      return;
    }
    for (int32_t i = 2; i <= N; ++i) {
      const BaseKNRegModel_ModelOutput& e = resamples[i - 1];
      result(i) = calc_AAPCValue(cvAAPCInterval, e.cvDistinctX, e.cvTau, resampleSlopes(e, c, lKNNum));
      values.push_back(result(i));
    }
    if (N >= 1) result(1) = dObservedAAPC;
    *pdSD = sdOf(values);
  });
}

void BaseKNRegModel::handle_resampleresults_APC(OneDimensionArray<kn::ColumnVector>& capcvSlopes,
                                                std::vector<double>& vdSlopeSD,
                                                const OneDimensionArray<BaseKNRegModel_ModelOutput>& resamples,
                                                int32_t c, int32_t lKNNum, int32_t lNumPerm,
                                                std::vector<double> vdObservedSlopes, kn::ColumnVector cvObservedTau,
                                                std::vector<std::vector<double> >& vvdTauTable,
                                                std::vector<double>& vdTauSD) {
  RunEngineMember(kClass, "handle_resampleresults_APC", [&] {
    const int32_t N = lNumPerm > 0 ? lNumPerm : 0;
    const int32_t K = lKNNum;
    capcvSlopes.initialize(K + 1, nullptr);
    for (int32_t s = 0; s <= K; ++s) capcvSlopes[s].ReSize(N);
    vvdTauTable.assign(static_cast<size_t>(N), std::vector<double>(static_cast<size_t>(K), 0.0));
    if (is_CompactResamples(resamples)) {
      const kn::Matrix& S = resamples[0].mResampleSlopes;
      const kn::Matrix& T = resamples[0].mResampleTau;
      if (N > S.Nrows() || S.Ncols() != K + 1 || T.Ncols() != K)
        kn::ThrowMatrixSizeError("handle_resampleresults_APC", S.Nrows(), S.Ncols(), N, K + 1);
      for (int32_t i = 2; i <= N; ++i) {
        for (int32_t s = 1; s <= K + 1; ++s) capcvSlopes[s - 1](i) = S(i, s);
        for (int32_t j = 1; j <= K; ++j) vvdTauTable[i - 1][j - 1] = T(i, j);
      }
    }
    for (int32_t i = is_CompactResamples(resamples) ? N + 1 : 2; i <= N; ++i) {
      const BaseKNRegModel_ModelOutput& e = resamples[i - 1];
      const kn::ColumnVector slopes = resampleSlopes(e, c, K);
      for (int32_t s = 1; s <= K + 1; ++s) capcvSlopes[s - 1](i) = slopes(s);
      for (int32_t j = 1; j <= K; ++j) vvdTauTable[i - 1][j - 1] = e.cvTau(j);
    }
    if (N >= 1) {
      for (int32_t s = 1; s <= K + 1; ++s) capcvSlopes[s - 1](1) = vdObservedSlopes.at(s - 1);
      for (int32_t j = 1; j <= K; ++j) vvdTauTable[0][j - 1] = cvObservedTau(j);
    }
    for (int32_t s = 0; s <= K; ++s) {
      std::vector<double> v;
      for (int32_t i = 2; i <= N; ++i) v.push_back(capcvSlopes[s](i));
      vdSlopeSD.push_back(sdOf(v));
    }
    for (int32_t j = 0; j < K; ++j) {
      std::vector<double> v;
      for (int32_t r = 1; r < N; ++r) v.push_back(vvdTauTable[r][j]);
      vdTauSD.push_back(sdOf(v));
    }
  });
}

kn::Matrix& BaseKNRegModel::SpecialMatrixMultiplication(const kn::Matrix& A, const kn::Matrix& B, int32_t lType) {
  RunEngineMember(kClass, "SpecialMatrixMultiplication", [&] {
    if (lType == 0) {
      // A diag(B): column j of A times B(j, j).
      if (A.Ncols() > B.Nrows() || A.Ncols() > B.Ncols())
        kn::ThrowMatrixSizeError("SpecialMatrixMultiplication", A.Nrows(), A.Ncols(), B.Nrows(), B.Ncols());
      mWork = A;
      for (int32_t j = 1; j <= A.Ncols(); ++j) {
        const double d = B(j, j);
        for (int32_t i = 1; i <= A.Nrows(); ++i) mWork(i, j) *= d;
      }
    } else {
      mWork = A * B;
    }
  });
  return mWork;
}
