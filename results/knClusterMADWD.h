#pragma once
// knClusterMADWD: the MADWD comparisons of the age groups inside each
// cluster after a clustering run, grouped by cluster number in insertion
// order, and one value (0.0 at first). A cohort's result record owns one
// and stores it at the end of its record.
//
// Record: Long n (entries), Double Value, then per entry Int ClusterNumber,
// Int m and m knClusterMADWDResult records. Write flushes at the end.
// Thread safety: none; concurrent const use is safe.

#include <cstdint>

#include "core/KnString.h"
#include "core/KnVector.h"
#include "results/knClusterMADWDResult.h"

class KnIO_File;

class knClusterMADWD {
 public:
  // One cluster's comparisons.
  struct Entry {
    int32_t iClusterNumber = 0;
    KnVector<knClusterMADWDResult> vResults;
    bool operator==(const Entry& other) const;
  };

  knClusterMADWD();

  // Builds the label "Age Group <first> vs Age Group <second>" and appends
  // the comparison to the entry of that cluster (a new entry when none).
  void AddClusterComparison(int32_t iCluster, int32_t iFirst, int32_t iSecond, double dValue, bool bFlag);

  int32_t GetNumberClusterComparisons() const { return static_cast<int32_t>(m_vEntries.GetNumElements()); }
  // Copies entry iIndex; an index outside the list raises the KnVector
  // index error.
  void GetClusterResults(int iIndex, int& iClusterNumber, KnVector<knClusterMADWDResult>& vComparisonResults) const;
  // Entry iIndex: its cluster number, the label of each comparison and per
  // comparison the row {MADWD value, flag as 1.0 or 0.0}.
  void GetClusterComparison(int iIndex, int& iClusterNumber, KnVector<KnString>& vLabels,
                            KnVector<KnVector<double>>& vValues) const;
  // Replaces the label of comparison iComparisonIndex of that cluster; an
  // unknown cluster or index raises a KnException.
  void SetAgeGrpLabel(int iClusterNumber, int iComparisonIndex, const KnString& theNewLabel);

  double GetValue() const { return m_dValue; }
  void SetValue(double dValue) { m_dValue = dValue; }

  // Null file: "Invalid KnIO_File." (source "knClusterMADWD").
  void Write(KnIO_File* pIO) const;
  // A damaged record (negative count, count beyond the bytes left, short
  // read) raises a KnException; the object is then partly overwritten.
  void Read(KnIO_File* pIO);

  // Same entries (cluster numbers and results, in order) and same Value.
  bool operator==(const knClusterMADWD& other) const;

 private:
  KnVector<Entry> m_vEntries;
  double m_dValue;
};
