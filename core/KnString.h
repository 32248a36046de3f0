#pragma once
// KnString: the text value of the native program. It owns one standard string
// of 8-bit characters (the length is the number of bytes) and builds text:
// numbers and flags are appended with operator<< in fixed formats (integers
// as plain decimals, float and double with six decimals, bool as
// "true"/"false"), so every line the program writes is spelled the same way.
// It also offers the searching, trimming and cutting operations of the file
// readers.
//
// Every failure is a KnException with the source "KnString" and a call-path
// entry naming the operation. A C text handed out points into the object and
// stays valid only until the object changes.
// Thread safety: no lock; one object is used by one thread at a time.
// Number texts do not depend on the global locale.

#include <concepts>
#include <cstdarg>
#include <cstdint>
#include <string>

class KnString {
 public:
  // Only with operator<<: Reset empties the string, NewLine appends "\r\n";
  // any other value changes nothing.
  enum KnStringFlag : int32_t { Reset = 0, NewLine = 1 };

  // A null pointer gives the empty string.
  KnString(const char* text = nullptr);  // NOLINT: implicit by design
  // The NUL character gives the empty string.
  KnString(char c);  // NOLINT
  // Copies every byte, embedded NULs included.
  KnString(const std::string& text);  // NOLINT
  KnString(const KnString& other);
  virtual ~KnString();

  KnString& operator=(const KnString& other);
  KnString& operator=(const char* text);
  KnString& operator=(char c);
  // Empty the string, then Append the number.
  KnString& operator=(int16_t value);
  KnString& operator=(int32_t value);
  KnString& operator=(long value);
  KnString& operator=(float value);
  KnString& operator=(double value);

  // Appending. Integers as plain decimals ("%-d", "%-u"); float and double in
  // fixed point with six decimals ("%-f"); a NUL char appends nothing.
  // The 32-bit types are the program's long and unsigned long; the native
  // long types print their whole value.
  KnString& Append(const KnString& other);  // the other's C text
  KnString& Append(const char* text);
  KnString& Append(char c);
  KnString& Append(int16_t value);
  KnString& Append(uint16_t value);
  KnString& Append(int32_t value);
  KnString& Append(uint32_t value);
  KnString& Append(long value);
  KnString& Append(unsigned long value);
  KnString& Append(float value);
  KnString& Append(double value);

  KnString& operator+=(const KnString& other) { return Append(other); }
  KnString& operator+=(const char* text) { return Append(text); }
  KnString& operator+=(char c) { return Append(c); }
  KnString& operator+=(int16_t value) { return Append(value); }
  KnString& operator+=(int32_t value) { return Append(value); }
  KnString& operator+=(long value) { return Append(value); }
  KnString& operator+=(float value) { return Append(value); }
  KnString& operator+=(double value) { return Append(value); }

  KnString& operator<<(const KnString& other) { return Append(other); }
  KnString& operator<<(const char* text) { return Append(text); }
  KnString& operator<<(char c) { return Append(c); }
  KnString& operator<<(int16_t value) { return Append(value); }
  KnString& operator<<(uint16_t value) { return Append(value); }
  KnString& operator<<(int32_t value) { return Append(value); }
  KnString& operator<<(uint32_t value) { return Append(value); }
  KnString& operator<<(long value) { return Append(value); }
  KnString& operator<<(unsigned long value) { return Append(value); }
  KnString& operator<<(float value) { return Append(value); }
  KnString& operator<<(double value) { return Append(value); }
  KnString& operator<<(bool value);  // "true" or "false"
  KnString& operator<<(KnStringFlag flag);

  // Byte-wise comparison as unsigned values; on an equal prefix the shorter
  // text is the smaller.
  bool operator==(const KnString& other) const;
  bool operator==(const char* text) const;
  bool operator!=(const KnString& other) const { return !(*this == other); }
  bool operator!=(const char* text) const { return !(*this == text); }
  bool operator<(const KnString& other) const;
  bool operator<(const char* text) const;
  bool operator<=(const KnString& other) const;
  bool operator<=(const char* text) const;
  bool operator>(const KnString& other) const;
  bool operator>(const char* text) const;
  bool operator>=(const KnString& other) const;
  bool operator>=(const char* text) const;

  // Checked access. An index outside [0, length - 1] raises
  // "Index (value=%d) is out of range, [%d, %d]" (call-path "operator[]").
  // Any integer type is taken as it is, so a large unsigned index is refused
  // rather than wrapped.
  template <std::integral I>
  char& operator[](I index) {
    return CharAt(static_cast<int64_t>(index));
  }
  template <std::integral I>
  const char& operator[](I index) const {
    return const_cast<KnString*>(this)->CharAt(static_cast<int64_t>(index));
  }
  // An index not below the length raises "index (value=%d) is out of range,
  // [%d, %d]" (call-path "GetCharAt").
  char GetCharAt(uint32_t index) const;
  operator const char*() const { return text_.c_str(); }  // NOLINT
  const char* GetCString() const { return text_.c_str(); }
  uint32_t GetLength() const { return static_cast<uint32_t>(text_.size()); }
  bool GetIsEmpty() const { return text_.empty(); }

  // Searching; positions are 0-based, -1 means not found. Forward: the first
  // occurrence at or after start. Reverse: start counts from the end, the
  // last occurrence beginning at or before length - start (0, or a start
  // beyond the length, searches the whole string).
  int32_t Find(const char* text, uint32_t start = 0, bool reverse = false) const;
  int32_t Find(const KnString& text, uint32_t start = 0, bool reverse = false) const;
  bool BeginsWith(const char* text) const;
  bool EndsWith(const char* text) const;
  bool EndsWith(char c) const;
  // Occurrences of pFindChars, overlapping ones included; an empty text gives
  // length + 1.
  uint32_t GetCharCount(const char* pFindChars) const;

  // Editing; each returns the string itself.
  KnString& Clear();
  KnString& Compress(char c);  // removes every occurrence of c
  // Inserts other's C text before position; a position beyond the length
  // raises std::out_of_range.
  KnString& Insert(const KnString& other, uint32_t position);
  KnString& Remove(uint32_t start, uint32_t count);
  // Replaces the first (all: every) occurrence of sOriginal by sReplace;
  // replaced text is never searched again.
  KnString& Replace(const char* sOriginal, const char* sReplace, bool all = true);
  // Remove(start, count), then inserts text at start (null inserts nothing).
  KnString& Replace(const char* text, uint32_t start, uint32_t count);
  KnString& Truncate(uint32_t ulLength);
  // length < 0 means to the end. The string itself is unchanged.
  KnString GetSubstring(uint32_t lStart, int32_t length) const;
  KnString& ToLowercase();
  KnString& ToUppercase();
  // Blanks are the bytes 1 to 32; the OnlySpace forms count only ' '.
  KnString& Deblank();
  KnString& TrimLeft();
  KnString& TrimRight();
  KnString& TrimOnlySpace();
  KnString& TrimLeftOnlySpace();
  KnString& TrimRightOnlySpace();
  // Replaces the text by the printf-style formatted text, of any length.
  // The values must not point into this string.
  KnString& printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  KnString& vprintf(const char* format, va_list args) __attribute__((format(printf, 2, 0)));

 private:
  char& CharAt(int64_t index);

  std::string text_;
};

// Returns sString with the blanks (bytes 1 to 32) removed at the start
// (leading) and the end (trailing). A null text raises "null pointer:
// sString" (source "ZdDeblank").
std::string ZdDeblank(const char* sString, bool leading, bool trailing);
// The same with only the space counted as blank.
std::string ZdDeblankOnlySpace(const char* sString, bool leading, bool trailing);
// Moves the text n places right inside its own buffer and fills the first n
// bytes with c. The caller's buffer must hold strlen + n + 1 bytes.
void ZdPadLeft(char* buffer, char c, int16_t n);
// Moves the buffer's text right by strlen(prefix) and copies prefix in front.
// The caller's buffer must be large enough.
void ZdPrepend(char* buffer, const char* prefix);
