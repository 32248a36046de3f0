/*
 * Keeps a low and a high bound as raw bytes and decides whether a value lies between them. The
 * numeric constructors copy their bounds into two cleared cells, and the membership tests copy
 * them back out as the type of the argument; the kind then says which ends count. The argument's
 * type is not checked against the stored letter, so callers must ask with the type the range was
 * built from. Text bounds use the same cells as NUL-ended strings.
 */
#include "core/KnFormatRange.h"

#include <cstring>

#include "core/KnCallpath.h"
#include "core/KnException.h"

namespace {

const char* const kSource = "KnFormatRange";

// Independent of the locale: bytes from 128 up pass unchanged, so accented letters keep their
// case.
unsigned char AsciiLower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

// strcmp order (unsigned bytes), or the same after ASCII lower-casing as
// _stricmp does.
int CompareText(const char* a, const char* b, bool caseSensitive) {
  // Read as unsigned, a byte such as 0xE4 sorts behind "z"; as a signed char it would sort before
  // it.
  const auto* x = reinterpret_cast<const unsigned char*>(a);
  const auto* y = reinterpret_cast<const unsigned char*>(b);
  for (;; ++x, ++y) {
    unsigned char cx = caseSensitive ? *x : AsciiLower(*x);
    unsigned char cy = caseSensitive ? *y : AsciiLower(*y);
    if (cx != cy) return cx < cy ? -1 : 1;
    // The bytes are equal here, so one NUL means that both texts ended. A shorter text sorts
    // first: "ab" against "abc" compares NUL with "c" and gives -1.
    if (cx == 0) return 0;
  }
}

}  // namespace

KnFormatRange::KnFormatRange(int16_t low, int16_t high, int32_t kind) : dataType_('S'), kind_(kind) {
  Store(low, high);
}
KnFormatRange::KnFormatRange(uint16_t low, uint16_t high, int32_t kind) : dataType_('U'), kind_(kind) {
  Store(low, high);
}
KnFormatRange::KnFormatRange(int32_t low, int32_t high, int32_t kind) : dataType_('I'), kind_(kind) {
  Store(low, high);
}
KnFormatRange::KnFormatRange(uint32_t low, uint32_t high, int32_t kind) : dataType_('W'), kind_(kind) {
  Store(low, high);
}
KnFormatRange::KnFormatRange(double low, double high, int32_t kind) : dataType_('N'), kind_(kind) {
  Store(low, high);
}

KnFormatRange::KnFormatRange(const char* low, const char* high, int32_t kind) : dataType_('A'), kind_(kind) {
  std::memset(low_, 0, sizeof low_);
  std::memset(high_, 0, sizeof high_);
  KnWithCallpath("Constructor(char *sLow)", kSource, [&] {
    // The cells hold 32 characters and the NUL; a longer bound would not fit.
    if (low == nullptr || high == nullptr || std::strlen(low) > static_cast<size_t>(kMaxTextLength) ||
        std::strlen(high) > static_cast<size_t>(kMaxTextLength))
      KnException::Generate("Invalid format range", kSource);
    // The NUL is not copied; the cleared 33-byte cell supplies it, even behind a text of 32
    // characters.
    std::memcpy(low_, low, std::strlen(low));
    std::memcpy(high_, high, std::strlen(high));
  });
}

KnFormatRange::KnFormatRange(char dataType) : dataType_(dataType), kind_(0) {
  std::memset(low_, 0, sizeof low_);
  std::memset(high_, 0, sizeof high_);
}

KnFormatRange::KnFormatRange(const KnFormatRange& other) : dataType_(other.dataType_), kind_(other.kind_) {
  // The whole cell is copied, zero tail included, because operator== compares whole cells.
  std::memcpy(low_, other.low_, sizeof low_);
  std::memcpy(high_, other.high_, sizeof high_);
}

KnFormatRange& KnFormatRange::operator=(const KnFormatRange& other) {
  if (this != &other) {
    kind_ = other.kind_;
    dataType_ = other.dataType_;
    std::memcpy(low_, other.low_, sizeof low_);
    std::memcpy(high_, other.high_, sizeof high_);
  }
  return *this;
}

KnFormatRange::~KnFormatRange() = default;

void KnFormatRange::Init() {
  std::memset(low_, 0, sizeof low_);
  std::memset(high_, 0, sizeof high_);
  kind_ = 0;
}

bool KnFormatRange::operator==(const KnFormatRange& other) const {
  // The high cell counts even for kind 0, where membership ignores it. Bytes decide, so bounds of
  // 0.0 and -0.0 make unequal ranges although Contains treats them alike.
  return kind_ == other.kind_ && std::memcmp(low_, other.low_, sizeof low_) == 0 &&
         std::memcmp(high_, other.high_, sizeof high_) == 0;
}

template <class T>
void KnFormatRange::Store(T low, T high) {
  std::memset(low_, 0, sizeof low_);
  std::memset(high_, 0, sizeof high_);
  // An int16_t fills 2 of the 33 bytes; without the clearing above, the rest would be random and
  // equal ranges could differ.
  std::memcpy(low_, &low, sizeof low);
  std::memcpy(high_, &high, sizeof high);
}

template <class T>
bool KnFormatRange::Contains(T value) const {
  T low;
  T high;
  // The letter is not consulted: an "S" cell holding -1 reads as 65535 when asked with a uint16_t.
  std::memcpy(&low, low_, sizeof low);
  std::memcpy(&high, high_, sizeof high);
  switch (kind_) {
    case 0:
      return value == low;
    case 1:
      // Bounds in the wrong order, such as 5 and 0, are accepted when stored and simply hold no
      // value here.
      return low <= value && value <= high;
    case 2:
      return low <= value && value < high;
    case 3:
      return low < value && value <= high;
    case 4:
      return low < value && value < high;
    // Kind -1, which a format line gives to items with a leading dash, ends here.
    default:
      return false;
  }
}

void KnFormatRange::GetLow(void* buffer, char dataType) const {
  KnWithCallpath("GetLow()", kSource, [&] {
    // The letter passed in, not the stored one, sets how many bytes are written, so the buffer
    // must be sized for it.
    switch (dataType) {
      case 'A':
        std::memcpy(buffer, low_, std::strlen(low_) + 1);
        break;
      case 'I':
      case 'W':
        std::memcpy(buffer, low_, 4);
        break;
      case 'N':
        std::memcpy(buffer, low_, 8);
        break;
      case 'S':
      case 'U':
        std::memcpy(buffer, low_, 2);
        break;
      default:
        KnException::Generate("Invalid character type", kSource);
    }
  });
}

bool KnFormatRange::GetIsInRange(int16_t value) const { return Contains(value); }
bool KnFormatRange::GetIsInRange(uint16_t value) const { return Contains(value); }
bool KnFormatRange::GetIsInRange(int32_t value) const { return Contains(value); }
bool KnFormatRange::GetIsInRange(uint32_t value) const { return Contains(value); }
bool KnFormatRange::GetIsInRange(double value) const { return Contains(value); }

bool KnFormatRange::GetIsInRange(const char* value, bool caseSensitive) const {
  return KnWithCallpath("GetIsInRange(char*)", kSource, [&]() -> bool {
    if (value == nullptr) return false;
    // The high text is compared only when the low test passes. With "b", "d" and kind 2, "b" and
    // "czz" belong and "d" does not; with kind 1 "d" belongs, but "da" sorts behind it and stays
    // out.
    const int toLow = CompareText(value, low_, caseSensitive);
    switch (kind_) {
      case 0:
        return toLow == 0;
      case 1:
        return toLow >= 0 && CompareText(value, high_, caseSensitive) <= 0;
      case 2:
        return toLow >= 0 && CompareText(value, high_, caseSensitive) < 0;
      case 3:
        return toLow > 0 && CompareText(value, high_, caseSensitive) <= 0;
      case 4:
        return toLow > 0 && CompareText(value, high_, caseSensitive) < 0;
      default:
        return false;
    }
  });
}
