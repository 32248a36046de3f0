#pragma once
// knClusterMADWDResult: one MADWD comparison of two age groups inside a
// cluster: its label ("Age Group <first> vs Age Group <second>"), the two
// group numbers, the MADWD value and the significance flag passed in.
//
// Record: String Label (text and NUL, no count), Int FirstGroup,
// Int SecondGroup, Double MADWDValue, Bool Flag. Write flushes the file.
// Thread safety: none; concurrent const use is safe.

#include <cstdint>

#include "core/KnString.h"

class KnIO_File;

class knClusterMADWDResult {
 public:
  knClusterMADWDResult();
  knClusterMADWDResult(const KnString& label, int32_t iFirstGroup, int32_t iSecondGroup, double dMADWDValue,
                       bool bFlag);

  void Set(const KnString& label, int32_t iFirstGroup, int32_t iSecondGroup, double dMADWDValue, bool bFlag);
  void SetLabel(const KnString& label) { m_strLabel = label; }

  const KnString& GetLabel() const { return m_strLabel; }
  int32_t GetFirstGroup() const { return m_iFirstGroup; }
  int32_t GetSecondGroup() const { return m_iSecondGroup; }
  double GetMADWDValue() const { return m_dMADWDValue; }
  bool GetFlag() const { return m_bFlag; }

  // Null file: "Invalid KnIO_File." (source "knClusterMADWDResult").
  void Write(KnIO_File* pIO) const;
  // Any failure: "Error thrown from knClusterMADWDResult Read function."
  // (source "void knClusterMADWDResult::Read(KnIO_File *pIO)"); the cause's
  // message is kept as the detail of the call-path entry.
  void Read(KnIO_File* pIO);

  bool operator==(const knClusterMADWDResult& other) const = default;

 private:
  KnString m_strLabel;
  int32_t m_iFirstGroup;
  int32_t m_iSecondGroup;
  double m_dMADWDValue;
  bool m_bFlag;  // significance flag
};
