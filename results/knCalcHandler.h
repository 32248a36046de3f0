#pragma once
// knCalcHandler: owns one output file (".kno"), the single file in which a
// run stores its session, display settings, by-variable combinations and one
// results record (knCalcData) per analysed cohort and per two-group
// comparison. A handler made from a session writes a new file; a handler made
// from a file name reads one and serves its records on demand.
//
// Output file layout (little-endian; Int/Long 4 bytes, Short 2, Bool 1,
// Double 8, String = bytes + NUL):
//   1 session record (knSession::Write)
//   2 numeric data: Int 4, then 4 Doubles (elapsed seconds, start time in
//     seconds since 1970 UTC, reserved 0.0, writer's file version 5.4);
//     reserved as zeros and overwritten at the end of the run
//   3 graph display options, 4 output display options
//   5 cluster runs: Int n, n Ints (clusters found per base cohort), reserved
//     as 1 + C Ints of -1
//   6 knCombos record
//   7 valid cohorts: Long n, n Bools, n Strings
//   8 Long last by-variable category count
//   9 offset table (N = combinations + comparisons, at least 1):
//       plain run         N Ints (base offsets, then comparison offsets)
//       custom groups     Int M, M Ints (-1: group without a record)
//       cluster run       Int M, M Ints, K per base cohort (-1 padded)
//   10 the results records, back to back, in the order appended.
// Every stored position is a 4-byte offset: writing stops with a KnException
// before a position past 2147483647 would be stored.
//
// Writing is a state machine (State): SetOutFile, WriteSession,
// [WriteSpaceForClusterNumbers], WriteCombos, record appends,
// [WriteClusterNumbers], WriteOffsets, WriteNumericData, CloseOutFile. A call
// out of order raises a KnException with the source "State Error" naming the
// call that must come first, and changes nothing.
//
// Reading: the constructor reads only the header; each record is read from
// its offset every time it is asked for (one seek and one parse). A damaged
// file (short read, impossible count or offset, a record that does not end
// where the next begins) raises a KnException saying the file is corrupt.
//
// Lifetimes: GetCalcData, GetCohortCalcData(i) and GetComparisonCalcData(i)
// return the handler's one current record; the reference stays valid as long
// as the handler, but its contents are replaced by the next of these calls.
// The records of GetCalcDataVector are owned by the handler and stay valid
// until the next GetCalcDataVector, ClearCalcDataVector or the handler's
// destruction.
//
// Ownership: owns its file, its session copy and, when it made it, its
// progress tracker; a tracker passed in is borrowed and must outlive it.
// Thread safety: not synchronised. During a run one thread makes the header
// calls, one writer thread appends records, and the final calls follow after
// it is joined. A reading handler is used from one thread at a time.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/KnString.h"
#include "core/KnVector.h"
#include "results/knCalcData.h"
#include "session/GraphDisplayOptions.h"
#include "session/OutputDisplayOptions.h"
#include "session/knCombos.h"

class KnIO_File;
class knCalcDataHandler;
class knProgressTracker;
class knSession;

namespace kn {
class ColumnVector;
}

class knCalcHandler {
 public:
  enum State : int32_t {
    STATE_NEW = 0,
    STATE_FILE_SET = 1,
    STATE_SESSION_WRITTEN = 2,
    STATE_COMBOS_WRITTEN = 3,  // records may be appended
    STATE_OFFSETS_WRITTEN = 4,
    STATE_NUMERIC_DATA_WRITTEN = 5,
    STATE_READ = 6,
  };

  enum NumericData : int32_t {
    ND_ELAPSED_SECONDS = 0,
    ND_START_TIME = 1,  // seconds since 1970-01-01 00:00 UTC
    ND_RESERVED = 2,    // always 0.0, carried over on re-save
    ND_FILE_VERSION = 3,
    ND_NUM_ITEMS = 4,
  };

  // Writing handler: keeps its own copy of the session and makes its own
  // tracker. A null session raises "Cannot create a knCalcHandler without a
  // valid session pointer."; a session without an independent variable (or,
  // with a read response, without a dependent variable) raises the session's
  // "KN variable %d not yet defined.".
  explicit knCalcHandler(const knSession* pSession);
  // Reading handler: reads the header of the file; the tracker is borrowed
  // (null: no cancel requests). A null name or a missing file raises
  // "Invalid file name passed to constructor.".
  knCalcHandler(const char* fileName, knProgressTracker* pTracker);
  knCalcHandler(const knCalcHandler&) = delete;
  knCalcHandler& operator=(const knCalcHandler&) = delete;
  ~knCalcHandler();

  // ---- setters ----------------------------------------------------------------
  // Allowed only while the state is below 3.
  void SetCombos(const knCombos& combos);
  void SetValidCohorts(KnVector<bool> flags, KnVector<KnString> labels);
  void SetValidCohortsBase(KnVector<bool> flags, KnVector<KnString> labels);
  void SetValidCohortsCluster(KnVector<bool> flags, KnVector<KnString> labels);
  void GetValidCohorts(KnVector<bool>& flags, KnVector<KnString>& labels) const;
  void GetValidCohortsBase(KnVector<bool>& flags, KnVector<KnString>& labels) const;
  void GetValidCohortsCluster(KnVector<bool>& flags, KnVector<KnString>& labels) const;
  void SetLastNumByVarCats(int32_t n) { m_iLastNumByVarCats = n; }
  void SetCohortClusterNumbers(std::vector<int> numbers) { m_vCohortClusterNumbers = std::move(numbers); }
  void SetCohortClusterNumbersOffset(int32_t position) { m_iClusterNumbersPos = position; }
  // Index outside 0..3 raises a KnException.
  void SetNumericData(NumericData eIndex, double dValue);
  // Assign, then give every unset value its default.
  void SetGraphDisplayOptions(GraphDisplayOptions options);
  void SetOutputDisplayOptions(OutputDisplayOptions options);
  // Replaces the tracker pointer (borrowed); a tracker the handler made is
  // kept alive until the handler is destroyed.
  void SetProgressTracker(knProgressTracker* pTracker) { m_pTracker = pTracker; }

  // The cluster cohort labels of one cohort of a clustering run (the label
  // parts of each of its clusters, in cluster order), filed in the slot of
  // its cohort index. Pool tasks call it at the same time and in any order:
  // it takes the handler's label lock, and the combinations' cluster cohort
  // labels always hold the filed slots in cohort-index order. Filing a
  // cohort index again replaces its slot.
  void AddClusterCohortLabels(int32_t iCohort, const KnVector<KnVector<KnString>>& labels);

  // Counters kept by the data reader and the run driver.
  int16_t GetLargestCohortSize() const { return m_iLargestCohortSize; }
  void SetLargestCohortSize(int16_t n) { m_iLargestCohortSize = n; }
  int16_t GetRequiredColumnCount() const { return m_iRequiredColumnCount; }
  void SetRequiredColumnCount(int16_t n) { m_iRequiredColumnCount = n; }
  int16_t GetSmallestCohortSize() const { return m_iSmallestCohortSize; }
  void SetSmallestCohortSize(int16_t n) { m_iSmallestCohortSize = n; }

  // ---- accessors ----------------------------------------------------------------
  const knCombos& GetCombos() const { return m_cCombos; }
  knCombos& GetCombosToUpdate() { return m_cCombos; }
  const knSession* GetSession() const { return m_pSession.get(); }
  knSession* GetSession() { return m_pSession.get(); }
  const GraphDisplayOptions& GetGraphDisplayOptions() const { return m_cGraphOptions; }
  GraphDisplayOptions& GetGraphDisplayOptions() { return m_cGraphOptions; }
  const OutputDisplayOptions& GetOutputDisplayOptions() const { return m_cOutputOptions; }
  OutputDisplayOptions& GetOutputDisplayOptions() { return m_cOutputOptions; }
  State GetState() const { return m_eState; }
  KnIO_File* GetPointerToFile() const { return m_pFile.get(); }
  // Index outside 0..3 raises a KnException.
  double GetNumericData(NumericData eIndex) const;
  std::vector<int> GetCohortClusterNumbers() const { return m_vCohortClusterNumbers; }
  int32_t GetCohortClusterNumbersOffset() const { return m_iClusterNumbersPos; }
  int32_t GetLastNumByVarCats() const { return m_iLastNumByVarCats; }
  int32_t GetNumBaseCohorts() const { return static_cast<int32_t>(m_vBaseOffsets.GetNumElements()); }
  int32_t GetNumCohortOffsets() const { return GetNumBaseCohorts(); }
  int32_t GetNumComparisonCohorts() const { return static_cast<int32_t>(m_vComparisonOffsets.GetNumElements()); }
  int32_t GetNumCalcData() const { return GetNumBaseCohorts() + GetNumComparisonCohorts(); }
  // Records written so far (base and comparison) of cohorts not analysed.
  int32_t GetNumBadRecordsWritten() const { return m_lNumBadWritten; }
  bool IsClusterRun() const { return m_bClusterRun; }
  // Before SetOutFile: "You must call SetOutFile() before calling
  // GetFileName()." (source "State Error").
  void GetFileName(KnString& name) const;
  // The record that WriteCohortCalcData() / WriteComparisonCalcData() write.
  knCalcData& GetCurrentCalcData() { return m_cCalcData; }

  // ---- writing ---------------------------------------------------------------------
  void SetOutFile(const char* fileName);
  void WriteSession();
  void WriteSpaceForClusterNumbers();
  // No state check: the final cluster-number block at the current position.
  void WriteClusterNumbersFromFrmOutput();
  void WriteCombos();
  void WriteCohortCalcData();
  void WriteCohortCalcData(const knCalcData* pRecord);
  void WriteCohortCalcData(const knCalcDataHandler* pHolder);
  void WriteComparisonCalcData();
  void WriteComparisonCalcData(const knCalcData* pRecord);
  // Overwrites the reserved cluster-number block in place; the numbers must
  // be exactly one per reserved cohort slot, else nothing is written.
  void WriteClusterNumbers();
  void WriteOffsets();
  void WriteNumericData();
  void CloseOutFile();

  // ---- reading ------------------------------------------------------------------------
  // Reads the header of the file (replacing what the handler held); state 6.
  // bCoarseProgress: 25 progress steps for the cohort index instead of 50.
  void Read(const char* fileName, bool bCoarseProgress);
  // The y-axis title fix of the reading constructor.
  void FixYAxisTitle();
  // Stores L and rebuilds the comparisons of *pCombos and the cohort index.
  // A comparison run needs L >= 1.
  void BuildCohortIndex(int32_t iLastNumByVarCats, knCombos* pCombos, bool bCoarseProgress);

  // Record i (base records first, then comparison records).
  const knCalcData& GetCalcData(int i);
  void GetCohortCalcData(int i, knCalcData* pRecord);
  const knCalcData& GetCohortCalcData(int i);
  const knCalcData& GetComparisonCalcData(int i);
  void GetComparisonCalcData(int i, knCalcData* pRecord);
  // Record i, or for a comparison index the two compared cohorts' records
  // followed by the comparison record; owned by the handler.
  const KnVector<knCalcData*>& GetCalcDataVector(int i);
  // The records of one cohort-index entry: entry <= 0 the cohort's base
  // record; entry >= 1 [cohort, partner, comparison] records.
  const KnVector<knCalcData*>& GetCalcDataVector(int iCohort, int iEntry);
  // The same into records owned by the caller (the vector is emptied first).
  void GetCalcDataVector(int iCohort, int iEntry, std::vector<std::unique_ptr<knCalcData>>& records);
  // Deletes the records of the record vector and empties it.
  void ClearCalcDataVector();
  // Entry -1 means 0.
  const KnVector<int32_t>& GetComparisonCohortList(int iCohort, int iEntry) const;
  int32_t GetNumCohortIndexEntries() const { return static_cast<int32_t>(m_vCohortIndex.GetNumElements()); }
  int32_t GetNumCohortIndexEntries(int iCohort) const;

  int GetCalcData_ModelGraphMatrixNRows(int i, int iPosition, int j);
  // The entry's records: whether each is good, the comparison's parallel
  // flag and the model position of each record's final model
  // (knCalcData::GetBestFitModelIndex); false and -1 where a record is
  // missing.
  void GetCalcData_GetComparisonInfo(int iCohort, int iEntry, bool& bFirstGood, bool& bSecondGood, bool& bThirdGood,
                                     bool& bParallel, int& iFirstBestFit, int& iSecondBestFit, int& iThirdBestFit);
  // Whether model j (a position among record i's models) takes
  // empirical-quantile intervals: the run's interval method is the empirical
  // quantile and, when only the final model takes them, j is its position.
  bool GetUseEmpirical(int i, int j);
  bool GetIsCohortOk(int iCohort) const;
  int32_t GetNumBadCohorts() const;
  int32_t GetBaseCohortNumberForClustering(int k) const;
  bool GetBoolDisplayOption(OutputDisplayOptions::OutputOption eId) const;
  int32_t GetNumericDisplayOption(OutputDisplayOptions::OutputOption eId) const;
  void GetGraphDisplayString(int iId, KnString& out) const;
  // The comparability-ratio interval of the output's session (7 values).
  void Calculate_Comparability_Ratio_CI(kn::ColumnVector& out) const;

  static bool VersionIsTooOld(double dVersion);

 private:
  void ResetState();
  void AttachSession(const knSession* pSession);
  void CheckWriteState(State eRequired, const char* message) const;
  bool IsCustomGroupRun() const;
  bool IsComparisonRun() const;
  bool IsCancelled() const;
  void StepTracker(int32_t n) const;
  int32_t CheckedTell() const;
  void ReturnToEnd();
  void AppendRecord(const knCalcData& record, bool bComparison);
  void ReadNumericData();
  void ReadCurrentFormOffsets(bool bTableHasCount);
  void ValidateOffsets();
  // Reads the record at base index iBase (or comparison index when
  // bComparison) into a fresh record, moved into out on success.
  void ReadRecord(int iIndex, bool bComparison, knCalcData& out);
  std::unique_ptr<knCalcData> ReadNewRecord(int iIndex, bool bComparison);
  void LabelIfEmpty(knCalcData& record, int iCohort);
  void CheckIndex(int i, int iSize) const;
  // Response name by NV_DEPVAR_TYPE; nullptr for other values.
  static const char* ResponseName(int32_t type);

  std::unique_ptr<KnIO_File> m_pFile;
  KnString m_sFileName;
  State m_eState;
  int32_t m_iNumericDataPos;    // -1 until WriteSession
  int32_t m_iOffsetTablePos;    // -1 until WriteCombos
  int32_t m_iClusterNumbersPos; // -1 until WriteSpaceForClusterNumbers
  int32_t m_iReservedOffsetEntries;   // Ints reserved in the offset table after its count
  int32_t m_iReservedClusterEntries;  // Ints reserved in the cluster block after its count
  knCalcData m_cCalcData;
  std::unique_ptr<knSession> m_pSession;
  knProgressTracker* m_pTracker;
  std::unique_ptr<knProgressTracker> m_pOwnedTracker;
  int16_t m_iLargestCohortSize;
  int16_t m_iRequiredColumnCount;
  int16_t m_iSmallestCohortSize;
  KnVector<double> m_vNumericData;
  GraphDisplayOptions m_cGraphOptions;
  OutputDisplayOptions m_cOutputOptions;
  bool m_bClusterRun;
  KnVector<int32_t> m_vBaseOffsets;
  int32_t m_lNumBadWritten = 0;
  KnVector<int32_t> m_vComparisonOffsets;
  std::vector<int> m_vCohortClusterNumbers;
  KnVector<int32_t> m_vOffsetGroupPositions;
  int32_t m_iLastNumByVarCats;
  KnVector<KnVector<KnVector<int32_t>>> m_vCohortIndex;
  std::vector<std::unique_ptr<knCalcData>> m_vOwnedRecords;  // behind m_vRecordVector
  KnVector<knCalcData*> m_vRecordVector;
  knCombos m_cCombos;
  std::mutex m_mutexClusterLabels;  // guards m_mClusterLabelSlots and the combinations' cluster labels
  std::map<int32_t, KnVector<KnVector<KnString>>> m_mClusterLabelSlots;  // cohort index -> its clusters' labels
  KnVector<bool> m_vAllFlags;
  KnVector<KnString> m_vAllLabels;
  KnVector<bool> m_vBaseFlags;
  KnVector<KnString> m_vBaseLabels;
  KnVector<bool> m_vClusterFlags;
  KnVector<KnString> m_vClusterLabels;
  // Reading: where each record must end (the next record's offset or the
  // end of the file), and whether that end is exact (files newer than 3.300
  // store every record's offset).
  int64_t m_lFileSize;
  bool m_bExactRecordEnds;
  double m_dFileVersion;     // V of the file read
  double m_dProgramVersion;  // the session's program version
};
