/*
 * Keeps the results of one cohort's trend analysis (models, F tests, labels, covariances, cluster
 * results) and moves them to and from a binary record. SetVarianceCovarianceMatrix turns a
 * covariance matrix into weights or marks the cohort bad with a reason; the graph methods add
 * excluded points to the fitted models. Write validates the object, then stores its field groups
 * in a fixed order, and Read passes the stream through one reader per group in that same order,
 * skipping groups the file version lacks. The label getters share one text buffer.
 */
#include "results/knCalcData.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <new>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "results/knRecordReadScope.h"
#include "stats/MatrixHelpers.h"

namespace {
constexpr const char* kClass = "knCalcData";
constexpr const char* kReadSource = "knCalcData::Read(KnIO_File *pIO, double dFileVersion, double dProgramVersion)";

// Smallest stored knTable record of any version: six Short counts, the two
// matrix shapes (4 Ints) and the two closing Bools, less the fields older
// versions lack (parallel segments, AAPCs, flags). Bounds a model count.
constexpr int64_t kMinTableBytes = 26;
// A terminated text is at least its NUL.
constexpr int64_t kMinStringBytes = 1;
// Cluster compression entry: label NUL and three Doubles.
constexpr int64_t kMinCompressionBytes = 1 + 3 * 8;

const char* const kLabelSeparator = " \\ ";

// Counts stored as Shorts: a longer list would be written truncated and the
// record would not read back.
void CheckShortCount(uint64_t count, const char* what) {
  // The largest int16_t is 32767, so 32767 entries pass and 32768 are refused. For the message the
  // count is capped at 2000000000, because a larger one could turn negative in the cast to int.
  // Generatef takes the source name between the format and its values.
  if (count > static_cast<uint64_t>(std::numeric_limits<int16_t>::max()))
    KnException::Generatef("Cannot store %d %s in one result record: at most %d fit.", kClass,
                           static_cast<int>(count > 2000000000u ? 2000000000u : count), what,
                           static_cast<int>(std::numeric_limits<int16_t>::max()));
}

void ReadTerminated(KnIO_File* pIO, KnString& text) { pIO->ReadString(text, '\0'); }

}  // namespace

// Construction sets the scalars only: every list, matrix and record member
// starts empty from its own constructor.
knCalcData::knCalcData() { InitScalars(); }

// CopyFrom gets false here, so the new object starts without the weight matrix, the best-fit
// models and the cluster MADWD record of the other one. Assignment passes true and carries these
// three over.
knCalcData::knCalcData(const knCalcData& other) {
  InitScalars();
  CopyFrom(other, false);
}

// Moves member by member, so the weight matrix, the best-fit models and the cluster MADWD record
// do go over to the new object, unlike in the copy constructor.
knCalcData::knCalcData(knCalcData&& other) = default;

knCalcData& knCalcData::operator=(const knCalcData& other) {
  if (this != &other) CopyFrom(other, true);
  return *this;
}

knCalcData& knCalcData::operator=(knCalcData&& other) = default;

knCalcData::~knCalcData() = default;

// Init repeats these start values, so a scalar added here needs the same line there, one in
// CopyFrom and, if it is stored, a place in Write and in the matching reader. The value -1 stands
// for "nothing chosen yet"; a cohort counts as good until something marks it bad.
void knCalcData::InitScalars() {
  m_iBestFit = -1;
  m_bIsCohortComparison = false;
  m_bJumpRun = false;
  m_bComparabilityRun = false;
  m_bGoodCohort = true;
  m_bHasVarCovar = false;
  m_dPHI = 0.0;
  m_iSelectedModelSelTest = -1;
  m_iSelectedModelBICBestKNNum = -1;
  m_iSelectedModelBIC3BestKNNum = -1;
  m_dSelectedModelBICDelta = 0.0;
  m_dSelectedModelBIC3Delta = 0.0;
  m_dSelectedModelThreshold = 0.0;
  m_dSelectedModelDValue = 0.0;
  m_bPointFiveAdded = false;
  m_bMADWD = false;
  m_dMADWDValue = 0.0;
  m_dClusterValue = 0.0;
  m_bClusterFlag = false;
  m_iBestNumClusters = 0;
  m_iClusterInt1 = -1;
  m_iClusterInt2 = -1;
  m_dClusterQValue = 0.0;
  m_iCohortNumber = -1;
}

// Brings a used object back to the state of a new one: the scalars as InitScalars sets them, the
// lists empty, the owned objects freed. References to models or tests and label pointers obtained
// before the call must not be used after it.
void knCalcData::Init() {
  m_mWorkMatrix.CleanUp();
  m_pWeightMatrix.reset();
  m_iBestFit = -1;
  m_vModels.RemoveAllElements();
  m_vFTests.RemoveAllElements();
  m_bIsCohortComparison = false;
  m_bJumpRun = false;
  m_bComparabilityRun = false;
  m_bGoodCohort = true;
  m_bHasVarCovar = false;
  m_sBadDescription = "";
  m_sBadDescriptionShown = "";
  m_sLabelBuffer = "";
  m_vCohortLabel.RemoveAllElements();
  m_dPHI = 0.0;
  m_iSelectedModelSelTest = -1;
  m_iSelectedModelBICBestKNNum = -1;
  m_iSelectedModelBIC3BestKNNum = -1;
  m_dSelectedModelBICDelta = 0.0;
  m_dSelectedModelBIC3Delta = 0.0;
  m_dSelectedModelThreshold = 0.0;
  m_dSelectedModelDValue = 0.0;
  m_vVarCovar.RemoveAllElements();
  m_bPointFiveAdded = false;
  m_bMADWD = false;
  m_dMADWDValue = 0.0;
  m_vMADWDResults.RemoveAllElements();
  m_dClusterValue = 0.0;
  for (auto& list : m_vClusterCompressions) list.RemoveAllElements();
  m_bClusterFlag = false;
  m_iBestNumClusters = 0;
  m_vClusterPairs.RemoveAllElements();
  m_vClusterDoubles.RemoveAllElements();
  m_vClusterTexts.RemoveAllElements();
  m_sClusterLabel = "";
  m_iClusterInt1 = -1;
  m_iClusterInt2 = -1;
  m_dClusterQValue = 0.0;
  m_capPartitions._release_AllocatedStorage();
  m_cClusterFitData = TrendKNActionData();
  m_cClusterMDWD = MDWDInfo();
  m_vBestFitModels.RemoveAllElements();
  m_iCohortNumber = -1;
  m_vAllClusterAgeGroupLabels.RemoveAllElements();
  m_pClusterMADWD.reset();
  m_vClusterGroupLabels.RemoveAllElements();
}

// Ends in the same state as Init, which it calls last.
void knCalcData::Reset() {
  m_vModels.RemoveAllElements();
  m_vFTests.RemoveAllElements();
  m_vClusterGroupLabels.RemoveAllElements();
  Init();
}

// Frees the two objects held by pointer and nothing else: the models, tests, labels and the
// covariance rows stay readable. A second call does no harm, since resetting an empty pointer has
// no effect.
void knCalcData::Release() {
  m_pClusterMADWD.reset();
  m_pWeightMatrix.reset();
}

// With bWithOwned false the weight matrix, the best-fit models and the cluster MADWD record of
// this object stay untouched; the other members are copied either way.
void knCalcData::CopyFrom(const knCalcData& other, bool bWithOwned) {
  m_mWorkMatrix = other.m_mWorkMatrix;
  if (bWithOwned) {
    // Copies the matrix itself, not the pointer, so both objects can free their own. The new
    // matrix is built before reset deletes the old one; a null source clears the target.
    m_pWeightMatrix.reset(other.m_pWeightMatrix ? new kn::Matrix(*other.m_pWeightMatrix) : nullptr);
    m_vBestFitModels = other.m_vBestFitModels;
    m_pClusterMADWD.reset(other.m_pClusterMADWD ? new knClusterMADWD(*other.m_pClusterMADWD) : nullptr);
  }
  m_iBestFit = other.m_iBestFit;
  m_vModels = other.m_vModels;
  m_vFTests = other.m_vFTests;
  m_bIsCohortComparison = other.m_bIsCohortComparison;
  m_bJumpRun = other.m_bJumpRun;
  m_bComparabilityRun = other.m_bComparabilityRun;
  m_bGoodCohort = other.m_bGoodCohort;
  m_bHasVarCovar = other.m_bHasVarCovar;
  m_sBadDescription = other.m_sBadDescription;
  m_sBadDescriptionShown = other.m_sBadDescriptionShown;
  m_sLabelBuffer = other.m_sLabelBuffer;
  m_vCohortLabel = other.m_vCohortLabel;
  m_dPHI = other.m_dPHI;
  m_iSelectedModelSelTest = other.m_iSelectedModelSelTest;
  m_iSelectedModelBICBestKNNum = other.m_iSelectedModelBICBestKNNum;
  m_iSelectedModelBIC3BestKNNum = other.m_iSelectedModelBIC3BestKNNum;
  m_dSelectedModelBICDelta = other.m_dSelectedModelBICDelta;
  m_dSelectedModelBIC3Delta = other.m_dSelectedModelBIC3Delta;
  m_dSelectedModelThreshold = other.m_dSelectedModelThreshold;
  m_dSelectedModelDValue = other.m_dSelectedModelDValue;
  m_vVarCovar = other.m_vVarCovar;
  m_bPointFiveAdded = other.m_bPointFiveAdded;
  m_bMADWD = other.m_bMADWD;
  m_dMADWDValue = other.m_dMADWDValue;
  m_vMADWDResults = other.m_vMADWDResults;
  m_dClusterValue = other.m_dClusterValue;
  for (int i = 0; i < 3; ++i) m_vClusterCompressions[i] = other.m_vClusterCompressions[i];
  m_bClusterFlag = other.m_bClusterFlag;
  m_iBestNumClusters = other.m_iBestNumClusters;
  m_vClusterPairs = other.m_vClusterPairs;
  m_vClusterDoubles = other.m_vClusterDoubles;
  m_vClusterTexts = other.m_vClusterTexts;
  m_sClusterLabel = other.m_sClusterLabel;
  m_iClusterInt1 = other.m_iClusterInt1;
  m_iClusterInt2 = other.m_iClusterInt2;
  m_dClusterQValue = other.m_dClusterQValue;
  m_capPartitions = other.m_capPartitions;
  m_cClusterFitData = other.m_cClusterFitData;
  m_cClusterMDWD = other.m_cClusterMDWD;
  m_iCohortNumber = other.m_iCohortNumber;
  m_vAllClusterAgeGroupLabels = other.m_vAllClusterAgeGroupLabels;
  m_vClusterGroupLabels = other.m_vClusterGroupLabels;
}

// ---- models and tests ---------------------------------------------------------

const knTable& knCalcData::GetModel(int iIndex) const {
  // Indexes run from 0 to GetNumModels() - 1; with no models each index is refused. The result
  // refers to the element inside the list, so it must not be kept across a change of the list.
  return KnWithCallpath("GetModel()", kClass, [&]() -> const knTable& {
    if (iIndex < 0 || iIndex >= GetNumModels()) {
      KnString message("Requested model number:  ");
      message << iIndex << " is not a valid model number for this cohort.  The number of models for the cohort is:  "
              << GetNumModels();
      KnException::Generate(message.GetCString(), "const knTable& knCalcData::GetModel(int iIndex) const");
    }
    return m_vModels.GetElement(static_cast<uint32_t>(iIndex));
  });
}

// Goes through the const overload so that the range check and its message exist once. Casting the
// const away is valid because this object is itself not const.
knTable& knCalcData::GetModel(int iIndex) {
  return const_cast<knTable&>(static_cast<const knCalcData&>(*this).GetModel(iIndex));
}

// m_iBestFit is a number of trendknots, not a position. If the models have 1, 2 and 3 trendknots
// and the best fit is 2, the result is index 1. It is -1 when no best fit is set or no model has
// that number.
int32_t knCalcData::GetBestFitModelIndex() const {
  if (m_iBestFit < 0) return -1;
  for (int32_t i = 0; i < GetNumModels(); ++i)
    if (m_vModels.GetElement(static_cast<uint32_t>(i)).GetNumTrendknots() == static_cast<uint32_t>(m_iBestFit))
      return i;
  return -1;
}

const knFTest& knCalcData::GetFTest(int iIndex) const {
  // Same range rule as GetModel: with no F tests even index 0 raises the exception.
  return KnWithCallpath("GetFTest()", kClass, [&]() -> const knFTest& {
    if (iIndex < 0 || iIndex >= GetNumFTests()) {
      KnString message("Requested FTest index  (");
      message << iIndex << " is beyond the number of F Tests:  " << GetNumFTests();
      KnException::Generate(message.GetCString(), "const knFTest& knCalcData::GetFTest(int iIndex) const");
    }
    return m_vFTests.GetElement(static_cast<uint32_t>(iIndex));
  });
}

knFTest& knCalcData::GetFTest(int iIndex) {
  return const_cast<knFTest&>(static_cast<const knCalcData&>(*this).GetFTest(iIndex));
}

bool knCalcData::IsComparisonParallel() const {
  return KnWithCallpath("IsComparisonParallel()", kClass, [&]() -> bool {
    // A bad cohort answers false before the F tests are touched. Otherwise the last test decides:
    // a p-value of 0.20 at alpha 0.05 does not reject parallelism and gives true, while 0.03, or a
    // p-value equal to alpha, gives false. Without F tests the index becomes -1 and GetFTest
    // throws.
    if (!m_bGoodCohort) return false;
    const knFTest& last = GetFTest(GetNumFTests() - 1);
    return last.GetPermPVal() > last.GetAlpha();
  });
}

// ---- labels ---------------------------------------------------------------------

void knCalcData::SetCohortBadDescription(const KnString& text) {
  KnWithCallpath("SetCohortBadDescription()", kClass, [&] {
    // Keeps the plain text for the record and a second form with "** " in front for display. Just
    // the plain one is stored; reading comes back through this method, which builds the display
    // form again.
    m_sBadDescription = text;
    m_sBadDescriptionShown = "** ";
    m_sBadDescriptionShown << text;
  });
}

void knCalcData::SetCohortLabel(const KnVector<KnString>& parts) {
  KnWithCallpath("SetCohortLabel()", kClass, [&] { m_vCohortLabel = parts; });
}

const char* knCalcData::GetCohortLabelFull() const {
  return KnWithCallpath("GetCohortLabelFull()", kClass, [&]() -> const char* {
    // The pointer returned leads into m_sLabelBuffer, which the three label getters share and
    // rebuild. The next call to one of them overwrites the text, so copy it first if two labels
    // are needed together; for the same reason these const methods must not run at once on one
    // object.
    m_sLabelBuffer = "";
    for (uint32_t i = 0; i < m_vCohortLabel.GetNumElements(); ++i) {
      if (i > 0) m_sLabelBuffer << kLabelSeparator;
      m_sLabelBuffer << m_vCohortLabel[i];
    }
    return m_sLabelBuffer.GetCString();
  });
}

const char* knCalcData::GetCohortLabelAllButLastByVar() const {
  return KnWithCallpath("GetCohortLabelAllButLastByVar()", kClass, [&]() -> const char* {
    m_sLabelBuffer = "";
    const uint32_t n = m_vCohortLabel.GetNumElements();
    for (uint32_t i = 0; i + 1 < n; ++i) {
      if (i > 0) m_sLabelBuffer << kLabelSeparator;
      m_sLabelBuffer << m_vCohortLabel[i];
    }
    return m_sLabelBuffer.GetCString();
  });
}

const char* knCalcData::GetCohortLabelLastVar(int iLevel) const {
  return KnWithCallpath("GetCohortLabelLastVar()", kClass, [&]() -> const char* {
    m_sLabelBuffer = "";
    const uint32_t n = m_vCohortLabel.GetNumElements();
    if (n > 0) {
      // A negative level picks the last part; otherwise the level is the 0-based position. For
      // parts A, B, C, level -1 gives C and level 0 gives A.
      const uint32_t index = iLevel < 0 ? n - 1 : static_cast<uint32_t>(iLevel);
      m_sLabelBuffer = m_vCohortLabel.GetElement(index);
    }
    return m_sLabelBuffer.GetCString();
  });
}

// ---- variance-covariance matrix ------------------------------------------------------

bool knCalcData::SetVarianceCovarianceMatrix(const DoubleRows& rows, const kn::ColumnVector& y, bool bLogScale) {
  return KnWithCallpath("SetVarianceCovarianceMatrix()", kClass, [&]() -> bool {
    // Old weights go first, so a refusal further down cannot leave weights that belong to an
    // earlier matrix.
    m_pWeightMatrix.reset();
    const int n = static_cast<int>(rows.GetNumElements());

    // A matrix that is not n x n would be stored as a record that does not
    // read back, and would give no weights: refuse it.
    bool bSquare = n > 0;
    // An empty matrix fails through n > 0 above; here a single row of another length is enough to
    // fail, for instance 3 rows of which one has 2 values.
    for (const KnVector<double>& row : rows)
      if (static_cast<int>(row.GetNumElements()) != n) bSquare = false;
    // The length of y matters just on the log scale, since y is not read otherwise. A refusal here
    // also drops the rows held, whereas the refusal for a matrix that is not positive definite
    // keeps them.
    if (!bSquare || (bLogScale && y.Nrows() != n)) {
      m_bHasVarCovar = false;
      m_vVarCovar.RemoveAllElements();
      m_bGoodCohort = false;
      KnString reason("The variance-covariance matrix of the cohort is not a square matrix of one row and one column "
                      "per observation (");
      reason << n << " rows, " << static_cast<int>(y.Nrows()) << " observations).";
      SetCohortBadDescription(reason);
      return false;
    }

    // The rows are kept as given, before any scaling, and this is the form Write stores. M below
    // is a working copy for the weights.
    m_vVarCovar = rows;
    m_bHasVarCovar = true;

    // M from the upper triangle of V (the symmetric matrix keeps one
    // triangle); on the log scale the responses are log values, s = exp(y):
    //   M(i, i) = V(i, i) / s(i)^2,  M(i, j) = V(i, j) / (s(j) s(i)), i < j.
    kn::SymmetricMatrix M(n);
    // With V(1,1) = 4, V(1,2) = 3 and responses ln 2 and ln 3, s is 2 and 3, so M(1,1) = 4 / 4 = 1
    // and M(1,2) = 3 / 6 = 0.5. Off the log scale M equals V. Since j starts at i, values below
    // the diagonal do not enter the weights.
    for (int i = 1; i <= n; ++i) {
      for (int j = i; j <= n; ++j) {
        const double v = rows[static_cast<uint32_t>(i - 1)][static_cast<uint32_t>(j - 1)];
        double m = v;
        if (bLogScale) {
          const double si = std::exp(y(i));
          if (i == j) {
            m = v / (si * si);
          } else {
            const double sj = std::exp(y(j));
            // A zero covariance stays exactly 0 even if the product of the two exponentials
            // underflows to 0, where 0 / 0 would give NaN.
            m = (v != 0.0) ? v / (sj * si) : 0.0;
          }
        }
        M(i, j) = m;
      }
    }

    // The weights are W = M^-1. The symmetric inversion treats dependent rows
    // as a generalised inverse; weights from a singular or indefinite matrix
    // would be meaningless, so require all n pivots (positive definite).
    kn::SymmetricMatrix inverse;
    int16_t iPivots = 0;
    // Both conditions are needed: a generalised inverse may be formed with fewer pivots than rows.
    // For n = 5 and 4 pivots the cohort is marked bad and the message says rank 4 of 5.
    const bool bOk = invertSymmetricMatrix(M, inverse, &iPivots);
    if (!bOk || iPivots != n) {
      m_bGoodCohort = false;
      KnString reason("The variance-covariance matrix of the cohort is not positive definite (rank ");
      reason << static_cast<int>(iPivots) << " of " << n << "), so no weights can be derived from it.";
      SetCohortBadDescription(reason);
      return false;
    }
    // Set as the last step, so a weight matrix left by this method comes from an inversion that
    // passed. m_bGoodCohort is not raised here: a mark set earlier stays until Init.
    m_pWeightMatrix = std::make_unique<kn::Matrix>(inverse.ToMatrix());
    return true;
  });
}

// ---- excluded points ---------------------------------------------------------------------

void knCalcData::InsertPoint(knTable& model, bool bIsLog, int iFirstRow, int iLastRow, double dX, double dObserved,
                             double dFourth) {
  // G refers to the model's own matrix, so its sizes are taken now and it is read in full before
  // SetGraphMatrix replaces it. A graph without columns is given four.
  kn::Matrix& G = model.GetGraphMatrix();
  const int nRows = G.Nrows();
  const int nCols = G.Ncols() > 0 ? G.Ncols() : 4;

  // Row after which the point goes (0: before the first row of the block).
  int iAfter = -1;
  // Compares neighbours inside the block and stops before iLastRow + 1, so rows of another block
  // are not compared. With x values 1990, 1991 and 1993 in rows 1 to 3, x = 1992 gives iAfter = 2
  // and becomes row 3.
  for (int i = iFirstRow; i < iLastRow; ++i) {
    if (G(i, 1) < dX && dX < G(i + 1, 1)) {
      iAfter = i;
      break;
    }
  }
  if (iAfter < 0) {
    // An x beyond the block goes after its last row, and one below it goes before its first. An
    // empty block has iLastRow < iFirstRow and must not be indexed; its point goes where the block
    // would begin.
    if (iLastRow >= iFirstRow && iLastRow >= 1 && dX > G(iLastRow, 1))
      iAfter = iLastRow;
    else
      iAfter = iFirstRow - 1;
  }

  // Fitted value from the segment that covers x.
  double dFitted = -9999.0;
  const uint32_t nSeg = model.GetNumLineSegments();
  if (nSeg > 0) {
    // nSeg is one past the last index and marks "no segment found" until the loop sets a real one.
    uint32_t iSeg = nSeg;
    for (uint32_t s = 0; s < nSeg; ++s) {
      const knRange& r = model.GetLineSegment(s).GetRange();
      // The end of a range is exclusive, so an x on the joint of two segments belongs to the later
      // one: with ranges 1990-2000 and 2000-2010, x = 2000 uses the second.
      if (r.GetStart() <= dX && dX < r.GetEnd()) {
        iSeg = s;
        break;
      }
    }
    // Outside the ranges a neighbouring line is extended. With the ranges 1990-2000 and 2000-2010,
    // x = 2010 or 2015 uses the last segment and x = 1985 the first.
    if (iSeg == nSeg) iSeg = (dX >= model.GetLineSegment(nSeg - 1).GetRange().GetEnd()) ? nSeg - 1 : 0;
    const knLineSegment& seg = model.GetLineSegment(iSeg);
    // With slope 0.05 and intercept -98, x = 2000 gives 2.0. A log model's line is in log units,
    // so the graph gets exp(2.0), about 7.39. A model without segments keeps the -9999.0 set
    // above.
    dFitted = dX * seg.GetSlope().GetBHat() + seg.GetIntercept().GetBHat();
    if (bIsLog) dFitted = std::exp(dFitted);
  }

  // Builds the larger matrix in three parts: the rows up to iAfter unchanged, the new row, then
  // the remaining rows shifted down by one. For iAfter = 0 the first part is empty, for iAfter =
  // nRows the last.
  kn::Matrix out(nRows + 1, nCols);
  out = 0.0;
  for (int i = 1; i <= iAfter; ++i)
    for (int c = 1; c <= nCols; ++c) out(i, c) = G(i, c);
  const double values[4] = {dX, dObserved, dFitted, dFourth};
  // The four values fill the first four columns; further columns have no value for an added point
  // and get -9999.0.
  for (int c = 1; c <= nCols; ++c) out(iAfter + 1, c) = c <= 4 ? values[c - 1] : -9999.0;
  for (int i = iAfter + 1; i <= nRows; ++i)
    for (int c = 1; c <= nCols; ++c) out(i + 1, c) = G(i, c);
  model.SetGraphMatrix(out);
  // Keeps the observation count equal to the number of graph rows, the added point included.
  model.SetNObs(static_cast<int16_t>(nRows + 1));
}

void knCalcData::InsertGraphPoint(bool bIsLog, double dX, double dObserved, double dFourth) {
  // A standard exception (an allocation failure of the grown graph, for one)
  // leaves as a KnException.
  KnWithCallpathConverting("InsertGraphPoint()", kClass, [&] {
    // The point goes into the graph of each model, and the fitted value is worked out anew from
    // that model's own segments. The whole graph is one block, rows 1 to Nrows.
    for (knTable& model : m_vModels)
      InsertPoint(model, bIsLog, 1, model.GetGraphMatrix().Nrows(), dX, dObserved, dFourth);
  });
}

void knCalcData::InsertComparisonGraphPoint(bool bIsLog, bool bInSecond, int iCount, double dX, double dObserved,
                                            double dFourth) {
  // A standard exception (an allocation failure of the grown graph, for one)
  // leaves as a KnException.
  KnWithCallpathConverting("InsertComparisonGraphPoint()", kClass, [&] {
    for (knTable& model : m_vModels) {
      const int nRows = model.GetGraphMatrix().Nrows();
      // iCount is the number of rows of the cohort the point belongs to, limited to what the graph
      // holds. With 10 rows and a count of 4, the first cohort is rows 1 to 4 and the second,
      // counted from the end, rows 7 to 10.
      const int count = iCount < 0 ? 0 : (iCount > nRows ? nRows : iCount);
      const int first = bInSecond ? nRows - count + 1 : 1;
      const int last = bInSecond ? nRows : count;
      InsertPoint(model, bIsLog, first, last, dX, dObserved, dFourth);
    }
  });
}

// ---- clustering ---------------------------------------------------------------------------

void knCalcData::AddClusterPair(int32_t iFirst, int32_t iSecond) {
  // Appends without touching m_iBestNumClusters. The two must agree before Write, which refuses
  // the object otherwise.
  KnVector<int32_t> pair;
  pair.AddElement(iFirst);
  pair.AddElement(iSecond);
  m_vClusterPairs.AddElement(pair);
}

KnVector<knAdjustVarFormat>& knCalcData::GetClusterCompression(int iIndex) {
  // There are three fixed lists, and a reference to the real one is returned, so changes by the
  // caller take effect here. The record holds list 2 alone.
  if (iIndex < 0 || iIndex > 2)
    KnException::Generatef("Cluster compression list %d does not exist; the lists are 0 to 2.", kClass, iIndex);
  return m_vClusterCompressions[iIndex];
}

void knCalcData::SetClusterMDWD(const knClusterMADWD* p) {
  KnWithCallpath("SetClusterMDWD()", kClass, [&] {
    // Stores a copy, so the caller keeps its own object. A null pointer is ignored and leaves the
    // record held in place; Release or Init removes it.
    if (p != nullptr) m_pClusterMADWD = std::make_unique<knClusterMADWD>(*p);
  });
}

// ---- record ---------------------------------------------------------------------------------

void knCalcData::ValidateForWrite() const {
  // Counts stored as Shorts must fit, and tables stored as bare values must be rectangular,
  // because the reader rebuilds their shape from the counts alone.
  CheckShortCount(m_vModels.GetNumElements(), "models");
  CheckShortCount(m_vFTests.GetNumElements(), "F tests");
  CheckShortCount(m_vCohortLabel.GetNumElements(), "cohort label parts");
  CheckShortCount(m_vBestFitModels.GetNumElements(), "best-fit models");
  const uint32_t n = m_vVarCovar.GetNumElements();
  CheckShortCount(n, "variance-covariance rows");
  // One count n stands for both dimensions. A row of another length would shift the values after
  // it when read back.
  for (const KnVector<double>& row : m_vVarCovar)
    if (row.GetNumElements() != n)
      KnException::Generate("The variance-covariance matrix of the record is not square and cannot be stored.",
                            kClass);
  const uint32_t rows = m_vMADWDResults.GetNumElements();
  CheckShortCount(rows, "MADWD result rows");
  if (rows > 0) {
    // The first row sets the column count that Write stores for the whole table, so the other rows
    // are measured against it.
    const uint32_t cols = m_vMADWDResults[0].GetNumElements();
    CheckShortCount(cols, "MADWD result columns");
    for (const KnVector<double>& row : m_vMADWDResults)
      if (row.GetNumElements() != cols)
        KnException::Generate("The MADWD result rows of the record differ in length and cannot be stored.", kClass);
  }
  // The pairs are stored without a count: the reader takes BestNumClusters.
  if (m_iBestNumClusters < 0 || m_vClusterPairs.GetNumElements() != static_cast<uint32_t>(m_iBestNumClusters)) {
    // Three clusters with two pairs would make the reader take the bytes that follow as the third
    // pair. The negative test comes first because the cast to unsigned would turn -1 into
    // 4294967295.
    KnException::Generatef("The record holds %d cluster pairs for %d clusters; it cannot be stored.", kClass,
                           static_cast<int>(m_vClusterPairs.GetNumElements()), static_cast<int>(m_iBestNumClusters));
  }
  // Write takes pair[0] and pair[1] without looking at the length.
  for (const KnVector<int32_t>& pair : m_vClusterPairs)
    if (pair.GetNumElements() != 2)
      KnException::Generate("A cluster pair of the record does not hold two values.", kClass);
}

void knCalcData::Write(KnIO_File* pIO) const {
  KnWithCallpath("Write()", kClass, [&] {
    if (pIO == nullptr) KnException::Generate("Invalid KnIO_File.", kClass);
    // Runs before the first byte goes out, so an object refused here leaves the stream as it was.
    ValidateForWrite();
    // Models and F tests.
    pIO->WriteShort(m_iBestFit);
    // Phi and the later groups are written without a version test. The stream therefore reads back
    // in full just with a file version of at least 5.0 and a program version above 3.54, the
    // limits tested in Read.
    pIO->WriteDouble(m_dPHI);
    pIO->WriteShort(static_cast<int16_t>(m_vModels.GetNumElements()));
    for (const knTable& model : m_vModels) model.Write(pIO);
    pIO->WriteShort(static_cast<int16_t>(m_vFTests.GetNumElements()));
    for (const knFTest& test : m_vFTests) test.Write(pIO);
    // Cohort description.
    pIO->WriteBool(m_bIsCohortComparison);
    pIO->WriteBool(m_bGoodCohort);
    pIO->WriteString(m_sBadDescription.GetCString());
    pIO->WriteShort(static_cast<int16_t>(m_vCohortLabel.GetNumElements()));
    for (const KnString& part : m_vCohortLabel) pIO->WriteString(part.GetCString());
    // Run flags and the selected model.
    pIO->WriteBool(m_bJumpRun);
    pIO->WriteBool(m_bComparabilityRun);
    pIO->WriteBool(m_bPointFiveAdded);
    pIO->WriteLong(m_iSelectedModelSelTest);
    pIO->WriteShort(m_iSelectedModelBICBestKNNum);
    pIO->WriteShort(m_iSelectedModelBIC3BestKNNum);
    pIO->WriteDouble(m_dSelectedModelBICDelta);
    pIO->WriteDouble(m_dSelectedModelBIC3Delta);
    pIO->WriteDouble(m_dSelectedModelThreshold);
    pIO->WriteDouble(m_dSelectedModelDValue);
    // Variance-covariance matrix.
    pIO->WriteShort(static_cast<int16_t>(m_vVarCovar.GetNumElements()));
    for (const KnVector<double>& row : m_vVarCovar)
      for (double v : row) pIO->WriteDouble(v);
    // MADWD.
    pIO->WriteBool(m_bMADWD);
    pIO->WriteDouble(m_dMADWDValue);
    const uint32_t rows = m_vMADWDResults.GetNumElements();
    pIO->WriteShort(static_cast<int16_t>(rows));
    // An empty table has no first row to ask, so its column count is stored as 0.
    pIO->WriteShort(static_cast<int16_t>(rows > 0 ? m_vMADWDResults[0].GetNumElements() : 0));
    for (const KnVector<double>& row : m_vMADWDResults)
      for (double v : row) pIO->WriteDouble(v);
    // Cluster summary and pairs (no count: the reader takes BestNumClusters).
    pIO->WriteDouble(m_dClusterValue);
    pIO->WriteLong(m_iBestNumClusters);
    pIO->WriteBool(m_bClusterFlag);
    pIO->WriteLong(m_iClusterInt1);
    pIO->WriteLong(m_iClusterInt2);
    pIO->WriteString(m_sClusterLabel.GetCString());
    pIO->WriteDouble(m_dClusterQValue);
    for (const KnVector<int32_t>& pair : m_vClusterPairs) {
      pIO->WriteLong(pair[0]);
      pIO->WriteLong(pair[1]);
    }
    // Third compression list: label, min, mean, max.
    const KnVector<knAdjustVarFormat>& compression = m_vClusterCompressions[2];
    // Lists 0 and 1 are not part of the record.
    pIO->WriteLong(static_cast<int32_t>(compression.GetNumElements()));
    for (const knAdjustVarFormat& f : compression) {
      pIO->WriteString(f.label.GetCString());
      pIO->WriteDouble(f.minCount);
      pIO->WriteDouble(f.meanCount);
      pIO->WriteDouble(f.maxCount);
    }
    // Age-group labels of the clusters.
    pIO->WriteInt(static_cast<int32_t>(m_vAllClusterAgeGroupLabels.GetNumElements()));
    for (const KnVector<KnString>& labels : m_vAllClusterAgeGroupLabels) {
      pIO->WriteInt(static_cast<int32_t>(labels.GetNumElements()));
      for (const KnString& label : labels) pIO->WriteString(label.GetCString());
    }
    // Best-fit models and the cohort number.
    pIO->WriteShort(static_cast<int16_t>(m_vBestFitModels.GetNumElements()));
    // Each model writes its own part, and the cohort number follows the last one.
    // ReadBestFitModels takes the number there for that reason.
    for (const knTable& model : m_vBestFitModels) model.Write(pIO);
    pIO->WriteInt(m_iCohortNumber);
    // Cluster group labels.
    pIO->WriteLong(static_cast<int32_t>(m_vClusterGroupLabels.GetNumElements()));
    for (const KnString& label : m_vClusterGroupLabels) pIO->WriteString(label.GetCString());
    // Cluster MADWD record, behind its flag.
    pIO->WriteBool(m_pClusterMADWD != nullptr);
    // The flag in front tells the reader whether this part follows, so the flag and the record
    // must be tested on the same pointer.
    if (m_pClusterMADWD) m_pClusterMADWD->Write(pIO);
    pIO->Flush();
  });
}

// Start from a new object or call Init first: groups the file lacks keep their old members, and
// the covariance rows are added to those held. An exception partway leaves the groups read so far
// in place.
void knCalcData::Read(KnIO_File* pIO, double dFileVersion, double dProgramVersion) {
  KnWithCallpathConverting("Read()", kClass, [&] {
    if (pIO == nullptr) KnException::Generate("Invalid KnIO_File.", kClass);
    knRecordReadScope scope(pIO);
    // Field groups entered the record at the file versions tested here; an
    // older record lacks them and leaves their members as they are.
    const double F = dFileVersion;
    // The calls follow the order of the bytes, not of the versions: the covariance matrix (4.802)
    // comes before MADWD (4.702). A file of version 4.75 has MADWD but no matrix, so that one call
    // is skipped and the next reads on from the same position.
    ReadModelsAndTests(pIO, scope, F, dProgramVersion);
    if (F > 3.3) ReadCohortDescription(pIO, scope);
    ReadRunFlagsAndSelection(pIO, F);
    if (F >= 4.802) ReadVarCovar(pIO, scope);
    if (F >= 4.702) ReadMADWD(pIO, scope);
    if (F >= 5.0) {
      ReadClusterSummary(pIO, scope);
      ReadClusterCompression(pIO, scope);
      ReadClusterAgeGroupLabels(pIO, scope);
      ReadBestFitModels(pIO, scope, F);
      ReadClusterGroupLabels(pIO, scope);
      ReadClusterMADWD(pIO);
    }
  });
}

// The best fit, phi (program versions after 3.54, and files from 3.42 of
// programs before 3.44), the fitted models and the F tests.
void knCalcData::ReadModelsAndTests(KnIO_File* pIO, knRecordReadScope& scope, double fileVersion,
                                    double programVersion) {
  m_iBestFit = pIO->ReadShort();
  // Program 3.6 has phi whatever the file version, and so does program 3.43 with a file of 3.42.
  // Program 3.5 meets neither condition: no bytes are taken and m_dPHI stays as it is.
  if (programVersion > 3.54 || (fileVersion >= 3.42 && programVersion < 3.44)) m_dPHI = pIO->ReadDouble();

  int32_t n = pIO->ReadShort();
  // Checked before the list is made, since n sets how much is allocated. The std::max guards the
  // cast: -1 as an unsigned count would ask for 4294967295 tables.
  scope.CheckCount(n, kMinTableBytes, kReadSource);
  // Every table is made first and then read in place: appended one by one,
  // the tables read so far were copied whenever the list grew.
  m_vModels = KnVector<knTable>(static_cast<uint32_t>(std::max<int32_t>(n, 0)), 0, knTable());
  for (int32_t i = 0; i < n; ++i) m_vModels[static_cast<uint32_t>(i)].Read(pIO, fileVersion);

  n = pIO->ReadShort();
  scope.CheckCount(n, knFTest::kRecordBytes, kReadSource);
  m_vFTests.RemoveAllElements();
  for (int32_t i = 0; i < n; ++i) {
    m_vFTests.AddElement(knFTest());
    // Read into the element already in the list, which saves copying a filled test.
    m_vFTests[static_cast<uint32_t>(i)].Read(pIO);
  }
}

// Comparison and good-cohort flags, the bad-cohort text and the label parts.
void knCalcData::ReadCohortDescription(KnIO_File* pIO, knRecordReadScope& scope) {
  m_bIsCohortComparison = pIO->ReadBool();
  m_bGoodCohort = pIO->ReadBool();
  KnString text;
  ReadTerminated(pIO, text);
  // Goes through the setter so that the display form is built along with the plain text.
  SetCohortBadDescription(text);
  const int32_t n = pIO->ReadShort();
  scope.CheckCount(n, kMinStringBytes, kReadSource);
  KnVector<KnString> parts;
  for (int32_t i = 0; i < n; ++i) {
    ReadTerminated(pIO, text);
    parts.AddElement(text);
  }
  SetCohortLabel(parts);
}

// Jump and comparability-ratio flags, the 0.5 flag and the selected model.
void knCalcData::ReadRunFlagsAndSelection(KnIO_File* pIO, double fileVersion) {
  // The limits build on one another: a file of version 4.5 has the two run flags and the 0.5 flag
  // but not the selected model, whose members then keep their values.
  if (fileVersion >= 4.321) {
    m_bJumpRun = pIO->ReadBool();
    m_bComparabilityRun = pIO->ReadBool();
  }
  if (fileVersion >= 4.402) m_bPointFiveAdded = pIO->ReadBool();
  if (fileVersion >= 4.6) {
    m_iSelectedModelSelTest = pIO->ReadLong();
    m_iSelectedModelBICBestKNNum = pIO->ReadShort();
    m_iSelectedModelBIC3BestKNNum = pIO->ReadShort();
    m_dSelectedModelBICDelta = pIO->ReadDouble();
    m_dSelectedModelBIC3Delta = pIO->ReadDouble();
    m_dSelectedModelThreshold = pIO->ReadDouble();
    m_dSelectedModelDValue = pIO->ReadDouble();
  }
}

// The n x n variance-covariance matrix, row by row (appended to the rows
// held).
void knCalcData::ReadVarCovar(KnIO_File* pIO, knRecordReadScope& scope) {
  const int32_t n = pIO->ReadShort();
  // A matrix of 100 rows needs 10000 values of 8 bytes. The product is taken in 64 bits, and a
  // negative n is multiplied by 1 so that it stays negative: -3 times -3 would pass as 9.
  scope.CheckCount(static_cast<int64_t>(n) * (n < 0 ? 1 : n), 8, kReadSource);
  for (int32_t i = 0; i < n; ++i) {
    KnVector<double> row;
    for (int32_t j = 0; j < n; ++j) row.AddElement(pIO->ReadDouble());
    m_vVarCovar.AddElement(row);
  }
}

// MADWD flag and value and the rows x cols result table; an empty table
// leaves the rows held.
void knCalcData::ReadMADWD(KnIO_File* pIO, knRecordReadScope& scope) {
  m_bMADWD = pIO->ReadBool();
  m_dMADWDValue = pIO->ReadDouble();
  const int32_t rows = pIO->ReadShort();
  const int32_t cols = pIO->ReadShort();
  scope.CheckCount(rows, 0, kReadSource);
  scope.CheckCount(cols, 0, kReadSource);
  if (rows <= 0 || cols <= 0) return;
  // Both factors are positive here, so the product is the real number of values: 3 rows of 5
  // columns need 15 * 8 = 120 bytes.
  scope.CheckCount(static_cast<int64_t>(rows) * cols, 8, kReadSource);
  m_vMADWDResults.RemoveAllElements();
  for (int32_t i = 0; i < rows; ++i) {
    KnVector<double> row;
    for (int32_t j = 0; j < cols; ++j) row.AddElement(pIO->ReadDouble());
    m_vMADWDResults.AddElement(row);
  }
}

// The cluster values and one pair per cluster of the best number.
void knCalcData::ReadClusterSummary(KnIO_File* pIO, knRecordReadScope& scope) {
  m_dClusterValue = pIO->ReadDouble();
  m_iBestNumClusters = pIO->ReadLong();
  m_bClusterFlag = pIO->ReadBool();
  m_iClusterInt1 = pIO->ReadLong();
  m_iClusterInt2 = pIO->ReadLong();
  ReadTerminated(pIO, m_sClusterLabel);
  m_dClusterQValue = pIO->ReadDouble();

  // The 8 bytes are the two Longs of a pair. The count was read near the start of the group, but
  // the pairs themselves begin after the Q value.
  scope.CheckCount(m_iBestNumClusters, 8, kReadSource);
  // AddClusterPair appends, so pairs left from earlier use must go or their number would no longer
  // match m_iBestNumClusters.
  m_vClusterPairs.RemoveAllElements();
  for (int32_t i = 0; i < m_iBestNumClusters; ++i) {
    const int32_t a = pIO->ReadLong();
    const int32_t b = pIO->ReadLong();
    AddClusterPair(a, b);
  }
}

// The third compression list: label, min, mean and max count per entry.
void knCalcData::ReadClusterCompression(KnIO_File* pIO, knRecordReadScope& scope) {
  const int32_t n = pIO->ReadLong();
  scope.CheckCount(n, kMinCompressionBytes, kReadSource);
  KnVector<knAdjustVarFormat>& compression = m_vClusterCompressions[2];
  // Just list 2 is replaced; lists 0 and 1 keep what they hold.
  compression.RemoveAllElements();
  for (int32_t i = 0; i < n; ++i) {
    knAdjustVarFormat f;
    ReadTerminated(pIO, f.label);
    f.minCount = pIO->ReadDouble();
    f.meanCount = pIO->ReadDouble();
    f.maxCount = pIO->ReadDouble();
    compression.AddElement(f);
  }
}

// One list of age-group labels per cluster.
void knCalcData::ReadClusterAgeGroupLabels(KnIO_File* pIO, knRecordReadScope& scope) {
  const int32_t n = pIO->ReadInt();
  // The 4 bytes are the Int count that opens a cluster's list, present even if the list has no
  // labels.
  scope.CheckCount(n, 4, kReadSource);
  m_vAllClusterAgeGroupLabels.RemoveAllElements();
  for (int32_t i = 0; i < n; ++i) {
    const int32_t m = pIO->ReadInt();
    scope.CheckCount(m, kMinStringBytes, kReadSource);
    KnVector<KnString> labels;
    for (int32_t j = 0; j < m; ++j) {
      KnString label;
      ReadTerminated(pIO, label);
      labels.AddElement(label);
    }
    m_vAllClusterAgeGroupLabels.AddElement(labels);
  }
}

// The best-fit models, then the cohort number.
void knCalcData::ReadBestFitModels(KnIO_File* pIO, knRecordReadScope& scope, double fileVersion) {
  const int32_t n = pIO->ReadShort();
  scope.CheckCount(n, kMinTableBytes, kReadSource);
  m_vBestFitModels.RemoveAllElements();
  for (int32_t i = 0; i < n; ++i) {
    m_vBestFitModels.AddElement(knTable());
    // These tables use the same layout and the same file version as the models at the start of the
    // record.
    m_vBestFitModels[static_cast<uint32_t>(i)].Read(pIO, fileVersion);
  }
  m_iCohortNumber = pIO->ReadInt();
}

void knCalcData::ReadClusterGroupLabels(KnIO_File* pIO, knRecordReadScope& scope) {
  const int32_t n = pIO->ReadLong();
  // An entry can be as short as its terminator, so one byte per label is the lower bound used for
  // the count.
  scope.CheckCount(n, kMinStringBytes, kReadSource);
  m_vClusterGroupLabels.RemoveAllElements();
  for (int32_t i = 0; i < n; ++i) {
    KnString label;
    ReadTerminated(pIO, label);
    m_vClusterGroupLabels.AddElement(label);
  }
}

// A flag, then the cluster MADWD record when it is set.
void knCalcData::ReadClusterMADWD(KnIO_File* pIO) {
  // A cleared flag has no bytes behind it and leaves the record already held in place.
  if (!pIO->ReadBool()) return;
  // Reads into a separate object first, so an exception during the read leaves the held record as
  // it was.
  auto madwd = std::make_unique<knClusterMADWD>();
  madwd->Read(pIO);
  m_pClusterMADWD = std::move(madwd);
}
