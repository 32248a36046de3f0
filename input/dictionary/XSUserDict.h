#pragma once
// XSUserDict: the earlier form of the dictionary record, whose column roles
// are already worked out (no heading scan). A session is built from it by
// knSessionFromDictionary::Make(XSUserDict) / CreateSessionFromUserDict. Every
// position is a 1-based column number; -1 means the column is absent.
// Thread safety: a plain value.

#include <cstdint>

#include "core/KnFileName.h"
#include "core/KnVector.h"
#include "input/dictionary/XSVariable.h"

class XSUserDict {
 public:
  bool bNamesIncluded = false;   // the data file has the column headings in its first line
  char cFieldDelimiter = '\t';   // delimiter of the data file
  char cMissingChar = ' ';       // missing-value marker of the data file
  KnFileName dataFileName;       // the data file
  KnVector<XSVariable> vVariables;       // one per column, in column order
  KnVector<int32_t> vTableVarPositions;  // columns of the by-variables, in order
  int16_t iAdjustmentPosition = -1;
  int16_t iRatePosition1 = -1;
  int32_t iCountPosition = -1;
  int16_t iRatePosition2 = -1;
  int16_t iDependentPosition = -1;
  int16_t iIndependentPosition = -1;
  int16_t iRatePosition3 = -1;
  int16_t iRatePosition4 = -1;
  int16_t iPopulationPosition = -1;
  int16_t iStdErrorPosition = -1;
  int16_t iStdPopulationPosition = -1;
  int16_t iErrorVarianceCode = 2;  // the value for the session's error-variance option (2: standard error)
};
