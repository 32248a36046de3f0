/*
 * Turns a value text into a list of ranges and answers whether a value belongs to one of them.
 * Setting a value drops the old ranges, stores the text and parses it with a type letter; each
 * item becomes a KnFormatRange that is copied into the line. A lookup brings a numeric value to
 * the binary type of its letter once and then tries the ranges in order until one holds it, while
 * texts go to the ranges as they are. Adding or deleting a range by hand leaves the value text
 * alone, so text and ranges are sure to agree only after a new parse.
 */
#include "core/KnFormatLine.h"

#include <cstring>

#include "core/KnCallpath.h"
#include "core/KnConvert.h"
#include "core/KnException.h"

namespace {

const char* const kSource = "KnFormatLine";

// The kind of an item that starts with "-": outside 0 to 4, so that no value
// is a member.
const int32_t kNoMemberKind = -1;

std::string OrEmpty(const char* text) { return text ? std::string(text) : std::string(); }

// A value read from a text or copied from a binary buffer.
template <class T>
T ReadValue(const void* value, bool valueIsText, bool whiteSpacePermitted) {
  T v{};
  // The binary branch copies bytes, so the pointer needs no alignment, but sizeof(T) bytes must be
  // readable behind it.
  if (valueIsText)
    KnConvertValue(v, static_cast<const char*>(value), whiteSpacePermitted);
  else
    std::memcpy(&v, value, sizeof v);
  return v;
}

// The numeric value of a lookup as a binary value of the type in buffer;
// "Invalid character type" for a letter that is no numeric type.
void ReadNumber(void* buffer, const void* value, char cDataType, bool valueIsText, bool whiteSpacePermitted) {
  // Copies exactly the size of the type it is given: "S" fills 2 bytes of the buffer and "N" fills
  // 8, and the bytes behind them stay untouched.
  auto put = [buffer](auto v) { std::memcpy(buffer, &v, sizeof v); };
  switch (cDataType) {
    case 'S':
      put(ReadValue<int16_t>(value, valueIsText, whiteSpacePermitted));
      break;
    case 'U':
      put(ReadValue<uint16_t>(value, valueIsText, whiteSpacePermitted));
      break;
    case 'I':
      put(ReadValue<int32_t>(value, valueIsText, whiteSpacePermitted));
      break;
    case 'W':
      put(ReadValue<uint32_t>(value, valueIsText, whiteSpacePermitted));
      break;
    case 'N':
      put(ReadValue<double>(value, valueIsText, whiteSpacePermitted));
      break;
    default:
      KnException::Generate("Invalid character type", kSource);
  }
}

template <class T>
T FromBuffer(const void* buffer) {
  // T must be the type that ReadNumber stored for the same letter; the bytes carry no mark of
  // their type.
  T v;
  std::memcpy(&v, buffer, sizeof v);
  return v;
}

template <class T>
std::unique_ptr<KnFormatRange> TypedRange(const char* sLow, const char* sHigh, int32_t kind) {
  // Both bounds start at 0, so an empty high text leaves high at 0. "5-" thus becomes low 5, high
  // 0 with kind 1, which holds no value. The low text is converted even when it is empty.
  T low{};
  T high{};
  KnConvertValue(low, sLow, true);
  if (sHigh != nullptr && *sHigh != '\0') KnConvertValue(high, sHigh, true);
  return std::make_unique<KnFormatRange>(low, high, kind);
}

}  // namespace

KnFormatLine::KnFormatLine(const char* sValue, const char* sLabel, char cDataType, const char* sDisplayLabel)
    : dataType_(cDataType) {
  KnWithCallpath("Constructor(const char *sValue, const char *sLabel, char cDataType)", kSource, [&] {
    Init();
    SetValue(sValue, cDataType);
    SetLabel(sLabel);
    SetDisplayLabel(sDisplayLabel);
  });
}

// Copies the parsed ranges instead of parsing the text again, so ranges added by hand or parsed
// with another letter carry over.
KnFormatLine::KnFormatLine(const KnFormatLine& other)
    : value_(other.value_),
      label_(other.label_),
      displayLabel_(other.displayLabel_),
      ranges_(other.ranges_),
      dataType_(other.dataType_) {}

KnFormatLine& KnFormatLine::operator=(const KnFormatLine& other) {
  if (this != &other) {
    value_ = other.value_;
    label_ = other.label_;
    displayLabel_ = other.displayLabel_;
    ranges_ = other.ranges_;
    dataType_ = other.dataType_;
  }
  return *this;
}

KnFormatLine::~KnFormatLine() = default;

bool KnFormatLine::operator==(const KnFormatLine& other) const {
  if (value_ != other.value_ || label_ != other.label_) return false;
  // Equal texts can still have different ranges: "5" parsed as "I" and as "N" leaves different
  // bytes in the cells. Ranges are compared position by position, so their order counts.
  if (ranges_.GetNumElements() != other.ranges_.GetNumElements()) return false;
  for (uint32_t i = 0; i < ranges_.GetNumElements(); ++i)
    if (!(ranges_[i] == other.ranges_[i])) return false;
  return true;
}

void KnFormatLine::Init() {
  value_.clear();
  label_.clear();
}

void KnFormatLine::SetValue(const char* sValue) { SetValue(sValue, dataType_); }

void KnFormatLine::SetValue(const char* sValue, char cDataType) {
  KnWithCallpath("SetValue()", kSource, [&] {
    // The old ranges go first because SetAllRanges only appends. When the parse raises, value_
    // already holds the new text and ranges_ only the items parsed before the failure.
    DeleteAllRanges();
    value_ = OrEmpty(sValue);
    SetAllRanges(cDataType);
  });
}

void KnFormatLine::SetLabel(const char* sLabel) { label_ = OrEmpty(sLabel); }

void KnFormatLine::SetDisplayLabel(const char* sDisplayLabel) { displayLabel_ = OrEmpty(sDisplayLabel); }

void KnFormatLine::AddRange(const KnFormatRange& range) { ranges_.AddElement(range); }

// The cast turns -1 into 4294967295, so a negative index reaches the vector as a position far
// above the count.
void KnFormatLine::DeleteRange(int32_t index) { ranges_.RemoveElement(static_cast<uint32_t>(index)); }

void KnFormatLine::DeleteAllRanges() {
  while (ranges_.GetNumElements() > 0) ranges_.RemoveElement(ranges_.GetNumElements() - 1);
}

// The pointer leads into ranges_: setting the value removes the element behind it, so fetch it
// again after any change to the ranges.
KnFormatRange* KnFormatLine::GetRange(int32_t index) {
  if (index < 0 || index >= GetNumRanges()) return nullptr;
  return &ranges_[static_cast<uint32_t>(index)];
}

const KnFormatRange* KnFormatLine::GetRange(int32_t index) const {
  if (index < 0 || index >= GetNumRanges()) return nullptr;
  return &ranges_[static_cast<uint32_t>(index)];
}

// The count is tested first, so ranges_[0] is not touched on a line without ranges. "1-5" gives
// kind 1 and the text "a,b" gives two ranges, so neither is unique; a blank value is.
bool KnFormatLine::GetIsUniqueValue() const { return GetNumRanges() == 1 && ranges_[0].GetRangeType() == 0; }

bool KnFormatLine::GetIsInFormatLine(const void* value, char cDataType, bool valueIsText, bool whiteSpacePermitted,
                                     bool caseSensitive) const {
  return KnWithCallpath("GetIsInFormatLine()", kSource, [&]() -> bool {
    if (value == nullptr) return false;
    // Answers before the conversion, so such a text is false and raises nothing. Only the first
    // character is looked at; what lies behind it is left to the converter.
    if (!whiteSpacePermitted && valueIsText && cDataType != 'A' && *static_cast<const char*>(value) == ' ')
      return false;
    // Also ahead of the conversion: without ranges even an unknown letter or a text that does not
    // convert gives false.
    if (ranges_.GetNumElements() == 0) return false;
    if (cDataType == 'A') {
      // For "A", valueIsText and whiteSpacePermitted play no part, and leading spaces are compared
      // like other characters.
      for (const KnFormatRange& range : ranges_)
        if (range.GetIsInRange(static_cast<const char*>(value), caseSensitive)) return true;
      return false;
    }
    // The text is converted once for all ranges.
    alignas(8) char number[8];
    // Eight bytes hold the widest type, the double. An unknown letter raises here, before
    // GetHoldsNumber could answer false for it.
    ReadNumber(number, value, cDataType, valueIsText, whiteSpacePermitted);
    return GetHoldsNumber(number, cDataType);
  });
}

bool KnFormatLine::GetHoldsNumber(const void* number, char cDataType) const {
  // The type of v picks the GetIsInRange overload, and that overload reads the cells as this type.
  // The letter must therefore match the one the ranges were parsed with: a range parsed as "N" and
  // asked as "I" would have half of its double read as an integer.
  auto holds = [this](auto v) {
    for (const KnFormatRange& range : ranges_)
      if (range.GetIsInRange(v)) return true;
    return false;
  };
  switch (cDataType) {
    case 'S':
      return holds(FromBuffer<int16_t>(number));
    case 'U':
      return holds(FromBuffer<uint16_t>(number));
    case 'I':
      return holds(FromBuffer<int32_t>(number));
    case 'W':
      return holds(FromBuffer<uint32_t>(number));
    case 'N':
      return holds(FromBuffer<double>(number));
    default:
      return false;
  }
}

void KnFormatLine::ReadLookupNumber(void* buffer, const void* value, char cDataType, bool valueIsText,
                                    bool whiteSpacePermitted) {
  KnWithCallpath("GetIsInFormatLine()", kSource,
                 [&] { ReadNumber(buffer, value, cDataType, valueIsText, whiteSpacePermitted); });
}

void KnFormatLine::SetAllRanges(char cDataType) {
  KnWithCallpath("SetAllRanges()", kSource, [&] {
    const std::string& text = value_;
    // A quoted text is one single value: its commas and dashes mean nothing.
    if (text.size() > 2 && text.front() == '"' && text.back() == '"') {
      // A bare pair of quotes fails the length test above and goes on to the item loop, where "A"
      // takes the two quote characters as the value.
      const std::string inner = text.substr(1, text.size() - 2);
      // The temporary pointer lives to the end of the statement, long enough for AddRange to copy
      // the range.
      AddRange(*CreateRange(inner.c_str(), inner.c_str(), cDataType, 0));
      return;
    }
    if (text.empty()) {
      AddRange(*CreateBlankRange(cDataType));
      return;
    }
    // Each item runs to the end of the text; the next one starts behind the
    // first comma of the current one. A final comma starts no item.
    size_t start = 0;
    // For "A", the text a,b,c gives the items "a,b,c", "b,c" and "c"; the text a, gives only "a,".
    // No item needs cutting at its end, since each one ends at the NUL of the whole text.
    while (true) {
      AddRange(*CreateRange(text.c_str() + start, cDataType));
      const size_t comma = text.find(',', start);
      if (comma == std::string::npos || comma + 1 >= text.size()) break;
      start = comma + 1;
    }
  });
}

std::unique_ptr<KnFormatRange> KnFormatLine::CreateRange(const char* sRange, char cDataType) {
  return KnWithCallpath("CreateRange(char* sRange)", kSource, [&]() -> std::unique_ptr<KnFormatRange> {
    const std::string item = OrEmpty(sRange);
    const size_t dash = item.find('-');
    // Without a dash both bounds get the same text; kind 0 looks only at the low one.
    if (dash == std::string::npos) return CreateRange(item.c_str(), item.c_str(), cDataType, 0);
    if (dash == 0) {
      // A leading dash makes no range: both texts must still be values of
      // the type, but no value is a member.
      const std::string rest = item.substr(1);
      // "-5" as "I" converts "-5" and "5", then stores them with a kind that the membership test
      // answers with false.
      return CreateRange(item.c_str(), rest.c_str(), cDataType, kNoMemberKind);
    }
    // The dash is at position 1 or later here, so the character before it exists. It may be the
    // last one, hence the length test on the high side.
    const bool lowOpen = item[dash - 1] == '<';
    const bool highOpen = dash + 1 < item.size() && item[dash + 1] == '<';
    int32_t kind = 1;
    if (lowOpen && highOpen)
      kind = 4;
    else if (lowOpen)
      kind = 3;
    else if (highOpen)
      kind = 2;
    // For "1<-<5" the dash is at 2, the kind is 4, low is the 1 character before "<" and high
    // starts at 4, giving "1" and "5". Only the first dash splits, so "1--5" gives "1" and "-5".
    const std::string low = item.substr(0, lowOpen ? dash - 1 : dash);
    // With the dash at the end, dash + 1 equals the size, which substr accepts and answers with an
    // empty text.
    const std::string high = item.substr(highOpen ? dash + 2 : dash + 1);
    return CreateRange(low.c_str(), high.c_str(), cDataType, kind);
  });
}

std::unique_ptr<KnFormatRange> KnFormatLine::CreateRange(const char* sLow, const char* sHigh, char cDataType,
                                                         int32_t kind) {
  return KnWithCallpath("CreateRange(char *sLow)", kSource, [&]() -> std::unique_ptr<KnFormatRange> {
    switch (cDataType) {
      case 'A':
        // The range takes at most 32 characters per text, so a longer "A" item without a dash
        // raises "Invalid format range".
        return std::make_unique<KnFormatRange>(sLow, sHigh, kind);
      case 'S':
        return TypedRange<int16_t>(sLow, sHigh, kind);
      case 'U':
        return TypedRange<uint16_t>(sLow, sHigh, kind);
      case 'I':
        return TypedRange<int32_t>(sLow, sHigh, kind);
      case 'W':
        return TypedRange<uint32_t>(sLow, sHigh, kind);
      case 'N':
        return TypedRange<double>(sLow, sHigh, kind);
      default:
        KnException::Generate("Invalid character type", kSource);
    }
  });
}

std::unique_ptr<KnFormatRange> KnFormatLine::CreateBlankRange(char cDataType) {
  return KnWithCallpath("CreateBlankRange()", kSource, [&]() -> std::unique_ptr<KnFormatRange> {
    switch (cDataType) {
      case 'A':
        return std::make_unique<KnFormatRange>("", "", 0);
      case 'I':
        return std::make_unique<KnFormatRange>(INT32_MIN, INT32_MIN, 0);
      case 'S':
        // The typed braces select the 16-bit constructor; a plain -32768 is an int and would build
        // an "I" range.
        return std::make_unique<KnFormatRange>(int16_t{-32768}, int16_t{-32768}, 0);
      case 'U':
        // The blank of the unsigned types is an ordinary 0, so a lookup of 0 belongs to a blank
        // line.
        return std::make_unique<KnFormatRange>(uint16_t{0}, uint16_t{0}, 0);
      case 'W':
        return std::make_unique<KnFormatRange>(uint32_t{0}, uint32_t{0}, 0);
      case 'N':
        // -1e30 is the blank value of the double type.
        return std::make_unique<KnFormatRange>(-1e30, -1e30, 0);
      default:
        KnException::Generate("Invalid character type", kSource);
    }
  });
}
