/*
 * Looks up a value format by position, testing for a negative index before the cast to unsigned;
 * edits go through the public formats list.
 */
#include "session/knCustomVarFormatManager.h"

#include "core/KnCallpath.h"
#include "core/KnException.h"

knCustomVarFormat knCustomVarFormatManager::GetFormat(int32_t index) const {
  return KnWithCallpath("GetFormat(int)", "knCustomVarFormatManager", [&]() -> knCustomVarFormat {
    if (index < 0 || static_cast<uint32_t>(index) >= formats.GetNumElements())
      KnException::Generate("iIndex is out of range", "knCustomVarFormatManager");
    return formats[static_cast<uint32_t>(index)];
  });
}
