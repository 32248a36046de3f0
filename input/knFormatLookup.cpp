/*
 * Finds a value's line in a format, choosing between plain text comparison and the format's own
 * search.
 */
#include "input/knFormatLookup.h"

#include <cstdlib>

#include "core/KnException.h"
#include "core/KnFormat.h"

int32_t knFindFormatLineByValue(const KnFormat& format, const KnString& value) {
  if (format.GetDataType() != 'A') {
    const char* text = value.GetCString();
    char* end = nullptr;
    std::strtod(text, &end);
    // The whole text must convert: "12" counts as numeric, "12x" and the empty text do not.
    const bool numeric = end != text && *end == '\0';
    if (!numeric) {
      for (int32_t i = 0; i < format.GetNumLines(); ++i)
        if (format.GetValue(i) == value) return i;
      return -1;
    }
  }
  try {
    return format.GetIndexFromValue(value.GetCString(), true, true);
  } catch (KnException&) {
    return -1;
  }
}
