#include "tools/OutputFileDump.h"

#include <cstdio>
#include <sstream>
#include <string>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "results/knDisplayAAPCs.h"
#include "results/knFTest.h"
#include "results/knTable.h"
#include "session/knCombos.h"
#include "session/knSession.h"
#include "stats/DistributionWrappers.h"
#include "tools/ToolInput.h"

namespace {

std::string Number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// A text field: tabs and line ends would break the columns.
std::string Text(const char* text) {
  std::string field(text == nullptr ? "" : text);
  for (char& c : field) {
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  }
  return field;
}

// How the apc lines give the slopes: only linear models report them (a log
// model's APC holds the slope), with limits b -/+ t(1 - alpha / 2, UDF) SE at
// the session's APC significance level.
struct SlopeColumns {
  bool linear = false;
  double alpha = 0.05;
};

// slope, se, slope_lower, slope_upper of a segment: empty for a log model,
// -1e30 for what has no valid standard error.
std::string Slope(const SlopeColumns& columns, const knTable& model, const knLineSegment& segment) {
  if (!columns.linear) return "\t\t\t";
  constexpr double kMissing = -1e30;
  const knBetaCoefficient& slope = segment.GetSlope();
  const double b = slope.GetBHat();
  double se = kMissing, lower = kMissing, upper = kMissing;
  if (slope.HasValidSE()) {
    se = slope.GetSE();
    const double df = model.GetUDF();
    if (df > 0.0 && columns.alpha > 0.0 && columns.alpha < 1.0) {
      const double t = getTQuantile(1.0 - columns.alpha / 2.0, df);
      lower = b - t * se;
      upper = b + t * se;
    }
  }
  return Number(b) + '\t' + Number(se) + '\t' + Number(lower) + '\t' + Number(upper);
}

void DumpModels(int32_t cohort, const knCalcData& record, const knSession& session, const SlopeColumns& slopes,
                std::ostream& models, std::ostream& apcs, std::ostream& aapcs) {
  const std::string label = Text(record.GetCohortLabelFull());
  const int32_t best = record.GetBestFitModelIndex();
  for (int32_t m = 0; m < record.GetNumModels(); ++m) {
    const knTable& model = record.GetModel(m);
    const uint32_t k = model.GetNumTrendknots();
    std::string knots;
    for (uint32_t t = 0; t < k; ++t) {
      if (t > 0) knots += ",";
      knots += Number(model.GetTrendknot(t).GetValue());
    }
    models << "model\t" << cohort << '\t' << label << '\t' << k << '\t' << (m == best ? 1 : 0) << '\t'
           << Number(model.GetSSE()) << '\t' << Number(model.GetBICValue(0)) << '\t' << Number(model.GetBICValue(1))
           << '\t' << Number(model.GetBICValue(2)) << '\t' << knots << '\n';
    for (uint32_t s = 0; s < model.GetNumLineSegments(); ++s) {
      const knLineSegment& segment = model.GetLineSegment(s);
      const knEstValue& apc = segment.GetAPC();
      apcs << "apc\t" << cohort << '\t' << k << '\t' << (s + 1) << '\t' << Number(segment.GetRange().GetStart())
           << '\t' << Number(segment.GetRange().GetEnd()) << '\t' << Number(apc.GetValue()) << '\t'
           << Number(apc.GetLower()) << '\t' << Number(apc.GetUpper()) << '\t' << Number(apc.GetPValue()) << '\t'
           << Slope(slopes, model, segment) << '\n';
    }
    // As the output window shows them: recomputed where the run stored none;
    // a linear model has none (its apc lines give the slopes).
    if (slopes.linear) continue;
    const KnVector<knAAPCValue> shown = knDisplayAAPCs::Of(record, m, session);
    for (uint32_t a = 0; a < shown.GetNumElements(); ++a) {
      const knAAPCValue& range = shown.GetElement(a);
      const knEstValue& aapc = range.GetAAPC();
      aapcs << "aapc\t" << cohort << '\t' << k << '\t' << Number(range.GetRangeStart()) << '\t'
            << Number(range.GetRangeEnd()) << '\t' << Number(aapc.GetValue()) << '\t' << Number(aapc.GetLower())
            << '\t' << Number(aapc.GetUpper()) << '\t' << Number(aapc.GetPValue()) << '\n';
    }
  }
}

// ---- sections of the run types ---------------------------------------------------

// Jump models: NV_JUMP_CR_MODEL 1, 3, 4 or 6; comparability ratios: 2, 3, 5
// or 6.
bool HasJumpModels(const knSession& session) {
  const int32_t t = session.GetInt(knSession::NV_JUMP_CR_MODEL);
  return t == 1 || t == 3 || t == 4 || t == 6;
}

bool HasComparabilityRatios(const knSession& session) {
  const int32_t t = session.GetInt(knSession::NV_JUMP_CR_MODEL);
  return t == 2 || t == 3 || t == 5 || t == 6;
}

// One line per comparison record that could be analysed: the record's index,
// the two compared cohorts, the kind of null model, the comparison's F
// statistic with its permutation p-value (the record's last test) and 1
// when the parallel (or coincident) model was kept.
void DumpComparisons(knCalcHandler& handler, std::ostream& out) {
  const knSession& session = *handler.GetSession();
  if (session.GetInt(knSession::NV_ADVANCED_ANALYSIS) != 1) return;
  const char* test =
      session.GetInt(knSession::NV_COMPARISON_TYPE) == knSession::COMPARE_COINCIDENT ? "coincident" : "parallel";
  out << "# comparison\tcohort\tcohort1\tcohort2\ttest\tstatistic\tpvalue\tparallel\n";
  const int32_t base = handler.GetNumBaseCohorts();
  const int32_t comparisons = handler.GetNumComparisonCohorts();
  for (int32_t c = 0; c < comparisons && c < handler.GetCombos().GetNumComparisons(); ++c) {
    const KnVector<int32_t> pair = handler.GetCombos().GetComparison(c);
    const knCalcData& record = handler.GetComparisonCalcData(c);
    if (!record.GetIsThisAGoodCohort() || record.GetNumFTests() == 0) continue;
    const knFTest& comparison = record.GetFTest(record.GetNumFTests() - 1);
    out << "comparison\t" << (base + c) << '\t' << pair[0] << '\t' << pair[1] << '\t' << test << '\t'
        << Number(comparison.GetFStat()) << '\t' << Number(comparison.GetPermPVal()) << '\t'
        << (record.IsComparisonParallel() ? 1 : 0) << '\n';
  }
}

// One jump line per model of every jump-model record, one cr line per model
// of every comparability-ratio record (records that could be analysed).
void DumpJumpsAndRatios(knCalcHandler& handler, std::ostream& out) {
  const knSession& session = *handler.GetSession();
  const bool jumps = HasJumpModels(session);
  const bool ratios = HasComparabilityRatios(session);
  if (!jumps && !ratios) return;
  // The models keep the location on their shifted x scale; the session's
  // value is the one in the data's units (as the output window shows it).
  const double location = session.GetDouble(knSession::NV_JUMP_LOCATION);
  std::ostringstream jumpLines, ratioLines;
  jumpLines << "# jump\tcohort\tk\tlocation\tvalue\tlower\tupper\tpvalue\n";
  ratioLines << "# cr\tcohort\tk\tratio\tlower\tupper\tpvalue\n";
  for (int32_t i = 0; i < handler.GetNumBaseCohorts(); ++i) {
    const knCalcData& record = handler.GetCalcData(i);
    if (!record.GetIsThisAGoodCohort()) continue;
    for (int32_t m = 0; m < record.GetNumModels(); ++m) {
      const knTable& model = record.GetModel(m);
      const uint32_t k = model.GetNumTrendknots();
      if (record.IsCohortJumpRun())
        jumpLines << "jump\t" << i << '\t' << k << '\t' << Number(location) << '\t'
                  << Number(model.GetJumpValue()) << '\t' << Number(model.GetJumpLowerCI()) << '\t'
                  << Number(model.GetJumpUpperCI()) << '\t' << Number(model.GetJumpPValue()) << '\n';
      if (record.IsCohortComparabilityRun())
        ratioLines << "cr\t" << i << '\t' << k << '\t' << Number(model.GetComparabilityRatio()) << '\t'
                   << Number(model.GetComparabilityLowerCI()) << '\t' << Number(model.GetComparabilityUpperCI())
                   << '\t' << Number(model.GetComparabilityPValue()) << '\n';
    }
  }
  if (jumps) out << jumpLines.str();
  if (ratios) out << ratioLines.str();
}

}  // namespace

void OutputFileDump::Write(const char* outputFileName, std::ostream& out) {
  KnWithCallpath("Write(const char*, std::ostream&)", "OutputFileDump", [&] {
    knCalcHandler handler(outputFileName, nullptr);
    std::ostringstream models, apcs, aapcs, ftests, errors;
    models << "# model\tcohort\tlabel\tk\tbest\tsse\tbic\tbic3\twbic\tknots\n";
    apcs << "# apc\tcohort\tk\tsegment\tstart\tend\tapc\tlower\tupper\tpvalue\tslope\tse\tslope_lower\tslope_upper\n";
    SlopeColumns slopes;
    if (const knSession* session = handler.GetSession()) {
      slopes.linear = !session->GetBool(knSession::NV_LOG_MODEL);
      slopes.alpha = session->GetDouble(knSession::NV_APC_SIG_LEVEL);
    }
    aapcs << "# aapc\tcohort\tk\tstart\tend\taapc\tlower\tupper\tpvalue\n";
    ftests << "# ftest\tcohort\tk0\tk1\tf\tpvalue\n";
    errors << "# error\tcohort\tlabel\tmessage\n";
    for (int32_t i = 0; i < handler.GetNumCalcData(); ++i) {
      // The handler's current record: replaced by the next read.
      const knCalcData& record = handler.GetCalcData(i);
      if (!record.GetIsThisAGoodCohort()) {
        errors << "error\t" << i << '\t' << Text(record.GetCohortLabelFull()) << '\t'
               << Text(record.GetCohortBadDescriptionRaw().GetCString()) << '\n';
        continue;
      }
      DumpModels(i, record, *handler.GetSession(), slopes, models, apcs, aapcs);
      for (int32_t t = 0; t < record.GetNumFTests(); ++t) {
        const knFTest& test = record.GetFTest(t);
        ftests << "ftest\t" << i << '\t' << test.GetNullNumKN() << '\t' << test.GetAltNumKN() << '\t'
               << Number(test.GetFStat()) << '\t' << Number(test.GetPermPVal()) << '\n';
      }
    }
    out << models.str() << apcs.str() << aapcs.str() << ftests.str() << errors.str();
    DumpComparisons(handler, out);
    DumpJumpsAndRatios(handler, out);
    out.flush();
    if (!out) KnException::Generate("Error writing the results dump.", "OutputFileDump");
  });
}

int OutputFileDump::Main(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  const char* const usage = "usage: tk-dump OUTPUT\n";
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    out << usage;
    return 0;
  }
  if (argc != 2 || argv[1][0] == '-') {
    err << usage;
    return 2;
  }
  const std::string input = argv[1];
  if (const std::string problem = ToolInputProblem(input); !problem.empty()) {
    err << "tk-dump: " << problem << "\n";
    return 1;
  }
  try {
    Write(input.c_str(), out);
    return 0;
  } catch (const KnException& e) {
    err << "tk-dump: " << input << ": " << e.GetErrorMessage() << "\n";
  } catch (const std::exception& e) {
    err << "tk-dump: " << input << ": " << e.what() << "\n";
  }
  return 1;
}
