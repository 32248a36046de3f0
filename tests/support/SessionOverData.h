#pragma once
// A session over a small data file, and an output file written from records
// built by hand.

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/KnFormat.h"
#include "core/KnMatrix.h"
#include "core/KnString.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "results/knTable.h"
#include "session/knCombos.h"
#include "session/knSession.h"
#include "support/TkTestSupport.h"

namespace tktest {

// Writes a two-row "Year,Rate" file at path and points s at it
// (comma-delimited, with headers): Year the independent, Rate the dependent
// variable.
inline void UseTwoRowDataFile(knSession& s, const std::string& path) {
  WriteFileBytes(path, "Year,Rate\n2000,1\n2001,2\n");
  s.SetString(knSession::SV_INPUT_FILE, path.c_str());
  s.SetInt(knSession::NV_FIELD_DELIMITER, knSession::DELIM_COMMA);
  s.SetBool(knSession::NV_HAS_COLUMN_HEADERS, true);
  s.CreateVariblesFromDataFile();
  s.SetKNVarPosition(knSession::KV_INDEPENDENT, 1);
  s.SetKNVarPosition(knSession::KV_DEPENDENT, 2);
}

// Writes the records as cohorts 0, 1, ... ("Group 0", "Group 1", ...) of the
// output file at path; a clustering session's output gets one cluster per
// cohort.
inline void WriteRecordsOutput(const knSession& s, const std::string& path, const std::vector<knCalcData>& records) {
  knCalcHandler w(&s);
  KnVector<bool> flags;
  KnVector<KnString> labels;
  knCombos combos(1);
  for (size_t i = 0; i < records.size(); ++i) {
    flags.AddElement(true);
    labels.AddElement(KnString(("Group " + std::to_string(i)).c_str()));
    combos.AddCombination(KnVector<int32_t>(1, 0, static_cast<int32_t>(i)));
  }
  w.SetValidCohorts(flags, labels);
  w.BuildCohortIndex(1, &combos, false);
  w.SetCombos(combos);
  w.SetOutFile(path.c_str());
  w.WriteSession();
  const bool clusters = s.GetInt(knSession::NV_ADVANCED_ANALYSIS) == 2;
  if (clusters) w.WriteSpaceForClusterNumbers();
  w.WriteCombos();
  for (const knCalcData& r : records) w.WriteCohortCalcData(&r);
  if (clusters) {
    w.SetCohortClusterNumbers(std::vector<int>(records.size(), 1));
    w.WriteClusterNumbers();
  }
  w.WriteOffsets();
  w.WriteNumericData();
  w.CloseOutFile();
}

// A clustering session over the comma-delimited file at path (no headers;
// columns: by-variable, year, age group 1 to 6 labelled "a1" to "a6",
// count, population, standard population): age-adjusted rates per 100,000
// by the first column's groups, four clusters chosen by BIC, no
// trendknots, parametric intervals, constant variance, linear model.
inline void UseAgeAdjustedClustering(knSession& s, const std::string& path) {
  using S = knSession;
  s.SetInt(S::NV_FIELD_DELIMITER, S::DELIM_COMMA);
  s.SetBool(S::NV_HAS_COLUMN_HEADERS, false);
  s.SetString(S::SV_INPUT_FILE, path.c_str());
  s.CreateVariblesFromDataFile();
  for (const auto& [role, column] : std::initializer_list<std::pair<int, int>>{
           {S::KV_INDEPENDENT, 2}, {S::KV_ADJUSTMENT, 3}, {S::KV_COUNT, 4}, {S::KV_POPULATION, 5},
           {S::KV_STANDARD_POPULATION, 6}, {S::KV_DEPENDENT, 4}})
    s.SetKNVarPosition(role, column);
  s.AddByVar(s.GetVar(0));
  s.SetBool(S::NV_DEPVAR_CALCULATED, true);
  s.SetInt(S::NV_DEPVAR_TYPE, S::DV_AGE_ADJUSTED_RATE);
  s.SetInt(S::NV_RATES_PER_N, 100000);
  s.SetInt(S::NV_ADVANCED_ANALYSIS, 2);
  s.SetInt(S::NV_CLUSTER_SELECTION, S::CLUSTER_BIC);
  s.SetInt(S::NV_CLUSTER_ORDER, S::CLUSTER_ORDINAL);
  s.SetInt(S::NV_NUM_CLUSTERS, 4);
  s.SetInt(S::NV_MIN_KNOTS, 0);
  s.SetInt(S::NV_MAX_KNOTS, 0);
  s.SetInt(S::NV_MODEL_SELECTION, S::SEL_BIC);
  s.SetInt(S::NV_CI_METHOD, S::CI_PARAMETRIC);
  s.SetInt(S::NV_HETEROSCEDASTICITY, S::HETER_CONSTANT);
  s.SetBool(S::NV_LOG_MODEL, false);
  KnFormat ages;
  for (int g = 1; g <= 6; ++g) ages.AddLine(std::to_string(g).c_str(), ("a" + std::to_string(g)).c_str(), -1);
  s.GetKNVar(S::KV_ADJUSTMENT).SetFormat(&ages);
}

// Writes folder/k.csv, six age groups over 2000-2019 (groups 1-3 on
// 50 + 2t, 4-6 on 120 - 3t, plus a small wobble), and folder/k.kns, the
// age-adjusted clustering session over it.
inline void WriteTwoTrendClusteringSession(const std::string& folder) {
  std::string text;
  for (int t = 0; t < 20; ++t)
    for (int g = 0; g < 6; ++g) {
      const double rate = (g < 3 ? 50.0 + 2.0 * t : 120.0 - 3.0 * t) + std::sin(1.3 * t + 2.1 * g);
      char line[128];
      std::snprintf(line, sizeof line, "1,%d,%d,%.17g,100000,1000\n", 2000 + t, g + 1, rate);
      text += line;
    }
  WriteFileBytes(folder + "/k.csv", text);
  knSession s;
  UseAgeAdjustedClustering(s, folder + "/k.csv");
  s.Write((folder + "/k.kns").c_str());
}

// A model over the x values first..last (column 1 of its graph matrix).
inline knTable ModelOverYears(int first, int last) {
  knTable t;
  kn::Matrix g(last - first + 1, 3);
  for (int x = first; x <= last; ++x) g(x - first + 1, 1) = x;
  t.SetGraphMatrix(g);
  return t;
}

}  // namespace tktest
