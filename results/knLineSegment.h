#pragma once
// knLineSegment: one fitted segment of a model: intercept, slope, the
// segment's annual percent change (APC) with its interval and test, and the
// x range it covers. A plain value class; every member starts at its own
// default (so the APC's p-value and statistic are -1e30).
//
// Record: Intercept (knBetaCoefficient), Slope (knBetaCoefficient), APC
// (knEstValue, with the file version passed on), Range (knRange).
// Thread safety: none; concurrent const use is safe.

#include "results/knBetaCoefficient.h"
#include "results/knEstValue.h"
#include "results/knRange.h"

class KnIO_File;

class knLineSegment {
 public:
  knLineSegment() = default;

  const knBetaCoefficient& GetIntercept() const { return m_cIntercept; }
  knBetaCoefficient& GetIntercept() { return m_cIntercept; }
  const knBetaCoefficient& GetSlope() const { return m_cSlope; }
  knBetaCoefficient& GetSlope() { return m_cSlope; }
  const knEstValue& GetAPC() const { return m_cAPC; }
  knEstValue& GetAPC() { return m_cAPC; }
  const knRange& GetRange() const { return m_cRange; }
  knRange& GetRange() { return m_cRange; }

  void SetIntercept(double dBHat, double dSE, double dZ, double dPZ, bool bHasValidSE);
  void SetSlope(double dBHat, double dSE, double dZ, double dPZ, bool bHasValidSE);
  // Note the order of the last two: the statistic before the p-value
  // (unlike knEstValue::Set).
  void SetAPC(double dValue, double dLower, double dUpper, bool bHasValidCI, double dTestStat, double dPValue);
  void SetRange(double dStart, double dEnd);

  // True when the APC interval lies strictly below 0 or strictly above 0;
  // HasValidCI is not consulted.
  bool IsAPCSignificant() const;
  // True when alpha > Slope.PZ (strict).
  bool IsSlopeSignificant(double dAlpha) const;

  // Null file: "Invalid KnIO_File." (source "knLineSegment").
  void Write(KnIO_File* pIO) const;
  void Read(KnIO_File* pIO, double dFileVersion);

  bool operator==(const knLineSegment& other) const = default;

 private:
  knBetaCoefficient m_cIntercept;
  knBetaCoefficient m_cSlope;
  knEstValue m_cAPC;  // APC in percent
  knRange m_cRange;   // x values where the segment starts and ends
};
