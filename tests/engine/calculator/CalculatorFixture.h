/*
 * Builds a calculator for one test and feeds it a single cohort without a full run. SetUp must
 * come first, then SetCohort fills the matrices, and Prepare derives weights, grid and cross
 * products from them. A test that shifts x calls RescaleX between the last two, so that the grid
 * is built on the shifted values.
 */
#pragma once
// A calculator on a run's output handler, with helpers that hand it one
// cohort's data the way the run driver does.

#include <memory>
#include <string>
#include <vector>

#include "core/KnMatrix.h"
#include "engine/calculator/knCalculator.h"
#include "results/knCalcHandler.h"
#include "session/knSession.h"
#include "support/SessionOverData.h"
#include "support/TkTestSupport.h"

namespace calctest {

class CalculatorTest : public tktest::TempDir {
 protected:
  void SetUp() override {
    tktest::TempDir::SetUp();
    const std::string data = PathOf("data.csv");
    knSession s;
    tktest::UseTwoRowDataFile(s, data);
    s.SetInt(knSession::NV_AUTOCORRELATION, 0);
    s.SetBool(knSession::NV_LOG_MODEL, false);
    // Prepare reads these three limits again at each call, so a test can change them through
    // Session() beforehand.
    s.SetInt(knSession::NV_MIN_OBS_END, 2);
    s.SetInt(knSession::NV_MIN_OBS_BETWEEN, 2);
    s.SetInt(knSession::NV_GRID_POINTS_BETWEEN, 0);
    s.SetDouble(knSession::NV_KNOT_SIG_LEVEL, 0.05);
    s.SetDouble(knSession::NV_APC_SIG_LEVEL, 0.05);
    handler_ = std::make_unique<knCalcHandler>(&s);
    calc_ = std::make_unique<knCalculator>(nullptr, handler_.get());
  }

  knSession& Session() { return *handler_->GetSession(); }

  // Hands over x, the response columns (each of length n), weights and
  // standard errors (1 when empty) and sizes the work storage.
  void SetCohort(const std::vector<double>& x, const std::vector<std::vector<double>>& ys,
                 std::vector<double> w = {}, std::vector<double> se = {}) {
    const int32_t n = static_cast<int32_t>(x.size());
    // A non-empty w or se needs at least n entries, because the loop below indexes them unchecked.
    if (w.empty()) w.assign(n, 1.0);
    if (se.empty()) se.assign(n, 1.0);
    // Clearing first lets a test call SetCohort repeatedly and still have just one cohort, at
    // index 0.
    Session().ClearCohortNumObservations();
    Session().AddCohortNumObservations(n);
    auto X = std::make_unique<kn::Matrix>(n, 2);
    auto Y = std::make_unique<kn::Matrix>(n, static_cast<int32_t>(ys.size()));
    auto W = std::make_unique<kn::ColumnVector>(n);
    auto S = std::make_unique<kn::Matrix>(n, 1);
    for (int32_t i = 1; i <= n; ++i) {
      (*X)(i, 1) = 1.0;
      (*X)(i, 2) = x[i - 1];
      for (size_t j = 0; j < ys.size(); ++j) (*Y)(i, static_cast<int32_t>(j) + 1) = ys[j][i - 1];
      (*W)(i) = w[i - 1];
      (*S)(i, 1) = se[i - 1];
    }
    calc_->gpmX = std::move(X);
    calc_->gpmY = std::move(Y);
    calc_->gpcvWgt = std::move(W);
    calc_->gpmSE = std::move(S);
    calc_->SetMatrices(static_cast<int16_t>(n));
    calc_->LoadCalcMembers(&Session(), 0);
  }

  // Weights, grid and cross products as a driver builds them; returns G.
  int16_t Prepare(double phi = 0.0) {
    kn::Matrix S, T;
    calc_->WLSWgt(S, T, phi);
    calc_->gmSqrtW = S;
    // Ten x values with limits 2, 2 and 0 give G = 6 (x3 to x8); three values give 0.
    const int16_t G = calc_->FindGridPoints(static_cast<int16_t>(Session().GetInt(knSession::NV_MIN_OBS_END)),
                                            Session().GetInt(knSession::NV_MIN_OBS_BETWEEN),
                                            static_cast<int16_t>(Session().GetInt(knSession::NV_GRID_POINTS_BETWEEN)));
    // Needs the grid: grid point g has row and column g + 2 in the cross products, after intercept
    // and x.
    calc_->PreCalcXWX();
    return G;
  }

  // Declared before calc_ so that it is destroyed after the calculator built on its raw pointer.
  std::unique_ptr<knCalcHandler> handler_;
  std::unique_ptr<knCalculator> calc_;
};

inline std::vector<double> Range(int32_t n, double first = 0.0) {
  std::vector<double> v(n);
  for (int32_t i = 0; i < n; ++i) v[i] = first + i;
  return v;
}

}  // namespace calctest
