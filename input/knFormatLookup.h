#pragma once
// Value lookups in a KnFormat that never raise for a text the format's type
// cannot convert: a numeric format compares such a text with the line value
// texts instead. Thread safety: reads only.

#include <cstdint>

#include "core/KnString.h"

class KnFormat;

// Index of the first line holding the value, -1 when none.
int32_t knFindFormatLineByValue(const KnFormat& format, const KnString& value);
