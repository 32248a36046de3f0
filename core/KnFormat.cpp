#include "core/KnFormat.h"

#include <cstring>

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

}  // namespace

KnFormat::KnFormat() { Init(); }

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
      lines_ = other.lines_;
      Copy(other);
    }
    return *this;
  });
}

void KnFormat::Copy(const KnFormat& other) {
  KnWithCallpath("Copy()", kSource, [&] {
    SetName(other.name_.GetCString());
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
  dataType_ = 'I';
  caseSensitive_ = true;
  secondFlag_ = true;
}

void KnFormat::SetName(const char* name) {
  KnWithCallpath("SetName()", kSource, [&] {
    name_ = name;
    if (!name_.GetIsEmpty() && name_.EndsWith(']')) name_.Truncate(name_.GetLength() - 1);
  });
}

const KnFormatLine& KnFormat::LineAt(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= lines_.size())
    KnVectorThrowRangeError(static_cast<uint32_t>(index), lines_.size());
  return lines_[static_cast<size_t>(index)];
}

KnFormatLine* KnFormat::GetLine(int32_t index) { return const_cast<KnFormatLine*>(&LineAt(index)); }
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
    const char* wanted = label ? label : "";
    for (size_t i = 0; i < lines_.size(); ++i)
      if (LabelsEqual(lines_[i].GetLabel(), wanted, caseSensitive_)) return static_cast<int32_t>(i);
    return -1;
  });
}

int32_t KnFormat::GetIndexFromValue(const void* value, bool valueIsText, bool whiteSpacePermitted) const {
  return KnWithCallpath("GetIndexFromValue()", kSource, [&]() -> int32_t {
    if (value == nullptr) KnException::Generate("Null buffer", kSource);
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

void KnFormat::InsertLine(const KnFormatLine& line, int32_t lIndex) {
  if (lIndex < 0 || static_cast<size_t>(lIndex) >= lines_.size())
    lines_.push_back(line);
  else
    lines_.insert(lines_.begin() + lIndex, line);
}

void KnFormat::AddLine(const char* sLine, int32_t lIndex, bool tokenize) {
  KnWithCallpath("AddLine(char *sLine)", kSource, [&] {
    if (tokenize) {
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
    AddLine(line.GetValue(), line.GetLabel(), line.GetDisplayLabel(), lIndex);
  });
}

void KnFormat::RemoveLine(int32_t index) {
  LineAt(index);
  lines_.erase(lines_.begin() + index);
}

void KnFormat::DeleteAllLines() { lines_.clear(); }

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
    char* buffer = KnAllocate(static_cast<int32_t>(whole.GetLength()) + 1);
    std::memcpy(buffer, whole.GetCString(), whole.GetLength() + 1);
    *text = buffer;
  });
}

void KnFormat::SetWholeFormat(const char* text, bool tokenize) {
  KnWithCallpath("SetWholeFormat()", kSource, [&] {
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
    DeleteAllLines();
    KnString key;
    KnString value;
    for (int32_t i = 0; i < section->GetNumLines(); ++i) {
      section->GetKeyByIndex(key, i);
      section->GetValueByIndex(value, i);
      AddLine(key.GetCString(), value.GetCString(), -1);
    }
  });
}
