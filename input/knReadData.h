#pragma once
// knReadData: the run-side reader of a session's input data file (plain or
// gzip-compressed delimited text, or the text copy of a spreadsheet). It
// applies the field rules of input lines (knInputFieldRules), groups
// consecutive lines with equal by-variable codes into by-groups, and hands
// the records of one cohort at a time to the run driver (ReadData).
//
// It also runs and keeps the whole-input verification (VerifyDelayRateCalc):
// the cohort count, which cohorts are analysed, each cohort's error text,
// the general and per-cohort error lists, the warning and notice texts, and
// each cohort's start position (64-bit byte offset) and line count, by which
// ReadData finds a cohort again. The structure check of a newly chosen input
// file (VerifyInputFile) builds the value formats from the data.
//
// Cohort index: the by-groups expanded by analysis type (3 when
// NV_JUMP_CR_MODEL is 6, 2 when it is 3 to 5, else 1) and delay kind (2 when
// NV_DELAY_MODE is 2, the delay kind first, else 1):
//   index = (by-group x kinds + kind) x types + type.
//
// Reading stays linear in the file size: a line read one too far during the
// verification is pushed back in memory, not re-read; ReadData moves only
// when a cohort does not start where the last one ended; a gzip input that
// must be re-read (several cohorts per by-group) is decompressed once into a
// private temporary file, deleted with the reader.
//
// Failures: problems of one cohort become its error text; problems of the
// file are KnExceptions. Every public member adds its name and "knReadData"
// to the call path of a passing KnException.
// Ownership: borrows the session and the output writer (both must outlive
// it); owns its input, its temporary file and its cohort data manager.
// Thread safety: none; during a run the run driver reads cohorts under its
// global lock.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/KnString.h"
#include "core/KnVector.h"
#include "input/knInputFields.h"
#include "input/knInputLineReader.h"

class KnProgressInterface;
class KnTemporaryFile;
class StatClass;
class knCalcHandler;
class knCohortDataManager;
class knSession;
class knVariable;

class knReadData {
 public:
  // One error entry: [cohort label, error text] or [title, text].
  using ErrorEntry = KnVector<KnString>;
  using ErrorList = KnVector<ErrorEntry>;

  knReadData(knSession* pSession, knCalcHandler* pWriter);
  knReadData(const knReadData&) = delete;
  knReadData& operator=(const knReadData&) = delete;
  ~knReadData();

  // "Session does not exist - invalid pointer." for a null session.
  void Setup(knSession* pSession);

  // ---- input -------------------------------------------------------------------
  void OpenInputFile(bool skipHeader);
  // With NV_HAS_COLUMN_HEADERS: drops the first line that is not empty
  // after trimming.
  void SkipColHeaderLine();
  // Reads one line (the whole line, whatever its length); position receives
  // the line's byte offset. Returns the end of input tested before the read
  // (testEndBeforeRead) or after it.
  bool ReadLineFromInputFile(KnString& line, bool testEndBeforeRead, int64_t* position);
  void CloseInputFile();
  // Next cohort index 0; opens the input again and skips the header.
  void ResetDataFile();
  const KnString& GetInputFileName() const { return inputFileName_; }

  // ---- cohorts -----------------------------------------------------------------
  // Reads the next cohort into the cohort records; cohortIndex receives its
  // index. Nothing is read past the last cohort (the records stay empty).
  void ReadData(int32_t& cohortIndex);
  const knInputRecords& GetCohortRecords() const { return records_; }

  // ---- age-adjusted rates calculated from counts --------------------------------
  // One adjustment group's line of a block: adjustment value, count c,
  // population P and standard population p (-1e30 where not a number).
  struct AgeGroupRecord {
    double adjustValue = 0.0;
    double count = 0.0;
    double population = 0.0;
    double stdPopulation = 0.0;
  };
  // The age-adjusted rate of one block (one independent value, one line per
  // adjustment group).
  struct AgeAdjustedRate {
    double totalCount = 0.0;
    double totalPopulation = 0.0;
    double rate = -1e30;            // per NV_RATES_PER_N; -1e30 missing
    double standardError = -1e30;   // -1e30 missing
    bool zeroPopulationWithCount = false;
  };
  // Reads the next cohort of an age-adjusted rate run: its lines in blocks of
  // one line per adjustment group, each block reduced to one record (see
  // the .cpp) whose last two fields are the rate and its standard error.
  // A block with a zero population and a positive count gets a missing rate,
  // and the cohort an error text and no fit (MarkCohortBad).
  void ReadDataAndCalcRates(int32_t& cohortIndex);
  // With R = NV_RATES_PER_N and S = sum p:
  //   rate_i = c_i / P_i x R (0 when c_i = P_i = 0),
  //   rate = sum rate_i p_i / S, se = R sqrt(sum (p_i / S)^2 c_i / P_i^2);
  // a value missing, not a number or negative, S = 0, or P_i = 0 with
  // c_i > 0 makes rate and se missing.
  AgeAdjustedRate ReadDataAndCalcRates_ComputeAgeAdjRateFromCohort(const knInputRecords& block) const;
  // The block's age-group records of the last ReadDataAndCalcRates, one list
  // per independent value (custom-group and clustering runs only).
  const std::vector<std::vector<AgeGroupRecord>>& GetAgeGroupRecords() const { return ageGroupRecords_; }
  // Appends "  " + text to the cohort's error text and leaves the cohort out
  // of the analysis: a data problem found while the run reads the cohort.
  void MarkCohortBad(int32_t index, const KnString& text);
  // By-variable codes of a split line (the by-variables of the file, not the
  // extra ones of the analysis type and the delay kind).
  KnVector<int32_t> GetByCodes(const knInputRecord& fields);
  bool LineShouldBeIncluded(const knInputRecord& fields);
  KnString GetCohortLabel_Test(const KnVector<int32_t>& codes);
  int32_t ComputeNumberOfCohorts();
  int32_t DetermineNumGroupVarCats(const knInputRecords& records);
  int32_t GetPercentageFileReadComplete(const KnString& firstLine);

  // ---- variance-covariance matrix ---------------------------------------------
  // Reads SV_VCV_FILE: fields split at runs of blanks for the space
  // delimiter (at the delimiter otherwise, spaces removed), headers removed,
  // every cell a number (a cell that is not raises, naming file, row and
  // column).
  void LoadVarianceCovarianceMatrix();
  const KnVector<KnVector<double>>& GetVarianceCovarianceTable() const { return vcvTable_; }

  // ---- verification ------------------------------------------------------------
  // The whole-input verification; true when no cohort got an error text.
  // A progress interface (may be null) gets the percent of the file read and
  // is asked for a cancel every by-group and every few thousand lines; a
  // cancelled check stops there, returns false and leaves
  // GetVerifyCancelled true (its lists are then incomplete).
  bool VerifyDelayRateCalc(KnString& message, KnProgressInterface* pProgress = nullptr);
  bool GetVerifyCancelled() const { return verifyCancelled_; }
  // The structure check of a chosen input file; builds the value formats of
  // the independent, adjustment and by variables and sets NV_MAX_KNOTS. False
  // with the error in message. A tracker may be null.
  bool VerifyInputFile(knSession* pSession, KnString& message, KnProgressInterface* pTracker);
  // Validates and normalises a number text in place (see the .cpp).
  static bool ValidFloat(KnString& text);

  // ---- by-variable formats from the data --------------------------------------
  // What CheckForByVarFormats gives to show when a format cannot be built.
  static constexpr const char* BYVAR_FORMAT_PROBLEM =
      "There was a problem creating a format for your selected variable.  By Variables can only be non-decimal "
      "integer values such as 1, 2, 3, 4, etc.";
  // The distinct values of one column (1-based) of the input in order of
  // first appearance, each trimmed, as the run reads them (field rules;
  // header and blank lines skipped); empty values and lines without the
  // column give none. Opens the input anew and closes it.
  KnVector<KnString> ReadByVarValues(int32_t column);
  // Every by-variable of the file without a value format gets one from its
  // data values (one pass over the input): one line value=value per distinct
  // value, data type 'I' when every value is an integer, else 'A', so text
  // values get the codes of their lines in order of first appearance. A
  // by-variable with a decimal value (a number that is not an integer), or
  // whose lines cannot be made, keeps no format: false then, with the names
  // of those by-variables in failed; the others get their formats.
  bool CheckForByVarFormats(KnVector<KnString>& failed);

  // ---- results of the verification -------------------------------------------
  ErrorList GetAllCohortErrors() const { return cohortErrors_; }
  ErrorList GetAllGeneralErrors() const { return generalErrors_; }
  const KnString& GetWarningMessage() const { return warning_; }
  const KnString& GetNAGMessage() const { return notice_; }
  int32_t GetNAGMsgType() const { return noticeType_; }
  int32_t GetNumCohorts() const { return static_cast<int32_t>(included_.GetNumElements()); }
  KnString GetCohortError(int32_t index) const;
  bool IsCohortIncluded(int32_t index) const;
  KnVector<bool> GetIncludedFlags() const { return included_; }
  int32_t GetNumAdjustmentGroups() const { return numAdjustGroups_; }
  int64_t GetCohortStartPosition(int32_t index) const { return startPositions_[static_cast<uint32_t>(index)]; }
  int32_t GetCohortLineCount(int32_t index) const { return linesPerCohort_[static_cast<uint32_t>(index)]; }
  // Cohorts of the file found by the verification (also when there are no
  // by-variables).
  int32_t GetNumCohortsFound() const { return numCohortsFound_; }

 private:
  struct VerifyState;
  struct CohortChecks;

  // Analysis types per by-group, delay kinds per by-group.
  int32_t TypesPerGroup() const;
  int32_t KindsPerGroup() const;
  int32_t NumFileByVars() const;
  void TypeFlags(int32_t index, bool& jump, bool& cr, bool& delayKind) const;
  bool NeedsRepositioning() const;

  // ReadData helpers.
  void AppendCalculatedRate(knInputRecord& record) const;
  void ReadDataAndCalcRates_BuildResultRow(const knInputRecords& block, const AgeAdjustedRate& rate,
                                           uint32_t templateFields);
  void AdjustComparabilityRatio(knInputRecord& record, bool delayKind) const;
  double IndependentNumber(const KnString& value) const;

  // Verification helpers.
  bool ReadInNextCohort(VerifyState& state, KnVector<int32_t>& codes, int32_t& lineCount, int64_t& start);
  // The verification's progress and cancel check; true when cancelled.
  bool VerifyStopRequested();
  void ProcessDataRecord(const knInputRecord& fields);
  bool VerifyCohortFieldValues(VerifyState& state, int32_t cohortNumber, int32_t responseColumn,
                               int32_t seColumn, KnString& text);
  void VerifyResponseVariable(VerifyState& state, CohortChecks& checks, KnString& value, int32_t row,
                              int32_t column, KnString& text);
  void VerifyIndependentVariable(VerifyState& state, CohortChecks& checks, const KnString& value, int32_t row,
                                 int32_t column, KnString& text);
  void VerifyStandardError(CohortChecks& checks, const KnString& value, int32_t row, int32_t position,
                           KnString& text);
  // The standard errors of a calculated run with the standard-error model,
  // as the run computes them, by the checks of a standard-error column.
  bool VerifyCalculatedStandardErrors(const VerifyState& state, int32_t cohortNumber, KnString& text);
  void ProcessCohortError(const KnVector<int32_t>& codes, const KnString& text, bool delay, int32_t typeIndex);

  // Structure-check helpers.
  bool BuildFormat(const knInputRecords& records, int32_t column, knVariable& variable, const char* name,
                   KnString& message, int32_t cohortNumber, const KnString& combination);
  bool BuildFormat_AgeAdjRateCalc(const knInputRecords& records, int32_t indepColumn, knVariable& indepVariable,
                                  int32_t adjustColumn, knVariable& adjustVariable, KnString& message,
                                  int32_t cohortNumber);
  void BuildByVarFormat(const KnVector<KnVector<int32_t>>& combinations);
  // The distinct values of each column (1-based), as ReadByVarValues.
  std::vector<KnVector<KnString>> ReadColumnValues(const std::vector<int32_t>& columns);

  knSession* pSession_ = nullptr;
  knCalcHandler* pWriter_ = nullptr;
  std::unique_ptr<knCohortDataManager> pDataManager_;
  KnString inputFileName_;
  knInputLineReader input_;
  std::unique_ptr<KnTemporaryFile> decompressed_;  // a gzip input decompressed once for re-reading
  KnString vcvFileName_;
  KnVector<KnVector<double>> vcvTable_;
  bool gzip_ = false;
  KnProgressInterface* verifyProgress_ = nullptr;  // borrowed for one verification
  bool verifyCancelled_ = false;
  bool spreadsheet_ = false;
  KnString warning_;
  KnString notice_;
  int32_t noticeType_ = -1;
  KnVector<bool> included_;
  KnVector<KnString> cohortErrorTexts_;
  KnVector<int32_t> linesPerCohort_;
  ErrorList generalErrors_;
  ErrorList cohortErrors_;
  knInputRecords records_;
  KnVector<int64_t> startPositions_;
  int32_t nextCohortIndex_ = 0;
  std::unique_ptr<StatClass> pStats_;
  bool ageAdjustedRun_ = false;
  int32_t numAdjustGroups_ = -1;
  int32_t numCohortsFound_ = 0;
  std::vector<std::vector<AgeGroupRecord>> ageGroupRecords_;
  knInputFieldRules rules_;
};
