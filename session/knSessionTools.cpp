/*
 * Helpers for a session: they read and check a variance-covariance matrix, turn number text into
 * values, estimate how many trendknots a series allows, and build labels, messages and time texts.
 * The longest path starts in LoadVarianceCovarianceMatrix, which has ReadVarianceCovarianceMatrix
 * pick the gzip or the plain text reader. Both readers send their lines through AddMatrixLine and
 * SplitMatrixLine into one table of text cells. That table is checked for size, copied without its
 * headers, and then each cell is compared with its mirror cell and converted by IsANumber, which
 * leaves grouping and the decimal character to RemoveNumberSeparators. No state is kept between
 * calls; results come back as return values or through reference parameters.
 */
#include "session/knSessionTools.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnFileName.h"
#include "core/KnIO_File.h"
#include "core/KnIO_FileTools.h"
#include "core/KnIO_Gzip.h"
#include "core/KnStringTokenizer.h"
#include "session/knSessionConstants.h"

namespace {

const char* const kTools = "knTools";

// The version text that two versions must share to be equal.
std::string VersionText(double version) {
  char buffer[64];
  // Rounding to three decimals makes small differences vanish: 4.0 and 4.0004 both give "4.000".
  std::snprintf(buffer, sizeof buffer, "%5.3f", version);
  return buffer;
}

// One character of a locale item of the user's default locale; fallback
// when the locale cannot be had or the item is not a single byte.
char UserLocaleCharacter(nl_item item, char fallback) {
  locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (user == static_cast<locale_t>(nullptr)) return fallback;
  const char* text = nl_langinfo_l(item, user);
  char result = fallback;
  // The character is copied out before freelocale, because the text belongs to the locale object
  // and must not be read after it is freed. An empty item, such as the thousands separator of the
  // "C" locale, leaves the fallback in place.
  if (text != nullptr && text[0] != '\0' && text[1] == '\0') result = text[0];
  freelocale(user);
  return result;
}

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// Splits one trimmed matrix line into cells. The space delimiter ends a
// field at a run of blanks; any other delimiter splits at every occurrence
// after the spaces are removed (so "0.5, 0.2" gives "0.5" and "0.2").
KnVector<KnString> SplitMatrixLine(const KnString& trimmed, char delimiter) {
  KnVector<KnString> cells;
  const std::string line = trimmed.GetCString();
  std::string cell;
  if (delimiter == ' ') {
    size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && IsBlankOrTab(line[i])) ++i;
      // Blanks at the end of the line would otherwise add an empty cell.
      if (i >= line.size()) break;
      cell.clear();
      while (i < line.size() && !IsBlankOrTab(line[i])) cell.push_back(line[i++]);
      cells.AddElement(KnString(cell));
    }
    return cells;
  }
  for (char c : line) {
    if (c == ' ') continue;
    if (c == delimiter) {
      cells.AddElement(KnString(cell));
      cell.clear();
    } else {
      cell.push_back(c);
    }
  }
  // The last cell has no delimiter after it, so it is added here. A line that ends in a delimiter
  // therefore gets an empty last cell: "1,2," gives three cells, and the column count sees all
  // three.
  cells.AddElement(KnString(cell));
  return cells;
}

// Trims the line and, unless it is blank, appends its cells to rows.
void AddMatrixLine(KnString line, char delimiter, KnTextTable& rows) {
  line.TrimLeft();
  line.TrimRight();
  // Blank lines never become rows, so empty lines between or after the data do not disturb the row
  // count.
  if (line.GetIsEmpty()) return;
  rows.AddElement(SplitMatrixLine(line, delimiter));
}

// Reads a gzip-compressed file line by line. A line longer than one read
// chunk is joined again, so a long matrix row stays one row.
bool ReadGzipLines(const KnString& fileName, char delimiter, KnTextTable& rows) {
  KnGzFile file = KN_gzopen(fileName.GetCString(), "rb");
  if (file == nullptr) return false;
  constexpr int kChunk = 8192;
  std::string buffer(kChunk, '\0');
  std::string line;
  bool pending = false;
  // One read yields at most 8191 characters, since the buffer also holds the terminating null. A
  // longer line arrives in pieces without a newline, and they collect in line until the newline
  // comes.
  while (KN_gzgets(file, buffer.data(), kChunk) != nullptr) {
    const size_t got = std::strlen(buffer.data());
    line.append(buffer.data(), got);
    pending = true;
    if (got > 0 && buffer[got - 1] == '\n') {
      line.pop_back();
      // Files with Windows line ends leave a carriage return before the newline; it must not end
      // up in the last cell.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      AddMatrixLine(KnString(line), delimiter, rows);
      line.clear();
      pending = false;
    }
  }
  // A last line without a newline is still waiting here and would be lost without this call.
  if (pending) AddMatrixLine(KnString(line), delimiter, rows);
  KN_gzclose(file);
  return true;
}

bool ReadTextLines(const KnString& fileName, char delimiter, KnTextTable& rows) {
  KnIO_File file(fileName.GetCString(), KnIO_File::ModeRead | KnIO_File::ModeText);
  if (!file.GetIsOpen()) return false;
  KnString line;
  while (!file.GetIsEOF()) {
    file.ReadLine(line);
    AddMatrixLine(line, delimiter, rows);
  }
  file.Close();
  return true;
}

// Builds the text for a wrong row count and for a wrong column count. Only afterCount differs: it
// names the dimension and leads into the sentence on the observations, which is why n is written
// on both sides of it.
void AppendDimensionMessage(KnString& message, int32_t n, const char* afterCount) {
  message << "The " << VARIANCE_COVARIANCE_MATRIX_NAME << " file does not have " << n << afterCount << n
          << " observations in the data file.  The " << VARIANCE_COVARIANCE_MATRIX_NAME << " file must contain "
          << n << " rows " << " and " << n << " columns.\n";
}

template <class Cell>
KnVector<KnVector<Cell>> RemoveHeaders(const KnVector<KnVector<Cell>>& rows, bool headerColumn, bool headerRow) {
  KnVector<KnVector<Cell>> result;
  // Starting at index 1 skips the header. A table or row with no elements is passed over without
  // an access, and a row that holds only its header cell stays in the result as an empty row, so
  // the number of data rows is kept.
  for (uint32_t r = headerRow ? 1 : 0; r < rows.GetNumElements(); ++r) {
    const KnVector<Cell>& row = rows[r];
    KnVector<Cell> kept;
    for (uint32_t c = headerColumn ? 1 : 0; c < row.GetNumElements(); ++c) kept.AddElement(row[c]);
    result.AddElement(kept);
  }
  return result;
}

}  // namespace

// Returns 1 when the second version is the higher one, -1 when the first is, and 0 when both have
// the same version text. The text test has to come first, or versions that differ only past the
// third decimal would count as different.
int16_t CompareVersionNumbers(double first, double second) {
  return KnWithCallpath("CompareVersionNumbers()", kTools, [&]() -> int16_t {
    const std::string a = VersionText(first);
    const std::string b = VersionText(second);
    if (a == b) return 0;
    if (second > first) return 1;
    if (first > second) return -1;
    // Reached when just one of the versions is NaN: the texts differ, yet both comparisons above
    // are false.
    KnException::Generatef("Unknown error occurred while comparing file versions: Version 1 = %s, Version 2 = %s\n",
                           kTools, a.c_str(), b.c_str());
  });
}

char GetSystemDecimalSeparator() { return UserLocaleCharacter(RADIXCHAR, '.'); }

char GetSystemThousandsSeparator() { return UserLocaleCharacter(THOUSEP, ','); }

// Converts the whole text or fails; characters left over after the number, trailing blanks
// included, give false. Empty text counts as a number and gives 0, so a caller for whom an empty
// field is an error must test for that first. Do not use value after a false result: it may be
// untouched or hold a partial conversion.
bool IsANumber(double& value, const KnString& text, char thousandsSeparator, char decimalSeparator,
               bool allowLeadingBlank) {
  KnString s = text;
  bool ok = true;
  // The separator check runs for these two characters, whatever the
  // separators are.
  if (s.Find(".") >= 0 || s.Find(",") >= 0) {
    if (!RemoveNumberSeparators(s, thousandsSeparator, decimalSeparator)) return false;
  }
  // RemoveNumberSeparators already writes "." as the point. This step serves text that skipped it
  // because it holds neither "." nor ",", as with some other decimal character.
  if (decimalSeparator != '.') {
    const char decimal[2] = {decimalSeparator, '\0'};
    if (s.Find(decimal) >= 0) s.Replace(decimal, ".", true);
  }
  if (!allowLeadingBlank && !s.GetIsEmpty() && IsBlankOrTab(s[0])) ok = false;
  // The numeric locale is always "C", so strtod reads "." as the point.
  const char* start = s.GetCString();
  char* end = nullptr;
  value = std::strtod(start, &end);
  // strtod also reads "nan", "inf" and overflowing digits; none is a data value.
  return ok && end == start + s.GetLength() && std::isfinite(value);
}

// Removes the thousands separators and writes the decimal character as ".", whichever one came in.
// With ',' and '.', "1,234,567.5" has separators at 1 and 5, which are 4 apart, and three
// characters after the last, so it becomes "1234567.5"; "12,34" fails with only two. On false the
// text is unchanged.
bool RemoveNumberSeparators(KnString& text, char thousandsSeparator, char decimalSeparator) {
  const std::string s = text.GetCString();
  const size_t p = s.find(decimalSeparator);
  std::string integerPart = p == std::string::npos ? s : s.substr(0, p);
  const std::string fraction = p == std::string::npos ? std::string() : s.substr(p + 1);

  // Groups of three: consecutive separators 4 places apart, three characters
  // after the last one; nothing is required before the first.
  size_t last = std::string::npos;
  for (size_t i = 0; i < integerPart.size(); ++i) {
    if (integerPart[i] != thousandsSeparator) continue;
    if (last != std::string::npos && i - last != 4) return false;
    last = i;
  }
  if (last != std::string::npos && integerPart.size() - last - 1 != 3) return false;
  if (fraction.find(decimalSeparator) != std::string::npos) return false;

  std::string result;
  for (char c : integerPart)
    if (c != thousandsSeparator) result.push_back(c);
  // A decimal character with nothing after it is dropped, so "12." becomes "12".
  if (!fraction.empty()) result += "." + fraction;
  text = KnString(result);
  return true;
}

// Counts the decimals that matter, without trailing zeros: "0.2500" is cut to "0.25" and gives 2,
// "3.000" is cut to "3." and gives 0. Whole numbers lose zeros too, as "100" becomes "1", but this
// is only a working copy and without a point the result is 0 anyway.
int32_t GetPrecision(const KnString& text) {
  return KnWithCallpath("GetPrecision()", kTools, [&]() -> int32_t {
    KnString s = text;
    s.TrimRight();
    while (!s.GetIsEmpty() && s.EndsWith('0')) s.Truncate(s.GetLength() - 1);
    const int32_t point = s.Find(".");
    if (point < 0) return 0;
    int32_t digits = 0;
    for (uint32_t i = static_cast<uint32_t>(point) + 1; i < s.GetLength(); ++i) {
      const char c = s[i];
      // Stops at the first character that is not a digit, so an exponent is not counted.
      if (c < '0' || c > '9') break;
      ++digits;
    }
    return digits;
  });
}

// Rebuilds the line field by field. Fields before the last lose their enclosing quotes, or become
// missingText if empty; the last field is copied as it is. With a comma and "." as missingText,
// the fields "a" in quotes, nothing, and "b" in quotes come out as a,.,"b". A line without the
// delimiter is left alone.
void RemoveUnnecessaryQuotes(KnString& line, const KnString& delimiter, const KnString& missingText) {
  KnWithCallpath("RemoveUnecessaryQuotes(KnString &, KnString", "kntools", [&] {
    if (delimiter.GetIsEmpty() || line.Find(delimiter) < 0) return;
    KnStringTokenizer tokenizer(line.GetCString(), delimiter.GetCString());
    const int32_t count = static_cast<int32_t>(tokenizer.GetNumTokens());
    KnString result;
    for (int32_t i = 0; i < count; ++i) {
      KnString field = tokenizer.GetToken(i);
      if (i < count - 1) {
        // This test comes before the quotes are taken off, so a field of just two quotes is not
        // replaced by missingText.
        if (field.GetIsEmpty()) field = missingText;
        // Nested quotes all go; a field holding the delimiter keeps them.
        while (field.GetLength() >= 2 && field.BeginsWith("\"") && field.EndsWith('"') &&
               field.Find(delimiter) < 0) {
          field = field.GetSubstring(1, static_cast<int32_t>(field.GetLength()) - 2);
        }
      }
      if (i > 0) result << delimiter;
      result << field;
    }
    line = result;
  });
}

// Splits an age label into start, end and suffix, trying three forms in turn. "5-9 years" gives
// "5", "9" and " years"; "85+ years" gives "85", "+" and " years", as the plus sign itself serves
// as the end label.
bool ParseQuarnelAgeLabel(const KnString& label, KnString& startLabel, KnString& endLabel, KnString& suffix) {
  const int32_t blank = label.Find(" ");
  // The end label keeps the first (b - 2) characters, b the position of the
  // first blank in the whole label.
  auto cutEnd = [blank](KnString text) {
    if (blank < 0) return text;
    const int32_t keep = blank - 2;
    if (keep <= 0) return KnString();
    if (static_cast<uint32_t>(keep) < text.GetLength()) text.Truncate(static_cast<uint32_t>(keep));
    return text;
  };
  auto suffixFromY = [&label]() {
    const int32_t y = label.Find("y");
    KnString result(" ");
    if (y >= 0) result << label.GetSubstring(static_cast<uint32_t>(y), -1);
    return result;
  };

  // Must be tested before the other forms. Its suffix has no leading blank, unlike the one from
  // suffixFromY.
  if (label.EndsWith("00 years")) {
    startLabel = "00";
    endLabel = "00";
    suffix = "years";
    return true;
  }
  if (label.GetCharCount("-") == 1 && label.EndsWith("years")) {
    const int32_t dash = label.Find("-");
    startLabel = label.GetSubstring(0, dash);
    endLabel = cutEnd(label.GetSubstring(static_cast<uint32_t>(dash) + 1, -1));
    suffix = suffixFromY();
    return true;
  }
  if (label.EndsWith("+ years")) {
    const int32_t plus = label.Find("+");
    startLabel = label.GetSubstring(0, plus);
    endLabel = cutEnd(label.GetSubstring(static_cast<uint32_t>(plus), -1));
    suffix = suffixFromY();
    return true;
  }
  // Only the suffix is cleared for an unknown form; the start and end labels keep what the caller
  // had in them.
  suffix = "";
  return false;
}

// Appends to rows and message without clearing them, so pass an empty table for each new file. The
// extension, not the content, decides which reader is used.
bool ReadVarianceCovarianceMatrix(const KnString& fileName, char delimiter, KnTextTable& rows, KnString& message) {
  return KnWithCallpath("ReadVarianceCovarianceMatrix()", "frmSession", [&]() -> bool {
    if (!KnIO_FileExists(fileName.GetCString())) {
      message << "The " << VARIANCE_COVARIANCE_MATRIX_NAME << " file: " << fileName << " does not exist.\n";
      return false;
    }
    const bool gzip = KnFileName(fileName.GetCString()).HasExtension("gz");
    const bool read = gzip ? ReadGzipLines(fileName, delimiter, rows) : ReadTextLines(fileName, delimiter, rows);
    if (!read) {
      message << "The " << VARIANCE_COVARIANCE_MATRIX_NAME << " file: " << fileName << " could not be opened.\n";
      return false;
    }
    return true;
  });
}

KnTextTable RemoveMatrixHeaders(const KnTextTable& rows, bool headerColumn, bool headerRow) {
  return RemoveHeaders(rows, headerColumn, headerRow);
}

KnNumberTable RemoveMatrixHeaders(const KnNumberTable& rows, bool headerColumn, bool headerRow) {
  return RemoveHeaders(rows, headerColumn, headerRow);
}

// Returns true only for an n by n matrix that is symmetrical, numeric and positive on the
// diagonal. On success rows still holds the header row and column, since the checks work on a copy
// without them; callers must strip them with RemoveMatrixHeaders.
bool LoadVarianceCovarianceMatrix(KnTextTable& rows, KnString& message, const KnString& fileName, char delimiter,
                                  int32_t n, bool headerRow, bool headerColumn, char thousandsSeparator,
                                  char decimalSeparator) {
  return KnWithCallpath("LoadVarianceCovarianceMatrix()", kTools, [&]() -> bool {
    if (!ReadVarianceCovarianceMatrix(fileName, delimiter, rows, message)) return false;

    bool columnsOk = true;
    for (const KnVector<KnString>& row : rows) {
      // Signed 64-bit arithmetic keeps a count of 0 minus a header at -1, where unsigned
      // arithmetic would wrap to a huge number.
      const int64_t cells = static_cast<int64_t>(row.GetNumElements()) - (headerColumn ? 1 : 0);
      if (cells != n) columnsOk = false;
    }
    if (!columnsOk) AppendDimensionMessage(message, n, " columns.\n\nThere are ");
    const int64_t rowCount = static_cast<int64_t>(rows.GetNumElements()) - (headerRow ? 1 : 0);
    const bool rowsOk = rowCount == n;
    if (!rowsOk) AppendDimensionMessage(message, n, " rows.\n\nThere are ");
    // Both dimensions are checked before leaving, so one message can report both. The loops below
    // index up to n in each direction and depend on this return.
    if (!columnsOk || !rowsOk) return false;

    const KnTextTable cells = RemoveMatrixHeaders(rows, headerColumn, headerRow);
    for (int32_t i = 0; i < n; ++i) {
      for (int32_t j = 0; j < n; ++j) {
        const KnString& cell = cells[static_cast<uint32_t>(i)][static_cast<uint32_t>(j)];
        // The cells are compared as text, so "0.5" and "0.50" count as different. Positions in the
        // messages start at 1 and leave out the headers.
        if (cell != cells[static_cast<uint32_t>(j)][static_cast<uint32_t>(i)]) {
          message << "The " << VARIANCE_COVARIANCE_MATRIX_NAME << " is not symmetrical.\nCell (" << (i + 1) << ", "
                  << (j + 1) << ") does not equal cell (" << (j + 1) << ", " << (i + 1) << ")\n";
          return false;
        }
        double value = 0.0;
        // An empty cell would convert to 0, and "nan" or "inf" to values no
        // variance can take: they are reported, not read.
        KnString trimmed = cell;
        trimmed.TrimLeft();
        if (trimmed.GetIsEmpty() || !IsANumber(value, cell, thousandsSeparator, decimalSeparator, true) ||
            !std::isfinite(value)) {
          message << "The " << VARIANCE_COVARIANCE_MATRIX_NAME << " file contains a value in cell (" << (i + 1)
                  << ", " << (j + 1) << ") that is not a number.  Value: " << cell << "\n";
          return false;
        }
        if (i == j && value <= 0.0) {
          message << "The " << VARIANCE_COVARIANCE_MATRIX_NAME << " file conatins a value in cell (" << (i + 1)
                  << ", " << (j + 1)
                  << ") that is not positive.  All values along the diagonal must be positive numbers. Value: "
                  << value << "\n";
          return false;
        }
      }
    }
    return true;
  });
}

// The thresholds go up in steps of 5 from 7, and the first one reached decides, so the order must
// stay descending. The extended flag matters only from 42 on: 44 gives 7 or, extended, 8.
int16_t GetEstimatedMaxKNs(int16_t n, bool extended) {
  if (n >= 47) return extended ? 9 : 7;
  if (n >= 42) return extended ? 8 : 7;
  if (n >= 37) return 7;
  if (n >= 32) return 6;
  if (n >= 27) return 5;
  if (n >= 22) return 4;
  if (n >= 17) return 3;
  if (n >= 12) return 2;
  if (n >= 7) return 1;
  return 0;
}

int16_t EstimatedMaxTrendknots(int64_t n) {
  // Clamping before the narrowing cast keeps large counts from wrapping: 65540 would turn into 4
  // and give 0 instead of 7.
  return GetEstimatedMaxKNs(static_cast<int16_t>(std::clamp<int64_t>(n, 0, 32767)), false);
}

// B is counted K - 1 times, E twice and K once: K = 3, E = 2 and B = 2 need 4 + 3 + 4 = 11. The
// 64-bit parameters keep the products of the 32-bit callers from overflowing.
int64_t ObservationsForTrendknots(int64_t K, int64_t E, int64_t B) { return (K - 1) * B + K + 2 * E; }

// Counts down from maxK to the first number that fits. With n = 10, E = 2 and B = 2, 4 needs 14, 3
// needs 11 and 2 needs 8, so the result is 2 if floorK allows it. The floor is returned even when
// it does not fit, so a caller that depends on the fit has to check it separately.
int32_t LargestTrendknotsThatFit(int64_t n, int32_t maxK, int32_t floorK, int64_t E, int64_t B) {
  int32_t k = maxK;
  while (k > floorK && ObservationsForTrendknots(k, E, B) > n) --k;
  return k;
}

bool HasEnoughObservations(int32_t N, int16_t K, int32_t E, int32_t B) {
  return ObservationsForTrendknots(K, E, B) <= N;
}

// Only the ASCII digits count; digits of other scripts give false.
bool IsDigitCharacter(char16_t c) { return c >= u'0' && c <= u'9'; }

// The "$$" mark is returned as part of the text, without a number in its place. Other message
// codes give an empty string.
KnString GetErrorMessage(ErrorMessages message) {
  return KnWithCallpath("GetErrorMessage(ErrorMessages)", "kntools", [&]() -> KnString {
    KnString text;
    if (message == TOO_FEW_OBSERVATIONS) {
      text << "Too few observations to fit the specified model. Minimum observations required: "
           << "$$. Adjust settings for Number of Observations on the Method and Parameters Tab of "
           << "the Session Window, otherwise Trendknot will not process this cohort.";
    }
    return text;
  });
}

// Aims at ten steps over the range. From 0 to 24 the step 2.4 becomes 2, and from 0 to 25 the tie
// at 2.5 becomes 3. Steps above 0.01 and up to 1 become 1; smaller ones are returned unrounded,
// including 0 or a negative step when maximum is not above minimum.
double DetermineInterval(double minimum, double maximum) {
  const double step = (maximum - minimum) / 10.0;
  if (step > 1.0) {
    const double down = std::floor(step);
    const double up = std::ceil(step);
    // The nearer whole number; a tie goes up.
    return (step - down >= up - step) ? up : down;
  }
  if (step > 0.01) return 1.0;
  return step;
}

// Parts that are zero are left out: 93600 seconds give "1 day, 2 hours", and 0 seconds give an
// empty text.
KnString GetElapsedTimeText(int32_t seconds) {
  return KnWithCallpath("GetCreationTime()", "Trendknot_command", [&]() -> KnString {
    const int32_t days = seconds / 86400;
    const int32_t hours = (seconds % 86400) / 3600;
    const int32_t minutes = (seconds % 3600) / 60;
    const int32_t secs = seconds % 60;
    KnString text;
    if (days != 0) text << days << (days == 1 ? " day, " : " days, ");
    if (hours != 0) text << hours << (hours == 1 ? " hour, " : " hours, ");
    if (minutes != 0) text << minutes << (minutes == 1 ? " minute, " : " minutes, ");
    if (secs != 0) text << secs << (secs == 1 ? " second" : " seconds");
    // When there are no seconds, the last part written ends in a comma and a blank, which are cut
    // here.
    if (text.EndsWith(", ")) text.Truncate(text.GetLength() - 2);
    return text;
  });
}

void DeleteTmpFile(const KnString& name) {
  KnWithCallpath("DeleteTmpFile()", kTools, [&] {
    KnString trimmed = name;
    trimmed.TrimLeft();
    trimmed.TrimRight();
    // A blank name or a file that is already gone is no error, and the outcome of the deletion is
    // not passed on to the caller.
    if (!trimmed.GetIsEmpty() && KnIO_FileExists(trimmed.GetCString())) KnIO_DeleteFile(trimmed.GetCString());
  });
}

// Drops the fraction toward zero, so -2.7 gives -2, and holds values beyond the range at its
// limits. These tests must precede the cast, because converting NaN or an out-of-range double to
// an integer is undefined in C++. NaN needs its own test, as it compares false with both limits.
int32_t TruncateToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}
