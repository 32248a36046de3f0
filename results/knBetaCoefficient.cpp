/*
 * Holds one coefficient and its Z test as plain values and moves them to and from the binary
 * record. Init and Set assign the whole object, and Write and Read handle the same five fields in
 * one fixed order.
 */
#include "results/knBetaCoefficient.h"

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "results/knRecordReadScope.h"

knBetaCoefficient::knBetaCoefficient() { Init(); }

knBetaCoefficient::knBetaCoefficient(double dBHat, double dSE, double dZ, double dPZ, bool bHasValidSE) {
  Set(dBHat, dSE, dZ, dPZ, bHasValidSE);
}

void knBetaCoefficient::Init() {
  m_dBHat = 0.0;
  m_dPZ = 0.0;
  m_dSE = 0.0;
  m_dZ = 0.0;
  m_bHasValidSE = false;
}

void knBetaCoefficient::Set(double dBHat, double dSE, double dZ, double dPZ, bool bHasValidSE) {
  m_dBHat = dBHat;
  m_dSE = dSE;
  m_dZ = dZ;
  m_dPZ = dPZ;
  m_bHasValidSE = bHasValidSE;
}

void knBetaCoefficient::Write(KnIO_File* pIO) const {
  KnWithCallpath("Write()", "knBetaCoefficient", [&] {
    if (pIO == nullptr) KnException::Generate("Invalid KnIO_File.", "knBetaCoefficient");
    // The stored order puts PZ before SE and Z, unlike the arguments of Set. Read follows this
    // order; swapping two doubles on one side would raise no error and just mix up the values.
    pIO->WriteDouble(m_dBHat);
    pIO->WriteDouble(m_dPZ);
    pIO->WriteDouble(m_dSE);
    pIO->WriteDouble(m_dZ);
    pIO->WriteBool(m_bHasValidSE);
  });
}

void knBetaCoefficient::Read(KnIO_File* pIO) {
  KnWithCallpath("Read()", "knBetaCoefficient", [&] {
    if (pIO == nullptr) KnException::Generate("Invalid KnIO_File.", "knBetaCoefficient");
    knRecordReadScope scope(pIO);
    m_dBHat = pIO->ReadDouble();
    m_dPZ = pIO->ReadDouble();
    m_dSE = pIO->ReadDouble();
    m_dZ = pIO->ReadDouble();
    m_bHasValidSE = pIO->ReadBool();
  });
}
