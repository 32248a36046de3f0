// Small exact tools of the interval code: the normal interval of a
// trendknot, the sign p-value of a resampled sample, the configuration words
// of a model and the residual sum of squares about a weighted mean.

#include <cstdint>
#include <string>

#include "engine/regmodel/BaseKNRegModel.h"
#include "engine/regmodel/EngineMemberGuard.h"
#include "stats/TestsAndEmpiricalQuantiles.h"

namespace {

constexpr const char* kClass = "BaseKNRegModel";

}  // namespace

kn::ColumnVector BaseKNRegModel::calc_TauCI(double dTau, double dSE, double dAlpha) {
  return RunEngineMember(kClass, "calc_TauCI", [&] {
    // Normal interval: tau -/+ z(1 - alpha/2) se.
    const kn::ColumnVector v = getTestStatPValueCI(dTau, dSE, 0.0, dAlpha, 0.0, 1);
    return kn::ColumnVector::FromList({dTau, dSE, v(5), v(6)});
  });
}

double BaseKNRegModel::calc_EmpCDFPValue(const kn::ColumnVector& cvSample) {
  const int32_t n = cvSample.Nrows();
  int32_t c = 0;
  for (int32_t i = 1; i <= n; ++i)
    if (cvSample(i) < 0.0) ++c;
  if (!(n * 0.5 > c)) c = n - c;
  return 2.0 * c / n;
}

void BaseKNRegModel::transform_configs_stringtonumber(int32_t& lIndicatorModelType, int32_t& lIndicatorLogModel,
                                                      int32_t& lSearchMethod, const std::string& strModelType,
                                                      const std::string& strLogModel,
                                                      const std::string& strSearchMethod) {
  lIndicatorModelType = strModelType == "Parallel" ? 2 : 1;
  lIndicatorLogModel = strLogModel == "Log" ? 1 : 0;
  lSearchMethod = strSearchMethod == "Hudson" ? 1 : strSearchMethod == "CubicSpline" ? 2 : 0;
}

void BaseKNRegModel::transform_configs_numbertostring(std::string& strModelType, std::string& strLogModel,
                                                      std::string& strSearchMethod, int32_t lIndicatorModelType,
                                                      int32_t lIndicatorLogModel, int32_t lSearchMethod) {
  strModelType = lIndicatorModelType == 2 ? "Parallel" : "Identical";
  strLogModel = lIndicatorLogModel == 1 ? "Log" : "NonLog";
  strSearchMethod = lSearchMethod == 1 ? "Hudson" : lSearchMethod == 2 ? "CubicSpline" : "GridSearch";
}

double BaseKNRegModel::calculateSumSqErrors(const kn::ColumnVector& y, const kn::ColumnVector& x) {
  return RunEngineMember(kClass, "calculateSumSqErrors", [&] {
    const int32_t n = y.Nrows();
    if (n == 0) return 0.0;
    // b = sum y_i x_i / sum x_i^2; result sum (y_i - b x_i)^2.
    double sxy = 0.0, sxx = 0.0;
    for (int32_t i = 1; i <= n; ++i) {
      sxy += y(i) * x(i);
      sxx += x(i) * x(i);
    }
    const double b = sxy / sxx;
    double s = 0.0;
    for (int32_t i = 1; i <= n; ++i) {
      const double e = y(i) - b * x(i);
      s += e * e;
    }
    return s;
  });
}
