#pragma once
// A session over a small data file, and an output file written from records
// built by hand.

#include <string>
#include <vector>

#include "core/KnString.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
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

}  // namespace tktest
