#pragma once
// knFTest: one test between two numbers of trendknots of a cohort (null
// model K0 against alternative K1): the F statistic with its p-value from
// the F distribution, the second statistic with 3 numerator degrees of
// freedom when the first had 2, and the permutation p-value. The model
// fitter fills it and appends it to the cohort's knCalcData.
//
//   FStat    = ((SSE_null - SSE_alt) / SSE_alt) * (DegFdmDenom / StandardDegFdmNum[0])
//   AltFStat = 2 * FStat / 3   (3 numerator degrees of freedom)
//   DegFdmDenom          = observations - (2 * AltNumKN + 2)
//   StandardDegFdmNum[0] = 2 * (AltNumKN - NullNumKN); [1] = 3 with HasAltDegFdm
//
// Record (little-endian): Bool HasAltDegFdm, Double Alpha, FStat, AltFStat,
// FPVal, AltFPVal, PermPVal, Long DegFdmDenom, Long StandardDegFdmNum[0],
// Long StandardDegFdmNum[1], Long NumPerm, Short AltNumKN, Short NullNumKN
// (69 bytes). The test type and the last double are not saved.
//
// Thread safety: a plain value; concurrent const use is safe.

#include <cstdint>

class KnIO_File;

class knFTest {
 public:
  // The kinds of test; the members have no names of their own.
  enum FTestType : int32_t {};

  // Bytes of one stored record.
  static constexpr int32_t kRecordBytes = 1 + 6 * 8 + 4 * 4 + 2 * 2;

  // Every number 0 except FPVal = AltFPVal = 1.0.
  explicit knFTest(int16_t iNullNumKN = 0, int16_t iAltNumKN = 0);

  bool GetHasAltDegFdm() const { return m_bHasAltDegFdm; }
  double GetAlpha() const { return m_dAlpha; }
  double GetFStat() const { return m_dFStat; }
  double GetAltFStat() const { return m_dAltFStat; }
  double GetFPVal() const { return m_dFPVal; }
  double GetAltFPVal() const { return m_dAltFPVal; }
  double GetPermPVal() const { return m_dPermPVal; }
  int32_t GetDegFdmDenom() const { return m_iDegFdmDenom; }
  // Element 0: the numerator degrees of freedom.
  int32_t GetStandardDegFdmNum() const { return m_iStandardDegFdmNum[0]; }
  // Element 0 or 1; another index gives 0.
  int32_t GetStandardDegFdmNum(int iIndex) const;
  int32_t GetNumPerm() const { return m_iNumPerm; }
  int16_t GetNullNumKN() const { return m_iNullNumKN; }
  int16_t GetAltNumKN() const { return m_iAltNumKN; }
  FTestType GetTestType() const { return m_eTestType; }

  void SetHasAltDegFdm(bool b) { m_bHasAltDegFdm = b; }
  void SetAlpha(double d) { m_dAlpha = d; }
  void SetFStat(double d) { m_dFStat = d; }
  void SetAltFStat(double d) { m_dAltFStat = d; }
  void SetFPVal(double d) { m_dFPVal = d; }
  void SetAltFPVal(double d) { m_dAltFPVal = d; }
  void SetPermPVal(double d) { m_dPermPVal = d; }
  void SetDegFdmDenom(int32_t n) { m_iDegFdmDenom = n; }
  // Element 0 or 1; another index is ignored.
  void SetStandardDegFdmNum(int iIndex, int32_t n);
  void SetNumPerm(int32_t n) { m_iNumPerm = n; }
  void SetNullNumKN(int16_t n) { m_iNullNumKN = n; }
  void SetAltNumKN(int16_t n) { m_iAltNumKN = n; }
  void SetTestType(FTestType eType) { m_eTestType = eType; }

  // Null file: "Invalid KnIO_File." (source "knFTest").
  void Write(KnIO_File* pIO) const;
  // Reads with the file's checked reads: a record cut short raises the
  // file's "Corrupt file" KnException.
  void Read(KnIO_File* pIO);

  // Same saved fields.
  bool operator==(const knFTest& other) const;

 private:
  bool m_bHasAltDegFdm;
  double m_dAlpha;
  double m_dFStat;
  double m_dAltFStat;
  double m_dFPVal;
  double m_dAltFPVal;
  double m_dPermPVal;
  int32_t m_iDegFdmDenom;
  int32_t m_iStandardDegFdmNum[2];
  int32_t m_iNumPerm;
  int16_t m_iAltNumKN;
  int16_t m_iNullNumKN;
  FTestType m_eTestType;  // not saved
  double m_dLast;         // not saved
};
