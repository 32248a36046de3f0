/*
 * Turns AAPC range settings into ranges and labels, and answers questions about fitted models.
 * GetAAPCRanges reads the display options through the parsing helpers, with the model's x values
 * as reference, while CreateAAPCRangeLabels works from the session's ranges. PrepareModelResults
 * copies a model into the engine's form so that CompareModelAAPCs can compare two of them.
 * SelectConfidenceIntervals gives an AAPC the limits of a segment's APC when that segment covers
 * its range. The MADWD functions tell whether a model failed the test and word the warnings.
 */
#include "display/knAAPCTools.h"

#include <cerrno>
#include <cstdlib>
#include <set>

#include "core/KnText.h"
#include "core/OneDimensionArray.h"
#include "engine/actions/BasicTrendKNResults.h"
#include "engine/actions/ComparisonAAPC.h"
#include "results/knAAPCValue.h"

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "display/knTableText.h"
#include "results/knCalcData.h"
#include "results/knTable.h"
#include "session/OutputDisplayOptions.h"
#include "session/knSession.h"

namespace Trendknot_MS_ExcelFuncs {
namespace {

constexpr const char* kClass = "knAAPCTools";

// Empty parts between commas are kept, since callers pick parts by position: "5,,10" gives three
// parts with the second empty. A blank text gives no parts at all.
std::vector<std::string> SplitAtCommas(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    parts.push_back(KnTrim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start), kKnSpaceTab));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (parts.size() == 1 && parts[0].empty()) parts.clear();
  return parts;
}

// The whole text as a number; false for anything else.
bool ParseNumber(const std::string& text, double& value) {
  if (text.empty()) return false;
  // strtod sets errno on a range error but does not clear it on success, so an old value would
  // reject a good number.
  errno = 0;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  // The conversion must reach the end of the text, so "5x" is refused, and so is "1e999", which
  // overflows.
  return errno == 0 && end != nullptr && *end == '\0';
}

// Accepts a sign, so "-3" is parsed as a number; the caller has to test the range.
bool ParseCount(const std::string& text, long& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, 10);
  return errno == 0 && end != nullptr && *end == '\0';
}

std::string MinPPDText(const knSession& session) {
  return knTableText::FixedTrimmed(14, 2, session.GetDouble(knSession::NV_MADWD_MIN_PPD));
}

}  // namespace

// Gives the first column of the graph matrix in row order, with repeated values kept. Callers use
// its first and last elements as the ends of a range, so the rows need to be in ascending order.
std::vector<double> GetModelXValues(const knTable& model) {
  const kn::Matrix& m = model.GetGraphMatrix();
  std::vector<double> x;
  if (m.Ncols() < 1) return x;
  for (int32_t r = 1; r <= m.Nrows(); ++r) x.push_back(m(r, 1));
  return x;
}

// Compares exactly, without tolerance, and both limits must be present; one value may serve as
// both. An empty list gives false.
bool FindInVector(const std::vector<double>& x, double dLower, double dUpper) {
  bool lower = false, upper = false;
  for (double v : x) {
    lower = lower || v == dLower;
    upper = upper || v == dUpper;
  }
  return lower && upper;
}

// With x from 2000 to 2010, a count of 5 gives the range 2006 to 2010. A count that is not a
// number, not positive or larger than x adds nothing, so labels and ranges stay the same length.
void GetAAPCEndRange(const std::string& count, const std::vector<double>& x, std::vector<std::string>& labels,
                     std::vector<knRange>& ranges) {
  long n = 0;
  if (!ParseCount(count, n) || n <= 0 || n > static_cast<long>(x.size())) return;
  labels.push_back("Last " + std::to_string(n) + " Obs.");
  ranges.emplace_back(x[x.size() - static_cast<size_t>(n)], x.back());
}

void GetAAPCCustomRanges(const std::string& range, const std::vector<double>& x, std::vector<std::string>& labels,
                         std::vector<knRange>& ranges) {
  // The first dash divides the text, so one that starts with a dash, such as "-5-10", adds
  // nothing, nor does one whose only dash comes last.
  const size_t dash = range.find('-');
  if (dash == std::string::npos || dash == 0 || dash + 1 >= range.size()) return;
  const std::string startText = KnTrim(range.substr(0, dash), kKnSpaceTab);
  const std::string endText = KnTrim(range.substr(dash + 1), kKnSpaceTab);
  double start = 0.0, end = 0.0;
  if (!ParseNumber(startText, start) || !ParseNumber(endText, end)) return;
  if (!FindInVector(x, start, end)) return;
  // The label keeps the numbers as typed, apart from outer blanks, so "1990.0 - 2000" becomes
  // "1990.0-2000".
  labels.push_back(startText + "-" + endText);
  ranges.emplace_back(start, end);
}

void GetAAPCRanges(const OutputDisplayOptions& options, const knTable& model, std::vector<knRange>& ranges,
                   std::vector<std::string>& labels) {
  KnWithCallpath("GetAAPCRanges()", kClass, [&] {
    // Both lists are cleared and then grow in step, so label i always belongs to range i.
    ranges.clear();
    labels.clear();
    const std::vector<double> x = GetModelXValues(model);
    if (options.GetBool(OutputDisplayOptions::OO_AAPC_FULL_RANGE) && !x.empty()) {
      labels.emplace_back("Full Range");
      ranges.emplace_back(x.front(), x.back());
    }
    const std::vector<std::string> ends =
        SplitAtCommas(options.GetString(OutputDisplayOptions::OS_AAPC_END_RANGES).GetCString());
    const int endBits = options.GetInt(OutputDisplayOptions::OO_AAPC_END_RANGES);
    // Each bit switches on the part at its own position: with "5,10" and only 128 set, the result
    // is the last 10 observations and the 5 is ignored.
    if ((endBits & 64) != 0 && !ends.empty()) GetAAPCEndRange(ends[0], x, labels, ranges);
    if ((endBits & 128) != 0 && ends.size() >= 2) GetAAPCEndRange(ends[1], x, labels, ranges);
    const std::vector<std::string> customs =
        SplitAtCommas(options.GetString(OutputDisplayOptions::OS_AAPC_CUSTOM_RANGES).GetCString());
    const int customBits = options.GetInt(OutputDisplayOptions::OO_AAPC_CUSTOM_RANGES);
    const int bits[3] = {64, 128, 256};
    // At most three custom ranges are read, and a bit without a matching part has no effect.
    for (size_t i = 0; i < 3 && i < customs.size(); ++i)
      if ((customBits & bits[i]) != 0) GetAAPCCustomRanges(customs[i], x, labels, ranges);
  });
}

void CreateAAPCRangeLabels(const knSession& session, const knTable& model, bool bJump,
                           std::vector<std::string>& labels) {
  KnWithCallpath("CreateAAPCRangeLabels()", kClass, [&] {
    labels.clear();
    const knAAPCRanges ranges = session.GetAAPCRanges();
    // The included x values, counted as RunAAPCCalc counts them.
    const int32_t rows = model.GetGraphMatrix().Nrows();
    const int32_t iFirst = session.GetInt(knSession::NV_FIRST_INCLUDED_INDEX);
    const int32_t iLast = session.GetInt(knSession::NV_LAST_INCLUDED_INDEX);
    // Indexes count from 0 and rows from 1. With first index 2, last index 9 and excluded points,
    // rows 3 to 10 give a count of 8; bJump moves the end to row 12 and the count to 10.
    const int32_t rFirst = iFirst < 0 ? 1 : iFirst + 1;
    int32_t rLast = rows;
    if (session.GetBool(knSession::NV_HAS_EXCLUDED_POINTS) && iLast >= 0) rLast = iLast + 1 + (bJump ? 2 : 0);
    const int32_t count = rLast >= rFirst ? rLast - rFirst + 1 : 0;
    if (ranges.GetFullRange() && count > 0) labels.emplace_back("Full Range");
    const KnVector<int32_t> last = ranges.GetLastObsVector();
    for (uint32_t i = 0; i < last.GetNumElements(); ++i) {
      // A count larger than the included observations gets no label, just as a full range gets
      // none when nothing is included. Callers match labels by position, so this test must agree
      // with the one that makes the AAPCs.
      const int32_t n = last.GetElement(i);
      if (n > 0 && n <= count) labels.push_back("Last " + std::to_string(n));
    }
    const uint32_t starts = ranges.GetStartRangeVector().GetNumElements();
    const uint32_t ends = ranges.GetEndRangeVector().GetNumElements();
    // Custom ranges are numbered from 1 and need both a start and an end, so the shorter list sets
    // how many there are.
    for (uint32_t j = 0; j < starts && j < ends; ++j) labels.push_back("Custom Range " + std::to_string(j + 1));
  });
}

void PrepareModelResults(const knTable& model, double dAlpha, BasicTrendKNResults& out) {
  const int32_t k = static_cast<int32_t>(model.GetNumTrendknots());
  out.lKNNum = k;
  out.lMBETA = 2;
  out.paramResults.lKNNum = k;
  out.paramResults.lMBETA = 2;
  out.dAAPCSigLevel = dAlpha;
  out.dDegreeFreedom = model.GetUDF();
  out.paramResults.dDegreeFreedom = model.GetUDF();
  // The set sorts the x values and drops repeats, so rows 1, 1, 2, 3 give three observations.
  std::set<double> xs;
  const kn::Matrix& gm = model.GetGraphMatrix();
  for (int32_t r = 1; r <= gm.Nrows() && gm.Ncols() >= 1; ++r) xs.insert(gm(r, 1));
  out.cvObsX.ReSize(static_cast<int32_t>(xs.size()));
  int32_t i = 1;
  for (double x : xs) out.cvObsX(i++) = x;
  out.cvTau.ReSize(k);
  // cvTau counts from 1 and the model's trendknots from 0, hence the shift by one.
  for (int32_t j = 1; j <= k; ++j) out.cvTau(j) = model.GetTrendknot(static_cast<uint32_t>(j - 1)).GetValue();
  // Each of the k + 1 segments takes two rows, and the slope of segment j goes to row 2j with its
  // standard error in column 2. For k = 2 there are six rows, with slopes in 2, 4 and 6.
  kn::Matrix general(2 * k + 2, 4);
  kn::ColumnVector parameters(2 + 2 * k);
  for (int32_t j = 1; j <= k + 1 && j <= static_cast<int32_t>(model.GetNumLineSegments()); ++j) {
    const knBetaCoefficient& slope = model.GetLineSegment(static_cast<uint32_t>(j - 1)).GetSlope();
    general(2 * j, 2) = slope.GetSE();
    parameters(2 * j) = slope.GetBHat();
  }
  out.paramResults.capmGeneralPara = OneDimensionArray<kn::Matrix>(1);
  out.paramResults.capmGeneralPara[0] = general;
  out.paramResults.cvGeneralPara = parameters;
}

void CompareModelAAPCs(const knTable& first, const knTable& second, double dStart, double dEnd, double dAlpha,
                       ComparisonAAPC& out) {
  BasicTrendKNResults a, b;
  PrepareModelResults(first, dAlpha, a);
  PrepareModelResults(second, dAlpha, b);
  out.dAlpha = dAlpha;
  out.cvRanges.ReSize(4);
  // Both models are compared over the same range, so start and end are entered twice, as elements
  // 1 and 2 and again as 3 and 4.
  out.cvRanges(1) = out.cvRanges(3) = dStart;
  out.cvRanges(2) = out.cvRanges(4) = dEnd;
  out.compareAAPC(a, b);
}

void SelectConfidenceIntervals(const knTable& model, KnVector<knAAPCValue>& aapcs, double& dUpperLimit,
                               double& dLowerLimit, int iAAPCIndex) {
  KnWithCallpath("SelectConfidenceIntervals()", kClass, [&] {
    // The sign is tested before the cast, since a negative index would turn into a large unsigned
    // number.
    if (iAAPCIndex < 0 || static_cast<uint32_t>(iAAPCIndex) >= aapcs.GetNumElements())
      KnException::Generate("The AAPC index is outside the list of AAPCs.", kClass);
    knAAPCValue& aapc = aapcs.GetElement(static_cast<uint32_t>(iAAPCIndex));
    dLowerLimit = aapc.GetAAPC().GetLower();
    dUpperLimit = aapc.GetAAPC().GetUpper();
    for (uint32_t j = 0; j < model.GetNumLineSegments(); ++j) {
      const knLineSegment& segment = model.GetLineSegment(j);
      // The segment must cover the whole range, ends included, and the first match wins. With a
      // segment from 1990 to 2000, an AAPC for 1995 to 2000 takes its APC limits, while one for
      // 1995 to 2005 is not covered by it.
      if (aapc.GetRangeStart() >= segment.GetRange().GetStart() && aapc.GetRangeEnd() <= segment.GetRange().GetEnd()) {
        dLowerLimit = segment.GetAPC().GetLower();
        dUpperLimit = segment.GetAPC().GetUpper();
        break;
      }
    }
    // The chosen limits are written into the caller's list as well as the two output arguments, so
    // both agree afterwards.
    aapc.GetAAPCToChange().SetLower(dLowerLimit);
    aapc.GetAAPCToChange().SetUpper(dUpperLimit);
  });
}

// With a minimum of 1, three trendknots give index 2. Anything below the minimum, negative numbers
// included, gives 0, and no upper bound is tested.
int GetModelIndexFromTrendknotIndex(int iTrendknots, const knSession& session) {
  if (iTrendknots < 0) return 0;
  const int index = iTrendknots - session.GetInt(knSession::NV_MIN_KNOTS);
  return index < 0 ? 0 : index;
}

bool IsMADWDModelFailedWithModelIndex(const knSession& session, const knCalcData* pRecord, int iModelIndex) {
  if (!session.GetBool(knSession::NV_MADWD) || pRecord == nullptr || !pRecord->GetIsThisAGoodCohort()) return false;
  // A record without MADWD results counts as not failed.
  if (pRecord->GetMADWDResults().GetNumElements() == 0) return false;
  try {
    return !pRecord->GetModel(iModelIndex).GetPassedMADWD();
  } catch (const KnException&) {
    // If the model cannot be read, for instance because the index throws, it counts as failed
    // rather than ending the caller's output.
    return true;
  }
}

// A count below the minimum is raised to index 0, so the answer is then that of the first model.
bool IsMADWDModelFailedWithKnIndex(const knSession& session, const knCalcData* pRecord, int iTrendknots) {
  return IsMADWDModelFailedWithModelIndex(session, pRecord, GetModelIndexFromTrendknotIndex(iTrendknots, session));
}

// The threshold is read from the session on each call, so the text follows the current setting. It
// comes last in the sentence, with no full stop after it.
std::string GetMADWDWarningMessage(const knSession& session) {
  return "This model has failed the MADWD test.  There was at least one occurrence of consecutive line segments "
         "where the difference between the APC's was less than " +
         MinPPDText(session);
}

std::string GetMADWDCohortWarningMessage(const knSession& session) {
  return "Some models have failed the MADWD test.  There was at least one occurrence of consecutive line segments "
         "where the difference between the APC's was less than " +
         MinPPDText(session);
}

std::string GetMADWDDelayModelWarningMessage(const knSession& session) {
  return "One or more of the models has failed the MADWD test.  There was at least one occurrence of consecutive "
         "line segments where the difference between the APC's was less than " +
         MinPPDText(session);
}

}  // namespace Trendknot_MS_ExcelFuncs
