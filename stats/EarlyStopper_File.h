#pragma once
// EarlyStopper_File: an early-stopping rule loaded from a table of rows
// (rejections r, trials n, value p). Loading stops at the first row whose r
// is not greater than 0 (the end row, not loaded); r and n are truncated to
// integers. Each row sets cell [n][r]: value 1 -> code 1, 0 -> code 2,
// strictly between -> code 3 (and that value becomes the table's
// probability); a later row for the same cell overwrites an earlier one.
// Rows with a negative count or trial number, or a value outside 0..1, are
// outside the table format and are skipped.
//
// Ownership: the stopper owns its decision matrix, (max trials + 1) x
// (max rejections + 1) bytes. Thread safety: read-only after construction.

#include <array>
#include <cstdint>
#include <vector>

#include "stats/EarlyStopper.h"

// One table row: rejections, trials, value.
using EarlyStoppingTable = std::vector<std::array<double, 3> >;

class EarlyStopper_File : public EarlyStopper {
 public:
  explicit EarlyStopper_File(const EarlyStoppingTable& table);
  ~EarlyStopper_File() override = default;

  EarlyStopper_File(const EarlyStopper_File&) = delete;
  EarlyStopper_File& operator=(const EarlyStopper_File&) = delete;

  const uint8_t& Element(int32_t trials, int32_t rejections) const override;
  double GetProbability() const override { return probability_; }
  int32_t GetMaxRejections() const override { return maxRejections_; }
  int32_t GetMaxTrials() const override { return maxTrials_; }

 private:
  void ReadTableArray(const EarlyStoppingTable& table);

  double probability_ = 0.0;   // last value in (0, 1) met while loading
  int32_t maxRejections_ = 0;  // largest rejection count of any row
  int32_t maxTrials_ = 0;      // largest trial count of any row
  // Cell [n][r] at n * (maxRejections_ + 1) + r; 0 where no row sets it.
  std::vector<uint8_t> cells_;
};
