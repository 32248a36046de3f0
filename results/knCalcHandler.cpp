// knCalcHandler: construction, setters and the writing side. Reading and
// record access are in knCalcHandlerReading.cpp.
#include "results/knCalcHandler.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "core/KnVersion.h"
#include "core/knProgressTracker.h"
#include "results/knCalcDataHandler.h"
#include "session/knSession.h"

namespace {
constexpr const char* kClass = "knCalcHandler";
constexpr const char* kAlreadyWritten = "This output file has already been written. You cannot add to it.";
constexpr const char* kRecordState = "You must call WriteCombos() before calling WriteCalcData().";

// Whole seconds from std::time, so the start time and the elapsed time built from it have a
// resolution of one second. A run shorter than that can store an elapsed time of 0.
double Now() { return static_cast<double>(std::time(nullptr)); }
}  // namespace

// The returned text is a string literal, so the caller neither frees nor copies it. Type 4 gives
// "Age-Adjusted Rate"; a type outside 0 to 5 gives null, which AttachSession() turns into its
// placeholder title.
const char* knCalcHandler::ResponseName(int32_t type) {
  switch (type) {
    case 0: return "Count";
    case 1: return "Crude Rate";
    case 2: return "Proportion";
    case 3: return "Percent";
    case 4: return "Age-Adjusted Rate";
    case 5: return "Other";
    default: return nullptr;
  }
}

// ---- construction --------------------------------------------------------------

knCalcHandler::knCalcHandler(const knSession* pSession)
    : m_pTracker(nullptr), m_lFileSize(0), m_bExactRecordEnds(true), m_dFileVersion(0.0), m_dProgramVersion(0.0) {
  KnWithCallpath("knCalcHandler(knSession*)", kClass, [&] {
    // Runs before the session check so that the state, the positions and the four numeric slots
    // have defined values before anything else uses them. ResetState() leaves m_pTracker alone.
    ResetState();
    m_pOwnedTracker = std::make_unique<knProgressTracker>();
    m_pTracker = m_pOwnedTracker.get();
    if (pSession == nullptr)
      KnException::Generate("Cannot create a knCalcHandler without a valid session pointer.", kClass);
    AttachSession(pSession);
  });
}

// Defined here rather than in the header because the unique_ptr members point to types that the
// header only forward-declares; deleting them needs the complete types included above.
knCalcHandler::~knCalcHandler() = default;

// A position of -1 means that the block has not been reserved yet, which WriteClusterNumbers()
// tests before it seeks. The numeric vector is refilled with ND_NUM_ITEMS zeros because the
// setters and writers address its elements by index and do not append.
void knCalcHandler::ResetState() {
  m_pFile.reset();
  m_sFileName = "";
  m_eState = STATE_NEW;
  m_iNumericDataPos = -1;
  m_iOffsetTablePos = -1;
  m_iClusterNumbersPos = -1;
  m_iReservedOffsetEntries = 0;
  m_iReservedClusterEntries = 0;
  m_pSession.reset();
  m_iLargestCohortSize = 0;
  m_iSmallestCohortSize = 0;
  m_iRequiredColumnCount = -1;
  m_vNumericData.RemoveAllElements();
  for (int i = 0; i < ND_NUM_ITEMS; ++i) m_vNumericData.AddElement(0.0);
  m_bClusterRun = false;
  m_iLastNumByVarCats = 0;
}

void knCalcHandler::AttachSession(const knSession* pSession) {
  // The handler works on its own copy, so later changes to the caller's session do not reach the
  // output file.
  m_pSession = std::make_unique<knSession>(*pSession);
  const knSession& s = *m_pSession;
  // The value 2 marks a cluster run, while IsComparisonRun() looks for 1. The answer is cached, so
  // changing the value later through GetSession() does not by itself update the flag that selects
  // the offset table layout.
  m_bClusterRun = s.GetInt(knSession::NV_ADVANCED_ANALYSIS) == 2;

  KnString xTitle(s.GetKNVar(knSession::KV_INDEPENDENT).GetName());
  if (xTitle.GetIsEmpty()) xTitle = "temp indep var name";
  m_cGraphOptions.SetString(GraphDisplayOptions::GS_X_AXIS_TITLE, xTitle);
  m_cGraphOptions.SetBool(GraphDisplayOptions::GO_CUSTOM_X_LABELS, s.GetBool(knSession::NV_CUSTOM_X_LABELS));

  KnString yTitle;
  // A response read from the data takes the dependent variable's name; a calculated one takes the
  // name of its type. An unknown type leaves yTitle empty and so ends at the placeholder below.
  if (!s.GetBool(knSession::NV_DEPVAR_CALCULATED))
    yTitle = s.GetKNVar(knSession::KV_DEPENDENT).GetName();
  else if (const char* name = ResponseName(s.GetInt(knSession::NV_DEPVAR_TYPE)))
    yTitle = name;
  if (yTitle.GetIsEmpty()) yTitle = "temp response var name";
  m_cGraphOptions.SetString(GraphDisplayOptions::GS_Y_AXIS_TITLE, yTitle);
}

// ---- setters and accessors ---------------------------------------------------------

void knCalcHandler::SetCombos(const knCombos& combos) {
  KnWithCallpath("SetCombos()", kClass, [&] {
    // The number of combinations sizes the offset table and is compared with the record count in
    // WriteOffsets(), so it must not change once written. The >= test also refuses a handler that
    // has read a file.
    if (m_eState >= STATE_COMBOS_WRITTEN)
      KnException::Generate("You cannot call SetCombos() after the combos have been written to the file",
                            "State Error");
    m_cCombos = combos;
  });
}

// The lengths of the two lists are not compared here or in the two sibling setters; WriteCombos()
// compares those of the list it selects and raises an exception when they differ.
void knCalcHandler::SetValidCohorts(KnVector<bool> flags, KnVector<KnString> labels) {
  m_vAllFlags = std::move(flags);
  m_vAllLabels = std::move(labels);
}

void knCalcHandler::SetValidCohortsBase(KnVector<bool> flags, KnVector<KnString> labels) {
  m_vBaseFlags = std::move(flags);
  m_vBaseLabels = std::move(labels);
}

void knCalcHandler::SetValidCohortsCluster(KnVector<bool> flags, KnVector<KnString> labels) {
  m_vClusterFlags = std::move(flags);
  m_vClusterLabels = std::move(labels);
}

void knCalcHandler::GetValidCohorts(KnVector<bool>& flags, KnVector<KnString>& labels) const {
  flags = m_vAllFlags;
  labels = m_vAllLabels;
}

void knCalcHandler::GetValidCohortsBase(KnVector<bool>& flags, KnVector<KnString>& labels) const {
  flags = m_vBaseFlags;
  labels = m_vBaseLabels;
}

void knCalcHandler::GetValidCohortsCluster(KnVector<bool>& flags, KnVector<KnString>& labels) const {
  flags = m_vClusterFlags;
  labels = m_vClusterLabels;
}

void knCalcHandler::SetNumericData(NumericData eIndex, double dValue) {
  KnWithCallpath("SetNumericData()", kClass, [&] {
    m_vNumericData.PutElement(dValue, static_cast<uint32_t>(eIndex));
  });
}

double knCalcHandler::GetNumericData(NumericData eIndex) const {
  return KnWithCallpath("GetNumericData()", kClass, [&]() -> double {
    return m_vNumericData.GetElement(static_cast<uint32_t>(eIndex));
  });
}

void knCalcHandler::SetGraphDisplayOptions(GraphDisplayOptions options) {
  m_cGraphOptions = std::move(options);
  m_cGraphOptions.SetUninitializedToDefaults();
}

void knCalcHandler::SetOutputDisplayOptions(OutputDisplayOptions options) {
  m_cOutputOptions = std::move(options);
  m_cOutputOptions.SetUninitializedToDefault();
}

void knCalcHandler::GetFileName(KnString& name) const {
  KnWithCallpath("GetFileName()", kClass, [&] {
    if (m_eState == STATE_NEW)
      KnException::Generate("You must call SetOutFile() before calling GetFileName().", "State Error");
    name = m_sFileName;
  });
}

bool knCalcHandler::IsCustomGroupRun() const {
  // A handler that holds no session answers false, here and in IsComparisonRun(), instead of
  // dereferencing null.
  return m_pSession != nullptr && m_pSession->GetBool(knSession::NV_CUSTOM_GROUPS);
}

bool knCalcHandler::IsComparisonRun() const {
  return m_pSession != nullptr && m_pSession->GetInt(knSession::NV_ADVANCED_ANALYSIS) == 1;
}

bool knCalcHandler::IsCancelled() const { return m_pTracker != nullptr && m_pTracker->GetIsCancelled(); }

void knCalcHandler::StepTracker(int32_t n) const {
  if (m_pTracker != nullptr) m_pTracker->StepBy(n);
}

// ---- writing helpers ----------------------------------------------------------------

void knCalcHandler::CheckWriteState(State eRequired, const char* message) const {
  // Tested first so that a handler made by reading reports that its file is finished rather than
  // naming a missing call. The next test is for equality, not for a minimum: once a step has
  // advanced the state, repeating that step is refused as well.
  if (m_eState == STATE_READ) KnException::Generate(kAlreadyWritten, "Error");
  if (m_eState != eRequired) KnException::Generate(message, "State Error");
}

int32_t knCalcHandler::CheckedTell() const {
  // Every position the file stores is a 4-byte signed offset; a larger one
  // would be written silently wrong and the records could not be found.
  const int64_t position = m_pFile->Tell64();
  // The limit itself is still accepted: 2147483647 is returned, 2147483648 raises the exception.
  // The comparison is made in 64 bits, before the narrowing cast.
  if (position > std::numeric_limits<int32_t>::max()) {
    KnString message("The output file '");
    message << m_sFileName << "' has grown to " << static_cast<double>(position)
            << " bytes; positions past 2147483647 bytes cannot be stored in its 4-byte offset table.";
    KnException::Generate(message.GetCString(), kClass);
  }
  return static_cast<int32_t>(position);
}

// Needed after each block that is overwritten in place. Without it the next append would start in
// the middle of the file and destroy what follows the block.
void knCalcHandler::ReturnToEnd() { m_pFile->Seek64(m_pFile->GetFileSize64()); }

// ---- writing --------------------------------------------------------------------------

void knCalcHandler::SetOutFile(const char* fileName) {
  KnWithCallpath("SetOutFile()", kClass, [&] {
    if (fileName == nullptr) KnException::Generate("Invalid file name received.", "Error");
    if (m_eState != STATE_NEW)
      KnException::Generate("You cannot call SetOutFile() if the file name is already set.", "Error");
    // The file is opened in a local pointer and moved into the handler after the open check. A
    // failed open therefore leaves the state at STATE_NEW, and SetOutFile() can be called again
    // with another name.
    auto file = std::make_unique<KnIO_File>(fileName, KnIO_File::ModeWrite);
    if (!file->GetIsOpen()) {
      KnString message("The output file '");
      message << fileName << "' cannot be opened for writing.";
      KnException::Generate(message.GetCString(), kClass);
    }
    m_pFile = std::move(file);
    m_sFileName = fileName;
    m_eState = STATE_FILE_SET;
  });
}

void knCalcHandler::WriteSession() {
  KnWithCallpath("WriteSession()", kClass, [&] {
    CheckWriteState(STATE_FILE_SET, "You must call SetOutFile() before calling WriteSession().");
    m_vNumericData[ND_START_TIME] = Now();
    m_pSession->Write(m_pFile.get());
    m_eState = STATE_SESSION_WRITTEN;
    // Remembers where the numeric block starts. One Int and four Doubles, 4 + 4 * 8 = 36 bytes,
    // are reserved; WriteNumericData() later writes the same 36 bytes here, so the display options
    // behind them stay intact.
    m_iNumericDataPos = CheckedTell();
    m_pFile->WriteInt(ND_NUM_ITEMS);
    for (int i = 0; i < ND_NUM_ITEMS; ++i) m_pFile->WriteDouble(0.0);
    m_cGraphOptions.Write(m_pFile.get());
    m_cOutputOptions.Write(m_pFile.get());
    m_pFile->Flush();
  });
}

// Optional step between WriteSession() and WriteCombos(); it does not advance the state. The
// combinations must be set before it, because the block is sized from them and a later SetCombos()
// does not resize it.
void knCalcHandler::WriteSpaceForClusterNumbers() {
  KnWithCallpath("WriteSpaceForClusterNumbers()", kClass, [&] {
    CheckWriteState(STATE_SESSION_WRITTEN, "You must call WriteSpaceForClusterNumbers() before calling WriteCombos().");
    m_iClusterNumbersPos = CheckedTell();
    // One number per cohort; a run without by-variables has one cohort and
    // no combinations, so at least one slot is kept (as in the offset table).
    m_iReservedClusterEntries = std::max(m_cCombos.GetNumComboCompare(), 1);
    m_pFile->WriteInt(-1);
    for (int32_t i = 0; i < m_iReservedClusterEntries; ++i) m_pFile->WriteInt(-1);
    m_pFile->Flush();
  });
}

// Writes the count and the numbers in one go, without a reserved block. It does not record the
// position, so WriteClusterNumbers() cannot find this block unless SetCohortClusterNumbersOffset()
// supplies it.
void knCalcHandler::WriteClusterNumbersFromFrmOutput() {
  KnWithCallpath("WriteClusterNumbersFromFrmOutput()", kClass, [&] {
    if (m_pFile == nullptr) KnException::Generate("You must call SetOutFile() before writing to it.", "State Error");
    m_pFile->WriteInt(static_cast<int32_t>(m_vCohortClusterNumbers.size()));
    for (int n : m_vCohortClusterNumbers) m_pFile->WriteInt(n);
    m_pFile->Flush();
  });
}

void knCalcHandler::WriteCombos() {
  KnWithCallpath("WriteCombos()", kClass, [&] {
    CheckWriteState(STATE_SESSION_WRITTEN, "You must call WriteSession() before calling WriteCombos().");

    // The valid-cohort list written: "all", except in a cluster run without
    // custom groups, which writes the "base" list.
    const bool bCustom = IsCustomGroupRun();
    // Custom groups win over clustering here: a run with both writes the "all" list. The offset
    // table below tests the cluster flag first, so the same run still gets the cluster layout.
    const bool bWriteAll = bCustom || !m_bClusterRun;
    // In a cluster run the cluster list is used when it has flags, otherwise the "all" list. Flags
    // and labels are both chosen by the flag count, so they come from the same source.
    const KnVector<bool>& srcFlags =
        bWriteAll ? m_vAllFlags : (m_vClusterFlags.GetNumElements() > 0 ? m_vClusterFlags : m_vAllFlags);
    const KnVector<KnString>& srcLabels =
        bWriteAll ? m_vAllLabels : (m_vClusterFlags.GetNumElements() > 0 ? m_vClusterLabels : m_vAllLabels);
    // The reader reads as many labels as flags: unequal lists would leave
    // the rest of the header misread.
    if (srcFlags.GetNumElements() != srcLabels.GetNumElements()) {
      KnString message("The valid-cohort list holds ");
      message << static_cast<int32_t>(srcFlags.GetNumElements()) << " flags but "
              << static_cast<int32_t>(srcLabels.GetNumElements()) << " labels; they must match.";
      KnException::Generate(message.GetCString(), kClass);
    }
    // Keeps the chosen list as the base list, so that GetValidCohortsBase() returns what the file
    // holds.
    if (!bWriteAll) {
      m_vBaseFlags = srcFlags;
      m_vBaseLabels = srcLabels;
    }
    const KnVector<bool>& flags = bWriteAll ? m_vAllFlags : m_vBaseFlags;
    const KnVector<KnString>& labels = bWriteAll ? m_vAllLabels : m_vBaseLabels;

    m_cCombos.Write(m_pFile.get());
    m_eState = STATE_COMBOS_WRITTEN;
    m_pFile->WriteLong(static_cast<int32_t>(flags.GetNumElements()));
    for (bool b : flags) m_pFile->WriteBool(b);
    for (const KnString& label : labels) m_pFile->WriteString(label.GetCString());
    m_pFile->WriteLong(m_iLastNumByVarCats);

    // Taken before the count is written, because WriteOffsets() seeks here and, in the counted
    // layouts, rewrites the count together with the offsets.
    m_iOffsetTablePos = CheckedTell();
    int32_t N = m_cCombos.GetNumComboCompare();
    // Without by-variables there are no combinations but still one cohort, whose record needs a
    // slot.
    if (N == 0) N = 1;
    if (m_bClusterRun) {
      const int32_t K = m_pSession->GetInt(knSession::NV_NUM_CLUSTERS);
      // Multiplied in 64 bits so that the range check sees the true product: 50000 clusters times
      // 50000 cohorts is 2500000000, which would overflow an int32_t.
      const int64_t total = static_cast<int64_t>(K) * N;
      if (K < 0 || total > std::numeric_limits<int32_t>::max())
        KnException::Generatef("The number of clusters (%d) cannot be stored in the offset table.", kClass,
                               static_cast<int>(K));
      // With K = 4 and N = 3 the table is the Int 12 followed by three groups of four -1 entries,
      // 52 bytes in all. The groups start 4, 20 and 36 bytes after the table position.
      m_iReservedOffsetEntries = static_cast<int32_t>(total);
      m_pFile->WriteInt(m_iReservedOffsetEntries);
      m_vOffsetGroupPositions.RemoveAllElements();
      for (int32_t g = 0; g < N; ++g) {
        m_vOffsetGroupPositions.AddElement(CheckedTell());
        for (int32_t k = 0; k < K; ++k) m_pFile->WriteInt(-1);
      }
    } else if (bCustom) {
      m_iReservedOffsetEntries = N;
      m_pFile->WriteInt(N);
      m_vOffsetGroupPositions.RemoveAllElements();
      for (int32_t g = 0; g < N; ++g) {
        m_vOffsetGroupPositions.AddElement(CheckedTell());
        m_pFile->WriteInt(-1);
      }
    } else {
      // The plain layout has no leading count, so N = 3 takes three Ints here, and WriteOffsets()
      // must start with the first offset, not with a number of entries.
      m_iReservedOffsetEntries = N;
      for (int32_t g = 0; g < N; ++g) m_pFile->WriteInt(-1);
    }
    // The returned position is not needed; the call is made for its check that the first record,
    // which starts here, has an offset that fits in 4 bytes.
    CheckedTell();
    m_pFile->Flush();
  });
}

void knCalcHandler::AppendRecord(const knCalcData& record, bool bComparison) {
  // The start must be taken before the write, since writing moves the file position.
  const int32_t position = CheckedTell();
  record.Write(m_pFile.get());
  m_pFile->Flush();
  // The offset is kept only once the record is whole, so a failed write
  // never leaves an offset pointing at half a record.
  (bComparison ? m_vComparisonOffsets : m_vBaseOffsets).AddElement(position);
  if (!record.GetIsThisAGoodCohort()) ++m_lNumBadWritten;
  // Refreshed with every append and not recomputed by WriteNumericData(), so the stored elapsed
  // time runs to the last appended record, not to the closing of the file.
  m_vNumericData[ND_ELAPSED_SECONDS] = Now() - m_vNumericData[ND_START_TIME];
}

void knCalcHandler::WriteCohortCalcData() {
  KnWithCallpath("WriteCohortCalcData()", kClass, [&] {
    CheckWriteState(STATE_COMBOS_WRITTEN, kRecordState);
    AppendRecord(m_cCalcData, false);
  });
}

void knCalcHandler::WriteCohortCalcData(const knCalcData* pRecord) {
  KnWithCallpath("WriteCohortCalcData(knCalcData *)", kClass, [&] {
    CheckWriteState(STATE_COMBOS_WRITTEN, kRecordState);
    if (pRecord == nullptr) KnException::Generate("Invalid knCalcData pointer received.", kClass);
    AppendRecord(*pRecord, false);
  });
}

void knCalcHandler::WriteCohortCalcData(const knCalcDataHandler* pHolder) {
  KnWithCallpath("WriteCohortCalcData(knCalcDataHandler *)", kClass, [&] {
    CheckWriteState(STATE_COMBOS_WRITTEN, kRecordState);
    if (pHolder == nullptr) KnException::Generate("Invalid knCalcDataHandler pointer received.", kClass);
    const int32_t held = pHolder->GetNumCalcData();
    // Each record gets its own offset right after it is written. If a later record fails, the
    // offsets of the earlier ones remain and still point at whole records.
    for (int32_t i = 0; i < held; ++i) {
      const int32_t position = CheckedTell();
      pHolder->WriteCalcData(i, m_pFile.get());
      m_pFile->Flush();
      m_vBaseOffsets.AddElement(position);
      if (!pHolder->GetCalcData(i)->GetIsThisAGoodCohort()) ++m_lNumBadWritten;
    }
    // Pads the cohort to a fixed number of slots so that a record can be found by arithmetic. With
    // 4 clusters and 2 held records the offsets are p0, p1, -1, -1, and cluster k of cohort c sits
    // at c * 4 + k. A plain run gets no padding; a zero or negative difference adds nothing.
    int32_t pads = 0;
    if (m_bClusterRun)
      pads = m_pSession->GetInt(knSession::NV_NUM_CLUSTERS) - held;
    else if (IsCustomGroupRun())
      pads = m_pSession->GetNumAdjustmentFormats() - held;
    for (int32_t i = 0; i < pads; ++i) m_vBaseOffsets.AddElement(-1);
    m_vNumericData[ND_ELAPSED_SECONDS] = Now() - m_vNumericData[ND_START_TIME];
  });
}

void knCalcHandler::WriteComparisonCalcData() {
  KnWithCallpath("WriteComparisonCalcData()", kClass, [&] {
    CheckWriteState(STATE_COMBOS_WRITTEN, kRecordState);
    // The flag files the offset in the comparison list. WriteOffsets() puts that list after the
    // base offsets, so the table order does not depend on how base and comparison records were
    // interleaved.
    AppendRecord(m_cCalcData, true);
  });
}

void knCalcHandler::WriteComparisonCalcData(const knCalcData* pRecord) {
  KnWithCallpath("WriteComparisonCalcData(knCalcData *)", kClass, [&] {
    CheckWriteState(STATE_COMBOS_WRITTEN, kRecordState);
    if (pRecord == nullptr) KnException::Generate("Invalid knCalcData pointer received.", kClass);
    AppendRecord(*pRecord, true);
  });
}

void knCalcHandler::WriteClusterNumbers() {
  KnWithCallpath("WriteClusterNumbers()", kClass, [&] {
    CheckWriteState(STATE_COMBOS_WRITTEN, "You must call WriteCombos() before calling WriteClusterNumbers().");
    if (m_iClusterNumbersPos < 0)
      KnException::Generate("You must call WriteSpaceForClusterNumbers() before calling WriteClusterNumbers().",
                            "State Error");
    // More numbers than were reserved would overwrite the combinations.
    const size_t n = m_vCohortClusterNumbers.size();
    // Both count checks come before the seek, so a mismatch leaves the reserved block untouched.
    if (n > static_cast<size_t>(m_iReservedClusterEntries)) {
      KnString message("There are ");
      message << static_cast<int32_t>(n) << " cohort cluster numbers but room for only " << m_iReservedClusterEntries
              << " in the output file.";
      KnException::Generate(message.GetCString(), kClass);
    }
    // Fewer would leave reserved -1 slots that the reader takes for the
    // start of the combinations record: one number per cohort.
    if (n < static_cast<size_t>(m_iReservedClusterEntries)) {
      KnString message("There are ");
      message << static_cast<int32_t>(n) << " cohort cluster numbers but the output file holds "
              << m_iReservedClusterEntries << " cohorts; one number per cohort is needed.";
      KnException::Generate(message.GetCString(), kClass);
    }
    m_pFile->Seek(m_iClusterNumbersPos);
    m_pFile->WriteInt(static_cast<int32_t>(n));
    for (int v : m_vCohortClusterNumbers) m_pFile->WriteInt(v);
    m_pFile->Flush();
    // The state is not advanced, so records can still be appended after this call and must find
    // the position at the end of the file.
    ReturnToEnd();
  });
}

void knCalcHandler::WriteOffsets() {
  KnWithCallpath("WriteOffsets()", kClass, [&] {
    CheckWriteState(STATE_COMBOS_WRITTEN, "You must call WriteCombos() before calling WriteOffsets().");
    const int32_t nBase = GetNumBaseCohorts();
    const int32_t nComp = GetNumComparisonCohorts();
    const bool bCounted = m_bClusterRun || IsCustomGroupRun();
    if (bCounted) {
      // A table longer than its reserved space would overwrite the first
      // record: refuse it.
      if (nBase > m_iReservedOffsetEntries) {
        KnString message("There are ");
        message << nBase << " record offsets but room for only " << m_iReservedOffsetEntries
                << " in the offset table of the output file.";
        KnException::Generate(message.GetCString(), kClass);
      }
      m_pFile->Seek(m_iOffsetTablePos);
      // The count becomes the number of offsets held, which may be below the reserved number. With
      // 12 reserved and 8 held, the file gets the Int 8 and 8 offsets, and the last four -1
      // entries stay as they were. Comparison offsets are not part of the counted layouts.
      m_pFile->WriteInt(nBase);
      for (int32_t offset : m_vBaseOffsets) m_pFile->WriteInt(offset);
    } else {
      const int32_t C = m_cCombos.GetNumComboCompare();
      const int32_t O = nBase + nComp;
      // Base and comparison records together must match the combinations: 3 cohorts and 3
      // comparisons need C = 6. The exception is a run without by-variables, with C = 0 and its
      // single record.
      if (!(C == O || (C == 0 && O == 1)))
        KnException::Generate("Number of by-variable value combinations does not match the number of CalcData Objects.",
                              "Error");
      if (O > m_iReservedOffsetEntries) {
        KnString message("There are ");
        message << O << " record offsets but room for only " << m_iReservedOffsetEntries
                << " in the offset table of the output file.";
        KnException::Generate(message.GetCString(), kClass);
      }
      m_pFile->Seek(m_iOffsetTablePos);
      for (int32_t offset : m_vBaseOffsets) m_pFile->WriteInt(offset);
      for (int32_t offset : m_vComparisonOffsets) m_pFile->WriteInt(offset);
    }
    // Closes the file to further records: the append methods require STATE_COMBOS_WRITTEN, and a
    // record added now would have no offset in the table.
    m_eState = STATE_OFFSETS_WRITTEN;
    m_pFile->Flush();
    ReturnToEnd();
  });
}

void knCalcHandler::WriteNumericData() {
  KnWithCallpath("WriteNumericData()", kClass, [&] {
    CheckWriteState(STATE_OFFSETS_WRITTEN, "You must call WriteOffsets() before calling WriteNumericData().");
    m_pFile->Seek(m_iNumericDataPos);
    // Set just before writing, so it replaces whatever SetNumericData() stored in this slot.
    m_vNumericData[ND_FILE_VERSION] = std::strtod(FILE_VERSION, nullptr);
    m_pFile->WriteInt(ND_NUM_ITEMS);
    for (double d : m_vNumericData) m_pFile->WriteDouble(d);
    m_eState = STATE_NUMERIC_DATA_WRITTEN;
    m_pFile->Flush();
    ReturnToEnd();
  });
}

void knCalcHandler::CloseOutFile() {
  // Does nothing when no file was set or it is already closed, so it may be called more than once.
  // The state and the file name are kept.
  KnWithCallpath("CloseOutFile()", kClass, [&] { if (m_pFile != nullptr && m_pFile->GetIsOpen()) m_pFile->Close(); });
}

void knCalcHandler::AddClusterCohortLabels(int32_t iCohort, const KnVector<KnVector<KnString>>& labels) {
  const std::lock_guard<std::mutex> lock(m_mutexClusterLabels);
  // Must be worked out before the slot is stored, since afterwards iCohort itself could be the
  // highest key. Filing the highest cohort again gives false, because its old labels have to be
  // replaced and not appended to.
  const bool bLast = m_mClusterLabelSlots.empty() || m_mClusterLabelSlots.rbegin()->first < iCohort;
  m_mClusterLabelSlots[iCohort] = labels;
  if (bLast) {
    // The common case: cohorts finishing in order only append.
    for (uint32_t i = 0; i < labels.GetNumElements(); ++i) m_cCombos.AddClusterCohortLabel(labels[i]);
    return;
  }
  // A late or repeated cohort rebuilds the whole list from the map, whose keys are sorted. If
  // cohorts 0 and 2 are filed and 1 arrives, the labels are cleared and added again in the order
  // 0, 1, 2.
  m_cCombos.ClearClusterCohortLabels();
  for (const auto& slot : m_mClusterLabelSlots)
    for (uint32_t i = 0; i < slot.second.GetNumElements(); ++i) m_cCombos.AddClusterCohortLabel(slot.second[i]);
}
