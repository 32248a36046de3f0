/*
 * Builds, compares, searches and edits text held in one std::string. Numbers pass through
 * FormatNumber on their way to Append, and assigning a number clears the text and appends, so both
 * spell it alike. A null C text counts as empty in comparisons and appends, while the counting,
 * replacing and trimming functions raise on it. Range checks run inside KnWithCallpath before the
 * text is touched, so a refused call leaves the string as it was. Steps that go through a C text
 * stop at the first embedded NUL, whereas comparisons and searches look at all bytes held.
 */
#include "core/KnString.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/KnCLocaleScope.h"
#include "core/KnCallpath.h"
#include "core/KnException.h"

namespace {

const char* const kSource = "KnString";

// Blanks are the control bytes and the space (1 to 32). Bytes 128 to 255 are
// never blank, so a UTF-8 label keeps its first byte.
bool IsBlank(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u >= 1 && u <= 32;
}

bool IsSpace(char c) { return c == ' '; }

// Works on a copy and cuts the end before the start. A text of blanks alone is then already empty
// when the leading loop begins, and fewer bytes move in the final erase. With both flags, "  a "
// becomes "  a" and then "a". The source in the error is "ZdDeblank" for the space-only form too.
template <typename BlankTest>
std::string DeblankWith(const char* sString, bool leading, bool trailing, BlankTest isBlank) {
  if (sString == nullptr) KnException::Generate("null pointer: sString", "ZdDeblank");
  std::string s(sString);
  if (trailing) {
    size_t end = s.size();
    while (end > 0 && isBlank(s[end - 1])) --end;
    s.erase(end);
  }
  if (leading) {
    size_t begin = 0;
    while (begin < s.size() && isBlank(s[begin])) ++begin;
    s.erase(0, begin);
  }
  return s;
}

// Formats one number in the "C" locale and strips it.
// The buffer holds the fixed-point text of any double (about 320 characters
// for the largest), so no value is cut.
template <typename T>
std::string FormatNumber(const char* format, T value) {
  char buffer[400];
  {
    // The inner block ends the locale scope as soon as the number is written; the stripping needs
    // no locale.
    KnCLocaleScope cLocale;
    std::snprintf(buffer, sizeof buffer, format, value);
  }
  return ZdDeblank(buffer, true, true);
}

// A string_view must not be built from a null pointer, so null is turned into an empty view here.
// The callers can therefore pass their argument on unchecked.
std::string_view ViewOf(const char* text) { return text ? std::string_view(text) : std::string_view(); }

}  // namespace

KnString::KnString(const char* text) : text_(text ? text : "") {}

KnString::KnString(char c) {
  if (c != '\0') text_.assign(1, c);
}

KnString::KnString(const std::string& text) : text_(text) {}

KnString::KnString(const KnString& other) : text_(other.text_) {}

KnString::~KnString() = default;

KnString& KnString::operator=(const KnString& other) {
  if (this != &other) text_ = other.text_;
  return *this;
}

KnString& KnString::operator=(const char* text) {
  // The new value is complete before text_ changes, so text may point into this string.
  text_ = std::string(ViewOf(text));
  return *this;
}

KnString& KnString::operator=(char c) {
  text_.clear();
  return Append(c);
}

KnString& KnString::operator=(int16_t value) {
  text_.clear();
  return Append(value);
}

KnString& KnString::operator=(int32_t value) {
  text_.clear();
  return Append(value);
}

KnString& KnString::operator=(long value) {
  text_.clear();
  return Append(value);
}

KnString& KnString::operator=(float value) {
  text_.clear();
  return Append(value);
}

KnString& KnString::operator=(double value) {
  text_.clear();
  return Append(value);
}

// std::string::append reads its source correctly even when it lies in the
// string itself, so other may be this string and text may point into it.
KnString& KnString::Append(const KnString& other) {
  // Goes through the C text, so an other holding the bytes a, NUL, b adds only "a". The copy
  // constructor and assignment keep all bytes.
  text_.append(other.GetCString());
  return *this;
}

KnString& KnString::Append(const char* text) {
  text_.append(ViewOf(text));
  return *this;
}

KnString& KnString::Append(char c) {
  if (c != '\0') text_ += c;
  return *this;
}

KnString& KnString::Append(int16_t value) {
  // A short is promoted to int when passed to snprintf, so the plain int format fits. The minus
  // flag has no effect without a field width: -5 gives "-5".
  text_ += FormatNumber("%-d", static_cast<int>(value));
  return *this;
}

KnString& KnString::Append(uint16_t value) {
  text_ += FormatNumber("%-hu", static_cast<unsigned short>(value));
  return *this;
}

KnString& KnString::Append(int32_t value) {
  text_ += FormatNumber("%-d", static_cast<int>(value));
  return *this;
}

KnString& KnString::Append(uint32_t value) {
  text_ += FormatNumber("%-u", static_cast<unsigned int>(value));
  return *this;
}

KnString& KnString::Append(long value) {
  text_ += FormatNumber("%-ld", value);
  return *this;
}

KnString& KnString::Append(unsigned long value) {
  text_ += FormatNumber("%-lu", value);
  return *this;
}

KnString& KnString::Append(float value) {
  // The float is widened to double, as any variadic call would do, and gets six decimals: 0.5
  // gives "0.500000".
  text_ += FormatNumber("%-f", static_cast<double>(value));
  return *this;
}

KnString& KnString::Append(double value) {
  text_ += FormatNumber("%-lf", value);
  return *this;
}

KnString& KnString::operator<<(bool value) { return Append(value ? "true" : "false"); }

KnString& KnString::operator<<(KnStringFlag flag) {
  if (flag == Reset)
    text_.clear();
  else if (flag == NewLine)
    text_ += "\r\n";
  return *this;
}

// std::string compares with memcmp, that is byte by byte as unsigned values,
// and a shorter equal prefix is the smaller.
bool KnString::operator==(const KnString& other) const { return text_ == other.text_; }
// The stored text takes part with its full length, the argument only up to its NUL. A null
// argument equals the empty string, and no string is less than it.
bool KnString::operator==(const char* text) const { return std::string_view(text_) == ViewOf(text); }
bool KnString::operator<(const KnString& other) const { return text_ < other.text_; }
bool KnString::operator<(const char* text) const { return std::string_view(text_) < ViewOf(text); }
bool KnString::operator<=(const KnString& other) const { return text_ <= other.text_; }
bool KnString::operator<=(const char* text) const { return std::string_view(text_) <= ViewOf(text); }
bool KnString::operator>(const KnString& other) const { return text_ > other.text_; }
bool KnString::operator>(const char* text) const { return std::string_view(text_) > ViewOf(text); }
bool KnString::operator>=(const KnString& other) const { return text_ >= other.text_; }
bool KnString::operator>=(const char* text) const { return std::string_view(text_) >= ViewOf(text); }

// Serves both forms of operator[]. The size is cast to a signed type so that a negative index is
// compared as negative and refused. An empty string has the range [0, -1], so any index raises.
char& KnString::CharAt(int64_t index) {
  KnWithCallpath("operator[]", kSource, [&] {
    if (index < 0 || index >= static_cast<int64_t>(text_.size()))
      KnException::Generatef("Index (value=%d) is out of range, [%d, %d]", kSource, static_cast<int>(index), 0,
                             static_cast<int>(text_.size()) - 1);
  });
  return text_[static_cast<size_t>(index)];
}

// The index is unsigned, so the upper bound is the only check needed. The character is returned by
// value and stays valid after later edits.
char KnString::GetCharAt(uint32_t index) const {
  KnWithCallpath("GetCharAt", kSource, [&] {
    if (index >= text_.size())
      KnException::Generatef("index (value=%d) is out of range, [%d, %d]", kSource, static_cast<int>(index), 0,
                             static_cast<int>(text_.size()) - 1);
  });
  return text_[index];
}

int32_t KnString::Find(const char* text, uint32_t start, bool reverse) const {
  if (text == nullptr) return -1;
  const std::string_view hay(text_);
  const std::string_view needle(text);
  // Besides the early answer, this keeps the unsigned subtraction in the forward branch from
  // wrapping.
  if (needle.size() > hay.size()) return -1;
  size_t pos;
  if (!reverse) {
    if (start > hay.size() - needle.size()) return -1;
    pos = hay.find(needle, start);
  } else {
    // rfind takes the highest position at which a match may begin. In "abcabc", searching "abc"
    // with start 0 has no limit and gives 3; start 4 gives the limit 2 and so position 0. A start
    // equal to the length leaves only position 0.
    const size_t limit = (start == 0 || start > hay.size()) ? std::string_view::npos : hay.size() - start;
    pos = hay.rfind(needle, limit);
  }
  return pos == std::string_view::npos ? -1 : static_cast<int32_t>(pos);
}

int32_t KnString::Find(const KnString& text, uint32_t start, bool reverse) const {
  return Find(text.GetCString(), start, reverse);
}

// A null or empty text is a prefix, and likewise a suffix, of any string, so both tests answer
// true.
bool KnString::BeginsWith(const char* text) const { return std::string_view(text_).starts_with(ViewOf(text)); }

bool KnString::EndsWith(const char* text) const { return std::string_view(text_).ends_with(ViewOf(text)); }

bool KnString::EndsWith(char c) const {
  // NUL is taken as the terminator that closes any C text, so the answer is true even for an empty
  // string.
  if (c == '\0') return true;
  return !text_.empty() && text_.back() == c;
}

uint32_t KnString::GetCharCount(const char* pFindChars) const {
  KnWithCallpath("GetCharCount()", kSource, [&] {
    if (pFindChars == nullptr) KnException::Generate("null pointer: pFindChars", kSource);
  });
  const std::string_view hay(text_);
  const std::string_view needle(pFindChars);
  if (needle.size() > hay.size()) return 0;
  // The empty text matches at each position and once more at the end: "ab" gives 3. For other
  // texts the loop below counts "aa" twice in "aaa".
  if (needle.empty()) return static_cast<uint32_t>(hay.size() + 1);
  uint32_t count = 0;
  // Overlapping occurrences count: after a match go on one byte further.
  for (size_t pos = hay.find(needle); pos != std::string_view::npos; pos = hay.find(needle, pos + 1)) ++count;
  return count;
}

KnString& KnString::Clear() {
  text_.clear();
  return *this;
}

// Filters into a second string reserved at full size, so it needs no regrowth, then swaps it in.
// Removing 'x' from "axbx" gives "ab".
KnString& KnString::Compress(char c) {
  std::string kept;
  kept.reserve(text_.size());
  for (char ch : text_)
    if (ch != c) kept += ch;
  text_.swap(kept);
  return *this;
}

KnString& KnString::Insert(const KnString& other, uint32_t position) {
  // The copy lets a string be inserted into itself, and it ends at other's first NUL.
  const std::string copy(other.GetCString());
  text_.insert(position, copy);  // std::out_of_range beyond the length
  return *this;
}

// The range may end exactly at the end of the text: with length 5, start 3 and count 2 pass, count
// 3 raises. Start 5 with count 0 is allowed and removes nothing.
KnString& KnString::Remove(uint32_t start, uint32_t count) {
  KnWithCallpath("Remove()", kSource, [&] {
    // 64-bit sum: a huge count must not wrap into a valid range.
    if (static_cast<uint64_t>(start) + count > text_.size())
      KnException::Generatef("Cannot remove %d characters starting at position %d from string of length %d.", kSource,
                             static_cast<int>(count), static_cast<int>(start), static_cast<int>(text_.size()));
  });
  text_.erase(start, count);
  return *this;
}

// Builds the result apart from text_, which stays unchanged until the final swap, so both
// arguments may point into this string. Replacing "aa" by "b" in "aaa" matches at 0, leaves "a" to
// search and ends as "ba". The source is taken as a C text, so bytes from an embedded NUL onward
// are not carried over, even when nothing matches.
KnString& KnString::Replace(const char* sOriginal, const char* sReplace, bool all) {
  KnWithCallpath("Replace()", kSource, [&] {
    if (sOriginal == nullptr) KnException::Generate("null pointer: sOriginal", kSource);
    if (sReplace == nullptr) KnException::Generate("null pointer: sReplace", kSource);
  });
  const std::string_view original(sOriginal);
  const std::string_view replacement(sReplace);
  // An empty sOriginal is found at 0 every time and the remaining text never
  // shrinks: replace it once instead of looping for ever.
  if (original.empty()) all = false;
  const std::string source(text_.c_str());
  std::string_view remaining(source);
  std::string result;
  for (;;) {
    const size_t pos = remaining.find(original);
    if (pos == std::string_view::npos) break;
    result.append(remaining.substr(0, pos));
    result.append(replacement);
    // Steps over the whole match, so matches do not overlap here, unlike in GetCharCount.
    remaining.remove_prefix(pos + original.size());
    if (!all) break;
  }
  // Adds what follows the last match, or the whole text when there was none.
  result.append(remaining);
  text_.swap(result);
  return *this;
}

KnString& KnString::Replace(const char* text, uint32_t start, uint32_t count) {
  KnWithCallpath("Replace()", kSource, [&] { Remove(start, count); });
  // Remove has already proved that start lies within the text, so this insert cannot raise for its
  // position. text is read after the removal and must therefore not point into this string.
  if (text) text_.insert(start, std::string(text));
  return *this;
}

KnString& KnString::Truncate(uint32_t ulLength) {
  KnWithCallpath("Truncate()", kSource, [&] {
    // Without this check resize would lengthen the string with NUL bytes. A length equal to the
    // current one changes nothing.
    if (ulLength > text_.size())
      KnException::Generatef("ulLength (value=%d) must not be greater than string length (value=%d).", kSource,
                             static_cast<int>(ulLength), static_cast<int>(text_.size()));
  });
  text_.resize(ulLength);
  return *this;
}

KnString KnString::GetSubstring(uint32_t lStart, int32_t length) const {
  KnWithCallpath("GetSubstring()", kSource, [&] {
    if (lStart > text_.size())
      KnException::Generatef("lStart (value=%d) must not be greater than GetLength (value=%d)", kSource,
                             static_cast<int>(lStart), static_cast<int>(text_.size()));
    // The check of lStart has to come first, since it keeps this unsigned subtraction from
    // wrapping. For "hello", start 1 and length 3 give "ell"; start 5 passes with length 0 and
    // gives the empty string.
    if (length >= 0 && static_cast<size_t>(length) > text_.size() - lStart)
      KnException::Generatef(
          "Substring length (value=%d) must be less than or equal to GetLength (value=%d) minus lStart (value=%d).",
          kSource, static_cast<int>(length), static_cast<int>(text_.size()), static_cast<int>(lStart));
  });
  return KnString(text_.substr(lStart, length < 0 ? std::string::npos : static_cast<size_t>(length)));
}

// Changes only the ASCII letters, whatever the locale is. The bytes of multi-byte UTF-8 characters
// stay as they are, and the length does not change.
KnString& KnString::ToLowercase() {
  for (char& c : text_)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return *this;
}

KnString& KnString::ToUppercase() {
  for (char& c : text_)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return *this;
}

KnString& KnString::Deblank() {
  // ZdDeblank returns a separate string, so reading from text_ while assigning to it does no harm.
  // The text is cut at an embedded NUL, as in the other trimming methods.
  text_ = ZdDeblank(text_.c_str(), true, true);
  return *this;
}

KnString& KnString::TrimLeft() {
  text_ = ZdDeblank(text_.c_str(), true, false);
  return *this;
}

KnString& KnString::TrimRight() {
  text_ = ZdDeblank(text_.c_str(), false, true);
  return *this;
}

KnString& KnString::TrimOnlySpace() {
  // Tabs and line ends stay, and a space behind one of them is not reached from that end.
  text_ = ZdDeblankOnlySpace(text_.c_str(), true, true);
  return *this;
}

KnString& KnString::TrimLeftOnlySpace() {
  text_ = ZdDeblankOnlySpace(text_.c_str(), true, false);
  return *this;
}

KnString& KnString::TrimRightOnlySpace() {
  text_ = ZdDeblankOnlySpace(text_.c_str(), false, true);
  return *this;
}

KnString& KnString::printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The list is ended here on both ways out, as va_start was called here.
  try {
    KnWithCallpath("printf()", kSource, [&] { vprintf(format, args); });
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
  return *this;
}

KnString& KnString::vprintf(const char* format, va_list args) {
  KnCLocaleScope cLocale;
  // First pass: size the output, writing at most length - 1 bytes into a copy
  // of the current text. The string itself is changed only at the end, so a
  // value that points into it is still read intact by the second pass.
  std::vector<char> first(text_.c_str(), text_.c_str() + text_.size() + 1);
  va_list sizing;
  // A formatting call uses up its argument list, so each of the two passes works on its own copy
  // and ends it.
  va_copy(sizing, args);
  // vsnprintf returns the full length needed, however small the size it is given. With an empty
  // string the size is 0 and nothing is written.
  const int length = std::vsnprintf(first.data(), text_.size(), format, sizing);
  va_end(sizing);
  KnWithCallpath("vprintf()", kSource, [&] {
    if (length < 0) {
      // On a formatting error the string takes whatever the first pass left in the copy, and then
      // the exception is raised. This also keeps a negative length from reaching the allocation
      // below.
      text_ = first.data();
      KnException::Generatef("error encountered in call to 'vsnprintf' with format string, \"%s\".", kSource,
                             format ? format : "");
    }
  });
  // The text and its NUL need length + 1 bytes; one more is spare.
  std::vector<char> full(static_cast<size_t>(length) + 2);
  va_list writing;
  va_copy(writing, args);
  std::vsnprintf(full.data(), full.size(), format, writing);
  va_end(writing);
  // Assigned as a C text, so a NUL produced by the format ends the string there.
  text_ = full.data();
  return *this;
}

std::string ZdDeblank(const char* sString, bool leading, bool trailing) {
  return DeblankWith(sString, leading, trailing, IsBlank);
}

std::string ZdDeblankOnlySpace(const char* sString, bool leading, bool trailing) {
  return DeblankWith(sString, leading, trailing, IsSpace);
}

// The move takes length + 1 bytes so that the NUL goes along, and uses memmove because the two
// ranges can overlap. Padding "7" with '0' and n = 2 gives "007". A null buffer or an n of 0 or
// less changes nothing.
void ZdPadLeft(char* buffer, char c, int16_t n) {
  if (buffer == nullptr || n <= 0) return;
  const size_t length = std::strlen(buffer);
  std::memmove(buffer + n, buffer, length + 1);
  std::memset(buffer, c, static_cast<size_t>(n));
}

// The old text must move away before the prefix is copied in. The prefix is read after that move,
// so it must not lie inside the buffer. "bc" with the prefix "a" becomes "abc"; a null on either
// side changes nothing.
void ZdPrepend(char* buffer, const char* prefix) {
  if (buffer == nullptr || prefix == nullptr) return;
  const size_t length = std::strlen(buffer);
  const size_t add = std::strlen(prefix);
  std::memmove(buffer + add, buffer, length + 1);
  std::memcpy(buffer, prefix, add);
}
