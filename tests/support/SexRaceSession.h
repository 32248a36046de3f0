#pragma once
// A session over a one-line data file (folder/c.csv) with two formatted
// by-variables: Sex (Male, Female) and Race (White, Black, Other).

#include <string>

#include "core/KnFormat.h"
#include "session/knSession.h"
#include "support/TkTestSupport.h"

namespace tktest {

inline knSession SexRaceSession(const std::string& folder) {
  const std::string file = folder + "/c.csv";
  WriteFileBytes(file, "Sex,Race,Year\n1,1,2000\n");
  knSession session;
  session.SetString(knSession::SV_INPUT_FILE, file.c_str());
  session.SetInt(knSession::NV_FIELD_DELIMITER, knSession::DELIM_COMMA);
  session.SetBool(knSession::NV_HAS_COLUMN_HEADERS, true);
  session.CreateVariblesFromDataFile();
  KnFormat sex;
  sex.AddLine("1", "Male", -1);
  sex.AddLine("2", "Female", -1);
  KnFormat race;
  race.AddLine("1", "White", -1);
  race.AddLine("2", "Black", -1);
  race.AddLine("3", "Other", -1);
  session.GetVar(0).SetFormat(&sex);
  session.GetVar(1).SetFormat(&race);
  session.AddByVar(session.GetVar(0));
  session.AddByVar(session.GetVar(1));
  return session;
}

}  // namespace tktest
