/*
 * Turns a list of rows into a dense matrix of one-byte decision codes. The constructor runs
 * ReadTableArray, which goes over the rows twice: first to find the largest counts, then to fill
 * the matrix sized from them. After that, Element is plain index arithmetic and leaves the bounds
 * check to its caller.
 */
#include "stats/EarlyStopper_File.h"

#include "core/KnCallpath.h"
#include "core/KnException.h"

namespace {

// Code of a table value; 0 for values outside the format.
uint8_t codeOf(double p) {
  if (p == 1.0) return EarlyStopper::StopValueOne;
  if (p == 0.0) return EarlyStopper::StopValueZero;
  if (p > 0.0 && p < 1.0) return EarlyStopper::StopFraction;
  return EarlyStopper::NoStop;
}

}  // namespace

EarlyStopper_File::EarlyStopper_File(const EarlyStoppingTable& table) {
  KnWithCallpath("EarlyStopper_File(int iiArray[][3])", "EarlyStopper_File", [&] { ReadTableArray(table); });
}

const uint8_t& EarlyStopper_File::Element(int32_t trials, int32_t rejections) const {
  // With maxRejections_ = 292 each trial takes 293 cells, so [2][5] is at 2 * 293 + 5 = 591.
  return cells_[static_cast<size_t>(trials) * (static_cast<size_t>(maxRejections_) + 1) + rejections];
}

void EarlyStopper_File::ReadTableArray(const EarlyStoppingTable& table) {
  KnWithCallpath("ReadTableArray()", "EarlyStopper_File", [&] {
    size_t end = 0;
    while (end < table.size() && table[end][0] > 0) ++end;
    for (size_t i = 0; i < end; ++i) {
      const int32_t r = static_cast<int32_t>(table[i][0]);
      const int32_t n = static_cast<int32_t>(table[i][1]);
      const double p = table[i][2];
      // The second pass must skip the same rows, or it could write outside the matrix sized here.
      if (n < 0 || codeOf(p) == NoStop) continue;
      if (r > maxRejections_) maxRejections_ = r;
      if (n > maxTrials_) maxTrials_ = n;
      if (codeOf(p) == StopFraction) probability_ = p;
    }
    // The stride depends on the final maxRejections_, so no cell can be placed before the first
    // pass ends.
    cells_.assign((static_cast<size_t>(maxTrials_) + 1) * (static_cast<size_t>(maxRejections_) + 1), NoStop);
    for (size_t i = 0; i < end; ++i) {
      const int32_t r = static_cast<int32_t>(table[i][0]);
      const int32_t n = static_cast<int32_t>(table[i][1]);
      const uint8_t code = codeOf(table[i][2]);
      if (n < 0 || code == NoStop) continue;
      cells_[static_cast<size_t>(n) * (static_cast<size_t>(maxRejections_) + 1) + r] = code;
    }
  });
}
