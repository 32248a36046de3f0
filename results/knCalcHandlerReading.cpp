// knCalcHandler: reading an output file, the cohort index and record access.
#include <algorithm>
#include <limits>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "core/KnIO_FileTools.h"
#include "core/KnMatrix.h"
#include "core/knProgressTracker.h"
#include "results/ComparabilityRatio.h"
#include "results/knCalcHandler.h"
#include "results/knRecordReadScope.h"
#include "session/knSession.h"
#include "session/knSessionTools.h"

namespace {
constexpr const char* kClass = "knCalcHandler";
constexpr const char* kReadSource = "knCalcHandler::Read(const char* sFileName, bool bCoarseProgress)";

// Shared by Read() and ValidateOffsets(), so a bad offset is reported under the source text of
// Read() wherever it is found. It does not return, and callers may treat the code after it as
// reached with a good offset.
[[noreturn]] void RaiseCorruptOffset(int64_t offset) {
  KnString message("This KNO is either corrupt or not compatible with this version of Trendknot.  ");
  message << "  The KNO read process found a record offset that lies outside the file: "
          << static_cast<double>(offset);
  KnException::Generate(message.GetCString(), kReadSource);
}
}  // namespace

// ---- construction ----------------------------------------------------------------------

knCalcHandler::knCalcHandler(const char* fileName, knProgressTracker* pTracker)
    : m_pTracker(pTracker), m_lFileSize(0), m_bExactRecordEnds(true), m_dFileVersion(0.0), m_dProgramVersion(0.0) {
  // Reads the whole header but no records: those are loaded one at a time through ReadNewRecord().
  // The title fix comes last because it needs both the session and the graph options that Read()
  // fills in.
  KnWithCallpath("knCalcHandler(const char*)", kClass, [&] {
    ResetState();
    if (fileName == nullptr || !KnIO_FileExists(fileName))
      KnException::Generate("Invalid file name passed to constructor.", kClass);
    Read(fileName, false);
    FixYAxisTitle();
  });
}

// As used here, a result of 1 means that the first version is the older one. Read() tests the same
// function against -1 to recognise a file newer than 3.300.
bool knCalcHandler::VersionIsTooOld(double dVersion) { return CompareVersionNumbers(dVersion, 3.001) == 1; }

// Replaces a stored Y axis title that starts with "Column" by the name of the response type, for
// sessions whose data had no column headers. Any other title is kept, and so is the stored one
// when ResponseName() has no name for the type.
void knCalcHandler::FixYAxisTitle() {
  KnWithCallpath("FixYAxisTitle()", kClass, [&] {
    if (m_pSession == nullptr || m_pSession->GetBool(knSession::NV_HAS_COLUMN_HEADERS)) return;
    const KnString title = m_cGraphOptions.GetString(GraphDisplayOptions::GS_Y_AXIS_TITLE);
    if (!title.BeginsWith("Column")) return;
    const char* name = ResponseName(m_pSession->GetInt(knSession::NV_DEPVAR_TYPE));
    if (name != nullptr) m_cGraphOptions.SetString(GraphDisplayOptions::GS_Y_AXIS_TITLE, KnString(name));
  });
}

// ---- reading the header ---------------------------------------------------------------------

void knCalcHandler::ReadNumericData() {
  // The writer always stores 4 items; another count means the block (and
  // everything after it) is not what this reader expects.
  knRecordReadScope scope(m_pFile.get());
  const int32_t n = m_pFile->ReadInt();
  if (n != ND_NUM_ITEMS) knRecordReadScope::RaiseCorrupt(n, "knCalcHandler::ReadNumericData()");
  // What each item may hold: finite numbers, the start time a moment that
  // the calendar can show (1970 to the end of 9999).
  static constexpr struct {
    const char* name;
    double min, max;
  } kRanges[ND_NUM_ITEMS] = {{"elapsed seconds", -1e300, 1e300},
                             {"start time", 0.0, 253402300799.0},
                             {"reserved item", -1e300, 1e300},
                             {"file version", -1e300, 1e300}};
  // The rows of kRanges are matched to the stored items by position, so their order must stay that
  // of the file.
  for (int i = 0; i < ND_NUM_ITEMS; ++i) {
    const double value = m_pFile->ReadDouble();
    // Written as a negated "inside the range" test so that NaN is refused too: both comparisons
    // are false for NaN, while a plain "below min or above max" test would let it pass. Infinities
    // fall outside the finite limits.
    if (!(value >= kRanges[i].min && value <= kRanges[i].max)) {
      KnString message;
      message.printf("This KNO is either corrupt or not compatible with this version of Trendknot.    The KNO read "
                     "process found the %s %g, outside %.15g to %.15g.",
                     kRanges[i].name, value, kRanges[i].min, kRanges[i].max);
      KnException::Generate(message.GetCString(), "knCalcHandler::ReadNumericData()");
    }
    m_vNumericData[static_cast<uint32_t>(i)] = value;
  }
}

// Loads the header in file order: session, numeric data, display options, cluster numbers,
// combinations, cohort flags and labels, offset table. Nothing in it can be skipped or reordered,
// since each block starts where the previous one ended and earlier blocks decide the form of later
// ones. Records stay on disk; what remains afterwards is the open file and the offsets that
// ReadNewRecord() seeks to.
void knCalcHandler::Read(const char* fileName, bool bCoarseProgress) {
  KnWithCallpathConverting("Read()", kClass, [&] {
    if (fileName == nullptr) KnException::Generate("Invalid file name passed to Read().", kClass);
    // Release and reset what the handler holds.
    if (m_pOwnedTracker != nullptr && m_pTracker == m_pOwnedTracker.get()) m_pTracker = nullptr;
    m_pOwnedTracker.reset();
    ResetState();
    m_cCalcData = knCalcData();
    m_cCombos = knCombos();
    // The code below appends to these containers, so a second Read() on the same handler would
    // otherwise add its cohorts and offsets behind those of the first file.
    m_vCohortIndex.RemoveAllElements();
    m_vAllFlags.RemoveAllElements();
    m_vAllLabels.RemoveAllElements();
    m_vBaseOffsets.RemoveAllElements();
    m_vComparisonOffsets.RemoveAllElements();
    m_vCohortClusterNumbers.clear();

    // Open for binary reading.
    m_eState = STATE_READ;
    m_sFileName = fileName;
    m_pFile = std::make_unique<KnIO_File>(fileName, KnIO_File::ModeRead);
    if (!m_pFile->GetIsOpen()) {
      KnString message("The output file '");
      message << fileName << "' cannot be opened for reading.";
      KnException::Generate(message.GetCString(), kClass);
    }
    m_pFile->SetCheckedReads(true);
    m_lFileSize = m_pFile->GetFileSize64();  // leaves the file at its start
    // Lives until the end of the read, and its CheckCount() calls take a count and the least
    // number of bytes one item needs. A damaged count is thus tested before the loop that depends
    // on it.
    knRecordReadScope scope(m_pFile.get(), m_lFileSize);

    // Session.
    m_pSession = std::make_unique<knSession>();
    m_pSession->Read(m_pFile.get());
    // Decides the layout further down: whether cluster numbers are present, how flags and labels
    // are expanded and which form the offset table has.
    m_bClusterRun = m_pSession->GetInt(knSession::NV_ADVANCED_ANALYSIS) == 2;
    m_dProgramVersion = m_pSession->GetProgramVersAsDouble();

    // Numeric data and the version gate.
    ReadNumericData();
    // From here on V selects the layout. The session and the numeric block come before this point,
    // so they are parsed before the version can be judged.
    const double V = m_vNumericData[ND_FILE_VERSION];
    m_dFileVersion = V;
    if (VersionIsTooOld(V)) {
      KnString message("The session you are trying to read was saved with a version of Trendknot prior to ");
      message << "3.001" << ". Trendknot cannot read this session.";
      KnException::Generate(message.GetCString(), "Error");
    }

    // Display options.
    m_cGraphOptions.Read(m_pFile.get());
    m_cOutputOptions.Read(m_pFile.get(), V);

    // Cluster numbers. Each is at most the number of clusters asked for
    // (-1 for a cohort never fitted), which bounds the cluster cohorts.
    if (m_bClusterRun) {
      const int32_t n = m_pFile->ReadLong();
      scope.CheckCount(n, 4, kReadSource);
      const int32_t K = m_pSession->GetInt(knSession::NV_NUM_CLUSTERS);
      for (int32_t i = 0; i < n; ++i) {
        const int32_t c = m_pFile->ReadInt();
        // With K = 3 the accepted values are -1 to 3. The std::max keeps 0 acceptable when K
        // itself is negative.
        if (c < -1 || c > std::max(K, 0)) knRecordReadScope::RaiseCorrupt(c, kReadSource);
        m_vCohortClusterNumbers.push_back(c);
      }
    }

    // Combinations.
    if (IsComparisonRun()) StepTracker(5);
    m_cCombos.Read(m_pFile.get(), m_pTracker, V);

    // A cancel leaves Read() without an exception. The offset tables are still empty then, so a
    // later ReadNewRecord() fails its index check instead of seeking to a wrong place.
    if (IsCancelled()) return;
    const int32_t nCombos = m_cCombos.GetNumCombinations();
    // Any result but -1 selects the old form. Flags and labels are not stored there, so every
    // cohort counts as good and gets an empty label.
    if (CompareVersionNumbers(V, 3.300) != -1) {
      // Old form: no valid-cohort block; one offset per combination.
      int32_t n = std::max(nCombos, 1);
      if (IsCustomGroupRun()) n *= m_pSession->GetNumAdjustmentFormats();
      for (int32_t i = 0; i < n; ++i) {
        m_vAllFlags.AddElement(true);
        m_vAllLabels.AddElement(KnString());
      }
      // A run with neither combinations nor comparisons still has one record, hence one offset.
      const int32_t nOffsets = (nCombos == 0 && m_cCombos.GetNumComparisons() == 0) ? 1 : nCombos;
      scope.CheckCount(nOffsets, 4, kReadSource);
      for (int32_t i = 0; i < nOffsets; ++i) m_vBaseOffsets.AddElement(m_pFile->ReadInt());
      m_iLastNumByVarCats = 0;
      // Each cohort gets the single entry [i], with no partners. GetComparisonCohortList()
      // therefore accepts entry 0 (or -1) for such a file and raises for entry 1.
      for (int32_t i = 0; i < n; ++i) {
        KnVector<int32_t> only;
        only.AddElement(i);
        KnVector<KnVector<int32_t>> entries;
        entries.AddElement(only);
        m_vCohortIndex.AddElement(entries);
      }
      // Lets ReadNewRecord() accept a record that stops short of the next offset; running past it
      // is still an error.
      m_bExactRecordEnds = false;
    } else {
      // Current form.
      m_bExactRecordEnds = true;
      const int32_t n = m_pFile->ReadLong();
      scope.CheckCount(n, 2, kReadSource);  // a Bool and a String NUL each
      const bool bCustom = IsCustomGroupRun();
      if (m_bClusterRun) {
        // The loops below index the cluster numbers by i, so there must be at least n of them.
        if (static_cast<size_t>(n) > m_vCohortClusterNumbers.size()) knRecordReadScope::RaiseCorrupt(n, kReadSource);
        m_vClusterFlags.RemoveAllElements();
        m_vClusterLabels.RemoveAllElements();
        // The file holds one flag per cohort, but m_vAllFlags needs one per cluster cohort, so
        // each flag is repeated by the cohort's cluster number. Numbers 2, -1, 3 with flags true,
        // false, true give five true entries in m_vAllFlags, while m_vClusterFlags keeps the three
        // as stored. A number of -1 or 0 adds nothing.
        for (int32_t i = 0; i < n; ++i) {
          const bool b = m_pFile->ReadBool();
          m_vClusterFlags.AddElement(b);
          for (int c = 0; c < m_vCohortClusterNumbers[static_cast<size_t>(i)]; ++c) m_vAllFlags.AddElement(b);
        }
        // A second loop is needed because the file stores the flags of all cohorts first and the
        // labels after them. Labels are repeated in the same way as flags, which keeps both
        // vectors parallel.
        for (int32_t i = 0; i < n; ++i) {
          KnString label;
          m_pFile->ReadString(label, '\0');
          m_vClusterLabels.AddElement(label);
          for (int c = 0; c < m_vCohortClusterNumbers[static_cast<size_t>(i)]; ++c) m_vAllLabels.AddElement(label);
        }
      } else {
        for (int32_t i = 0; i < n; ++i) m_vAllFlags.AddElement(m_pFile->ReadBool());
        for (int32_t i = 0; i < n; ++i) {
          KnString label;
          m_pFile->ReadString(label, '\0');
          m_vAllLabels.AddElement(label);
        }
      }
      const int32_t L = m_pFile->ReadLong();
      // Must follow the flags, whose number is taken as the number of cohorts, and precede the
      // offset table, because it rebuilds the comparisons that the counts below refer to.
      BuildCohortIndex(L, &m_cCombos, bCoarseProgress);
      if (IsCancelled()) return;
      const bool bAny = m_cCombos.GetNumComboCompare() > 0;
      if (m_bClusterRun || bCustom) {
        // The writer gives these runs a counted table also when there are
        // no combinations (one slot group), so the table is always read in
        // its counted form; reading a single Int would take the count for
        // an offset.
        const int32_t m = m_pFile->ReadInt();
        scope.CheckCount(m, 4, kReadSource);
        for (int32_t i = 0; i < m; ++i) {
          const int32_t offset = m_pFile->ReadInt();
          // A slot of -1 has no record and is dropped, so positions in m_vBaseOffsets number the
          // records present, not the slots. Slots 120, -1, 480 become offsets 120 and 480, and
          // record 1 is the one from slot 2. Other negative values are treated as damage.
          if (offset >= 0)
            m_vBaseOffsets.AddElement(offset);
          else if (offset != -1)
            RaiseCorruptOffset(offset);
        }
      } else if (bAny) {
        scope.CheckCount(m_cCombos.GetNumComboCompare(), 4, kReadSource);
        // Offsets of the base cohorts come first, then those of the comparisons, with no count in
        // front: both numbers come from m_cCombos.
        for (int32_t i = 0; i < nCombos; ++i) m_vBaseOffsets.AddElement(m_pFile->ReadInt());
        for (int32_t i = 0; i < m_cCombos.GetNumComparisons(); ++i) m_vComparisonOffsets.AddElement(m_pFile->ReadInt());
      } else {
        m_vBaseOffsets.AddElement(m_pFile->ReadInt());
      }
    }
    // Has to run while the file still stands right behind the offset table, because the current
    // position is taken as the end of the header.
    ValidateOffsets();
  });
}

void knCalcHandler::ValidateOffsets() {
  // Records follow the header back to back in writing order: each offset
  // lies between the end of the header and the end of the file, and each is
  // larger than the one before. A damaged table fails here rather than
  // loading garbage later.
  int64_t previous = m_pFile->Tell64() - 1;
  auto check = [&](int32_t offset) {
    if (offset <= previous || offset >= m_lFileSize) RaiseCorruptOffset(offset);
    previous = offset;
  };
  // One running value covers both tables, so the comparison records must lie behind the last base
  // record. ReadNewRecord() depends on this when it takes the first comparison offset as the end
  // of the last base record.
  for (int32_t offset : m_vBaseOffsets) check(offset);
  for (int32_t offset : m_vComparisonOffsets) check(offset);
}

// ---- cohort index ----------------------------------------------------------------------------

void knCalcHandler::BuildCohortIndex(int32_t iLastNumByVarCats, knCombos* pCombos, bool bCoarseProgress) {
  KnWithCallpath("BuildCohortIndex()", kClass, [&] {
    if (pCombos == nullptr) KnException::Generate("Invalid knCombos pointer received.", kClass);
    const int32_t n = static_cast<int32_t>(m_vAllFlags.GetNumElements());
    const bool bComparison = IsComparisonRun();
    const int32_t L = iLastNumByVarCats;
    // Cohorts are paired within blocks of L: a comparison run without values
    // of the last by-variable has no blocks (the block arithmetic would
    // divide by zero).
    if (bComparison && L < 1) {
      KnString message("A comparison run needs at least one value of the last by-variable to pair its cohorts; ");
      message << "the number of values given is " << L << ".";
      KnException::Generate(message.GetCString(), kClass);
    }

    // Comparisons and cohort indices reset, then one index [i] per cohort.
    m_iLastNumByVarCats = L;
    m_vCohortIndex.RemoveAllElements();
    if (bComparison) StepTracker(5);
    // Comparisons already held would shift the numbering, which has to start at 0 for the entries
    // computed below.
    pCombos->ResetComparisons();
    if (bComparison) StepTracker(5);
    pCombos->ResetCohortIndices();
    // The single indices go in ahead of the pairs, so in pCombos the cohorts precede the
    // comparisons, the same order that GetCalcData() uses for its index.
    for (int32_t i = 0; i < n; ++i) {
      if (IsCancelled()) return;
      KnVector<int32_t> only;
      only.AddElement(i);
      pCombos->AddCohortIndices(only);
    }

    // Pairs (a, b), a < b, within each block, block by block.
    // blockStart[b] = index of the block's first comparison.
    std::vector<int32_t> blockStart;
    if (bComparison) {
      StepTracker(5);
      int32_t next = 0;
      // The last block may be shorter than L. With n = 5 and L = 3 the blocks are {0, 1, 2} and
      // {3, 4}, the pairs are (0,1), (0,2), (1,2), (3,4), and blockStart is {0, 3}.
      for (int32_t start = 0; start < n; start += L) {
        blockStart.push_back(next);
        const int32_t end = std::min(start + L, n);
        for (int32_t a = start; a < end; ++a) {
          for (int32_t b = a + 1; b < end; ++b) {
            if (IsCancelled()) return;
            KnVector<int32_t> pair;
            pair.AddElement(a);
            pair.AddElement(b);
            pCombos->AddComparison(pair);
            pCombos->AddCohortIndices(pair);
            ++next;
          }
        }
      }
    }

    // Entries per cohort: [i], then [i, partner, comparison] for every
    // other cohort of i's block. The pair (p, q), p < q, of a block of m
    // cohorts sits at p (2m - p - 1) / 2 + (q - p - 1) in the block's list.
    const int32_t step = std::max(1, n / (bCoarseProgress ? 25 : 50));
    for (int32_t i = 0; i < n; ++i) {
      if (IsCancelled()) return;
      KnVector<KnVector<int32_t>> entries;
      KnVector<int32_t> only;
      only.AddElement(i);
      entries.AddElement(only);
      if (bComparison) {
        const int32_t block = i / L;
        const int32_t base = i % L;
        // Number of cohorts in this block, smaller than L in a short last block. Using L there
        // would create partners that do not exist and wrong comparison numbers.
        const int32_t m = std::min(L, n - block * L);
        for (int32_t k = 0; k < m; ++k) {
          if (k == base) continue;
          // Comparisons are stored with the lower cohort first, so the pair is put in order before
          // its number is computed. Both cohorts of a pair thus refer to the same comparison.
          const int32_t p = std::min(base, k);
          const int32_t q = std::max(base, k);
          KnVector<int32_t> entry;
          entry.AddElement(i);
          entry.AddElement(i - base + k);
          // For n = 5, L = 3 and i = 4: block 1, base 1, m = 2, and k = 0 gives 3 + 0 + 0, so the
          // entry is [4, 3, 3]. For i = 1 and k = 2 it is 0 + 1 * 4 / 2 + 0, giving [1, 2, 2]. The
          // division is exact, as p and 2m - p - 1 are never both odd.
          entry.AddElement(blockStart[static_cast<size_t>(block)] + p * (2 * m - p - 1) / 2 + (q - p - 1));
          entries.AddElement(entry);
        }
        if ((i + 1) % step == 0) StepTracker(1);
      }
      m_vCohortIndex.AddElement(entries);
    }
  });
}

// ---- record access ------------------------------------------------------------------------------

void knCalcHandler::CheckIndex(int i, int iSize) const {
  if (i < 0 || i >= iSize)
    KnException::Generatef("Attempt to access element %d in vector of size %d.", kClass, i, iSize);
}

// The one place where records are read from the file; the other accessors come through here. The
// index counts within the chosen table, base or comparison, and the caller owns the result.
std::unique_ptr<knCalcData> knCalcHandler::ReadNewRecord(int iIndex, bool bComparison) {
  if (m_eState != STATE_READ || m_pFile == nullptr)
    KnException::Generate("The records of an output file can be read only from a handler that opened the file.",
                          "State Error");
  const KnVector<int32_t>& offsets = bComparison ? m_vComparisonOffsets : m_vBaseOffsets;
  CheckIndex(iIndex, static_cast<int>(offsets.GetNumElements()));
  const int32_t offset = offsets[static_cast<uint32_t>(iIndex)];

  // Where the record must end: the next stored offset, else the end of the
  // file.
  int64_t end = m_lFileSize;
  if (!bComparison && static_cast<uint32_t>(iIndex) + 1 < m_vBaseOffsets.GetNumElements())
    end = m_vBaseOffsets[static_cast<uint32_t>(iIndex) + 1];
  else if (!bComparison && m_vComparisonOffsets.GetNumElements() > 0)
    end = m_vComparisonOffsets[0];
  else if (bComparison && static_cast<uint32_t>(iIndex) + 1 < m_vComparisonOffsets.GetNumElements())
    end = m_vComparisonOffsets[static_cast<uint32_t>(iIndex) + 1];

  auto record = std::make_unique<knCalcData>();
  // The size taken on opening bounds every count of the record, so reading
  // it costs this one seek.
  knRecordReadScope scope(m_pFile.get(), m_lFileSize);
  m_pFile->Seek(offset);
  record->Read(m_pFile.get(), m_dFileVersion, m_dProgramVersion);
  const int64_t position = m_pFile->Tell64();
  // Compares where the reader stopped with where the record ends. A mismatch means that the bytes
  // were not understood as written, even if every single read succeeded.
  if (position > end || (m_bExactRecordEnds && position != end)) {
    KnString message("This KNO is either corrupt or not compatible with this version of Trendknot.  ");
    message << "  The KNO read process read record " << iIndex << " from byte " << offset << " to byte "
            << static_cast<double>(position) << ", but the record ends at byte " << static_cast<double>(end) << ".";
    KnException::Generate(message.GetCString(), "knCalcHandler::GetCalcData()");
  }
  return record;
}

// Reads into a separate record and moves it over on success, so a failed read leaves the caller's
// record as it was.
void knCalcHandler::ReadRecord(int iIndex, bool bComparison, knCalcData& out) {
  std::unique_ptr<knCalcData> record = ReadNewRecord(iIndex, bComparison);
  out = std::move(*record);
}

// One index runs over the base cohorts and then the comparisons: with 4 base cohorts, i = 5 is
// comparison 1. The reference is to the shared m_cCalcData, which the next call of this method,
// GetUseEmpirical() or the one-argument cohort and comparison getters overwrites; callers needing
// two records at once should use the overloads that fill their own.
const knCalcData& knCalcHandler::GetCalcData(int i) {
  return KnWithCallpath("GetCalcData()", kClass, [&]() -> const knCalcData& {
    CheckIndex(i, GetNumCalcData());
    const int nBase = GetNumBaseCohorts();
    if (i < nBase)
      ReadRecord(i, false, m_cCalcData);
    else
      ReadRecord(i - nBase, true, m_cCalcData);
    return m_cCalcData;
  });
}

void knCalcHandler::GetCohortCalcData(int i, knCalcData* pRecord) {
  KnWithCallpath("GetCohortCalcData(int, knCalcData *)", kClass, [&] {
    if (pRecord == nullptr) KnException::Generate("Invalid knCalcData pointer received.", kClass);
    ReadRecord(i, false, *pRecord);
  });
}

// Returns the same shared m_cCalcData as GetCalcData(), so an earlier reference now shows this
// record. Here i is a position among the base records.
const knCalcData& knCalcHandler::GetCohortCalcData(int i) {
  return KnWithCallpath("GetCalcData()", kClass, [&]() -> const knCalcData& {
    ReadRecord(i, false, m_cCalcData);
    return m_cCalcData;
  });
}

const knCalcData& knCalcHandler::GetComparisonCalcData(int i) {
  return KnWithCallpath("GetComparisonCalcData(int)", kClass, [&]() -> const knCalcData& {
    ReadRecord(i, true, m_cCalcData);
    return m_cCalcData;
  });
}

// Fills the caller's record and leaves m_cCalcData alone. Here i counts from the first comparison,
// not from the first cohort.
void knCalcHandler::GetComparisonCalcData(int i, knCalcData* pRecord) {
  KnWithCallpath("GetComparisonCalcData(int, knCalcData *)", kClass, [&] {
    if (pRecord == nullptr) KnException::Generate("Invalid knCalcData pointer received.", kClass);
    ReadRecord(i, true, *pRecord);
  });
}

// A label stored in the file takes precedence; a cohort number outside the combinations leaves the
// record unlabelled.
void knCalcHandler::LabelIfEmpty(knCalcData& record, int iCohort) {
  // Only a combination has by-variable values to label with (a run without
  // by-variables has none).
  if (record.GetCohortLabel().GetNumElements() > 0) return;
  if (iCohort < 0 || iCohort >= m_cCombos.GetNumCombinations()) return;
  record.SetCohortLabel(m_cCombos.GetCohortLabelEachLevel(iCohort, m_pSession.get()));
}

void knCalcHandler::ClearCalcDataVector() {
  // The plain pointers go first, so the vector never holds pointers to records already destroyed.
  m_vRecordVector.RemoveAllElements();
  m_vOwnedRecords.clear();
}

// Yields one record for a base cohort and, for a comparison of two cohorts, three: first cohort,
// second cohort, comparison. The handler owns them, and the pointers last until the next
// ClearCalcDataVector(), which several other methods call too.
const KnVector<knCalcData*>& knCalcHandler::GetCalcDataVector(int i) {
  return KnWithCallpath("GetCalcDataVector()", kClass, [&]() -> const KnVector<knCalcData*>& {
    const int nBase = GetNumBaseCohorts();
    CheckIndex(i, GetNumCalcData());
    ClearCalcDataVector();
    KnVector<int32_t> cohorts;
    if (i < nBase)
      cohorts.AddElement(i);
    else
      cohorts = m_cCombos.GetComparison(i - nBase);
    for (int32_t x : cohorts) {
      std::unique_ptr<knCalcData> record = x < nBase ? ReadNewRecord(x, false) : ReadNewRecord(x - nBase, true);
      LabelIfEmpty(*record, x);
      // The pointer is taken before the owner is moved away. Moving the unique_ptr does not move
      // the record, so the pointer stays good.
      m_vRecordVector.AddElement(record.get());
      m_vOwnedRecords.push_back(std::move(record));
    }
    if (i >= nBase) {
      std::unique_ptr<knCalcData> record = ReadNewRecord(i - nBase, true);
      // A comparison is labelled with the labels of its two cohorts.
      if (record->GetCohortLabel().GetNumElements() == 0 && cohorts.GetNumElements() == 2 &&
          cohorts[1] < m_cCombos.GetNumCombinations() && cohorts[0] >= 0)
        record->SetCohortLabel(m_cCombos.GetCohortLabelEachLevel(cohorts[0], cohorts[1], m_pSession.get()));
      m_vRecordVector.AddElement(record.get());
      m_vOwnedRecords.push_back(std::move(record));
    }
    return m_vRecordVector;
  });
}

// Loads the records named by an index entry into the caller's vector. Entry 0, or a negative
// iEntry, gives just the cohort; a higher one gives the cohort, its partner and their comparison.
// The cohort asked for comes first even when its partner has the lower number.
void knCalcHandler::GetCalcDataVector(int iCohort, int iEntry, std::vector<std::unique_ptr<knCalcData>>& records) {
  KnWithCallpath("GetCalcDataVector()", kClass, [&] {
    records.clear();
    const KnVector<int32_t>& entry = GetComparisonCohortList(iCohort, iEntry < 0 ? 0 : iEntry);
    records.push_back(ReadNewRecord(entry[0], false));
    LabelIfEmpty(*records.back(), entry[0]);
    if (iEntry > 0) {
      records.push_back(ReadNewRecord(entry[1], false));
      LabelIfEmpty(*records.back(), entry[1]);
      // The third element is a position in the comparison table, as computed by
      // BuildCohortIndex(), and needs no offset by the number of base cohorts.
      records.push_back(ReadNewRecord(entry[2], true));
      if (records.back()->GetCohortLabel().GetNumElements() == 0 && entry[0] < m_cCombos.GetNumCombinations() &&
          entry[1] < m_cCombos.GetNumCombinations())
        records.back()->SetCohortLabel(m_cCombos.GetCohortLabelEachLevel(entry[0], entry[1], m_pSession.get()));
    }
  });
}

const KnVector<knCalcData*>& knCalcHandler::GetCalcDataVector(int iCohort, int iEntry) {
  return KnWithCallpath("GetCalcDataVector()", kClass, [&]() -> const KnVector<knCalcData*>& {
    // The records are loaded into a local vector first, so the vector handed out earlier is
    // replaced only once every read has succeeded.
    std::vector<std::unique_ptr<knCalcData>> records;
    GetCalcDataVector(iCohort, iEntry, records);
    ClearCalcDataVector();
    for (auto& record : records) {
      m_vRecordVector.AddElement(record.get());
      m_vOwnedRecords.push_back(std::move(record));
    }
    return m_vRecordVector;
  });
}

const KnVector<int32_t>& knCalcHandler::GetComparisonCohortList(int iCohort, int iEntry) const {
  return KnWithCallpath("GetComparisonCohortList()", kClass, [&]() -> const KnVector<int32_t>& {
    CheckIndex(iCohort, GetNumCohortIndexEntries());
    const KnVector<KnVector<int32_t>>& entries = m_vCohortIndex[static_cast<uint32_t>(iCohort)];
    // -1 stands for the cohort alone, the same as entry 0. Other negative values fail the check
    // below.
    const int entry = iEntry == -1 ? 0 : iEntry;
    CheckIndex(entry, static_cast<int>(entries.GetNumElements()));
    return entries[static_cast<uint32_t>(entry)];
  });
}

int32_t knCalcHandler::GetNumCohortIndexEntries(int iCohort) const {
  CheckIndex(iCohort, GetNumCohortIndexEntries());
  return static_cast<int32_t>(m_vCohortIndex[static_cast<uint32_t>(iCohort)].GetNumElements());
}

// Loads the full records just to take the row count, then releases them, also on failure. The
// count is copied out before the release, and pointers from an earlier GetCalcDataVector() are
// invalid after this call.
int knCalcHandler::GetCalcData_ModelGraphMatrixNRows(int i, int iPosition, int j) {
  return KnWithCallpath("GetCalcData_ModelGraphMatrixNRows()", kClass, [&]() -> int {
    const KnVector<knCalcData*>& records = GetCalcDataVector(i);
    int rows = 0;
    try {
      rows = records.GetElement(static_cast<uint32_t>(iPosition))->GetModel(j).GetGraphMatrix().Nrows();
    } catch (...) {
      ClearCalcDataVector();
      throw;
    }
    ClearCalcDataVector();
    return rows;
  });
}

void knCalcHandler::GetCalcData_GetComparisonInfo(int iCohort, int iEntry, bool& bFirstGood, bool& bSecondGood,
                                                  bool& bThirdGood, bool& bParallel, int& iFirstBestFit,
                                                  int& iSecondBestFit, int& iThirdBestFit) {
  KnWithCallpath("GetCalcData_GetComparisonInfo()", kClass, [&] {
    // Set before anything is read, so a cohort without a partner reports false and -1 for the
    // second and third record, and a failed read leaves no stale values.
    bFirstGood = bSecondGood = bThirdGood = bParallel = false;
    iFirstBestFit = iSecondBestFit = iThirdBestFit = -1;
    const KnVector<knCalcData*>& records = GetCalcDataVector(iCohort, iEntry);
    try {
      const uint32_t n = records.GetNumElements();
      if (n >= 1) {
        bFirstGood = records[0]->GetIsThisAGoodCohort();
        iFirstBestFit = records[0]->GetBestFitModelIndex();
      }
      // The comparison is the last record, hence n - 1: with three records, 1 is the partner and 2
      // the comparison that tells whether the two are parallel.
      if (n >= 2) {
        bSecondGood = records[1]->GetIsThisAGoodCohort();
        iSecondBestFit = records[1]->GetBestFitModelIndex();
        bThirdGood = records[n - 1]->GetIsThisAGoodCohort();
        iThirdBestFit = records[n - 1]->GetBestFitModelIndex();
        bParallel = records[n - 1]->IsComparisonParallel();
      }
    } catch (...) {
      ClearCalcDataVector();
      throw;
    }
    ClearCalcDataVector();
  });
}

bool knCalcHandler::GetUseEmpirical(int i, int j) {
  return KnWithCallpath("GetUseEmpirical()", kClass, [&]() -> bool {
    // The record is loaded whatever the method turns out to be, so a bad i raises in any case and
    // m_cCalcData is replaced by record i.
    const knCalcData& record = GetCalcData(i);
    if (m_pSession->GetInt(knSession::NV_CI_METHOD) != knSession::CI_EMPIRICAL_QUANTILE) return false;
    if (m_pSession->GetBool(knSession::NV_EMPQ_FINAL_MODEL_ONLY)) return j == record.GetBestFitModelIndex();
    return true;
  });
}

bool knCalcHandler::GetIsCohortOk(int iCohort) const {
  // In a cluster run the flags are the expanded ones, so iCohort counts cluster cohorts, not the
  // cohorts as stored in the file.
  const int n = static_cast<int>(m_vAllFlags.GetNumElements());
  if (iCohort < 0 || iCohort >= n)
    KnException::Generatef("Attempt to access element %d in vector of size %d.", "GetIsCohortOk", iCohort, n);
  return m_vAllFlags[static_cast<uint32_t>(iCohort)];
}

// Counts in the expanded flags: in a cluster run a bad cohort with cluster number 2 counts twice.
int32_t knCalcHandler::GetNumBadCohorts() const {
  int32_t bad = 0;
  for (bool b : m_vAllFlags)
    if (!b) ++bad;
  return bad;
}

int32_t knCalcHandler::GetBaseCohortNumberForClustering(int k) const {
  // Finds the first cohort, numbered from 1, whose running sum of cluster numbers equals k - 1.
  // With numbers 3, 2, 4 the sums are 3, 5, 9, so k = 4 gives 1, k = 6 gives 2, and k = 5 matches
  // none and gives -1. The 64-bit sum keeps many large numbers from overflowing.
  int64_t sum = 0;
  for (size_t i = 1; i <= m_vCohortClusterNumbers.size(); ++i) {
    sum += m_vCohortClusterNumbers[i - 1];
    if (sum == k - 1) return static_cast<int32_t>(i);
  }
  return -1;
}

bool knCalcHandler::GetBoolDisplayOption(OutputDisplayOptions::OutputOption eId) const {
  return m_cOutputOptions.GetBool(eId);
}

int32_t knCalcHandler::GetNumericDisplayOption(OutputDisplayOptions::OutputOption eId) const {
  return m_cOutputOptions.GetInt(eId);
}

void knCalcHandler::GetGraphDisplayString(int iId, KnString& out) const {
  if (iId < 0 || iId > 5) KnException::Generatef("Requesting invalid string value %d", kClass, iId);
  out = m_cGraphOptions.GetString(iId);
}

void knCalcHandler::Calculate_Comparability_Ratio_CI(kn::ColumnVector& out) const {
  // The leading :: below selects the free function; without it the member of the same name would
  // hide it.
  KnWithCallpath("Calculate_Comparability_Ratio_CI()", kClass, [&] {
    if (m_pSession == nullptr) KnException::Generate("The output has no session.", kClass);
    ::Calculate_Comparability_Ratio_CI(out, m_pSession->GetDouble(knSession::NV_COMPARABILITY_RATIO),
                                       m_pSession->GetDouble(knSession::NV_CR_VARIANCE),
                                       m_pSession->GetDouble(knSession::NV_JUMP_CR_SIG_LEVEL));
  });
}
