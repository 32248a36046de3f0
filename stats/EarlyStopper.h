#pragma once
// EarlyStopper: the stopping rule of a curtailed permutation test. After
// every trial the caller asks CanStop(trials, rejections): true when the
// cell is a stopping point of the rule's table, so that the outcome of the
// test is settled and the remaining permutations can be skipped.
//
// Counting contract of the tables: the observed data is trial 1 with
// rejection count 1; each permutation is one more trial and adds 1 to the
// count when its statistic is at least the observed one.
//
// Thread safety: a built stopper never changes; any number of threads may
// read it at once without a lock.

#include <cstdint>

class EarlyStopper {
 public:
  // Decision code of a cell.
  enum Decision : int32_t {
    NoStop = 0,         // no stopping point: the test goes on
    StopValueOne = 1,   // stopping point with value 1
    StopValueZero = 2,  // stopping point with value 0
    StopFraction = 3    // stopping point with the table's fractional value
  };

  // Decision code of cell [trials][rejections]; the cell must lie inside
  // the table (CanStop checks it).
  virtual const uint8_t& Element(int32_t trials, int32_t rejections) const = 0;
  // The table's value strictly between 0 and 1 (0.0 if it has none).
  virtual double GetProbability() const = 0;
  virtual ~EarlyStopper() = default;
  virtual int32_t GetMaxRejections() const = 0;
  virtual int32_t GetMaxTrials() const = 0;

  // True when cell [trials][rejections] is a stopping point. A cell outside
  // 0..GetMaxTrials() x 0..GetMaxRejections() raises a KnException.
  bool CanStop(int32_t trials, int32_t rejections) const;
  // 1.0, 0.0 or GetProbability() by the cell's code; a cell without a
  // stopping point raises a KnException.
  double GetProbFailToRejectNull(int32_t trials, int32_t rejections) const;

 private:
  // Raises the cell error when (trials, rejections) lies outside the table.
  void CheckCell(int32_t trials, int32_t rejections) const;
};
