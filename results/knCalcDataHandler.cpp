/*
 * Owns a list of knCalcData records and copies clustering results shared by the whole list into
 * each of them. AddCalcData fills the list. The two Store methods reach only the records present
 * when they run, so call them after the last add and before WriteCalcData.
 */
#include "results/knCalcDataHandler.h"

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnIO_File.h"

namespace {
constexpr const char* kClass = "knCalcDataHandler";
}  // namespace

knCalcDataHandler::knCalcDataHandler(int32_t iCohortIndex) : m_iCohortIndex(iCohortIndex) {}

knCalcDataHandler::knCalcDataHandler(const knCalcDataHandler& other)
    : m_iCohortIndex(other.m_iCohortIndex),
      m_vBestFitModelsAll(other.m_vBestFitModelsAll),
      m_vAgeGroupLabels(other.m_vAgeGroupLabels),
      m_vCarriedList(other.m_vCarriedList),
      m_vInitialClusterCompression(other.m_vInitialClusterCompression) {
  m_cvCarried = other.m_cvCarried;
  // The record copies start without weight matrix, best-fit models and cluster MADWD results,
  // because knCalcData's copy constructor leaves these out.
  for (const auto& record : other.m_vRecords) m_vRecords.push_back(std::make_unique<knCalcData>(*record));
}

knCalcDataHandler::~knCalcDataHandler() = default;

void knCalcDataHandler::AddCalcData(knCalcData* pRecord) {
  // The list's unique_ptr takes over the record, so the caller must not delete it; null is
  // ignored.
  KnWithCallpath("AddCalcData()", kClass, [&] { if (pRecord != nullptr) m_vRecords.emplace_back(pRecord); });
}

knCalcData* knCalcDataHandler::GetCalcData(int i) const {
  if (i < 0 || i >= GetNumCalcData()) return nullptr;
  return m_vRecords[static_cast<size_t>(i)].get();
}

void knCalcDataHandler::StoreAllClusterAgeGroupLabels() {
  KnWithCallpath("StoreAllClusterAgeGroupLabels()", kClass, [&] {
    for (auto& record : m_vRecords) record->SetAllClusterAgeGroupLabels(m_vAgeGroupLabels);
  });
}

void knCalcDataHandler::StoreBestFitEachCluster(int32_t iCohortNumber) {
  KnWithCallpath("StoreBestFitEachCluster()", kClass, [&] {
    for (auto& record : m_vRecords) {
      // BestFit counts trendknots and is not a position: with models for 1, 2 and 3 trendknots and
      // BestFit 2, m is 1.
      const int m = record->GetBestFitModelIndex();
      if (m < 0) {
        KnString message("Best Fit Model number (");
        message << record->GetBestFit() << ") conflicts with the number of models (" << record->GetNumModels()
                << " in the CalcData object.";
        KnException::Generate(message.GetCString(), "knCalcDataHandler::StoreBestFitEachCluster()");
      }
      m_vBestFitModelsAll.AddElement(record->GetModel(m));
    }
    // A second pass is needed because every record receives the complete list, which exists only
    // once all records have contributed.
    for (auto& record : m_vRecords) {
      record->SetBestFitModels(m_vBestFitModelsAll);
      record->SetCohortNumber(iCohortNumber);
    }
  });
}

void knCalcDataHandler::WriteCalcData(int i, KnIO_File* pIO) const {
  KnWithCallpath("WriteCalcData(int i, KnIO_File* pIO)", kClass, [&] {
    // Unlike GetCalcData, which returns null, a bad index raises here.
    if (i < 0 || i >= GetNumCalcData()) {
      KnString message("Requested calc data object number:  ");
      message << i << " is not a valid number for this cohort.  The number of calc data objects for the cohort is:  "
              << GetNumCalcData();
      KnException::Generate(message.GetCString(), "void knCalcDataHandler::WriteCalcData(int i, KnIO_File* pIO)");
    }
    m_vRecords[static_cast<size_t>(i)]->Write(pIO);
  });
}
