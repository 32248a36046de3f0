#pragma once
// The trendknot search of the first G responses of a model's fitting data,
// as the empirical-quantile resampling hands it to the kernel (for the
// kernel benchmarks).

#include <cstdint>

#include "engine/regmodel/BaseKNRegModel_FittingData.h"
#include "engine/regmodel/TrendknotSearchKernel.h"

namespace tk_bench {

inline TrendknotSearchKernel::Problem ResamplingProblem(const BaseKNRegModel_FittingData& fd, int32_t K, int32_t G) {
  TrendknotSearchKernel::Problem p;
  p.K = K;
  p.lMBETA = fd.lMBETA;
  p.bResampling = true;
  p.cvGridIndex = &fd.cvGridIndex;
  p.mX0 = &fd.mX0;
  p.mX0WX0 = &fd.mX0WX0;
  p.mX0WY = &fd.mX0WY;
  p.mW = &fd.mW;
  p.cvY1 = &fd.capcvY[0];
  p.capdYWY = &fd.capdYWY;
  p.G = G;
  return p;
}

}  // namespace tk_bench
