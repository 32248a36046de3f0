#pragma once
// A damaged copy of an output file, for the tests of what opening it shows:
// four bytes flipped in the middle, at the first place from the middle on
// where a reader of every record finds the damage.

#include <string>

#include "core/KnException.h"
#include "results/knCalcHandler.h"
#include "support/TkTestSupport.h"

namespace tktest {

// Writes the damaged copy of output to damaged; false when no place of the
// second half is found out.
inline bool WriteDamagedOutput(const std::string& output, const std::string& damaged) {
  const std::string bytes = ReadFileBytes(output);
  for (size_t at = bytes.size() / 2 & ~size_t{3}; at + 4 < bytes.size(); at += 4) {
    std::string copy = bytes;
    for (size_t i = at; i < at + 4; ++i) copy[i] = static_cast<char>(~copy[i]);
    WriteFileBytes(damaged, copy);
    try {
      knCalcHandler reader(damaged.c_str(), nullptr);
      for (int i = 0; i < reader.GetNumCalcData(); ++i) reader.GetCalcData(i);
    } catch (const KnException&) {
      return true;
    }
  }
  return false;
}

}  // namespace tktest
