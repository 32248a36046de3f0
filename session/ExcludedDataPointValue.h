#pragma once
// ExcludedDataPointValue: one data point that the user left out of the fits,
// as the data view shows it: its x value, its response value and a third
// number shown beside them (the standard error), all kept as text.
//
// Stored form (in the session record): three terminated Strings in the order
// yValue, xValue, thirdValue (not the declaration order).
// Thread safety: a plain value.

#include "core/KnString.h"

class KnIO_File;

class ExcludedDataPointValue {
 public:
  ExcludedDataPointValue() = default;
  ExcludedDataPointValue(const ExcludedDataPointValue& other) = default;
  ExcludedDataPointValue& operator=(const ExcludedDataPointValue& other) = default;
  virtual ~ExcludedDataPointValue() = default;

  // Reads the stored form with the checked reads of the file: a value cut
  // short raises a "Corrupt file" KnException naming the file.
  void Read(KnIO_File* pIO);
  void Write(KnIO_File* pIO) const;

  KnString xValue;      // x value, as text
  KnString yValue;      // response value, as text
  KnString thirdValue;  // the number shown beside them, as text
};
