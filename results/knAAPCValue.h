#pragma once
// knAAPCValue: an average annual percent change (AAPC, in percent) over an
// x range, with its interval, p-value and statistic, the level it was
// computed with and two flags: RangeSet (a range was assigned; the AAPC
// calculation refuses to run without one) and HasValidRange (the range was
// found valid for the model). A plain value class.
//
// Initial values: range 0.0/0.0, SigLevel 0.0, both flags false, the
// estimate 0.0 with HasValidCI false and p-value = statistic = 9999.0.
//
// Record: AAPC (knEstValue, file version passed on), Range (knRange),
// Short RangeSet, Short HasValidRange (each 0 or 1, 2 bytes: stored output
// files rely on it), Double SigLevel.
// Thread safety: none; concurrent const use is safe.

#include "core/KnString.h"
#include "results/knEstValue.h"
#include "results/knRange.h"

class KnIO_File;

class knAAPCValue {
 public:
  knAAPCValue();

  // Both flags false; the estimate 0.0, no CI, p-value and statistic 9999.0.
  // The range and SigLevel are left as they are.
  void Init();

  const knEstValue& GetAAPC() const { return m_cAAPC; }
  knEstValue& GetAAPCToChange() { return m_cAAPC; }
  const knRange& GetRange() const { return m_cRange; }
  double GetRangeStart() const { return m_cRange.GetStart(); }
  double GetRangeEnd() const { return m_cRange.GetEnd(); }
  bool HasValidRange() const { return m_bHasValidRange; }
  bool IsRangeSet() const { return m_bRangeSet; }
  double GetSigLevel() const { return m_dSigLevel; }

  // Writes the range and sets RangeSet.
  void SetRange(double dStart, double dEnd);
  // An upper limit above 1e49 is stored as +infinity; the other fields as
  // given. Note the order: the statistic before the p-value.
  void SetAAPC(double dValue, double dLower, double dUpper, bool bHasValidCI, double dTestStat, double dPValue);
  void SetHasValidRange(bool bHasValidRange) { m_bHasValidRange = bHasValidRange; }
  void SetSigLevel(double dSigLevel) { m_dSigLevel = dSigLevel; }
  void SetRangeSet() { m_bRangeSet = true; }

  // True when the AAPC interval lies strictly below or strictly above 0.
  bool IsAAPCSignificant() const;
  // The range as "Start-End", each with iPrecision decimals
  // ("%1.<p>f-%1.<p>f"), e.g. "1990.00-2000.00" for 2.
  KnString GetLabel(int iPrecision) const;

  // Null file: "Invalid KnIO_File." (source "knAAPCValue").
  void Write(KnIO_File* pIO) const;
  void Read(KnIO_File* pIO, double dFileVersion);

  bool operator==(const knAAPCValue& other) const = default;

 private:
  knEstValue m_cAAPC;      // AAPC in percent
  knRange m_cRange;        // x range the AAPC covers
  bool m_bRangeSet;        // a range was assigned with SetRange
  bool m_bHasValidRange;   // set by the AAPC calculation
  double m_dSigLevel;      // significance level the AAPC was computed with
};
