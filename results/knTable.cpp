/*
 * Keeps the numbers of one fitted model, copies them, and moves the saved ones to and from a
 * binary record. Write tests the list counts before its first byte and then emits the members in a
 * fixed order; Read takes them in that order, skips what older file versions lack, and bounds the
 * counts through a knRecordReadScope before ReadList and ReadMatrix allocate. Init gives the
 * statistic and count vectors the size that the setters rely on, so it runs before anything else
 * touches a model.
 */
#include "results/knTable.h"

#include <cmath>
#include <exception>
#include <limits>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "results/knRecordReadScope.h"
#include "session/knSessionTools.h"

namespace {

constexpr const char* kClass = "knTable";
constexpr const char* kReadSource = "knTable::Read(KnIO_File *pIO, double dFileVersion)";
constexpr int kMaxStoredStats = 100;
// The graph layouts have 3 or 4 columns; an empty graph keeps its column
// count, so a damaged count of an empty matrix is bounded here, not by bytes.
constexpr int32_t kMaxGraphColumns = 1024;

// Smallest stored sizes of the sub-records, used to bound counts read from a
// file by the bytes left (the reduced estimate of files before 4.05 is the
// smaller one).
constexpr int64_t kEstValueMinBytes = 3 * 8 + 1;
constexpr int64_t kBetaCoefficientBytes = 4 * 8 + 1;
constexpr int64_t kRangeBytes = 2 * 8;
// Two coefficients of 33 bytes, an estimate of 25 and a range of 16 make 107. These sizes must
// never exceed what a record really takes, or a valid count near the end of the file would be
// refused; too small a size only loosens the bound.
constexpr int64_t kLineSegmentMinBytes = 2 * kBetaCoefficientBytes + kEstValueMinBytes + kRangeBytes;
// 25 + 16 + 2 + 2 + 8 = 53, so 100 bytes left admit one AAPC and a count of 2 raises.
constexpr int64_t kAAPCValueMinBytes = kEstValueMinBytes + kRangeBytes + 2 + 2 + 8;

// A list count stored as a Short: refuse a list the field cannot hold
// rather than write a wrapped count that would corrupt the record.
int16_t StoredCount(uint32_t count, const char* what) {
  // 32767 still passes. A count of 40000 would wrap to -25536, which a reader refuses as negative.
  if (count > static_cast<uint32_t>(std::numeric_limits<int16_t>::max())) {
    KnException::Generatef("The model has %u %s; a stored model holds at most 32767.", "knTable",
                           static_cast<unsigned>(count), what);
  }
  return static_cast<int16_t>(count);
}

template <class T>
void ResizeList(KnVector<T>& list, int32_t n) {
  // The old elements go first, so each new one starts from its default and not from values of an
  // earlier read.
  list.RemoveAllElements();
  for (int32_t i = 0; i < n; ++i) list.AddElement(T());
}

void WriteMatrix(KnIO_File* pIO, const kn::Matrix& m) {
  const int32_t cols = m.Ncols();
  const int32_t rows = m.Nrows();
  // Columns come before rows although the values follow row by row: a matrix of 2 rows and 3
  // columns is stored as 3, 2 and six doubles. An empty matrix is just its two dimensions.
  pIO->WriteInt(cols);
  pIO->WriteInt(rows);
  for (int32_t r = 1; r <= rows; ++r)
    for (int32_t c = 1; c <= cols; ++c) pIO->WriteDouble(m(r, c));
}

// A list stored as a Short count and its elements: the count is bounded by
// the bytes left (minBytesEach per element), then each element is read by
// readOne in order.
template <class T, class ReadOne>
void ReadList(KnIO_File* pIO, knRecordReadScope& scope, int64_t minBytesEach, KnVector<T>& list, ReadOne readOne) {
  const int16_t n = pIO->ReadShort();
  // Tested before ResizeList, so a refused count raises while the list still has its old elements.
  scope.CheckCount(n, minBytesEach, kReadSource);
  ResizeList(list, n);
  for (T& item : list) readOne(item);
}

// A stored matrix: Int columns, Int rows, then the elements row by row. Each
// dimension is bounded on its own (a matrix of 0 columns has 0 rows, at most
// maxCols columns), then the elements by the bytes left; a square matrix
// must be square.
void ReadMatrix(KnIO_File* pIO, knRecordReadScope& scope, kn::Matrix& m, int32_t maxCols, bool square) {
  const int32_t cols = pIO->ReadInt();
  const int32_t rows = pIO->ReadInt();
  if (cols < 0 || cols > maxCols) knRecordReadScope::RaiseCorrupt(cols, kReadSource);
  // Rows without columns must be refused here: their product is 0, which the byte test below would
  // let through, however large the row count.
  if (rows < 0 || (cols == 0 && rows != 0) || (square && rows != cols))
    knRecordReadScope::RaiseCorrupt(rows, kReadSource);
  // The product is formed in 64 bits, since two dimensions near 2^31 would overflow an int32. At 8
  // bytes per double, a 5 by 5 matrix needs 200 bytes left in the file.
  scope.CheckCount(static_cast<int64_t>(rows) * cols, 8, kReadSource);
  m.ReSize(rows, cols);
  for (int32_t r = 1; r <= rows; ++r)
    for (int32_t c = 1; c <= cols; ++c) m(r, c) = pIO->ReadDouble();
}

void CopyMatrix(kn::Matrix& to, const kn::Matrix& from) {
  // The target takes the source's shape first; values are then assigned only when there are any,
  // so an empty source leaves an empty target.
  to.ReSize(from.Nrows(), from.Ncols());
  if (from.Nrows() > 0 && from.Ncols() > 0) to = from;
}

}  // namespace

knTable::knTable() {
  KnWithCallpath("knTable()", kClass, [&] { Init(); });
}

// Init runs through the delegated constructor, so the flags and numbers have values and the
// vectors their size before the copy starts.
knTable::knTable(const knTable& other) : knTable() { CopyFrom(other); }

knTable& knTable::operator=(const knTable& other) {
  // Without this test, CopyMatrix would resize the same matrix that it is about to read from.
  if (this != &other) CopyFrom(other);
  return *this;
}

knTable::~knTable() = default;

// Copies member by member, so a new member needs a line here and in Init, or copies would silently
// keep the default.
void knTable::CopyFrom(const knTable& other) {
  CopyMatrix(m_mCovarMatrix, other.m_mCovarMatrix);
  CopyMatrix(m_mGraphMatrix, other.m_mGraphMatrix);
  m_vStats = other.m_vStats;
  m_vCounts = other.m_vCounts;
  m_vSlopeDiffs = other.m_vSlopeDiffs;
  m_vTrendknots = other.m_vTrendknots;
  m_vLineSegments = other.m_vLineSegments;
  m_vParallelLineSegments = other.m_vParallelLineSegments;
  m_vAAPCs = other.m_vAAPCs;
  for (int i = 0; i < 4; ++i) CopyMatrix(m_mEmpQ[i], other.m_mEmpQ[i]);
  m_bReservedFlag = other.m_bReservedFlag;
  m_bPassedMADWD = other.m_bPassedMADWD;
  m_bDumpFlag = other.m_bDumpFlag;
  for (int i = 0; i < 2; ++i) m_strDumpTexts[i] = other.m_strDumpTexts[i];
  CopyMatrix(m_mIntervalCovariance, other.m_mIntervalCovariance);
  m_dAutocorrValue = other.m_dAutocorrValue;
  m_iAutocorrType = other.m_iAutocorrType;
  m_strAAPCMethodName = other.m_strAAPCMethodName;
  m_cFitData = other.m_cFitData;
  for (int i = 0; i < 3; ++i) m_strModelWords[i] = other.m_strModelWords[i];
  for (int i = 0; i < 3; ++i) m_iGridCounts[i] = other.m_iGridCounts[i];
  for (int i = 0; i < 2; ++i) m_capcvContextArrays[i] = other.m_capcvContextArrays[i];
  m_iNumResamples = other.m_iNumResamples;
  m_pFilledResamples = nullptr;  // a copy has filled no store
}

void knTable::Init() {
  KnWithCallpath("Init()", kClass, [&] {
    m_mCovarMatrix.CleanUp();
    m_mGraphMatrix.CleanUp();
    for (auto& m : m_mEmpQ) m.CleanUp();
    m_mIntervalCovariance.CleanUp();
    // Sizes the vector as well as clearing it: SetStat writes by position and relies on all 23
    // places being there.
    m_vStats = KnVector<double>(kNumStats, 0, 0.0);
    m_vCounts = KnVector<int16_t>(kNumCounts, 0, 0);
    m_vSlopeDiffs.RemoveAllElements();
    m_vTrendknots.RemoveAllElements();
    m_vLineSegments.RemoveAllElements();
    m_vParallelLineSegments.RemoveAllElements();
    m_vAAPCs.RemoveAllElements();
    m_bReservedFlag = false;
    // A model counts as passed until told otherwise, which is also what a fresh model keeps after
    // reading a file too old to store the flag.
    m_bPassedMADWD = true;
    m_bDumpFlag = false;
    for (auto& s : m_strDumpTexts) s.Clear();
    m_dAutocorrValue = 0.0;
    m_iAutocorrType = 0;
    m_strAAPCMethodName.Clear();
    m_cFitData.set_ALLData_Default();
    for (auto& s : m_strModelWords) s.Clear();
    for (auto& n : m_iGridCounts) n = 0;
    for (auto& a : m_capcvContextArrays) a._release_AllocatedStorage();
    m_iNumResamples = 0;
    m_pFilledResamples = nullptr;
  });
}

// The id is not tested here; it must lie below the vector's size, which is 23 after Init and
// larger after reading a longer record.
void knTable::SetStat(uint32_t id, double d) { m_vStats.PutElement(d, id); }

void knTable::SetCount(uint32_t id, int16_t n) { m_vCounts.PutElement(n, id); }

namespace {
// Statistic id of each BICType, or -1.
int BICStatId(int eType) {
  // The first variant has id 0 and the others 19 to 22, so a type cannot serve as an id itself:
  // type 3, the modified BIC, gives 21.
  switch (eType) {
    case 0: return 0;
    case 1: return 19;
    case 2: return 20;
    case 3: return 21;
    case 4: return 22;
    default: return -1;
  }
}
}  // namespace

double knTable::GetBICValue(BICType eType) const {
  return KnWithCallpath("GetBICValue(BICType eType)", kClass, [&]() -> double {
    const int id = BICStatId(eType);
    // Must precede the cast below, which would turn -1 into a huge unsigned id.
    if (id < 0) KnException::Generate("BIC type sent to GetBICValue() function not in the list.", kClass);
    return Stat(static_cast<uint32_t>(id));
  });
}

void knTable::SetBICValue(BICType eType, double dNewBICValue) {
  KnWithCallpath("SetBICValue(BICType eType, double dNewBICValue)", kClass, [&] {
    const int id = BICStatId(eType);
    // Raising here matters more than in the getter, because SetStat would write to whatever
    // position it is given.
    if (id < 0) KnException::Generate("BIC type sent to SetBICValue() function not in the list.", kClass);
    SetStat(static_cast<uint32_t>(id), dNewBICValue);
  });
}

knEstValue& knTable::GetTrendknotToChange(uint32_t i) { return *(m_vTrendknots.begin() + i); }

knAAPCValue& knTable::GetAAPC(int iIndex) {
  return KnWithCallpath("GetAAPC()", kClass, [&]() -> knAAPCValue& {
    if (iIndex < 0 || static_cast<uint32_t>(iIndex) >= m_vAAPCs.GetNumElements())
      KnException::Generate("Invalid AAPC range requested.", "knTable::GetAAPC(int iIndex)");
    return m_vAAPCs.GetElement(static_cast<uint32_t>(iIndex));
  });
}

// Casting const away lets both overloads share one range test and one error text; the shared body
// must therefore not change the model. The other const overloads below work the same way.
const knAAPCValue& knTable::GetAAPC(int iIndex) const { return const_cast<knTable*>(this)->GetAAPC(iIndex); }

void knTable::Clear_AAPC_CIs() { m_vAAPCs.RemoveAllElements(); }

void knTable::SetGraphMatrix(const kn::Matrix& m) { CopyMatrix(m_mGraphMatrix, m); }

void knTable::SetCovarMatrix(const kn::Matrix& m) { CopyMatrix(m_mCovarMatrix, m); }

void knTable::GetCorrMatrix(kn::Matrix& out) const {
  KnWithCallpath("GetCorrMatrix()", kClass, [&] {
    // corr(i, j) = C(i, j) / sqrt(C(j, j) * C(i, i)); no guard: a negative
    // product gives NaN and a zero variance inf or NaN, as the caller sees.
    const kn::Matrix& c = m_mCovarMatrix;
    // Gives the output the shape of C. The output must not be this model's own covariance matrix,
    // since it is zeroed before C is read.
    CopyMatrix(out, c);
    if (out.Nrows() > 0 && out.Ncols() > 0) out = 0.0;
    // With variances 4 and 9 and a covariance of 3, the result is 3 / sqrt(36) = 0.5. C has to be
    // square, as each column index is also used on the diagonal.
    for (int i = 1; i <= c.Nrows(); ++i)
      for (int j = 1; j <= c.Ncols(); ++j) out(i, j) = c(i, j) / std::sqrt(c(j, j) * c(i, i));
  });
}

void knTable::SetTwoGroupEmpQMatrices(const kn::Matrix& m1, const kn::Matrix& m2, const kn::Matrix& m3,
                                      const kn::Matrix& m4) {
  CopyMatrix(m_mEmpQ[0], m1);
  CopyMatrix(m_mEmpQ[1], m2);
  CopyMatrix(m_mEmpQ[2], m3);
  CopyMatrix(m_mEmpQ[3], m4);
}

const kn::Matrix& knTable::GetTwoGroupEmpQMatrix(int iIndex) const {
  // A plain array has no bounds test of its own, so the index is tested before use; the fixed
  // arrays further down are guarded likewise.
  if (iIndex < 0 || iIndex > 3)
    KnException::Generatef("Empirical-quantile matrix %d requested; the model has 0 to 3.", kClass, iIndex);
  return m_mEmpQ[iIndex];
}

void knTable::AddTrendknot(double dValue, double dLower, double dUpper, bool bHasValidCI) {
  m_vTrendknots.AddElement(knEstValue(dValue, dLower, dUpper, bHasValidCI));
}

knLineSegment& knTable::AddLineSegment(const knLineSegment& segment) {
  // AddElement gives the place of the stored copy, so changes made through the returned reference
  // reach the model and not the caller's segment.
  return *m_vLineSegments.AddElement(segment);
}

void knTable::AddSlopeDiff(double dBHat, double dSE, double dZ, double dPZ, bool bHasValidSE) {
  m_vSlopeDiffs.AddElement(knBetaCoefficient(dBHat, dSE, dZ, dPZ, bHasValidSE));
}

void knTable::AddAAPC(double dRangeStart, double dRangeEnd, double dValue, double dLower, double dUpper,
                      bool bHasValidCI, double dTestStat, double dPValue) {
  // The slot is appended with defaults and then filled in place, so the list has already grown by
  // one if a later call raises.
  knAAPCValue& aapc = *m_vAAPCs.AddElement(knAAPCValue());
  aapc.SetRange(dRangeStart, dRangeEnd);
  aapc.SetAAPC(dValue, dLower, dUpper, bHasValidCI, dTestStat, dPValue);
}

void knTable::SetLineSegments(const KnVector<knLineSegment>& segments) {
  // Despite the name this adds to what is there: 3 segments set on a model that has 2 leave 5. To
  // replace them, the list has to be emptied beforehand.
  for (const knLineSegment& s : segments) m_vLineSegments.AddElement(s);
}

void knTable::SetParallelLineSegments(const KnVector<knLineSegment>& segments) {
  for (const knLineSegment& s : segments) m_vParallelLineSegments.AddElement(s);
}

KnString& knTable::GetDumpText(int iIndex) {
  if (iIndex < 0 || iIndex > 1) KnException::Generatef("Dump text %d requested; the model has 0 and 1.", kClass, iIndex);
  return m_strDumpTexts[iIndex];
}

const KnString& knTable::GetDumpText(int iIndex) const { return const_cast<knTable*>(this)->GetDumpText(iIndex); }

KnString& knTable::GetModelWord(int iIndex) {
  if (iIndex < 0 || iIndex > 2) KnException::Generatef("Model word %d requested; the model has 0 to 2.", kClass, iIndex);
  return m_strModelWords[iIndex];
}

const KnString& knTable::GetModelWord(int iIndex) const { return const_cast<knTable*>(this)->GetModelWord(iIndex); }

int32_t knTable::GetGridCount(int iIndex) const {
  if (iIndex < 0 || iIndex > 2) KnException::Generatef("Grid count %d requested; the model has 0 to 2.", kClass, iIndex);
  return m_iGridCounts[iIndex];
}

void knTable::SetGridCounts(int32_t iNEnd, int32_t iNBetwn, int32_t iNMidpt) {
  // The order of the parameters fixes the indexes that GetGridCount answers to.
  m_iGridCounts[0] = iNEnd;
  m_iGridCounts[1] = iNBetwn;
  m_iGridCounts[2] = iNMidpt;
}

OneDimensionArray<kn::ColumnVector>& knTable::GetContextArray(int iIndex) {
  if (iIndex < 0 || iIndex > 1)
    KnException::Generatef("Context array %d requested; the model has 0 and 1.", kClass, iIndex);
  return m_capcvContextArrays[iIndex];
}

const OneDimensionArray<kn::ColumnVector>& knTable::GetContextArray(int iIndex) const {
  return const_cast<knTable*>(this)->GetContextArray(iIndex);
}

void knTable::Write(KnIO_File* pIO) const {
  KnWithCallpath("Write()", kClass, [&] {
    if (pIO == nullptr) KnException::Generate("Invalid KnIO_File.", kClass);
    // Check every count first so that a refused model writes nothing.
    const int16_t nS = StoredCount(m_vStats.GetNumElements(), "statistics");
    const int16_t nC = StoredCount(m_vCounts.GetNumElements(), "counts");
    const int16_t nK = StoredCount(m_vTrendknots.GetNumElements(), "trendknots");
    const int16_t nL = StoredCount(m_vLineSegments.GetNumElements(), "line segments");
    const int16_t nP = StoredCount(m_vParallelLineSegments.GetNumElements(), "parallel line segments");
    const int16_t nD = StoredCount(m_vSlopeDiffs.GetNumElements(), "slope differences");
    const int16_t nA = StoredCount(m_vAAPCs.GetNumElements(), "AAPCs");

    // From here on the order is the record layout, and Read must follow it step by step. No
    // version is consulted, so the file must be marked 4.702 or later for Read to take in
    // everything written here.
    pIO->WriteShort(nS);
    for (double d : m_vStats) pIO->WriteDouble(d);
    pIO->WriteShort(nC);
    for (int16_t n : m_vCounts) pIO->WriteShort(n);
    pIO->WriteShort(nK);
    for (const knEstValue& k : m_vTrendknots) k.Write(pIO);
    pIO->WriteShort(nL);
    for (const knLineSegment& s : m_vLineSegments) s.Write(pIO);
    // An empty list still stores its count of 0, which Read expects from version 3.41 on.
    pIO->WriteShort(nP);
    for (const knLineSegment& s : m_vParallelLineSegments) s.Write(pIO);
    pIO->WriteShort(nD);
    for (const knBetaCoefficient& b : m_vSlopeDiffs) b.Write(pIO);
    // The graph matrix goes before the covariance matrix; only the second is required to be square
    // on reading, so swapping them would make valid records fail.
    WriteMatrix(pIO, m_mGraphMatrix);
    WriteMatrix(pIO, m_mCovarMatrix);
    pIO->WriteShort(nA);
    for (const knAAPCValue& a : m_vAAPCs) a.Write(pIO);
    pIO->WriteBool(m_bPassedMADWD);
    pIO->WriteBool(m_bReservedFlag);
  });
}

void knTable::Read(KnIO_File* pIO, double dFileVersion) {
  KnWithCallpath("Read()", kClass, [&] {
    try {
      if (pIO == nullptr) KnException::Generate("Invalid KnIO_File.", kClass);
      // Opened after the null test and kept until the record ends, so that every read below is a
      // checked one and the file size is measured at most once.
      knRecordReadScope scope(pIO);
      const double F = dFileVersion;
      // An estimate takes at least 25 bytes before version 4.05 and 41 from then on, so newer
      // files get the tighter bound.
      const int64_t estBytes = F >= 4.05 ? kEstValueMinBytes + 16 : kEstValueMinBytes;

      // The only gate compared as "%5.3f" texts; the others compare F directly.
      if (CompareVersionNumbers(F, 3.1) == 1) {
        // Old form: BIC, CMSE, SSE and the four counts, no counts stored.
        for (uint32_t i = 0; i < 3; ++i) SetStat(i, pIO->ReadDouble());
        // This form carries only statistics 0 to 2; the others keep what the model held, which is
        // 0.0 after Init.
        for (uint32_t i = 0; i < 4; ++i) SetCount(i, pIO->ReadShort());
      } else {
        const int16_t nS = pIO->ReadShort();
        // A fixed ceiling besides the byte test, because a large file could well hold the doubles
        // that a damaged count asks for.
        if (nS < 0 || nS > kMaxStoredStats) knRecordReadScope::RaiseCorrupt(nS, kReadSource);
        scope.CheckCount(nS, 8, kReadSource);
        // The vector is replaced only when the record holds more than it has room for. With 25
        // stored values it grows to 25 and all are kept; with 19 it stays at 23.
        if (static_cast<uint32_t>(nS) > m_vStats.GetNumElements()) m_vStats = KnVector<double>(nS, 0, 0.0);
        for (int16_t i = 0; i < nS; ++i) SetStat(i, pIO->ReadDouble());
        // Fills the places a shorter record does not reach: after 19 stored values, ids 19 to 22
        // become 0.0 instead of keeping values from an earlier use.
        for (int i = nS; i < kNumStats; ++i) SetStat(i, 0.0);

        const int16_t nC = pIO->ReadShort();
        scope.CheckCount(nC, 2, kReadSource);
        // Same scheme as for the statistics, without a fixed ceiling: the Short itself ends at
        // 32767.
        if (static_cast<uint32_t>(nC) > m_vCounts.GetNumElements()) m_vCounts = KnVector<int16_t>(nC, 0, 0);
        for (int16_t i = 0; i < nC; ++i) SetCount(i, pIO->ReadShort());
        for (int i = nC; i < kNumCounts; ++i) SetCount(i, 0);
      }

      // The version goes down to each element because the stored form of an estimate depends on
      // it.
      ReadList(pIO, scope, estBytes, m_vTrendknots, [&](knEstValue& k) { k.Read(pIO, F); });
      ReadList(pIO, scope, kLineSegmentMinBytes, m_vLineSegments, [&](knLineSegment& s) { s.Read(pIO, F); });
      // Older records have no such list. Reading one anyway would take the slope-difference count
      // for it and shift everything that follows.
      if (F >= 3.41) {
        ReadList(pIO, scope, kLineSegmentMinBytes, m_vParallelLineSegments, [&](knLineSegment& s) { s.Read(pIO, F); });
      }
      // No version is passed: a coefficient is read in one form, whatever the file's age.
      ReadList(pIO, scope, kBetaCoefficientBytes, m_vSlopeDiffs, [&](knBetaCoefficient& b) { b.Read(pIO); });

      ReadMatrix(pIO, scope, m_mGraphMatrix, kMaxGraphColumns, false);
      // Needs no column ceiling: a square matrix with many columns has as many rows, so the byte
      // test catches a damaged size.
      ReadMatrix(pIO, scope, m_mCovarMatrix, std::numeric_limits<int32_t>::max(), true);

      // The gate is the same 4.05 at which the estimates grew.
      if (F >= 4.05) {
        ReadList(pIO, scope, kAAPCValueMinBytes, m_vAAPCs, [&](knAAPCValue& a) { a.Read(pIO, F); });
      }

      // For older files both flags stay as they were before the call.
      if (F >= 4.702) {
        m_bPassedMADWD = pIO->ReadBool();
        m_bReservedFlag = pIO->ReadBool();
      }
    } catch (KnException&) {
      // Stands first so that file and count errors keep their own text and source; a later handler
      // would wrap or replace them.
      throw;
    } catch (const std::exception& e) {
      // Turns library errors, such as a failed allocation while a list grows, into the exception
      // type that the other failures here use.
      throw KnException(e, nullptr, kClass);
    } catch (...) {
      KnException::Generate("Internal system error occured.", kClass);
    }
  });
}
