#pragma once
// knBetaCoefficient: one regression coefficient (an intercept, a slope, the
// change of slope at a trendknot) with its standard error and Z test. A
// plain value class, copied memberwise; all fields 0 / false at first.
//
// Record: Double BHat, Double PZ, Double SE, Double Z, Bool HasValidSE.
// Thread safety: none; concurrent const use is safe.

class KnIO_File;

class knBetaCoefficient {
 public:
  knBetaCoefficient();
  knBetaCoefficient(double dBHat, double dSE, double dZ, double dPZ, bool bHasValidSE);

  // All four doubles 0.0, HasValidSE false.
  void Init();

  double GetBHat() const { return m_dBHat; }
  double GetPZ() const { return m_dPZ; }
  double GetSE() const { return m_dSE; }
  double GetZ() const { return m_dZ; }
  bool HasValidSE() const { return m_bHasValidSE; }

  void SetBHat(double dBHat) { m_dBHat = dBHat; }
  void SetPZ(double dPZ) { m_dPZ = dPZ; }
  void SetSE(double dSE) { m_dSE = dSE; }
  void SetZ(double dZ) { m_dZ = dZ; }
  void SetHasValidSE(bool bHasValidSE) { m_bHasValidSE = bHasValidSE; }

  // Note the order: SE and Z before PZ.
  void Set(double dBHat, double dSE, double dZ, double dPZ, bool bHasValidSE);

  // Null file: "Invalid KnIO_File." (source "knBetaCoefficient").
  void Write(KnIO_File* pIO) const;
  void Read(KnIO_File* pIO);

  bool operator==(const knBetaCoefficient& other) const = default;

 private:
  double m_dBHat;      // coefficient estimate
  double m_dPZ;        // p-value of the Z test
  double m_dSE;        // standard error
  double m_dZ;         // Z statistic
  bool m_bHasValidSE;  // SE (and so Z and PZ) is valid
};
