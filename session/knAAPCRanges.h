#pragma once
// knAAPCRanges: which average annual percent changes (AAPCs) the user asks
// for: the whole range of the independent variable, ranges over the last N
// observations, and custom ranges given by start and end values of the
// independent variable (start i pairs with end i).
//
// Stored form (the session record's AAPC-range section), little-endian:
//   Short full-range flag (0 or 1; any nonzero value reads as true),
//   Int n, n Int last-N values, Int m, m Double starts, Int k, k Double ends.
// m and k are written independently; a reader does not require them equal.
// Thread safety: a plain value.

#include <cstdint>

#include "core/KnVector.h"

class KnIO_File;

class knAAPCRanges {
 public:
  knAAPCRanges() = default;
  knAAPCRanges(const knAAPCRanges& other) = default;
  knAAPCRanges& operator=(const knAAPCRanges& other) = default;
  virtual ~knAAPCRanges() = default;

  bool GetFullRange() const { return fullRange_; }
  void SetFullRange(bool fullRange) { fullRange_ = fullRange; }
  KnVector<int32_t> GetLastObsVector() const { return lastObs_; }
  void SetLastObsVector(const KnVector<int32_t>& lastObs) { lastObs_ = lastObs; }
  KnVector<double> GetStartRangeVector() const { return startRange_; }
  KnVector<double> GetEndRangeVector() const { return endRange_; }
  // Empty the list, then append the given values in order.
  void SetStartRange(const KnVector<double>& starts);
  void SetEndRange(const KnVector<double>& ends);
  // The last-N counts of a new session from the user's defaults: the first
  // and second entry of the comma-separated text, each kept when its bit of
  // endBits is set (64 the first, 128 the second) and it is a whole number
  // above 0; an empty text stands for the program's "5,10".
  void SetDefaultLastObs(const char* text, int32_t endBits);

  // Reading replaces all four fields and uses the checked reads of the file:
  // a record cut short, or a count larger than the file can hold, raises a
  // "Corrupt file" KnException naming the file (what was read stays).
  void Read(KnIO_File* pIO);
  void Write(KnIO_File* pIO) const;

 private:
  bool fullRange_ = false;
  KnVector<int32_t> lastObs_;   // each N asks for the AAPC over the last N observations
  KnVector<double> startRange_;  // custom range starts, in units of the independent variable
  KnVector<double> endRange_;    // custom range ends
};
