#pragma once
// The AAPC tools (call-path class "knAAPCTools"): turn the AAPC range
// settings of an output into x ranges with labels, decide whether a model
// failed its MADWD test and word the MADWD warnings. The Trends tables, the
// graph legends and the exports use them.
//
// Ranges from the output display options (GetAAPCRanges): "AAPC Full
// Range"; the entries of the string "AAPC EndRanges" chosen by bits 64 and
// 128 of "AAPC End Ranges" ("Last n Obs.", the last n x values); the entries
// of the string "AAPC Custom Ranges" chosen by bits 64, 128 and 256 of
// "AAPC Custom Ranges" (start-end, both x values of the model). An entry
// that is not a number, out of bounds or not two x values gives no range.
//
// Labels of the session's ranges (CreateAAPCRangeLabels), in the order in
// which knTable::RunAAPCCalc computes the AAPCs, so label i names AAPC i:
// "Full Range", "Last n" for each count n that RunAAPCCalc keeps (0 < n <=
// the included x values: with excluded points those up to
// NV_LAST_INCLUDED_INDEX, plus the two jump rows of a jump record), "Custom
// Range i" for each start / end pair.
// Thread safety: stateless.

#include <string>
#include <vector>

#include "core/KnVector.h"
#include "results/knRange.h"

class BasicTrendKNResults;
class ComparisonAAPC;
class DataExportOptions;
class OutputDisplayOptions;
class knCalcData;
class knCalcHandler;
class knAAPCValue;
class knSession;
class knTable;

namespace Trendknot_MS_ExcelFuncs {

// x values of a model: column 1 of its graph matrix, in matrix order.
std::vector<double> GetModelXValues(const knTable& model);

// Fills both lists for the model (cleared first): full range, end ranges,
// custom ranges.
void GetAAPCRanges(const OutputDisplayOptions& options, const knTable& model, std::vector<knRange>& ranges,
                   std::vector<std::string>& labels);
// Append one range each, or nothing.
void GetAAPCEndRange(const std::string& count, const std::vector<double>& x, std::vector<std::string>& labels,
                     std::vector<knRange>& ranges);
void GetAAPCCustomRanges(const std::string& range, const std::vector<double>& x, std::vector<std::string>& labels,
                         std::vector<knRange>& ranges);
// True when both values occur (exactly) among the x values.
bool FindInVector(const std::vector<double>& x, double dLower, double dUpper);

// The labels of the AAPCs RunAAPCCalc computes for the session's ranges.
void CreateAAPCRangeLabels(const knSession& session, const knTable& model, bool bJump,
                           std::vector<std::string>& labels);

// Model index of a number of trendknots: k - NV_MIN_KNOTS, 0 when k or the
// difference is negative.
int GetModelIndexFromTrendknotIndex(int iTrendknots, const knSession& session);

// True only when the session uses MADWD, the record exists and is good, it
// has MADWD results and the model did not pass; a KnException while reading
// the model also counts as failed.
bool IsMADWDModelFailedWithModelIndex(const knSession& session, const knCalcData* pRecord, int iModelIndex);
bool IsMADWDModelFailedWithKnIndex(const knSession& session, const knCalcData* pRecord, int iTrendknots);

// The warning texts, each ending in NV_MADWD_MIN_PPD ("%14.2f", trimmed).
std::string GetMADWDWarningMessage(const knSession& session);
std::string GetMADWDCohortWarningMessage(const knSession& session);
std::string GetMADWDDelayModelWarningMessage(const knSession& session);

// The model summary the AAPC comparison needs, from a fitted model: the
// distinct x values in ascending order, the trendknots, the model's UDF, and
// the general parameters with segment j's slope at entry 2j and its standard
// error at row 2j, column 2 (j from 1).
void PrepareModelResults(const knTable& model, double dAlpha, BasicTrendKNResults& out);
// The difference of two models' AAPCs over [dStart, dEnd] (both models over
// the same range) at level dAlpha; the result table is out.mResults.
void CompareModelAAPCs(const knTable& first, const knTable& second, double dStart, double dEnd, double dAlpha,
                       ComparisonAAPC& out);

// The interval of AAPC iAAPCIndex, or, when its range lies wholly inside one
// segment of the model (the first such segment), that segment's APC
// interval; the chosen limits are stored back into the AAPC and returned.
// An index outside the list raises a KnException.
void SelectConfidenceIntervals(const knTable& model, KnVector<knAAPCValue>& aapcs, double& dUpperLimit,
                               double& dLowerLimit, int iAAPCIndex);

}  // namespace Trendknot_MS_ExcelFuncs
