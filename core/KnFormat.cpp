/*
 * Keeps an ordered list of value and label lines and finds the first line that matches a value or
 * a label. Text input, from single lines, a whole text or an INI section, ends in InsertLine after
 * its values have been parsed with the format's data type, so the type must be set first. Lookups
 * use two hash indexes that are built on first use and published through atomics. The indexes hold
 * line numbers and keys made with the current type and case flag, so code that changes any of
 * these must drop or extend them. The ByScan variants ask the lines one by one and serve as the
 * plain form of the same lookups.
 */
#include "core/KnFormat.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/KnCallpath.h"
#include "core/KnConvert.h"
#include "core/KnException.h"
#include "core/KnIniSection.h"
#include "core/KnStringTokenizer.h"

namespace {

const char* const kSource = "KnFormat";

bool LabelsEqual(const KnString& a, const char* b, bool caseSensitive) {
  return caseSensitive ? a == b : KnEqualsIgnoringCase(a.GetCString(), b);
}

KnString Deblanked(const char* text) {
  KnString s(text);
  s.Deblank();
  return s;
}

// The letters whose lookups go through the value index.
bool IsIndexedType(char type) {
  // A numeric letter added here also needs its own case in NumberKey, whose default reads eight
  // bytes as a double. Letters not listed go to the scan.
  return type == 'A' || type == 'S' || type == 'U' || type == 'I' || type == 'W' || type == 'N';
}

// A binary value of a numeric type (2, 4 or 8 bytes in buffer) as a double:
// exact for every integer type, so two values are equal as the type exactly
// when their keys are equal. -0 becomes 0 (they are equal doubles).
double NumberKey(const void* buffer, char type) {
  // The type of the argument sets how many bytes are read, and memcpy makes no demand on the
  // alignment of the caller's buffer.
  auto read = [buffer](auto v) {
    std::memcpy(&v, buffer, sizeof v);
    return static_cast<double>(v);
  };
  double key = 0.0;
  switch (type) {
    case 'S':
      key = read(int16_t{});
      break;
    case 'U':
      key = read(uint16_t{});
      break;
    case 'I':
      key = read(int32_t{});
      break;
    case 'W':
      key = read(uint32_t{});
      break;
    default:
      key = read(double{});
      break;
  }
  return key == 0.0 ? 0.0 : key;
}

// Text key under the case flag: ASCII lower case when not case-sensitive, as
// the text ranges compare.
std::string TextKey(const char* text, bool caseSensitive) {
  // The key ends at the first zero byte. Bytes outside "A" to "Z" stay as they are whatever the
  // locale, so index keys and lookup keys must both come from this function to match.
  std::string key(text);
  if (!caseSensitive)
    for (char& c : key)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

// Stands for "no single value found". As it is above any real line number, the test "line >=
// found" then stops no search early and all range lines are asked.
const int32_t kNoLine = std::numeric_limits<int32_t>::max();

}  // namespace

// The single values (ranges of kind 0) of the lines, each mapped to the first
// line that has it, and the lines that also have a real range (kinds 1 to 4),
// in order: the first line holding a value is the first of the mapped line
// and the range lines before it that hold the value.
struct KnFormat::ValueIndex {
  ValueIndex(char type, bool caseSensitive) : dataType(type), caseSensitive(caseSensitive) {}

  // Lines must be added in rising order: emplace keeps an existing entry, so the first line with a
  // value wins, and rangeLines stays sorted, which lets a lookup stop early.
  void Add(const KnFormatLine& line, int32_t index) {
    bool hasRealRange = false;
    for (int32_t r = 0; r < line.GetNumRanges(); ++r) {
      const KnFormatRange* range = line.GetRange(r);
      // Set for a range of any kind. Lookups use it to return before converting the value when
      // there is nothing to compare with.
      anyRange = true;
      const int32_t kind = range->GetRangeType();
      if (kind >= 1 && kind <= 4) hasRealRange = true;
      // From here on only single values count. Real ranges cannot be hashed, so their lines are
      // remembered in rangeLines and asked one by one.
      if (kind != 0) continue;
      if (dataType == 'A') {
        char cell[KnFormatRange::kCellSize];
        range->GetLow(cell, 'A');
        texts.emplace(TextKey(cell, caseSensitive), index);
      } else {
        // Eight aligned bytes hold the largest of the indexed numeric types, the double.
        alignas(8) char cell[8];
        range->GetLow(cell, dataType);
        const double key = NumberKey(cell, dataType);
        if (!std::isnan(key)) numbers.emplace(key, index);  // NaN equals nothing
      }
    }
    // Pushed after the loop, so a line with several real ranges is listed once.
    if (hasRealRange) rangeLines.push_back(index);
  }

  char dataType;
  bool caseSensitive;
  bool anyRange = false;
  std::unordered_map<double, int32_t> numbers;
  std::unordered_map<std::string, int32_t> texts;
  std::vector<int32_t> rangeLines;
};

// Each label, as the label lookup compares it, mapped to the first line that
// has it. Case-sensitive keys are the whole labels, compared byte for byte;
// case-blind keys are the labels up to their first zero byte in ASCII lower
// case, as KnEqualsIgnoringCase compares them.
struct KnFormat::LabelIndex {
  explicit LabelIndex(bool caseSensitive) : caseSensitive(caseSensitive) {}

  void Add(const KnFormatLine& line, int32_t index) {
    // The label is kept in a local object because the key is built from a pointer into its text.
    const KnString label = line.GetLabel();
    std::string key = caseSensitive ? std::string(label.GetCString(), label.GetLength())
                                    : TextKey(label.GetCString(), false);
    lines.emplace(std::move(key), index);
  }

  bool caseSensitive;
  std::unordered_map<std::string, int32_t> lines;
};

KnFormat::KnFormat() { Init(); }

// The mutex and the atomics cannot be copied, so the members are listed by hand. The copy starts
// without indexes and builds its own at its first lookup, and the other format's indexes are not
// touched.
KnFormat::KnFormat(const KnFormat& other)
    : name_(other.name_),
      lines_(other.lines_),
      dataType_(other.dataType_),
      caseSensitive_(other.caseSensitive_),
      secondFlag_(other.secondFlag_) {}

KnFormat::~KnFormat() = default;

std::unique_ptr<KnFormat> KnFormat::Clone() const { return std::make_unique<KnFormat>(*this); }

KnFormat& KnFormat::operator=(const KnFormat& other) {
  return KnWithCallpath("Assignment operator", kSource, [&]() -> KnFormat& {
    if (this != &other) {
      // Dropped before the lines are replaced, so an exception while copying them cannot leave an
      // index that describes the old list.
      DropIndexes();
      lines_ = other.lines_;
      Copy(other);
    }
    return *this;
  });
}

void KnFormat::Copy(const KnFormat& other) {
  KnWithCallpath("Copy()", kSource, [&] {
    SetName(other.name_.GetCString());
    DropIndexes();
    dataType_ = other.dataType_;
    caseSensitive_ = other.caseSensitive_;
    secondFlag_ = other.secondFlag_;
  });
}

bool KnFormat::operator==(const KnFormat& other) const {
  return KnWithCallpath("Equality operator", kSource, [&]() -> bool {
    if (!(name_ == other.name_) || dataType_ != other.dataType_ || lines_.size() != other.lines_.size()) return false;
    for (size_t i = 0; i < lines_.size(); ++i)
      if (!(lines_[i] == other.lines_[i])) return false;
    return true;
  });
}

void KnFormat::Init() {
  // The keys of both indexes depend on the case flag, and those of the value index also on the
  // type, so the indexes cannot outlive this reset.
  DropIndexes();
  dataType_ = 'I';
  caseSensitive_ = true;
  secondFlag_ = true;
}

void KnFormat::SetName(const char* name) {
  KnWithCallpath("SetName()", kSource, [&] {
    name_ = name;
    // One bracket is removed and the opening one stays: "[X]" becomes "[X" and "a]]" becomes "a]".
    if (!name_.GetIsEmpty() && name_.EndsWith(']')) name_.Truncate(name_.GetLength() - 1);
  });
}

const KnFormatLine& KnFormat::LineAt(int32_t index) const {
  // The sign is tested first, because a negative index cast to size_t would be a huge number.
  if (index < 0 || static_cast<size_t>(index) >= lines_.size())
    KnVectorThrowRangeError(static_cast<uint32_t>(index), lines_.size());
  return lines_[static_cast<size_t>(index)];
}

void KnFormat::SetDataType(char cDataType) {
  // The value index holds keys read as the old type. They would not fit lookups that convert to
  // the new one.
  DropIndexes();
  dataType_ = cDataType;
}

KnFormatLine* KnFormat::GetLine(int32_t index) {
  // The index is checked before the indexes are dropped, so a bad index raises its error and costs
  // no rebuild.
  const KnFormatLine& line = LineAt(index);
  // The caller may change the line.
  DropIndexes();
  return const_cast<KnFormatLine*>(&line);
}
const KnFormatLine* KnFormat::GetLine(int32_t index) const { return &LineAt(index); }
KnString KnFormat::GetLabel(int32_t index) const { return LineAt(index).GetLabel(); }
KnString KnFormat::GetDisplayLabel(int32_t index) const { return LineAt(index).GetDisplayLabel(); }
KnString KnFormat::GetValue(int32_t index) const { return LineAt(index).GetValue(); }

KnString KnFormat::GetValue(const char* label) const {
  const int32_t index = GetIndexFromLabel(label);
  return index < 0 ? KnString() : LineAt(index).GetValue();
}

int32_t KnFormat::GetIndexFromLabel(const char* label) const {
  return KnWithCallpath("GetIndexFromLabel()", kSource, [&]() -> int32_t {
    const LabelIndex& index = *GetLabelIndex();
    // The key is built under the same case flag as the stored ones. A null label searches for the
    // empty label.
    const auto hit = index.lines.find(TextKey(label ? label : "", caseSensitive_));
    return hit == index.lines.end() ? -1 : hit->second;
  });
}

int32_t KnFormat::GetIndexFromLabelByScan(const char* label) const {
  return KnWithCallpath("GetIndexFromLabel()", kSource, [&]() -> int32_t {
    const char* wanted = label ? label : "";
    for (size_t i = 0; i < lines_.size(); ++i)
      if (LabelsEqual(lines_[i].GetLabel(), wanted, caseSensitive_)) return static_cast<int32_t>(i);
    return -1;
  });
}

int32_t KnFormat::GetIndexFromValue(const void* value, bool valueIsText, bool whiteSpacePermitted) const {
  if (!IsIndexedType(dataType_)) return GetIndexFromValueByScan(value, valueIsText, whiteSpacePermitted);
  return KnWithCallpath("GetIndexFromValue()", kSource, [&]() -> int32_t {
    if (value == nullptr) KnException::Generate("Null buffer", kSource);
    const ValueIndex& index = *GetValueIndex();
    // No range at all: no line is asked, so nothing is converted.
    if (!index.anyRange) return -1;
    // For the type "A" the value is read as text whatever valueIsText says, and
    // whiteSpacePermitted has no effect.
    const bool text = dataType_ == 'A';
    if (text) {
      const auto hit = index.texts.find(TextKey(static_cast<const char*>(value), caseSensitive_));
      const int32_t found = hit == index.texts.end() ? kNoLine : hit->second;
      for (const int32_t line : index.rangeLines) {
        // rangeLines is in rising order, so no later entry can come before the line already found.
        if (line >= found) break;
        if (lines_[static_cast<size_t>(line)].GetIsInFormatLine(value, 'A', true, true, caseSensitive_)) return line;
      }
      return found == kNoLine ? -1 : found;
    }
    // Every line refuses a numeric text with a leading space alike.
    if (!whiteSpacePermitted && valueIsText && *static_cast<const char*>(value) == ' ') return -1;
    alignas(8) char number[8];
    // Converts the value once into the format's type. The hash key and the range tests below both
    // use this result, so they see the same number.
    KnFormatLine::ReadLookupNumber(number, value, dataType_, valueIsText, whiteSpacePermitted);
    const double key = NumberKey(number, dataType_);
    int32_t found = kNoLine;
    // A NaN matches no single value, but the range lines are still asked.
    if (!std::isnan(key)) {
      const auto hit = index.numbers.find(key);
      if (hit != index.numbers.end()) found = hit->second;
    }
    for (const int32_t line : index.rangeLines) {
      if (line >= found) break;
      if (lines_[static_cast<size_t>(line)].GetHoldsNumber(number, dataType_)) return line;
    }
    return found == kNoLine ? -1 : found;
  });
}

int32_t KnFormat::GetIndexFromValueByScan(const void* value, bool valueIsText, bool whiteSpacePermitted) const {
  return KnWithCallpath("GetIndexFromValue()", kSource, [&]() -> int32_t {
    if (value == nullptr) KnException::Generate("Null buffer", kSource);
    // The raw value goes to each line in turn, so unlike in the indexed lookup the work, including
    // any conversion, is repeated until a line matches.
    for (size_t i = 0; i < lines_.size(); ++i)
      if (lines_[i].GetIsInFormatLine(value, dataType_, valueIsText, whiteSpacePermitted, caseSensitive_))
        return static_cast<int32_t>(i);
    return -1;
  });
}

KnString KnFormat::GetDisplayLabelFromLabel(const char* label) const {
  return KnWithCallpath("GetDisplayLabelFromLabel()", kSource, [&]() -> KnString {
    const int32_t index = GetIndexFromLabel(label);
    if (index < 0) return KnString(label);
    return LineAt(index).GetDisplayLabel();
  });
}

const KnFormat::ValueIndex* KnFormat::GetValueIndex() const {
  // The acquire load pairs with the release store below: a thread that sees the pointer also sees
  // the finished index, and later lookups need no lock.
  const ValueIndex* index = index_.load(std::memory_order_acquire);
  if (index != nullptr) return index;
  std::lock_guard<std::mutex> lock(indexMutex_);
  // Checked again because another thread may have built the index while this one waited. The mutex
  // already gives the ordering, so a relaxed load is enough.
  index = index_.load(std::memory_order_relaxed);
  if (index != nullptr) return index;
  auto built = std::make_unique<ValueIndex>(dataType_, caseSensitive_);
  for (size_t i = 0; i < lines_.size(); ++i) built->Add(lines_[i], static_cast<int32_t>(i));
  // The owner takes the index before its address is published. If building throws, neither is set
  // and the next lookup tries again.
  indexOwner_ = std::move(built);
  index_.store(indexOwner_.get(), std::memory_order_release);
  return indexOwner_.get();
}

const KnFormat::LabelIndex* KnFormat::GetLabelIndex() const {
  const LabelIndex* index = labelIndex_.load(std::memory_order_acquire);
  if (index != nullptr) return index;
  // Both indexes share this mutex, so neither builder may call the other while holding it: the
  // mutex is not recursive.
  std::lock_guard<std::mutex> lock(indexMutex_);
  index = labelIndex_.load(std::memory_order_relaxed);
  if (index != nullptr) return index;
  auto built = std::make_unique<LabelIndex>(caseSensitive_);
  // Later lines with a label already met keep the first line's entry.
  for (size_t i = 0; i < lines_.size(); ++i) built->Add(lines_[i], static_cast<int32_t>(i));
  labelIndexOwner_ = std::move(built);
  labelIndex_.store(labelIndexOwner_.get(), std::memory_order_release);
  return labelIndexOwner_.get();
}

void KnFormat::DropIndexes() {
  // Each published pointer is cleared before its index is freed. No lock is taken, so no lookup
  // may be running in another thread while the format is changed.
  index_.store(nullptr, std::memory_order_release);
  indexOwner_.reset();
  labelIndex_.store(nullptr, std::memory_order_release);
  labelIndexOwner_.reset();
}

void KnFormat::InsertLine(const KnFormatLine& line, int32_t lIndex) {
  if (lIndex < 0 || static_cast<size_t>(lIndex) >= lines_.size()) {
    lines_.push_back(line);
    // An appended line comes after every line of the indexes.
    try {
      const int32_t last = static_cast<int32_t>(lines_.size() - 1);
      // An index that has not been built needs nothing, as its first build will include the new
      // line.
      if (indexOwner_) indexOwner_->Add(lines_.back(), last);
      if (labelIndexOwner_) labelIndexOwner_->Add(lines_.back(), last);
    } catch (const std::bad_alloc&) {
      // An index that missed the line would give wrong answers, so both are dropped. The line
      // itself stays added and the call succeeds.
      DropIndexes();  // the next lookups build them anew
    }
  } else {
    // An insertion moves all later lines up by one, which makes the stored line numbers wrong, so
    // here the indexes are dropped and not adjusted.
    DropIndexes();
    lines_.insert(lines_.begin() + lIndex, line);
  }
}

void KnFormat::AddLine(const char* sLine, int32_t lIndex, bool tokenize) {
  KnWithCallpath("AddLine(char *sLine)", kSource, [&] {
    if (tokenize) {
      // "1=Yes=Y" gives the value "1", the label "Yes" and the display label "Y". Without
      // tokenize, "1=a=b" gives the value "1" and the label "a=b".
      KnStringTokenizer tokenizer(sLine ? sLine : "", "=");
      const uint32_t count = tokenizer.GetNumTokens();
      if (count < 2 || count > 3) KnException::Generate("Invalid line - AddLine(char *sLine, long lIndex)", kSource);
      const KnString value = Deblanked(tokenizer.GetToken(0));
      const KnString label = Deblanked(tokenizer.GetToken(1));
      const KnString display = Deblanked(tokenizer.GetToken(2));
      AddLine(value, label, display, lIndex);
    } else {
      const KnString line = Deblanked(sLine);
      const int32_t equals = line.Find("=");
      if (equals < 0) KnException::Generate("Invalid line - AddLine(char *sLine)", kSource);
      const KnString value = Deblanked(line.GetSubstring(0, equals));
      const KnString label = Deblanked(line.GetSubstring(static_cast<uint32_t>(equals) + 1, -1));
      AddLine(value, label, "", lIndex);
    }
  });
}

void KnFormat::AddLine(const char* sValue, const char* sLabel, const char* sDisplayLabel, int32_t lIndex) {
  KnWithCallpath("AddLine(char *sValue, char *sLabel)", kSource, [&] {
    // The line itself carries "A"; its ranges follow the format's type.
    KnFormatLine line(nullptr, nullptr, 'A');
    // The line is filled completely before InsertLine sees it, so an error while parsing the value
    // leaves the list and the indexes untouched.
    line.SetValue(sValue, dataType_);
    line.SetLabel(sLabel);
    line.SetDisplayLabel(sDisplayLabel);
    InsertLine(line, lIndex);
  });
}

void KnFormat::AddLine(const char* sValue, const char* sLabel, int32_t lIndex) {
  KnWithCallpath("AddLine(char *sValue, char *sLabel)", kSource, [&] {
    KnFormatLine line(nullptr, nullptr, 'A');
    line.SetValue(sValue, dataType_);
    line.SetLabel(sLabel);
    line.SetDisplayLabel("");
    InsertLine(line, lIndex);
  });
}

void KnFormat::AddLine(const KnFormatLine& line, int32_t lIndex) {
  KnWithCallpath("AddLine(KnFormatLine &rhs)", kSource, [&] {
    // Only the three texts are passed on, so the value is parsed with this format's type and not
    // with the one the given line was made for.
    AddLine(line.GetValue(), line.GetLabel(), line.GetDisplayLabel(), lIndex);
  });
}

void KnFormat::RemoveLine(int32_t index) {
  // Called only for its range check, which must come before anything is dropped or erased.
  LineAt(index);
  DropIndexes();
  lines_.erase(lines_.begin() + index);
}

void KnFormat::DeleteAllLines() {
  DropIndexes();
  lines_.clear();
}

void KnFormat::GetWholeFormat(KnString& text) const {
  KnWithCallpath("GetWholeFormat()", kSource, [&] {
    text.Clear();
    bool withDisplay = false;
    for (const KnFormatLine& line : lines_) {
      const KnString display = line.GetDisplayLabel();
      // From the first line with a display label on, every line has three
      // fields.
      if (!display.GetIsEmpty()) withDisplay = true;
      text << line.GetValue() << "=" << line.GetLabel();
      if (withDisplay) text << "=" << display;
      text << '\n';
    }
  });
}

void KnFormat::GetWholeFormat(char** text) const {
  KnWithCallpath("GetWholeFormat()", kSource, [&] {
    KnString whole;
    GetWholeFormat(whole);
    // One byte more than the length, so that the copy below can include the closing zero byte. The
    // caller's pointer is set last and stays as it was if a step before fails.
    char* buffer = KnAllocate(static_cast<int32_t>(whole.GetLength()) + 1);
    std::memcpy(buffer, whole.GetCString(), whole.GetLength() + 1);
    *text = buffer;
  });
}

void KnFormat::SetWholeFormat(const char* text, bool tokenize) {
  KnWithCallpath("SetWholeFormat()", kSource, [&] {
    // Comes before the null test, so a null text empties the format.
    DeleteAllLines();
    if (text == nullptr) return;
    const char* start = text;
    // Only pieces ended by a line feed are lines.
    for (const char* feed = std::strchr(start, '\n'); feed != nullptr; feed = std::strchr(start, '\n')) {
      KnString piece(std::string(start, static_cast<size_t>(feed - start)));
      piece.Deblank();
      AddLine(piece.GetCString(), -1, tokenize);
      start = feed + 1;
    }
  });
}

void KnFormat::Read(const KnIniSection* section, char defaultDataType, const KnIniSection* caseSection,
                    const KnIniSection* secondFlagSection, const KnIniSection* typeSection) {
  KnWithCallpath("Read()", kSource, [&] {
    // The section keeps its brackets; SetName drops the closing one.
    SetName(section->GetName());
    if (typeSection != nullptr) {
      KnString type;
      typeSection->GetString(type, name_.GetCString(), "");
      dataType_ = type[0];  // an empty value raises the index error
    } else {
      dataType_ = defaultDataType;
    }
    caseSensitive_ = caseSection ? caseSection->GetBool(name_.GetCString(), true) : true;
    secondFlag_ = secondFlagSection ? secondFlagSection->GetBool(name_.GetCString(), true) : true;
    // Type and case flag are assigned directly above, so this call also drops indexes made for the
    // old settings. It has to stay between those assignments and the loop, where AddLine parses
    // each value with the new type.
    DeleteAllLines();
    KnString key;
    KnString value;
    for (int32_t i = 0; i < section->GetNumLines(); ++i) {
      section->GetKeyByIndex(key, i);
      section->GetValueByIndex(value, i);
      // Uses the overload with separate texts, so an "=" inside a key or value is not split again.
      // The index -1 appends, which keeps the order of the section.
      AddLine(key.GetCString(), value.GetCString(), -1);
    }
  });
}
