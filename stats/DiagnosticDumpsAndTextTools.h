#pragma once
// Small helpers of the model code: writing matrices to text files while a fit
// is examined (comma-separated, each element in a printf format for one
// double such as "%.10f"), a double as text with 14 decimals, and two edits
// of standard strings. Nothing written here is read back by the program.
//
// File layout of writeMatrixToFile, appended to the file:
//   "\n", title, "\n"
//   "Dinmenstions:(rows,columns)\n"        (spelled so)
//   per row: each element in the format followed by ",", then "\n".
// writeArrayToFile writes the last two parts only. A file that cannot be
// opened loses the writes without a report.
// Numbers are formatted in the "C" locale whatever the global locale is.
//
// Thread safety: no shared state and no lock; two threads writing one file
// interleave their lines.

#include <string>

#include "core/KnString.h"

namespace kn {
class Matrix;
}
template <class T>
class TwoDimensionArray;

// Creates the file or empties it.
void clearOutputFile(const KnString& fileName);
// elementFormat must hold exactly one conversion for a double (%f, %e, %g or
// %a with optional flags, width, precision and "l"), else a KnException is
// raised before anything is written.
void writeMatrixToFile(const KnString& fileName, const KnString& title, const kn::Matrix& m,
                       const std::string& elementFormat);
void writeArrayToFile(const KnString& fileName, const TwoDimensionArray<double>& array,
                      const std::string& elementFormat);
// The value formatted with "%.14f": 0.5 gives 0.50000000000000.
std::string getDoubleFormat(double value);
// Replaces the first occurrence of pattern by replacement and returns true;
// an empty pattern inserts the replacement at the start. False, with the text
// unchanged, when the pattern does not occur or is longer than the text.
bool replaceFirstOccurrence(std::string& text, const std::string& pattern, const std::string& replacement);
// The text without leading and trailing spaces (only ' ', not tabs).
std::string trimSpaces(std::string text);
