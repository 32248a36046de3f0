/*
 * Stores start and end labels of groups in two lists, with a common suffix and an in-use flag, and
 * moves them to and from the session record. Lists grow only by appending, through the PushBack
 * methods or Read; the Set methods replace a label that exists. Indexed access goes through
 * InRange first, and a bad index ends in ThrowLabelIndexError. Nothing forces the two lists to
 * have equal length, so each is checked and stored with its own count.
 */
#include "session/knAdjGroupLabels.h"

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "session/knRecordReader.h"

namespace {

// Raises the range error of one label list; kind is "Start" or "End".
[[noreturn]] void ThrowLabelIndexError(const char* kind, int32_t index, int32_t count, const char* source) {
  // The count is that of the list being accessed, so the same index can fail for "End" and succeed
  // for "Start".
  KnString message;
  message << "The " << kind << " Group Label you are trying to access " << index
          << " does not exist.  The number of By-Variables is " << count;
  KnException::Generate(message.GetCString(), source);
}

// The sign is tested before the cast, so a negative index is refused as such. On an empty list
// every index is out of range, 0 included.
bool InRange(int32_t index, const KnVector<KnString>& list) {
  return index >= 0 && static_cast<uint32_t>(index) < list.GetNumElements();
}

}  // namespace

void knAdjGroupLabels::Clear() {
  startGroupLabels_.RemoveAllElements();
  endGroupLabels_.RemoveAllElements();
  suffixLabel_ = "";
  hasAdjustGroupLabels_ = false;
}

KnString knAdjGroupLabels::GetStartGroupLabel(int32_t index) const {
  return KnWithCallpath("GetStartGroupLabel(int)", "knAdjGroupLabels", [&]() -> KnString {
    if (!InRange(index, startGroupLabels_))
      ThrowLabelIndexError("Start", index, GetNumStartGroupLabels(), "GetStartGroupLabel()");
    return startGroupLabels_[static_cast<uint32_t>(index)];
  });
}

KnString knAdjGroupLabels::GetEndGroupLabel(int32_t index) const {
  return KnWithCallpath("GetEndGroupLabel(int)", "knAdjGroupLabels", [&]() -> KnString {
    if (!InRange(index, endGroupLabels_))
      ThrowLabelIndexError("End", index, GetNumEndGroupLabels(), "GetEndGroupLabel()");
    return endGroupLabels_[static_cast<uint32_t>(index)];
  });
}

// With two labels, indexes 0 and 1 can be replaced, while index 2 raises the error instead of
// extending the list.
void knAdjGroupLabels::SetStartGroupLabel(int32_t index, const KnString& label) {
  if (!InRange(index, startGroupLabels_))
    ThrowLabelIndexError("Start", index, GetNumStartGroupLabels(), "SetStartGroupLabel()");
  startGroupLabels_.PutElement(label, static_cast<uint32_t>(index));
}

void knAdjGroupLabels::SetEndGroupLabel(int32_t index, const KnString& label) {
  if (!InRange(index, endGroupLabels_))
    ThrowLabelIndexError("End", index, GetNumEndGroupLabels(), "SetEndGroupLabel()");
  endGroupLabels_.PutElement(label, static_cast<uint32_t>(index));
}

void knAdjGroupLabels::Read(KnIO_File* pIO) {
  KnWithCallpath("Read(KnIO_File *pIO)", "knAdjGroupLabels", [&] {
    knRecordReader reader(pIO);
    // Needed because the loops append. It also means that a read failing halfway leaves the labels
    // read so far, with the flag false, and not the previous content.
    Clear();
    KnString text;
    const int32_t n = reader.ReadCount(1);  // a String takes at least its NUL
    for (int32_t i = 0; i < n; ++i) {
      pIO->ReadString(text, '\0');
      startGroupLabels_.AddElement(text);
    }
    // The end labels have their own count, so this must be read even when there were no start
    // labels.
    const int32_t m = reader.ReadCount(1);
    for (int32_t i = 0; i < m; ++i) {
      pIO->ReadString(text, '\0');
      endGroupLabels_.AddElement(text);
    }
    pIO->ReadString(suffixLabel_, '\0');
    hasAdjustGroupLabels_ = pIO->ReadBool();
  });
}

// The order must match Read, as the record holds no field names. One start label "0", one end
// label "4" and the suffix "yrs" take 4 + 2 + 4 + 2 + 4 = 16 bytes before the flag.
void knAdjGroupLabels::Write(KnIO_File* pIO) const {
  KnWithCallpath("Write(KnIO_File *pIO)", "knAdjGroupLabels", [&] {
    pIO->WriteInt(GetNumStartGroupLabels());
    for (const KnString& label : startGroupLabels_) pIO->WriteString(label.GetCString());
    pIO->WriteInt(GetNumEndGroupLabels());
    for (const KnString& label : endGroupLabels_) pIO->WriteString(label.GetCString());
    pIO->WriteString(suffixLabel_.GetCString());
    pIO->WriteBool(hasAdjustGroupLabels_);
  });
}
