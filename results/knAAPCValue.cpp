#include "results/knAAPCValue.h"

#include <cstdio>
#include <limits>
#include <string>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "results/knRecordReadScope.h"

namespace {
constexpr double kAAPCMarker = 9999.0;
// An upper limit beyond this is an unbounded interval.
constexpr double kUnboundedUpper = 1e49;
}  // namespace

knAAPCValue::knAAPCValue() : m_cRange(0.0, 0.0), m_dSigLevel(0.0) { Init(); }

void knAAPCValue::Init() {
  m_bRangeSet = false;
  m_bHasValidRange = false;
  m_cAAPC.Set(0.0, 0.0, 0.0, false, kAAPCMarker, kAAPCMarker);
}

void knAAPCValue::SetRange(double dStart, double dEnd) {
  m_cRange.Set(dStart, dEnd);
  m_bRangeSet = true;
}

void knAAPCValue::SetAAPC(double dValue, double dLower, double dUpper, bool bHasValidCI, double dTestStat,
                          double dPValue) {
  if (dUpper > kUnboundedUpper) dUpper = std::numeric_limits<double>::infinity();
  m_cAAPC.Set(dValue, dLower, dUpper, bHasValidCI, dPValue, dTestStat);
}

bool knAAPCValue::IsAAPCSignificant() const {
  const double lower = m_cAAPC.GetLower();
  const double upper = m_cAAPC.GetUpper();
  return (lower < 0.0 && upper < 0.0) || (lower > 0.0 && upper > 0.0);
}

KnString knAAPCValue::GetLabel(int iPrecision) const {
  return KnWithCallpath("GetLabel()", "knAAPCValue", [&]() -> KnString {
    // "%1.<p>f-%1.<p>f"; the precision goes in as "*" so no format text is
    // built from a number. Clamped so the text always fits the buffer (a
    // double needs at most 309 digits before the point).
    int precision = iPrecision < 0 ? 0 : iPrecision;
    if (precision > 50) precision = 50;
    char text[1024];
    std::snprintf(text, sizeof text, "%1.*f-%1.*f", precision, m_cRange.GetStart(), precision, m_cRange.GetEnd());
    return KnString(text);
  });
}

void knAAPCValue::Write(KnIO_File* pIO) const {
  KnWithCallpath("Write()", "knAAPCValue", [&] {
    if (pIO == nullptr) KnException::Generate("Invalid KnIO_File.", "knAAPCValue");
    m_cAAPC.Write(pIO);
    m_cRange.Write(pIO);
    // The flags are 2-byte shorts in the stored layout.
    pIO->WriteShort(m_bRangeSet ? 1 : 0);
    pIO->WriteShort(m_bHasValidRange ? 1 : 0);
    pIO->WriteDouble(m_dSigLevel);
  });
}

void knAAPCValue::Read(KnIO_File* pIO, double dFileVersion) {
  KnWithCallpath("Read()", "knAAPCValue", [&] {
    if (pIO == nullptr) KnException::Generate("Invalid KnIO_File.", "knAAPCValue");
    knRecordReadScope scope(pIO);
    m_cAAPC.Read(pIO, dFileVersion);
    m_cRange.Read(pIO);
    m_bRangeSet = pIO->ReadShort() != 0;
    m_bHasValidRange = pIO->ReadShort() != 0;
    m_dSigLevel = pIO->ReadDouble();
  });
}
