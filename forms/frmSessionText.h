#pragma once
// Text rules of the session window that need no window: reading the first
// lines of a data file (plain or gzip), guessing its delimiter and column
// headers, splitting a line with quoted fields kept whole, the number rule
// of the window's boxes, the number texts the boxes show, the data file's
// SHA-1 checksum, and finding a data file stored with a Windows path.
//
// Failures reading a file are KnExceptions of the line reader; the guesses
// treat a missing file as described at each function.
// Thread safety: free functions without state.

#include <cstdint>
#include <string>
#include <vector>

#include "input/knInputLineReader.h"

namespace frmSessionText {

// True for a name ending in ".gz" (letter case ignored).
bool IsGzipName(const std::string& fileName);
// True for ".xls" and ".xlsx" (letter case ignored): the one spreadsheet
// test of the window.
bool IsSpreadsheetName(const std::string& fileName);

// Bounds of the previews and of the guesses made from the first lines of a
// file, whatever the file holds (one line of gigabytes, CR-only line ends):
// a line is cut after kPreviewLineBytes bytes and ends the read, and no line
// starting past kPreviewBytes is read.
inline constexpr size_t kPreviewLineBytes = size_t{1} << 20;
inline constexpr int64_t kPreviewBytes = int64_t{8} << 20;

// Reads the first lines of a file (through gzip for ".gz" names) within the
// preview bounds. Owns its reader; one thread at a time.
class PreviewLineReader {
 public:
  explicit PreviewLineReader(const std::string& fileName);
  // The next line (without its end); false at the end of the file or of
  // the bounds.
  bool Next(std::string& line);

 private:
  knInputLineReader reader_;
  bool cut_ = false;
};

// The data lines of a file: trimmed, empty lines skipped, read through gzip
// for ".gz" names. At most maxLines lines, read within the preview bounds
// (all lines, unbounded, for a negative count); skipFirst drops the first
// non-empty line (the header line).
std::vector<std::string> ReadDataLines(const std::string& fileName, int32_t maxLines, bool skipFirst);
// The first non-empty line, trimmed; empty when the file has none or does
// not exist.
std::string FirstNonEmptyLine(const std::string& fileName);

// Delimiter codes of option 0: 0 tab, 1 space, 2 comma, 3 semicolon.
char DelimiterChar(int32_t code);
// A tab anywhere gives 0, else ";" 3, else "," 2, else 1; a file that does
// not exist gives 0.
int32_t GuessInitialDelimiter(const std::string& fileName);
// Headers when any character of any field of the first non-empty line is
// outside "0123456789 .,".
bool GuessColumnHeaders(const std::string& fileName, int32_t delimiterCode);
// True when every field of the first non-empty line reads as a number (as
// "-0.5" or "1e-3" do): a header guessed from such a line is likely data.
bool FirstLineReadsAsNumbers(const std::string& fileName, int32_t delimiterCode);

// Fields of a line split at the delimiter; double-quoted sections are kept
// whole (quotes included).
std::vector<std::string> SplitFields(const std::string& line, char delimiter);
// A field without its surrounding double quotes (when longer than one
// character and quoted at both ends).
std::string Unquote(const std::string& field);

// The window's number rule: the whole text is a number written with these
// separators ("1a" is not). The empty text is not a number.
bool IsValidNumber(const std::string& text, char thousandsSeparator, char decimalSeparator, double* value = nullptr);
// True when every character is a digit (the empty text is not).
bool IsInteger(const std::string& text);

// 1000000 -> "1,000,000".
std::string WithThousandsCommas(int64_t value);
// A number printed with ten decimals, trailing zeros and a trailing "."
// removed: 0.05 -> "0.05", 3 -> "3".
std::string WithoutTrailingZeros(double value);
// Option 12 as the level box shows it for the level list's entries.
std::string LevelBoxText(int32_t entry);

// SHA-1 of bytes as 40 upper-case hexadecimal digits.
std::string Sha1Hex(const std::string& bytes);
// SHA-1 of a file's bytes, read in blocks; raises a KnException when the
// file cannot be read.
std::string ComputeChecksumForFile(const std::string& path);

// The complete file name of a stored path, split at "/" or "\".
std::string StoredFileName(const std::string& storedPath);
// The folder of a path with its trailing separator ("" for a bare name).
std::string FolderOf(const std::string& path);
// The stored path when it exists; else the file of its name in the folder
// of besideFile when that exists; else empty.
std::string FindDataFile(const std::string& storedPath, const std::string& besideFile);
bool FileExists(const std::string& path);

}  // namespace frmSessionText
