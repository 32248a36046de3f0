#pragma once
// BaseKNRegModel_FittingData: the candidate grid and the design of one data
// set, prepared once (BaseKNRegModel::prepare_BaseKNRegModel_FittingData) and
// read by the trendknot search for every number of trendknots and every
// permuted or resampled response.
//
// Design mX0 (n rows, groups stacked in order):
//   columns 1 .. p0-1   intercepts: one column of ones (model type 1), else
//                       one indicator column per group;
//   column  p0          x;
//   columns p0+i        max(x - cvGrid(i), 0), i = 1 .. nGrid;
//   one column          with a jump model: 1 where x - dJumpPoint >= 0;
//   2 (nGrid+1) columns with the cubic-spline search: the squares, then the
//                       cubes, of column p0 and the nGrid hinge columns.
// mX0W = X0'W, mX0WX0 = X0'WX0, mX0WY = X0'WY with one column per response
// vector of capcvY, and capdYWY[i] = y_i'W y_i.
//
// Record protocol of the model records (see core/OneDimensionArray.h).
// Ownership: owns every member. Thread safety: one thread at a time;
// concurrent const use (the search of several responses) is safe.

#include <cstdint>

#include "core/KnMatrix.h"
#include "core/OneDimensionArray.h"

class BaseKNRegModel_FittingData {
 public:
  BaseKNRegModel_FittingData();
  BaseKNRegModel_FittingData(const BaseKNRegModel_FittingData& other);
  ~BaseKNRegModel_FittingData();
  BaseKNRegModel_FittingData& operator=(const BaseKNRegModel_FittingData& other);

  // lMBETA = 0.
  void _initToDefault();
  // Empties every vector, matrix and array.
  void _delete_Pointer();
  void _release_AllocatedStorage();

  kn::ColumnVector cvGrid;       // candidate trendknot locations
  kn::ColumnVector cvGridIndex;  // per grid point the first 1-based grid index of the next trendknot
  kn::ColumnVector cvDistinctX;  // distinct x values, ascending
  kn::Matrix mW;                 // n x n weights W
  kn::Matrix mV;                 // n x n error covariance V
  kn::Matrix mSqrtW;             // square root of W
  kn::Matrix mSqrtV;             // square root of V
  int32_t lMBETA;                // p0: 2 for model type 1, else groups + 1
  kn::ColumnVector cvAllX;       // x of all groups stacked
  kn::ColumnVector cvAllY;       // y of all groups stacked
  kn::Matrix mX0;                // full design with every candidate column
  kn::Matrix mX0W;               // X0'W
  kn::Matrix mX0WX0;             // X0'WX0
  OneDimensionArray<kn::ColumnVector> capcvY;  // response vectors; [0] is cvAllY
  OneDimensionArray<double> capdYWY;           // y'Wy of every response vector
  kn::Matrix mX0WY;                            // X0'WY, one column per response vector
};
