#pragma once
// Free functions shared by the session model, the output file and the
// windows: file-format version comparison, numbers typed with the user's
// separators, the system's separators, decimal places of a number text,
// age-group labels of the statistics package, cleaning quoted fields of a
// delimited line, reading and checking a variance-covariance matrix file,
// the estimated maximum number of trendknots, the message on too few
// observations, the tick interval of a graph axis, elapsed-time text and
// deleting a temporary file. None keeps state between calls.
//
// Failures are KnExceptions; each function adds its call-path entry to one
// that passes through it. The matrix functions report a bad file only
// through their message and a false result.
// Thread safety: every function may run on any thread.

#include <cstdint>

#include "core/KnString.h"
#include "core/KnVector.h"

// Cells of a delimited file, row-major (the first index is the row).
using KnTextTable = KnVector<KnVector<KnString>>;
using KnNumberTable = KnVector<KnVector<double>>;

enum ErrorMessages : int32_t { TOO_FEW_OBSERVATIONS = 0 };

// 0 when both versions give the same "%5.3f" text, 1 when second is the
// greater, -1 when first is; raises when neither is greater (not a number).
int16_t CompareVersionNumbers(double first, double second);

// Decimal point and thousands separator of the user's default locale (the
// one an empty locale name selects), read without changing the global
// locale; "." and "," when the locale gives none.
char GetSystemDecimalSeparator();
char GetSystemThousandsSeparator();

// True when text is a number written with these separators; value receives
// the converted number (also when false, where a conversion ran). The empty
// text is the number 0.
bool IsANumber(double& value, const KnString& text, char thousandsSeparator, char decimalSeparator,
               bool allowLeadingBlank);
// Checks the placement of the thousands separators, removes them and writes
// the decimal separator as "."; false (text unchanged) when misplaced.
bool RemoveNumberSeparators(KnString& text, char thousandsSeparator, char decimalSeparator);
// Number of decimal places written in a numeric text (trailing zeros and
// blanks do not count).
int32_t GetPrecision(const KnString& text);

// Takes surrounding quotes off every field but the last and turns empty
// fields (but the last) into missingText; the last field stays as read.
void RemoveUnnecessaryQuotes(KnString& line, const KnString& delimiter, const KnString& missingText);

// Splits "00 years", "01-04 years" or "85+ years" into start, end and suffix;
// false (suffix emptied, start and end untouched) for any other label.
bool ParseQuarnelAgeLabel(const KnString& label, KnString& startLabel, KnString& endLabel, KnString& suffix);

// Reads a delimited text file (gzip-compressed when the name ends in ".gz")
// into rows of text cells; blank lines are skipped. With the space delimiter
// a field ends at a run of blanks; with any other delimiter the spaces are
// removed before the split. False, with the reason appended to message, when
// the file does not exist.
bool ReadVarianceCovarianceMatrix(const KnString& fileName, char delimiter, KnTextTable& rows, KnString& message);
// A copy without the first row (headerRow) and without the first cell of
// every row (headerColumn).
KnTextTable RemoveMatrixHeaders(const KnTextTable& rows, bool headerColumn, bool headerRow);
KnNumberTable RemoveMatrixHeaders(const KnNumberTable& rows, bool headerColumn, bool headerRow);
// Reads the file and checks it is an n x n symmetric matrix of numbers with a
// positive diagonal (n: the data file's number of observations). True when
// it is; else false with the reasons appended to message. rows receives the
// cells as read (headers included).
bool LoadVarianceCovarianceMatrix(KnTextTable& rows, KnString& message, const KnString& fileName, char delimiter,
                                  int32_t n, bool headerRow, bool headerColumn, char thousandsSeparator,
                                  char decimalSeparator);

// Default maximum number of trendknots for n observations (0 below 7).
int16_t GetEstimatedMaxKNs(int16_t n, bool extended);
// The same default for a count of any size (a count above 32767 is taken as
// 32767, a negative one as 0).
int16_t EstimatedMaxTrendknots(int64_t n);
// Observations needed for K trendknots with at least E observations from a
// trendknot to either end and B between trendknots: (K - 1) B + K + 2E,
// formed in 64 bits, so no option value can overflow it.
int64_t ObservationsForTrendknots(int64_t K, int64_t E, int64_t B);
// The largest number of trendknots from maxK down to floorK that n
// observations allow (ObservationsForTrendknots); floorK when none does.
int32_t LargestTrendknotsThatFit(int64_t n, int32_t maxK, int32_t floorK, int64_t E, int64_t B);

// A stored option value truncated toward zero; values outside the int range
// (only a damaged file holds them) are clamped and NaN gives 0, so the
// conversion is always defined.
int32_t TruncateToInt(double value);
// Whether N observations allow K trendknots with E observations from a
// trendknot to either end and B between trendknots:
// ObservationsForTrendknots(K, E, B) is at most N.
bool HasEnoughObservations(int32_t N, int16_t K, int32_t E, int32_t B);
bool IsDigitCharacter(char16_t c);
// The fixed message; the caller replaces "$$" by the minimum number of
// observations.
KnString GetErrorMessage(ErrorMessages message);

// Tick interval of a graph axis over [minimum, maximum].
double DetermineInterval(double minimum, double maximum);
// "1 day, 1 hour, 1 minute, 1 second"; parts that are 0 are left out, 0
// seconds give the empty text.
KnString GetElapsedTimeText(int32_t seconds);
// Deletes the file when the trimmed name is not empty and it exists; reports
// nothing.
void DeleteTmpFile(const KnString& name);
