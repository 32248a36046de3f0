#pragma once
// KnFormatRange: one value or one range of values of a value format line.
// It holds a low and a high value of one data type, named by a letter:
//   "S" signed short, "U" unsigned short, "I" signed 32-bit, "W" unsigned
//   32-bit, "N" double, "A" text of at most 32 characters.
// Both values live in fixed cells that are cleared to zero bytes first, so
// two ranges of the same values compare equal byte for byte.
//
// The range kind says which values belong to it:
//   0  v == low (the high value is ignored)
//   1  low <= v <= high
//   2  low <= v <  high
//   3  low <  v <= high
//   4  low <  v <  high
//   any other kind: no value at all.
// Doubles compare as doubles (a NaN belongs to nothing); texts compare byte
// by byte as unsigned values, or case-insensitively in ASCII.
//
// Errors are KnExceptions of level 0 with the source "KnFormatRange".
// Thread safety: no lock; concurrent const use is safe.

#include <cstdint>

class KnFormatRange {
 public:
  // Room for a text of 32 characters and its NUL.
  static constexpr int32_t kMaxTextLength = 32;
  static constexpr int32_t kCellSize = kMaxTextLength + 1;

  KnFormatRange(int16_t low, int16_t high, int32_t kind);    // "S"
  KnFormatRange(uint16_t low, uint16_t high, int32_t kind);  // "U"
  KnFormatRange(int32_t low, int32_t high, int32_t kind);    // "I"
  KnFormatRange(uint32_t low, uint32_t high, int32_t kind);  // "W"
  KnFormatRange(double low, double high, int32_t kind);      // "N"
  // "A". Both texts must be non-null and at most 32 characters long, else
  // "Invalid format range".
  KnFormatRange(const char* low, const char* high, int32_t kind);
  // Both cells cleared, kind 0, the given letter.
  explicit KnFormatRange(char dataType);
  KnFormatRange(const KnFormatRange& other);
  KnFormatRange& operator=(const KnFormatRange& other);
  virtual ~KnFormatRange();

  // Clears both cells and sets kind 0; the letter stays.
  void Init();

  // Same kind and the same bytes in both cells; the letters are not compared.
  bool operator==(const KnFormatRange& other) const;
  bool operator!=(const KnFormatRange& other) const { return !(*this == other); }

  int32_t GetRangeType() const { return kind_; }
  char GetDataType() const { return dataType_; }

  // Copies the low value into buffer as the given type: the text and its NUL
  // for "A" (at most 33 bytes), 4 bytes for "I" and "W", 8 for "N", 2 for "S"
  // and "U". Another letter raises "Invalid character type".
  void GetLow(void* buffer, char dataType) const;

  // Membership by the kind, reading the cells as the argument's type.
  bool GetIsInRange(int16_t value) const;
  bool GetIsInRange(uint16_t value) const;
  bool GetIsInRange(int32_t value) const;
  bool GetIsInRange(uint32_t value) const;
  bool GetIsInRange(double value) const;
  // Byte order when caseSensitive, ASCII case-insensitive order otherwise.
  bool GetIsInRange(const char* value, bool caseSensitive) const;

 private:
  template <class T>
  void Store(T low, T high);
  template <class T>
  bool Contains(T value) const;

  alignas(8) char low_[kCellSize];
  alignas(8) char high_[kCellSize];
  char dataType_;
  int32_t kind_;
};
