#pragma once
// Small output files for the graph tests: a session over a two-column data
// file, fitted models built by hand (graph matrix, trendknots, segments) and
// an output written with them and opened for reading.

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/KnMatrix.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "results/knLineSegment.h"
#include "results/knTable.h"
#include "session/knCombos.h"
#include "session/knSession.h"
#include "support/SessionOverData.h"
#include "support/TkTestSupport.h"

namespace tktest {

struct GraphSegment {
  double start, end, apc, lower, upper;
  double slope = 0.0, slopeP = 0.5;
};

// Graph rows x = from..to: observed y = base + (x - from) / 10, fitted
// 0.05 above it, SE 0.1.
inline std::vector<std::vector<double>> GraphRows(int from, int to, double base = 1.0) {
  std::vector<std::vector<double>> rows;
  for (int x = from; x <= to; ++x) {
    const double y = base + (x - from) / 10.0;
    rows.push_back({double(x), y, y + 0.05, 0.1});
  }
  return rows;
}

// Rows (x, observed, fitted, SE).
inline knTable GraphModel(const std::vector<std::vector<double>>& rows, const std::vector<double>& knots,
                          const std::vector<GraphSegment>& segments) {
  knTable t;
  t.SetUDF(10.0);
  t.SetNObs(static_cast<int16_t>(rows.size()));
  kn::Matrix gm(static_cast<int32_t>(rows.size()), 4);
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < 4; ++c)
      gm(static_cast<int32_t>(r) + 1, static_cast<int32_t>(c) + 1) = c < rows[r].size() ? rows[r][c] : 0.1;
  t.SetGraphMatrix(gm);
  for (double k : knots) t.AddTrendknot(k, k - 1, k + 1, true);
  for (const GraphSegment& s : segments) {
    knLineSegment seg;
    seg.SetRange(s.start, s.end);
    seg.SetIntercept(1.0, 0.1, 10.0, 0.001, true);
    seg.SetSlope(s.slope, 0.01, 2.0, s.slopeP, true);
    seg.SetAPC(s.apc, s.lower, s.upper, true, 2.0, 0.01);
    t.AddLineSegment(seg);
  }
  return t;
}

inline knCalcData GraphRecord(std::vector<knTable> models, int bestFit, const char* label = "All") {
  knCalcData r;
  r.SetCohortLabel(KnVector<KnString>(1, 0, KnString(label)));
  for (const knTable& m : models) r.AddModel(m);
  r.SetBestFit(static_cast<int16_t>(bestFit));
  return r;
}

class GraphOutputTest : public TempDir {
 protected:
  knSession Session(int maxKnots = 4) {
    const std::string data = PathOf("data.csv");
    knSession s;
    UseTwoRowDataFile(s, data);
    s.SetBool(knSession::NV_LOG_MODEL, true);
    s.SetInt(knSession::NV_MIN_KNOTS, 0);
    s.SetInt(knSession::NV_MAX_KNOTS, maxKnots);
    s.SetInt(knSession::NV_CI_METHOD, knSession::CI_EMPIRICAL_QUANTILE);  // AAPCs as stored
    s.SetBool(knSession::NV_EMPQ_FINAL_MODEL_ONLY, false);
    s.SetInt(knSession::NV_HETEROSCEDASTICITY, knSession::HETER_STANDARD_ERROR);
    return s;
  }

  // Writes the records as cohorts 0, 1, ... and opens the output.
  void Open(const knSession& s, const std::vector<knCalcData>& records) {
    const std::string path = PathOf("out.kno");
    WriteRecordsOutput(s, path, records);
    handler_ = std::make_unique<knCalcHandler>(path.c_str(), nullptr);
  }

  std::unique_ptr<knCalcHandler> handler_;
};

}  // namespace tktest
