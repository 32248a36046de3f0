/*
 * Checks stored display options against one constant table of limits while they are read.
 * ReadChecked takes a run of doubles whose position is the option id and passes each to Error,
 * which finds the table row by list and id and returns a message, or empty text when the value is
 * acceptable. The first message ends the read with an exception. No state is kept between calls.
 */
#include "session/knDisplayOptionRanges.h"

#include <cmath>
#include <limits>

#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "session/GraphDisplayOptions.h"
#include "session/OutputDisplayOptions.h"

namespace {

using O = OutputDisplayOptions;
using G = GraphDisplayOptions;
using L = knDisplayOptionRanges;

// Selects how Error compares: kInt values arrive as doubles and are judged with room for the
// fraction that truncation drops, kReal values are compared with the limits as they are.
enum Kind : int32_t { kInt, kReal };

struct OptionRange {
  L::List list;
  int32_t id;
  const char* name;
  Kind kind;
  // Limits are doubles even for kInt, so that 4294967295 fits and Error can compute min - 1 and
  // max + 1 without integer overflow, as for a row ending at 2147483647.
  double min;
  double max;
};

constexpr double kIntMin = std::numeric_limits<int32_t>::min();
constexpr double kIntMax = std::numeric_limits<int32_t>::max();
// Real options without a practical limit use this and its negative. The min() of a double would
// not do as the lower end, since it is the smallest positive normal value.
constexpr double kRealMax = std::numeric_limits<double>::max();
// Font sizes in points: the font dialog's range.
constexpr double kFontMin = 1;
// Shared by kInt and kReal rows, with different results at the edge: 1638.5 passes for
// GR_FONT_TITLE_SIZE, where it reads as 1638, but fails for GO_TITLE_FONT_SIZE.
constexpr double kFontMax = 1638;

constexpr L::List kOut = L::OUTPUT_OPTIONS;
constexpr L::List kReg = L::GRAPH_REGISTRY_OPTIONS;
constexpr L::List kPlain = L::GRAPH_OPTIONS;

// Every option of the three lists, in id order within each list.
constexpr OptionRange kRanges[] = {
    {kOut, O::OO_DATA_X_PREC, "OO_DATA_X_PREC", kInt, 0, 10},
    {kOut, O::OO_DATA_Y_PREC, "OO_DATA_Y_PREC", kInt, 0, 10},
    {kOut, O::OO_MODEL_SSE_PREC, "OO_MODEL_SSE_PREC", kInt, 0, 10},
    {kOut, O::OO_MODEL_KNOT_PREC, "OO_MODEL_KNOT_PREC", kInt, 0, 10},
    {kOut, O::OO_MODEL_PARAM_PREC, "OO_MODEL_PARAM_PREC", kInt, 0, 10},
    {kOut, O::OO_MODEL_FSTAT_PREC, "OO_MODEL_FSTAT_PREC", kInt, 3, 10},
    {kOut, O::OO_MODEL_SHOW_INFO, "OO_MODEL_SHOW_INFO", kInt, 0, 1},
    {kOut, O::OO_MODEL_SHOW_KNOTS, "OO_MODEL_SHOW_KNOTS", kInt, 0, 1},
    {kOut, O::OO_MODEL_SHOW_COEFFICIENTS, "OO_MODEL_SHOW_COEFFICIENTS", kInt, 0, 1},
    {kOut, O::OO_MODEL_SHOW_APCS, "OO_MODEL_SHOW_APCS", kInt, 0, 1},
    {kOut, O::OO_MODEL_SEGMENT_RANGE_PREC, "OO_MODEL_SEGMENT_RANGE_PREC", kInt, 0, 10},
    {kOut, O::OO_DATA_SHOW_APCS, "OO_DATA_SHOW_APCS", kInt, 0, 1},
    {kOut, O::OO_DATA_APC_PREC, "OO_DATA_APC_PREC", kInt, 0, 10},
    {kOut, O::OO_MODEL_SHOW_COVARIANCE, "OO_MODEL_SHOW_COVARIANCE", kInt, 0, 1},
    {kOut, O::OO_MODEL_COVARIANCE_PREC, "OO_MODEL_COVARIANCE_PREC", kInt, 0, 10},
    {kOut, O::OO_MODEL_SHOW_CORRELATION, "OO_MODEL_SHOW_CORRELATION", kInt, 0, 1},
    {kOut, O::OO_MODEL_CORRELATION_PREC, "OO_MODEL_CORRELATION_PREC", kInt, 0, 10},
    {kOut, O::OO_MODEL_SHOW_AAPCS, "OO_MODEL_SHOW_AAPCS", kInt, 0, 1},
    {kOut, O::OO_MODEL_AAPC_PREC, "OO_MODEL_AAPC_PREC", kInt, 0, 10},
    {kOut, O::OO_AAPC_FULL_RANGE, "OO_AAPC_FULL_RANGE", kInt, 0, 1},
    // Bit masks over the entries of a range list.
    {kOut, O::OO_AAPC_END_RANGES, "OO_AAPC_END_RANGES", kInt, 0, kIntMax},
    {kOut, O::OO_AAPC_START_RANGES, "OO_AAPC_START_RANGES", kInt, kIntMin, kIntMax},
    {kOut, O::OO_AAPC_CUSTOM_RANGES, "OO_AAPC_CUSTOM_RANGES", kInt, 0, kIntMax},
    // Lengths of the range lists.
    {kOut, O::OO_AAPC_STRL_END_RANGES, "OO_AAPC_STRL_END_RANGES", kInt, 0, kIntMax},
    {kOut, O::OO_AAPC_STRL_START_RANGES, "OO_AAPC_STRL_START_RANGES", kInt, 0, kIntMax},
    {kOut, O::OO_AAPC_STRL_CUSTOM_RANGES, "OO_AAPC_STRL_CUSTOM_RANGES", kInt, 0, kIntMax},
    {kOut, O::OO_AAPC_STRL_FINAL_RANGES, "OO_AAPC_STRL_FINAL_RANGES", kInt, 0, kIntMax},
    {kOut, O::OO_TREND_SHOW_KNOTS, "OO_TREND_SHOW_KNOTS", kInt, 0, 1},
    {kOut, O::OO_TREND_KNOT_PREC, "OO_TREND_KNOT_PREC", kInt, 0, 10},
    {kOut, O::OO_TREND_APC_PREC, "OO_TREND_APC_PREC", kInt, 0, 10},
    {kOut, O::OO_DATA_SE_PREC, "OO_DATA_SE_PREC", kInt, 0, 10},
    {kOut, O::OO_COMPARISON_PVALUE_PREC, "OO_COMPARISON_PVALUE_PREC", kInt, 3, 10},
    {kOut, O::OO_COMPARISON_SIG_LEVEL_PREC, "OO_COMPARISON_SIG_LEVEL_PREC", kInt, 0, 10},
    {kOut, O::OO_DATA_SHOW_SES, "OO_DATA_SHOW_SES", kInt, 0, 1},
    {kOut, O::OO_MODEL_JUMP_PREC, "OO_MODEL_JUMP_PREC", kInt, 0, 10},
    {kOut, O::OO_MODEL_CR_PREC, "OO_MODEL_CR_PREC", kInt, 0, 10},
    {kOut, O::OO_MODEL_SHOW_JUMP, "OO_MODEL_SHOW_JUMP", kInt, 0, 1},
    {kOut, O::OO_MODEL_SHOW_CR, "OO_MODEL_SHOW_CR", kInt, 0, 1},
    {kOut, O::OO_DATA_MATRIX_PREC, "OO_DATA_MATRIX_PREC", kInt, 0, 10},
    {kOut, O::OO_DATA_SHOW_MATRIX, "OO_DATA_SHOW_MATRIX", kInt, 0, 1},
    {kOut, O::OO_MADWD_PREC, "OO_MADWD_PREC", kInt, 0, 10},
    {kOut, O::OO_TREND_T_PVALUE_PREC, "OO_TREND_T_PVALUE_PREC", kInt, 3, 10},
    {kOut, O::OO_TREND_APC_RANGE_PREC, "OO_TREND_APC_RANGE_PREC", kInt, 0, 10},
    {kOut, O::OO_TREND_PVALUE_PREC, "OO_TREND_PVALUE_PREC", kInt, 3, 10},
    {kOut, O::OO_DECIMAL_SEPARATOR, "OO_DECIMAL_SEPARATOR", kInt, 0, 1},
    {kOut, O::OO_CLUSTER_PARAM_PREC, "OO_CLUSTER_PARAM_PREC", kInt, 0, 10},
    {kOut, O::OO_CLUSTER_KNOT_PREC, "OO_CLUSTER_KNOT_PREC", kInt, 0, 10},
    {kOut, O::OO_CLUSTER_SEGMENT_RANGE_PREC, "OO_CLUSTER_SEGMENT_RANGE_PREC", kInt, 0, 10},
    {kOut, O::OO_CLUSTER_APC_PREC, "OO_CLUSTER_APC_PREC", kInt, 0, 10},
    {kOut, O::OO_CLUSTER_MADWD_PREC, "OO_CLUSTER_MADWD_PREC", kInt, 0, 10},
    {kOut, O::OO_CLUSTER_QSTAR_PREC, "OO_CLUSTER_QSTAR_PREC", kInt, 0, 10},

    {kReg, G::GR_COLOR, "GR_COLOR", kInt, 0, 2},
    {kReg, G::GR_SYMBOL, "GR_SYMBOL", kInt, 0, 9},  // ten marker shapes
    {kReg, G::GR_SYMBOL_SIZE, "GR_SYMBOL_SIZE", kInt, 0, 20},
    {kReg, G::GR_SHOW_GRID, "GR_SHOW_GRID", kInt, 0, 1},
    {kReg, G::GR_LINE_WIDTH, "GR_LINE_WIDTH", kInt, 0, 10},
    {kReg, G::GR_SHOW_LEGEND, "GR_SHOW_LEGEND", kInt, 0, 1},
    {kReg, G::GR_LEGEND_PRECISION, "GR_LEGEND_PRECISION", kInt, 0, 10},
    {kReg, G::GR_COMP_SYMBOL, "GR_COMP_SYMBOL", kInt, 0, 9},
    {kReg, G::GR_SHOW_APC_RANGES, "GR_SHOW_APC_RANGES", kInt, 0, 1},
    {kReg, G::GR_LEGEND_LOCATION, "GR_LEGEND_LOCATION", kInt, 0, 4},
    {kReg, G::GR_TRENDKNOT_LABELS, "GR_TRENDKNOT_LABELS", kInt, 0, 1},
    // An ARGB colour, signed or unsigned.
    {kReg, G::GR_SINGLE_COLOR, "GR_SINGLE_COLOR", kInt, kIntMin, 4294967295.0},
    {kReg, G::GR_APC_SEGMENT_PRECISION, "GR_APC_SEGMENT_PRECISION", kInt, 0, 10},
    {kReg, G::GR_CR_ESTIMATE_PRECISION, "GR_CR_ESTIMATE_PRECISION", kInt, 0, 10},
    {kReg, G::GR_LEGEND_X, "GR_LEGEND_X", kInt, kIntMin, kIntMax},
    {kReg, G::GR_LEGEND_Y, "GR_LEGEND_Y", kInt, kIntMin, kIntMax},
    {kReg, G::GR_FONT_TITLE_SIZE, "GR_FONT_TITLE_SIZE", kInt, kFontMin, kFontMax},
    {kReg, G::GR_FONT_FOOTNOTE_SIZE, "GR_FONT_FOOTNOTE_SIZE", kInt, kFontMin, kFontMax},
    {kReg, G::GR_FONT_LEGEND_SIZE, "GR_FONT_LEGEND_SIZE", kInt, kFontMin, kFontMax},
    {kReg, G::GR_AAPC_PRECISION, "GR_AAPC_PRECISION", kInt, 0, 10},
    {kReg, G::GR_AAPC_RANGE_PRECISION, "GR_AAPC_RANGE_PRECISION", kInt, 0, 10},
    {kReg, G::GR_SHOW_AAPC_LEGEND, "GR_SHOW_AAPC_LEGEND", kInt, 0, 1},
    {kReg, G::GR_SHOW_AAPC_RANGES, "GR_SHOW_AAPC_RANGES", kInt, 0, 1},

    {kPlain, G::GO_X_MIN, "GO_X_MIN", kReal, -kRealMax, kRealMax},
    {kPlain, G::GO_X_MAX, "GO_X_MAX", kReal, -kRealMax, kRealMax},
    {kPlain, G::GO_X_STEP, "GO_X_STEP", kReal, -kRealMax, kRealMax},
    {kPlain, G::GO_Y_MIN, "GO_Y_MIN", kReal, -kRealMax, kRealMax},
    {kPlain, G::GO_Y_MAX, "GO_Y_MAX", kReal, -kRealMax, kRealMax},
    {kPlain, G::GO_Y_STEP, "GO_Y_STEP", kReal, -kRealMax, kRealMax},
    {kPlain, G::GO_X_SCALE, "GO_X_SCALE", kInt, 0, 1},
    {kPlain, G::GO_Y_SCALE, "GO_Y_SCALE", kInt, 0, 2},
    {kPlain, G::GO_LOG_Y_AXIS, "GO_LOG_Y_AXIS", kInt, 0, 1},
    {kPlain, G::GO_Y_FROM_ZERO, "GO_Y_FROM_ZERO", kInt, 0, 1},
    {kPlain, G::GO_X_PRECISION, "GO_X_PRECISION", kInt, -1, 10},  // -1 automatic
    {kPlain, G::GO_Y_PRECISION, "GO_Y_PRECISION", kInt, -1, 10},
    {kPlain, G::GO_CUSTOM_X_LABELS, "GO_CUSTOM_X_LABELS", kInt, 0, 1},
    {kPlain, G::GO_LABEL_ANGLE, "GO_LABEL_ANGLE", kInt, -90, 90},
    {kPlain, G::GO_LEGEND_X, "GO_LEGEND_X", kReal, -kRealMax, kRealMax},
    {kPlain, G::GO_LEGEND_Y, "GO_LEGEND_Y", kReal, -kRealMax, kRealMax},
    {kPlain, G::GO_TITLE_FONT_SIZE, "GO_TITLE_FONT_SIZE", kReal, kFontMin, kFontMax},
    {kPlain, G::GO_FOOTNOTE_FONT_SIZE, "GO_FOOTNOTE_FONT_SIZE", kReal, kFontMin, kFontMax},
    {kPlain, G::GO_LEGEND_FONT_SIZE, "GO_LEGEND_FONT_SIZE", kReal, kFontMin, kFontMax},
};

// Scans the table from the top and stops at the first row that matches both list and id, so a
// duplicate row further down would have no effect. Null means the table sets no limits for the id.
const OptionRange* Find(L::List list, int32_t id) {
  // Taken by reference because the address is returned; a copy would be gone once the function
  // ends, while the table row lives as long as the program.
  for (const OptionRange& range : kRanges) {
    if (range.list == list && range.id == id) return &range;
  }
  return nullptr;
}

}  // namespace

// The tests run from general to specific: finite, then known id, then unset, then range. Empty
// text means the value is accepted, so callers test the result for emptiness.
KnString knDisplayOptionRanges::Error(List list, int32_t id, double value) {
  KnString error;
  const OptionRange* range = Find(list, id);
  const char* name = range != nullptr ? range->name : "";
  // Comes before the test for a missing row, so infinity and NaN are refused for every id, listed
  // or not; name is empty for an unlisted one.
  if (!std::isfinite(value)) {
    error.printf("%s is %g, not a number", name, value);
    return error;
  }
  if (range == nullptr) return error;
  // The readers give an unset option its default.
  if (list != GRAPH_OPTIONS && value == OutputDisplayOptions::UNSET) return error;
  // An integer is read truncated toward zero: -0.5 reads 0, 10.9 reads 10.
  const bool inside = range->kind == kInt ? value > range->min - 1.0 && value < range->max + 1.0
                                          : value >= range->min && value <= range->max;
  // 17 significant digits tell any two doubles apart, so a value just past a limit does not print
  // as the limit. GO_X_SCALE allows 0 to 1: 1.9 is below 1 + 1 and passes as 1, while 2 gives the
  // text GO_X_SCALE is 2, outside 0 to 1.
  if (!inside) error.printf("%s is %.17g, outside %.17g to %.17g", name, value, range->min, range->max);
  return error;
}

// Entry id of values receives option id, for ids 0 to count - 1 in file order. The list must
// already have count entries, since they are assigned by index and not added.
void knDisplayOptionRanges::ReadChecked(KnIO_File* pIO, List list, KnVector<double>& values, int32_t count,
                                        const char* source) {
  for (int32_t id = 0; id < count; ++id) {
    // Noted before the read, so the message names the byte where the bad value starts and not the
    // one after it.
    const int64_t position = pIO->Tell64();
    const double value = pIO->ReadDouble();
    const KnString error = Error(list, id, value);
    if (!error.GetIsEmpty()) {
      // By now the entries before id hold new values and the rest their old ones, so a caller that
      // catches this has a partly updated list.
      KnException::Generatef("Corrupt file '%s': option %s (byte %lld).", source, pIO->GetFileName(),
                             error.GetCString(), static_cast<long long>(position));
    }
    // Stored as read: a fraction or the unset mark is kept, and truncating or substituting a
    // default is left to whoever uses the value.
    values[id] = value;
  }
}
