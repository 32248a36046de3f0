#pragma once
// knEstValue: one estimate with its confidence interval and test (an APC, an
// AAPC, a trendknot location). A plain value class, copied memberwise.
//
// Markers of a value not yet computed: the default constructor gives
// p-value and statistic -1e30; the (value, lower, upper, flag) constructor
// gives 9999.0 in both (trendknot estimates).
//
// Record (little-endian): Double Lower, Double Upper, Double Value,
// Bool HasValidCI, then, from file version 4.05 on, Double PValue and
// Double TestStat. Write always writes all six fields.
//
// Thread safety: none; concurrent const use is safe.

class KnIO_File;

class knEstValue {
 public:
  knEstValue();
  knEstValue(double dValue, double dLower, double dUpper, bool bHasValidCI);

  // Lower = Upper = Value = 0.0, HasValidCI false, PValue = TestStat = -1e30.
  void Init();

  double GetLower() const { return m_dLower; }
  double GetUpper() const { return m_dUpper; }
  double GetValue() const { return m_dValue; }
  double GetPValue() const { return m_dPValue; }
  double GetTestStat() const { return m_dTestStat; }
  bool HasValidCI() const { return m_bHasValidCI; }

  void SetLower(double dLower) { m_dLower = dLower; }
  void SetUpper(double dUpper) { m_dUpper = dUpper; }
  void SetValue(double dValue) { m_dValue = dValue; }
  void SetPValue(double dPValue) { m_dPValue = dPValue; }
  void SetTestStat(double dTestStat) { m_dTestStat = dTestStat; }
  void SetHasValidCI(bool bHasValidCI) { m_bHasValidCI = bHasValidCI; }

  // Writes all six fields.
  void Set(double dValue, double dLower, double dUpper, bool bHasValidCI, double dPValue, double dTestStat);
  // Writes Lower, Upper and HasValidCI only.
  void SetCI(double dLower, double dUpper, bool bHasValidCI);

  // Null file: "Invalid KnIO_File." (source "knEstValue"). A KnException
  // passing through gets the call-path entry "Write()" / "Read()".
  void Write(KnIO_File* pIO) const;
  // Before version 4.05 PValue and TestStat are not stored and keep their
  // values. A short record raises the file's corrupt-file error; the fields
  // read so far stay changed.
  void Read(KnIO_File* pIO, double dFileVersion);

  bool operator==(const knEstValue& other) const = default;

 private:
  double m_dLower;     // lower confidence limit
  double m_dUpper;     // upper confidence limit
  double m_dValue;     // the estimate
  bool m_bHasValidCI;  // Lower and Upper form a valid interval
  double m_dPValue;    // p-value of the estimate's test
  double m_dTestStat;  // test statistic
};
