/*
 * Keeps an estimate, its interval and its test result together, and stores them in a record whose
 * length depends on the file version. Write puts out the long form; Read accepts both.
 */
#include "results/knEstValue.h"

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "results/knRecordReadScope.h"

namespace {
// Both markers lie outside 0 to 1, so neither can be mistaken for a real p-value.
constexpr double kNotComputed = -1e30;
constexpr double kTrendknotMarker = 9999.0;
}  // namespace

knEstValue::knEstValue() { Init(); }

knEstValue::knEstValue(double dValue, double dLower, double dUpper, bool bHasValidCI)
    : m_dLower(dLower),
      m_dUpper(dUpper),
      m_dValue(dValue),
      m_bHasValidCI(bHasValidCI),
      m_dPValue(kTrendknotMarker),
      m_dTestStat(kTrendknotMarker) {}

void knEstValue::Init() {
  m_dLower = 0.0;
  m_dUpper = 0.0;
  m_dValue = 0.0;
  m_bHasValidCI = false;
  m_dPValue = kNotComputed;
  m_dTestStat = kNotComputed;
}

// The p-value precedes the statistic here; both are doubles, so swapped arguments compile without
// a warning.
void knEstValue::Set(double dValue, double dLower, double dUpper, bool bHasValidCI, double dPValue,
                     double dTestStat) {
  m_dValue = dValue;
  m_dLower = dLower;
  m_dUpper = dUpper;
  m_bHasValidCI = bHasValidCI;
  m_dPValue = dPValue;
  m_dTestStat = dTestStat;
}

void knEstValue::SetCI(double dLower, double dUpper, bool bHasValidCI) {
  m_dLower = dLower;
  m_dUpper = dUpper;
  m_bHasValidCI = bHasValidCI;
}

void knEstValue::Write(KnIO_File* pIO) const {
  KnWithCallpath("Write()", "knEstValue", [&] {
    if (pIO == nullptr) KnException::Generate("Invalid KnIO_File.", "knEstValue");
    // The limits go before the estimate, unlike the argument order of Set. Read depends on this
    // order.
    pIO->WriteDouble(m_dLower);
    pIO->WriteDouble(m_dUpper);
    pIO->WriteDouble(m_dValue);
    pIO->WriteBool(m_bHasValidCI);
    pIO->WriteDouble(m_dPValue);
    pIO->WriteDouble(m_dTestStat);
  });
}

void knEstValue::Read(KnIO_File* pIO, double dFileVersion) {
  KnWithCallpath("Read()", "knEstValue", [&] {
    if (pIO == nullptr) KnException::Generate("Invalid KnIO_File.", "knEstValue");
    knRecordReadScope scope(pIO);
    m_dLower = pIO->ReadDouble();
    m_dUpper = pIO->ReadDouble();
    m_dValue = pIO->ReadDouble();
    m_bHasValidCI = pIO->ReadBool();
    // Files before 4.05 carry no test of the estimate.
    if (dFileVersion >= 4.05) {
      m_dPValue = pIO->ReadDouble();
      m_dTestStat = pIO->ReadDouble();
    }
  });
}
