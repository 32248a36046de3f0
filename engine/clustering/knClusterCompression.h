#pragma once
// knClusterCompression: compression of the adjustment groups (usually age
// groups) of every cohort before a clustering run. Per cohort and independent
// value (year) it sums the counts, populations and standard populations of
// each group, merges adjacent groups whose count in any year is at or below
// the threshold (NV_COMPRESSION_NUMBER), forward or backward
// (NV_COMPRESSION_DIRECTION 0 forward), and keeps the resulting grouping with
// count statistics, or the cohort's error text when its data failed the
// checks. A user-defined grouping stored in the session for a cohort replaces
// the computed one.
//
// The reading and checking of the input belong to the data-input side: it
// hands each cohort over through CohortSource (VerifyRateCalc) as plain
// numbers, one list of records per independent value, the record's position
// in its list being its initial group.
//
// Ownership: borrows the session (never null; must outlive the object).
// Thread safety: one thread at a time; VerifyRateCalc runs on a background
// worker and the results are read after it has ended.

#include <cstdint>
#include <vector>

#include "core/KnString.h"
#include "core/KnVector.h"
#include "session/knAdjustVarFormat.h"
#include "session/knClusterFormat.h"

class knSession;
class KnProgressInterface;

class knClusterCompression {
 public:
  // The missing value: a sum that met a missing value stays missing.
  static constexpr double kMissing = -1e30;

  // Count, population and standard population of one record or group.
  struct Counts {
    double dCount = 0.0;
    double dPopulation = 0.0;
    double dStdPopulation = 0.0;
  };
  // One cohort's records: per independent value, per record (initial group).
  // A value is kMissing when missing and NaN when it is not a number.
  using CohortRecords = std::vector<std::vector<Counts>>;
  // Sums per independent value, per group.
  using YearGroupCounts = std::vector<std::vector<Counts>>;

  // The cohorts of the input, read and checked by the data-input side.
  class CohortSource {
   public:
    virtual ~CohortSource() = default;
    // Number of cohorts of the input (for the progress text).
    virtual int32_t ComputeNumberOfCohorts() = 0;
    // The next by-group: its records (empty when it has none) and the text of
    // its data check (empty when it passed). False at the end of the input.
    virtual bool ReadInNextCohort(CohortRecords& records, KnString& failText) = 0;
  };

  // A null session raises "Cannot create a knClusterCompression without a
  // valid session pointer.".
  explicit knClusterCompression(knSession* pSession);

  // Age-adjusted flag, threshold and the session's user-defined compressions,
  // then SetupAgeGroupVariable.
  void Setup(knSession* pSession);
  // SetupBaseAdjustmentVarFormat, then the definitions in use: the session's
  // overall cluster groups when there are any, else the base definitions.
  void SetupAgeGroupVariable();
  // One base definition per line of the adjustment variable's format (member
  // [i], the line's label as label, first and last label). Without a format
  // the number of adjustment groups becomes -1.
  void SetupBaseAdjustmentVarFormat();

  // Reads every cohort from source until its end or a cancel of the tracker
  // (may be null), computing each cohort's grouping. Always true.
  bool VerifyRateCalc(CohortSource& source, KnProgressInterface* pTracker);
  // Cohort number n (1-based): its message and grouping from its records, or
  // an empty grouping when failText is not empty.
  void ProcessCohort(int32_t n, const KnString& failText, const CohortRecords& records);

  // Merges the definitions on their yearly sums (sums[year][definition]);
  // returns the groups, which also become the compression age definitions
  // and are appended as one grouping to the cluster formats. A merged group
  // lists the member values of all its definitions and is marked
  // isCompressed.
  KnVector<knAdjustVarFormat> CompressAgeGroups(const YearGroupCounts& sums,
                                                const KnVector<knAdjustVarFormat>& definitions);
  // For each year, the sums of the initial groups (initialSums[year][group])
  // that each group of the user grouping lists.
  YearGroupCounts CompressAgeGroupsUserDefined(const YearGroupCounts& initialSums,
                                               const knClusterFormat& userGrouping) const;

  // "The cohort index ... must be 0." for an index outside the messages.
  KnString GetCohortErrorMessage(int index) const;
  // Copies the session's user-defined compression of that 0-based cohort;
  // false when there is none.
  bool GetUserDefinedCompression(int cohortIndex, knClusterFormat& compression) const;
  bool GetUserDefinedCompression(int cohortIndex) const;

  KnVector<knClusterFormat> GetClusterFormats() const { return m_vClusterFormats; }
  std::vector<YearGroupCounts>& GetYearAgeGroupCountsbyCohort() { return m_vYearAgeGroupCountsByCohort; }
  KnVector<knAdjustVarFormat> GetCompressionAgeDefinitions() const { return m_vComprAgeDefinitions; }
  void AddComprAgeDefinition(const knAdjustVarFormat& definition) { m_vComprAgeDefinitions.AddElement(definition); }
  void ClearComprAgeDefinitions() { m_vComprAgeDefinitions.RemoveAllElements(); }
  bool GetIsJobCanceled() const { return m_bCancelled; }
  int32_t GetNumAdjustmentGroups() const { return m_iNumAdjGroups; }
  KnVector<knAdjustVarFormat> GetDefinitionsInUse() const { return m_vDefinitionsInUse; }
  double GetThreshold() const { return m_dThreshold; }

 private:
  // A run [a, b] of input definitions (0-based) and its count in each year.
  struct WorkingGroup {
    int32_t a = 0;
    int32_t b = 0;
    std::vector<double> counts;
  };

  bool AtOrBelowThreshold(const WorkingGroup& group) const;
  // Merges group `from` into group `into` (counts added, range joined).
  static void Absorb(WorkingGroup& into, const WorkingGroup& from);
  // Each pass returns false when it could not raise every group above the
  // threshold.
  bool InternalCompressForward(std::vector<WorkingGroup>& groups) const;
  bool InternalCompressBackward(std::vector<WorkingGroup>& groups) const;
  void CompressForward(std::vector<WorkingGroup>& groups) const;
  void CompressBackward(std::vector<WorkingGroup>& groups) const;
  // Minimum, maximum and average yearly count of each group.
  void SetCountStatistics(KnVector<knAdjustVarFormat>& groups, const std::vector<std::vector<double>>& yearly) const;

  int16_t m_iState = 0;
  double m_dThreshold = 0.0;           // NV_COMPRESSION_NUMBER
  int16_t m_iNumIndepValues = 0;       // lines of the independent variable's format, 0 without one
  knSession* m_pSession = nullptr;     // borrowed
  int32_t m_iNumAdjGroups = 0;         // lines of the adjustment variable's format; -1 when it has none
  KnVector<knAdjustVarFormat> m_vBaseDefinitions;
  bool m_bAgeAdjusted = false;         // NV_DEPVAR_CALCULATED and NV_DEPVAR_TYPE 4
  bool m_bCancelled = false;
  KnVector<knAdjustVarFormat> m_vComprAgeDefinitions;  // the groups of the last compression
  KnVector<knClusterFormat> m_vClusterFormats;         // one per cohort read, in order
  KnVector<KnString> m_vCohortMessages;                // one per cohort, empty when it passed
  std::vector<YearGroupCounts> m_vYearAgeGroupCountsByCohort;  // position n-1: cohort n
  KnVector<knClusterFormat> m_vUserDefinedCompressions;        // tagged with the 0-based cohort index
  KnVector<knAdjustVarFormat> m_vDefinitionsInUse;
};
