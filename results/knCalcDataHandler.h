#pragma once
// knCalcDataHandler: the result records of one cohort analysed as several
// groups (the clusters of a clustering run, or the custom groups of a run
// with user-defined groups), held while they are produced. It gathers the
// best-fit model of each group, hands every record the shared cluster
// information, and writes the records to the output file one by one.
//
// Ownership: the holder owns the records added to it and its copies of the
// best-fit models, and deletes them when it is destroyed. Its copy
// constructor copies every held record (knCalcData's copy construction).
// Thread safety: none; one thread at a time.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/KnMatrix.h"
#include "core/KnString.h"
#include "core/KnVector.h"
#include "results/knCalcData.h"
#include "results/knTable.h"

class KnIO_File;

class knCalcDataHandler {
 public:
  // The value is kept but not used by the holder's operations.
  explicit knCalcDataHandler(int32_t iCohortIndex = 0);
  knCalcDataHandler(const knCalcDataHandler& other);
  knCalcDataHandler& operator=(const knCalcDataHandler&) = delete;
  ~knCalcDataHandler();

  // Appends the record; the holder takes ownership (null is ignored).
  void AddCalcData(knCalcData* pRecord);
  // Record i, or null when i is outside the held records.
  knCalcData* GetCalcData(int i) const;
  int32_t GetNumCalcData() const { return static_cast<int32_t>(m_vRecords.size()); }
  int32_t GetCohortIndex() const { return m_iCohortIndex; }

  // Copies the age-group labels into every held record.
  void StoreAllClusterAgeGroupLabels();
  void SetAllClusterAgeGroupLabels(const KnVector<KnVector<KnString>>& labels) { m_vAgeGroupLabels = labels; }
  const KnVector<KnVector<KnString>>& GetAllClusterAgeGroupLabels() const { return m_vAgeGroupLabels; }

  // Copies each record's best-fit model (the model with its best fit's
  // number of trendknots) into the holder's list (a record without such a
  // model raises "Best Fit Model number (b) conflicts with the number of
  // models (n in the CalcData object."), then gives every record a copy of
  // that list and the cohort number.
  void StoreBestFitEachCluster(int32_t iCohortNumber);
  const KnVector<knTable>& GetBestFitModelsAll() const { return m_vBestFitModelsAll; }

  // Writes record i with knCalcData::Write.
  void WriteCalcData(int i, KnIO_File* pIO) const;

  // The cohort's groups before clustering (its compressed adjustment
  // groups); the clustering run gives a copy to every cluster record.
  void SetInitialClusterCompression(const KnVector<knAdjustVarFormat>& groups) { m_vInitialClusterCompression = groups; }
  const KnVector<knAdjustVarFormat>& GetInitialClusterCompression() const { return m_vInitialClusterCompression; }

  // Carried with the holder and copied with it.
  kn::ColumnVector& GetCarriedVector() { return m_cvCarried; }
  KnVector<KnString>& GetCarriedList() { return m_vCarriedList; }

 private:
  int32_t m_iCohortIndex;
  std::vector<std::unique_ptr<knCalcData>> m_vRecords;
  KnVector<knTable> m_vBestFitModelsAll;
  KnVector<KnVector<KnString>> m_vAgeGroupLabels;
  kn::ColumnVector m_cvCarried;
  KnVector<KnString> m_vCarriedList;
  KnVector<knAdjustVarFormat> m_vInitialClusterCompression;
};
