/*
 * Carries the outcome of one model comparison and stores it as a record of fixed length. The
 * statistics, degrees of freedom and p-values are set from outside; nothing here derives one from
 * another or checks that they agree. Write, Read and the comparison cover the same thirteen
 * values, so a new saved field has to be added to the three of them and to kRecordBytes.
 */
#include "results/knFTest.h"

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "results/knRecordReadScope.h"

namespace {
constexpr const char* kClass = "knFTest";
}  // namespace

// The null model's count is the first argument, although the alternative's comes first among the
// members and in the record. The p-values start at 1.0, which rejects nothing at an ordinary
// level; the permutation p-value starts at 0.0.
knFTest::knFTest(int16_t iNullNumKN, int16_t iAltNumKN)
    : m_bHasAltDegFdm(false),
      m_dAlpha(0.0),
      m_dFStat(0.0),
      m_dAltFStat(0.0),
      m_dFPVal(1.0),
      m_dAltFPVal(1.0),
      m_dPermPVal(0.0),
      m_iDegFdmDenom(0),
      m_iStandardDegFdmNum{0, 0},
      m_iNumPerm(0),
      m_iAltNumKN(iAltNumKN),
      m_iNullNumKN(iNullNumKN),
      m_eTestType(FTestType{}),
      m_dLast(0.0) {}

int32_t knFTest::GetStandardDegFdmNum(int iIndex) const {
  // The index is checked before the array is touched, so -1 or 2 yields 0 and reads no memory
  // outside the two elements.
  return (iIndex == 0 || iIndex == 1) ? m_iStandardDegFdmNum[iIndex] : 0;
}

void knFTest::SetStandardDegFdmNum(int iIndex, int32_t n) {
  if (iIndex == 0 || iIndex == 1) m_iStandardDegFdmNum[iIndex] = n;
}

void knFTest::Write(KnIO_File* pIO) const {
  KnWithCallpath("Write()", kClass, [&] {
    if (pIO == nullptr) KnException::Generate("Invalid KnIO_File.", kClass);
    // One Bool, six Doubles, four Longs and two Shorts: 1 + 48 + 16 + 4 = 69 bytes.
    pIO->WriteBool(m_bHasAltDegFdm);
    pIO->WriteDouble(m_dAlpha);
    pIO->WriteDouble(m_dFStat);
    pIO->WriteDouble(m_dAltFStat);
    pIO->WriteDouble(m_dFPVal);
    pIO->WriteDouble(m_dAltFPVal);
    pIO->WriteDouble(m_dPermPVal);
    pIO->WriteLong(m_iDegFdmDenom);
    pIO->WriteLong(m_iStandardDegFdmNum[0]);
    pIO->WriteLong(m_iStandardDegFdmNum[1]);
    pIO->WriteLong(m_iNumPerm);
    pIO->WriteShort(m_iAltNumKN);
    pIO->WriteShort(m_iNullNumKN);
  });
}

void knFTest::Read(KnIO_File* pIO) {
  KnWithCallpath("Read()", kClass, [&] {
    if (pIO == nullptr) KnException::Generate("Invalid KnIO_File.", kClass);
    knRecordReadScope scope(pIO);
    // The test type and the last double keep whatever the object held before.
    m_bHasAltDegFdm = pIO->ReadBool();
    m_dAlpha = pIO->ReadDouble();
    m_dFStat = pIO->ReadDouble();
    m_dAltFStat = pIO->ReadDouble();
    m_dFPVal = pIO->ReadDouble();
    m_dAltFPVal = pIO->ReadDouble();
    m_dPermPVal = pIO->ReadDouble();
    m_iDegFdmDenom = pIO->ReadLong();
    m_iStandardDegFdmNum[0] = pIO->ReadLong();
    m_iStandardDegFdmNum[1] = pIO->ReadLong();
    m_iNumPerm = pIO->ReadLong();
    m_iAltNumKN = pIO->ReadShort();
    m_iNullNumKN = pIO->ReadShort();
  });
}

bool knFTest::operator==(const knFTest& other) const {
  // Leaves out the two unsaved members, so a test read back equals the one written unless a double
  // is NaN.
  return m_bHasAltDegFdm == other.m_bHasAltDegFdm && m_dAlpha == other.m_dAlpha && m_dFStat == other.m_dFStat &&
         m_dAltFStat == other.m_dAltFStat && m_dFPVal == other.m_dFPVal && m_dAltFPVal == other.m_dAltFPVal &&
         m_dPermPVal == other.m_dPermPVal && m_iDegFdmDenom == other.m_iDegFdmDenom &&
         m_iStandardDegFdmNum[0] == other.m_iStandardDegFdmNum[0] &&
         m_iStandardDegFdmNum[1] == other.m_iStandardDegFdmNum[1] && m_iNumPerm == other.m_iNumPerm &&
         m_iAltNumKN == other.m_iAltNumKN && m_iNullNumKN == other.m_iNullNumKN;
}
