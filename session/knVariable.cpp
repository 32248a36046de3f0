/*
 * Holds one column's name, position and optional format, answers label queries against that
 * format, and moves the whole to and from a session record. Formats are duplicated with Clone on
 * every way in from outside, so two variables do not share one format object. Read takes its
 * fields in the order Write emits them, so the two must change together. Write knows no record
 * version and emits a single layout, while Read branches on the version it is given.
 */
#include "session/knVariable.h"

#include <utility>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnFormat.h"
#include "core/KnIO_File.h"
#include "session/knRecordReader.h"
#include "session/knSessionTools.h"

namespace {

const char* const kClass = "knVariable";

// Record versions that changed the stored format.
constexpr double kFormatTypeByteAdded = 4.32;
constexpr double kFormatLineEqualsDropped = 4.8;

// version >= threshold, equal to three decimals.
bool AtLeast(double version, double threshold) { return CompareVersionNumbers(version, threshold) <= 0; }

}  // namespace

knVariable::knVariable() = default;

knVariable::knVariable(const char* name, int16_t position, const KnFormat* format)
    : name_(name), position_(position) {
  KnWithCallpath("Constructor(name, pos, format)", kClass, [&] { if (format != nullptr) format_ = format->Clone(); });
}

knVariable::knVariable(const knVariable& other) : name_(other.name_), position_(other.position_) {
  KnWithCallpath("Copy Constructor", kClass, [&] { if (other.format_) format_ = other.format_->Clone(); });
}

// Defined here, where KnFormat is a complete type; the header only declares it, and destroying the
// unique_ptr member needs the full definition.
knVariable::~knVariable() = default;

knVariable& knVariable::operator=(const knVariable& other) {
  if (this == &other) return *this;
  KnWithCallpath("Copy", kClass, [&] {
    // Cloning comes first, so if it throws, the name, the position and the old format are all
    // still in place.
    std::unique_ptr<KnFormat> copy = other.format_ ? other.format_->Clone() : nullptr;
    name_ = other.name_;
    position_ = other.position_;
    format_ = std::move(copy);
  });
  return *this;
}

bool knVariable::operator==(const knVariable& other) const {
  if (name_ != other.name_ || position_ != other.position_) return false;
  // Reached when at least one side has no format: true if both lack one, false if just one does.
  // It also keeps the dereferences below off a null pointer.
  if (!format_ || !other.format_) return !format_ && !other.format_;
  return *format_ == *other.format_;
}

void knVariable::Clear() {
  format_.reset();
  name_ = "";
  position_ = -1;
}

void knVariable::Free() { format_.reset(); }

KnFormat* knVariable::GetFormat() {
  // Casting const away is legitimate because this overload runs on a non-const object; both
  // overloads thus share one check and one error text.
  return const_cast<KnFormat*>(static_cast<const knVariable*>(this)->GetFormat());
}

const KnFormat* knVariable::GetFormat() const {
  return KnWithCallpath("GetFormat()", kClass, [&]() -> const KnFormat* {
    if (!format_) KnException::Generatef("No Format found for variable %s.", kClass, name_.GetCString());
    return format_.get();
  });
}

void knVariable::SetFormat(const KnFormat* format) {
  // Copy before the old format goes: the given one may be this variable's.
  std::unique_ptr<KnFormat> copy = format != nullptr ? format->Clone() : nullptr;
  format_ = std::move(copy);
}

const char* knVariable::GetLabel(int32_t value, KnString& label, bool asIndex) const {
  return KnWithCallpath("GetLabel()", kClass, [&]() -> const char* {
    if (!format_)
      KnException::Generatef("Requesting label for value %d of variable %s which has no format.", kClass,
                             static_cast<int>(value), name_.GetCString());
    int32_t index = value;
    // For type 'A', value 2 means line index 2. For other types, value 2 becomes the text "2" and
    // the lookup decides the index, which may well differ from 2.
    if (format_->GetDataType() != 'A') {
      KnString text;
      text << value;
      index = format_->GetIndexFromValue(text.GetCString(), true, true);
    }
    // Covers both routes: a caller's index out of range and a negative lookup result. The message
    // then shows the index, not the value asked for.
    if (index < 0 || index >= format_->GetNumLines())
      KnException::Generatef("Requesting line %d of format for variable %s which has only %d lines.", kClass,
                             static_cast<int>(index), name_.GetCString(), static_cast<int>(format_->GetNumLines()));
    if (asIndex) {
      label = "";
      label << index;
    } else {
      label = format_->GetLabel(index);
    }
    // The pointer refers to the caller's string, so it is usable only as long as that string lives
    // unchanged.
    return label.GetCString();
  });
}

KnString knVariable::GetLabel(int32_t lineIndex) const {
  return KnWithCallpath("GetLabel()", kClass, [&]() -> KnString {
    if (!format_)
      KnException::Generatef("Requesting label for value %d of variable %s which has no format.", kClass,
                             static_cast<int>(lineIndex), name_.GetCString());
    // Indexes count from 0: a format with 3 lines accepts 0 to 2. The data type plays no part
    // here, unlike in the other overload.
    if (lineIndex < 0 || lineIndex >= format_->GetNumLines())
      KnException::Generatef("Requesting line %d of format for variable %s which has only %d lines.", kClass,
                             static_cast<int>(lineIndex), name_.GetCString(),
                             static_cast<int>(format_->GetNumLines()));
    return format_->GetLabel(lineIndex);
  });
}

void knVariable::Read(KnIO_File* pIO, double version) {
  KnWithCallpath("Read()", kClass, [&] {
    knRecordReader reader(pIO);
    pIO->ReadCString(name_);
    position_ = pIO->ReadShort();
    const bool hasFormat = pIO->ReadBool();
    // Dropped before the flag is tested, so reading a record without a format into a used variable
    // leaves none behind.
    format_.reset();
    if (!hasFormat) return;
    auto format = std::make_unique<KnFormat>();
    // Records without the type byte keep this default and are therefore treated as numeric.
    char letter = 'N';
    if (AtLeast(version, kFormatTypeByteAdded)) letter = pIO->ReadChar();
    format->SetDataType(letter);
    const bool numeric = letter == 'N';
    KnString text;
    pIO->ReadCString(text);
    // Older files ended each value with "=" before the line break.
    if (!AtLeast(version, kFormatLineEqualsDropped)) text.Replace("=\n", "\n", true);
    if (!text.GetIsEmpty()) format->SetWholeFormat(text.GetCString(), numeric);
    // Installed only once complete: if a read above raises, the variable has no format instead of
    // a half-filled one.
    format_ = std::move(format);
  });
}

void knVariable::Write(KnIO_File* pIO) const {
  KnWithCallpath("Write()", kClass, [&] {
    pIO->WriteCString(name_.GetCString());
    pIO->WriteShort(position_);
    pIO->WriteBool(format_ != nullptr);
    if (!format_) return;
    pIO->WriteChar(format_->GetDataType());
    KnString text;
    format_->GetWholeFormat(text);
    pIO->WriteCString(text.GetCString());
  });
}
