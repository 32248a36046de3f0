#pragma once
// Free functions for three chores: allocating text and line buffers with a
// uniform out-of-memory report, converting the text of a data field, an
// option or a format range into a number or a boolean with strict validation,
// and classifying single characters. A one-line debug trace completes the set.
//
// Failures are KnExceptions; conversion failures are KnMalformedDataExceptions
// carrying the type letter ('S' short, 'U' unsigned short, 'I' long,
// 'W' unsigned long, 'N' double, 'L' bool) and the offending text. On failure
// the output variable is unchanged. Number parsing ignores the global locale.
//
// Thread safety: every function may be called from any thread; the memory
// reserve of KnAllocate is handed over by atomic exchange.

#include <cstdint>
#include <string>

// A new array of count bytes (release with delete[]); its first byte is 0
// when count > 0. A negative count raises "Bad memory allocation request -
// tried to allocate %d bytes.", a failed allocation "Out of memory - tried to
// allocate %d bytes." (source "Memory", level 0).
char* KnAllocate(int32_t count);
// Arrays of count elements of 8, 4, 4 or 2 bytes (release with delete[] of
// the returned type), with the same reports as KnAllocate; a negative count,
// or a byte size above 2147483647, is a bad request. Their first byte is 0
// when count > 0.
double* KnAllocateDouble(int32_t count);
int32_t* KnAllocateInt(int32_t count);
int32_t* KnAllocateLong(int32_t count);
int16_t* KnAllocateShort(int32_t count);
// Frees the memory reserve, then throws the message formatted from format and
// byteCount (at most 127 characters), source "Memory", level 0.
[[noreturn]] void KnOutOfMemory(const char* format, int32_t byteCount);

// Conversions. allowBlanks permits blanks in front of the text.
void KnConvertValue(int16_t& value, const char* text, bool allowBlanks = false);
void KnConvertValue(uint16_t& value, const char* text, bool allowBlanks = false);
void KnConvertValue(int32_t& value, const char* text, bool allowBlanks = false);
void KnConvertValue(uint32_t& value, const char* text, bool allowBlanks = false);
void KnConvertValue(double& value, const char* text, bool allowBlanks = false);
// True for "1", "Y", "YES", "T", "TRUE" in any case; false for anything else.
void KnConvertValue(bool& value, const char* text, bool allowBlanks = false);

// After skipping leading " \t\r\n" (only with skipBlanks): an optional sign
// followed only by digits. The empty text qualifies.
bool KnIsInteger(const char* text, bool skipBlanks = false);
// The same with only an optional "+".
bool KnIsUnsignedInteger(const char* text, bool skipBlanks = false);
bool KnIsDigit(char c);
bool KnIsLowercase(char c);
bool KnIsUppercase(char c);
bool KnIsAlpha(char c);
bool KnIsAlphaNumeric(char c);
// True when a and b are equal with ASCII letters compared without regard to
// case; other bytes compare as they are. Null counts as empty.
bool KnEqualsIgnoringCase(const char* a, const char* b);

// Sends text and "\n" to the debug sink as one message (at most 498
// characters of text are kept).
void KnAddTraceLine(const std::string& text);
