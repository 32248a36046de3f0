/*
 * Bundles the fitted coefficients, the APC and the x range of a segment, and hands setting and
 * storage on to those four parts. It adds two significance tests of its own: one looks at the APC
 * interval, the other at the slope's p-value.
 */
#include "results/knLineSegment.h"

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnIO_File.h"

void knLineSegment::SetIntercept(double dBHat, double dSE, double dZ, double dPZ, bool bHasValidSE) {
  m_cIntercept.Set(dBHat, dSE, dZ, dPZ, bHasValidSE);
}

void knLineSegment::SetSlope(double dBHat, double dSE, double dZ, double dPZ, bool bHasValidSE) {
  m_cSlope.Set(dBHat, dSE, dZ, dPZ, bHasValidSE);
}

void knLineSegment::SetAPC(double dValue, double dLower, double dUpper, bool bHasValidCI, double dTestStat,
                           double dPValue) {
  // Swaps the last two arguments: a call ending in 2.9, 0.004 stores p-value 0.004 and statistic
  // 2.9.
  m_cAPC.Set(dValue, dLower, dUpper, bHasValidCI, dPValue, dTestStat);
}

void knLineSegment::SetRange(double dStart, double dEnd) { m_cRange.Set(dStart, dEnd); }

bool knLineSegment::IsAPCSignificant() const {
  // Strict on both sides: an interval that touches 0 is not significant.
  const double lower = m_cAPC.GetLower();
  const double upper = m_cAPC.GetUpper();
  // Limits -2.1 and -0.3 give true; -0.5 and 0.8 give false, as do 0.0 and 0.8. An APC still at
  // its defaults has both limits 0.0 and gives false.
  return (lower < 0.0 && upper < 0.0) || (lower > 0.0 && upper > 0.0);
}

// At alpha 0.05 a p-value of 0.049 passes and one of exactly 0.05 does not.
bool knLineSegment::IsSlopeSignificant(double dAlpha) const { return dAlpha > m_cSlope.GetPZ(); }

void knLineSegment::Write(KnIO_File* pIO) const {
  KnWithCallpath("Write()", "knLineSegment", [&] {
    if (pIO == nullptr) KnException::Generate("Invalid KnIO_File.", "knLineSegment");
    m_cIntercept.Write(pIO);
    m_cSlope.Write(pIO);
    m_cAPC.Write(pIO);
    m_cRange.Write(pIO);
  });
}

void knLineSegment::Read(KnIO_File* pIO, double dFileVersion) {
  KnWithCallpath("Read()", "knLineSegment", [&] {
    if (pIO == nullptr) KnException::Generate("Invalid KnIO_File.", "knLineSegment");
    m_cIntercept.Read(pIO);
    m_cSlope.Read(pIO);
    // The APC is the one part whose length varies with the version; a wrong version would make the
    // range start at the wrong byte.
    m_cAPC.Read(pIO, dFileVersion);
    m_cRange.Read(pIO);
  });
}
