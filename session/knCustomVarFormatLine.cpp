/*
 * Resets one line of a value format and reads its lists by position with a bounds check. Values
 * and labels are separate lists, so each getter tests its index against its own list.
 */
#include "session/knCustomVarFormatLine.h"

#include "core/KnCallpath.h"
#include "core/KnException.h"

void knCustomVarFormatLine::Clear() {
  label = "";
  startLabel = "";
  endLabel = "";
  firstIndex = -1;
  lastIndex = -1;
  values.RemoveAllElements();
  valueLabels.RemoveAllElements();
  numbers.RemoveAllElements();
}

int32_t knCustomVarFormatLine::GetValue(int32_t index) const {
  return KnWithCallpath("GetValue(int)", "knCustomVarFormatLine", [&]() -> int32_t {
    if (index < 0 || static_cast<uint32_t>(index) >= values.GetNumElements())
      KnException::Generate("iIndex is out of range", "knCustomVarFormat");
    return values[static_cast<uint32_t>(index)];
  });
}

KnString knCustomVarFormatLine::GetLabelAt(int32_t index) const {
  return KnWithCallpath("GetLabelAt(int)", "knCustomVarFormatLine", [&]() -> KnString {
    // An index that GetValue accepts raises here when valueLabels is the shorter list.
    if (index < 0 || static_cast<uint32_t>(index) >= valueLabels.GetNumElements())
      KnException::Generate("iIndex is out of range", "knCustomVarFormat");
    return valueLabels[static_cast<uint32_t>(index)];
  });
}
