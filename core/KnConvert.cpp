/*
 * Hands out raw arrays and turns field text into numbers or booleans, raising a KnException when
 * either fails. The integer conversions share one path: a check of the characters, a strtod
 * reading under KnCLocaleScope, a range test and then the cast, while the double and boolean
 * conversions check their text in their own way. The array functions end by topping up a shared
 * memory reserve, which KnOutOfMemory gives back to the heap before it builds its report.
 */
#include "core/KnConvert.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "core/KnCLocaleScope.h"
#include "core/KnCallpath.h"
#include "core/KnDebugSink.h"
#include "core/KnException.h"

namespace {

const char* const kBadRequest = "Bad memory allocation request - tried to allocate %d bytes.";
const char* const kOutOfMemory = "Out of memory - tried to allocate %d bytes.";
const int32_t kReserveBytes = 32000;

// The memory reserve, freed first when memory runs out so that the report
// can still be built. Shared by all threads: it is only ever created, taken
// and released by atomic exchange, so no block is freed twice and no second
// reserve is stored over the first.
std::atomic<char*> gReserve{nullptr};

// Runs after the caller's array exists. requested is used for the report only: a failure here
// names the size the caller asked for, not the size of the reserve.
void EnsureReserve(int32_t requested) {
  if (gReserve.load() != nullptr) return;
  char* block = new (std::nothrow) char[kReserveBytes];
  if (block == nullptr) KnOutOfMemory(kOutOfMemory, requested);
  char* expected = nullptr;
  // The exchange stores the block only if the pointer is still null, so the thread that loses
  // frees its own block.
  if (!gReserve.compare_exchange_strong(expected, block)) delete[] block;  // another thread was first
}

// count elements of T; byte count checked in 64 bits so that it cannot wrap
// into a small positive request.
template <typename T>
T* AllocateArray(int32_t count) {
  // 600000000 doubles are 4800000000 bytes; in 32 bits that would wrap to 505032704 and pass for a
  // valid request.
  const int64_t bytes = static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(T));
  if (count < 0) KnOutOfMemory(kBadRequest, static_cast<int32_t>(bytes));
  // The report takes a 32-bit count, so a larger size is shown as 2147483647.
  if (bytes > INT32_MAX) KnOutOfMemory(kBadRequest, INT32_MAX);
  T* array = new (std::nothrow) T[static_cast<size_t>(count)];
  if (array == nullptr) KnOutOfMemory(kOutOfMemory, static_cast<int32_t>(bytes));
  // Clears one byte, not one element: the rest of the array is uninitialized and the caller must
  // fill it before reading.
  if (count > 0) reinterpret_cast<unsigned char*>(array)[0] = 0;
  try {
    EnsureReserve(static_cast<int32_t>(bytes));
  } catch (...) {
    delete[] array;  // the caller never sees it
    throw;
  }
  return array;
}

// name serves as both function and class, so the call-path entry reads "KnAllocateInt of
// KnAllocateInt".
template <typename T>
T* AllocateTyped(int32_t count, const char* name) {
  return KnWithCallpath(name, name, [&]() -> T* { return AllocateArray<T>(count); });
}

bool IsLeadingBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Needs a non-null text; the NUL is no blank, so the loop stops at the end at the latest.
const char* SkipBlanks(const char* text) {
  while (IsLeadingBlank(*text)) ++text;
  return text;
}

// Optional sign (only "+" unless allowMinus), then only digits.
bool IsSignedDigits(const char* text, bool skipBlanks, bool allowMinus) {
  if (text == nullptr) return false;
  if (skipBlanks) text = SkipBlanks(text);
  // One sign at most is skipped: "+-5" then fails on the '-'. A sign with nothing after it passes,
  // as the empty text does.
  if (*text == '+' || (allowMinus && *text == '-')) ++text;
  for (; *text; ++text)
    if (!KnIsDigit(*text)) return false;
  return true;
}

// The locale scope must live until strtod has returned, because strtod takes its decimal point
// from the current locale. end may be null when the caller has already checked the whole text.
double ReadDouble(const char* text, char** end) {
  KnCLocaleScope cLocale;
  return std::strtod(text, end);
}

// The limits are doubles because the text is read as a double, which holds every 32-bit integer
// exactly.
struct IntegerTarget {
  bool isSigned;
  double low;   // inclusive
  double high;  // inclusive
  const char* invalid;
  const char* tooBig;
  int32_t letter;
};

// value is assigned last, so a throw from either check leaves it as it was. Null text is treated
// as empty and gives 0.
template <typename T>
void ConvertInteger(T& value, const char* text, bool allowBlanks, const IntegerTarget& target) {
  const char* t = text ? text : "";
  KnWithCallpath("KnConvertValue", "KnConvertValue", [&] {
    const bool ok = target.isSigned ? KnIsInteger(t, allowBlanks) : KnIsUnsignedInteger(t, allowBlanks);
    // t is passed twice: first as the text the exception carries, then as the value for the
    // format's %s.
    if (!ok) KnException::GenerateMalformedDataf(target.invalid, target.letter, t, "KnConvertValue()", t);
    const double d = ReadDouble(t, nullptr);
    // This must come before the cast, since casting a double outside the range of T is undefined.
    // For a short, "40000" passes the digit check but exceeds 32767 and is reported as too big; a
    // digit run too long for a double becomes infinity and ends here too.
    if (d < target.low || d > target.high)
      KnException::GenerateMalformedDataf(target.tooBig, target.letter, t, "KnConvertValue()", t);
    value = static_cast<T>(d);
  });
}

}  // namespace

char* KnAllocate(int32_t count) {
  if (count < 0) KnOutOfMemory(kBadRequest, count);
  char* array = new (std::nothrow) char[static_cast<size_t>(count)];
  if (array == nullptr) KnOutOfMemory(kOutOfMemory, count);
  if (count > 0) array[0] = '\0';
  // EnsureReserve can throw although the array was obtained, so the array has to be freed on that
  // way out.
  try {
    EnsureReserve(count);
  } catch (...) {
    delete[] array;  // the caller never sees it
    throw;
  }
  return array;
}

double* KnAllocateDouble(int32_t count) { return AllocateTyped<double>(count, "KnAllocateDouble"); }
int32_t* KnAllocateInt(int32_t count) { return AllocateTyped<int32_t>(count, "KnAllocateInt"); }
// Same element type as KnAllocateInt; only the name in the call path differs.
int32_t* KnAllocateLong(int32_t count) { return AllocateTyped<int32_t>(count, "KnAllocateLong"); }
int16_t* KnAllocateShort(int32_t count) { return AllocateTyped<int16_t>(count, "KnAllocateShort"); }

void KnOutOfMemory(const char* format, int32_t byteCount) {
  // Taking the pointer by exchange lets one of several failing threads free the block; the others
  // get null, which delete[] ignores. The next successful allocation sets up a new reserve.
  delete[] gReserve.exchange(nullptr);
  char message[128];
  {
    KnCLocaleScope cLocale;
    // Longer text is cut to fit the buffer. KnException copies the message, so a local array is
    // enough.
    std::snprintf(message, sizeof message, format ? format : "", static_cast<int>(byteCount));
  }
  KnException::Generate(message, "Memory");
}

void KnConvertValue(int16_t& value, const char* text, bool allowBlanks) {
  static const IntegerTarget target{true, -32768.0, 32767.0, "\"%s\" is not a valid short",
                                    "\"%s\" does not fit in a short", 'S'};
  ConvertInteger(value, text, allowBlanks, target);
}

// A minus sign already fails the character check, so "-1" is reported as not valid rather than as
// not fitting.
void KnConvertValue(uint16_t& value, const char* text, bool allowBlanks) {
  static const IntegerTarget target{false, 0.0, 65535.0, "\"%s\" is not a valid unsigned short",
                                    "\"%s\" does not fit in an unsigned short", 'U'};
  ConvertInteger(value, text, allowBlanks, target);
}

void KnConvertValue(int32_t& value, const char* text, bool allowBlanks) {
  static const IntegerTarget target{true, -2147483648.0, 2147483647.0, "\"%s\" is not a valid long",
                                    "\"%s\" does not fit in a long", 'I'};
  ConvertInteger(value, text, allowBlanks, target);
}

void KnConvertValue(uint32_t& value, const char* text, bool allowBlanks) {
  static const IntegerTarget target{false, 0.0, 4294967295.0, "\"%s\" is not a valid unsigned long",
                                    "\"%s\" does not fit in an unsigned long", 'W'};
  ConvertInteger(value, text, allowBlanks, target);
}

void KnConvertValue(double& value, const char* text, bool allowBlanks) {
  const char* t = text ? text : "";
  const char* const invalid = "\"%s\" is not a valid double";
  // strtod skips leading blanks by itself, so they have to be refused here.
  if (!allowBlanks && (t[0] == ' ' || t[0] == '\t'))
    KnException::GenerateMalformedDataf(invalid, 'N', t, "KnConvertValue()", t);
  char* end = nullptr;
  const double d = ReadDouble(t, &end);
  // The whole text must have been read: "1.5x" stops at the 'x' and "1.5 " at the blank, and both
  // are refused. Empty text leaves end on the NUL and gives 0.
  if (*end != '\0') KnException::GenerateMalformedDataf(invalid, 'N', t, "KnConvertValue()", t);
  value = d;
}

void KnConvertValue(bool& value, const char* text, bool allowBlanks) {
  const char* t = text ? text : "";
  if (!allowBlanks && (t[0] == ' ' || t[0] == '\t'))
    KnException::GenerateMalformedDataf("No preceding whitespace permitted in \"%s\"", 'L', t, "KnConvertValue", t);
  const char* rest = SkipBlanks(t);
  static const char* const kTrue[] = {"1", "Y", "YES", "T", "TRUE"};
  // The rest is compared as a whole, so "yes" is true while "YES " with a trailing blank is false,
  // without an error.
  value = std::any_of(std::begin(kTrue), std::end(kTrue), [rest](const char* w) { return KnEqualsIgnoringCase(rest, w); });
}

bool KnIsInteger(const char* text, bool skipBlanks) { return IsSignedDigits(text, skipBlanks, true); }

bool KnIsUnsignedInteger(const char* text, bool skipBlanks) { return IsSignedDigits(text, skipBlanks, false); }

bool KnIsDigit(char c) { return c >= '0' && c <= '9'; }
bool KnIsLowercase(char c) { return c >= 'a' && c <= 'z'; }
bool KnIsUppercase(char c) { return c >= 'A' && c <= 'Z'; }
bool KnIsAlpha(char c) { return KnIsLowercase(c) || KnIsUppercase(c); }
bool KnIsAlphaNumeric(char c) { return KnIsDigit(c) || KnIsAlpha(c); }

bool KnEqualsIgnoringCase(const char* a, const char* b) {
  if (a == nullptr) a = "";
  if (b == nullptr) b = "";
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    const char x = KnIsUppercase(*a) ? static_cast<char>(*a - 'A' + 'a') : *a;
    const char y = KnIsUppercase(*b) ? static_cast<char>(*b - 'A' + 'a') : *b;
    if (x != y) return false;
  }
  // At least one text has ended here; they are equal only if both have. "YES" against "YESS"
  // compares the NUL with 'S'.
  return *a == *b;
}

void KnAddTraceLine(const std::string& text) {
  if (!KnDebugSinkEnabled()) return;
  // A 500-byte line: 498 characters, the line feed and the NUL.
  std::string line = text.substr(0, 498);
  // Added after the cut, so even a shortened text ends its line.
  line += '\n';
  KnDebugSinkWrite(line);
}
