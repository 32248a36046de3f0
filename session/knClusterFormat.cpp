/*
 * Keeps an ordered list of adjustment groups and moves it to and from a file. Groups enter through
 * AddFormat or Read in the order given, and nothing sorts them until SortFormats is called.
 * Equality and FindFormatIndex both depend on that order, so the same groups in another order
 * compare as different. Read and Write have to agree field by field.
 */
#include "session/knClusterFormat.h"

#include <utility>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "session/knRecordReader.h"

knAdjustVarFormat knClusterFormat::GetFormat(int32_t index) const { return formats[static_cast<uint32_t>(index)]; }

void knClusterFormat::RemoveFormat(int32_t index) { formats.RemoveElement(static_cast<uint32_t>(index)); }

void knClusterFormat::SortFormats() {
  // Bubble sort on values[0]; strict < keeps groups with equal first values
  // in their order.
  const int32_t n = GetNumFormats();
  // Pass i carries the largest remaining first value to the end, so the last i entries are already
  // placed and j stops before them. First values 5, 2, 9, 1 become 2, 5, 1, 9 after pass 0.
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n - i - 1; ++j) {
      knAdjustVarFormat& a = formats[static_cast<uint32_t>(j)];
      knAdjustVarFormat& b = formats[static_cast<uint32_t>(j + 1)];
      if (b.values[0] < a.values[0]) std::swap(a, b);
    }
  }
}

bool knClusterFormat::operator==(const knClusterFormat& other) const {
  // Equal lengths must be established before the loop, which indexes both lists with the same i.
  if (formats.GetNumElements() != other.formats.GetNumElements()) return false;
  for (uint32_t i = 0; i < formats.GetNumElements(); ++i) {
    const knAdjustVarFormat& a = formats[i];
    const knAdjustVarFormat& b = other.formats[i];
    if (a.label != b.label || a.startLabel != b.startLabel || a.endLabel != b.endLabel) return false;
    if (a.values.GetNumElements() != b.values.GetNumElements()) return false;
    for (uint32_t v = 0; v < a.values.GetNumElements(); ++v)
      if (a.values[v] != b.values[v]) return false;
  }
  return true;
}

void knClusterFormat::Clear() {
  cohortIndex = -1;
  name.clear();
  auxValue = 0;
  formats.RemoveAllElements();
}

void knClusterFormat::ResetValues() {
  cohortIndex = -1;
  auxValue = 0;
}

int32_t knClusterFormat::FindFormatIndex(int32_t value) const {
  // With groups {1, 2} and {2, 3}, value 2 gives 0 and value 3 gives 1.
  for (uint32_t i = 0; i < formats.GetNumElements(); ++i)
    for (int32_t member : formats[i].values)
      if (member == value) return static_cast<int32_t>(i);
  return -1;
}

void knClusterFormat::Read(KnIO_File* pIO) {
  KnWithCallpath("Read(KnIO_File *pIO)", "knClusterFormat", [&] {
    knRecordReader reader(pIO);
    // Without this a second Read would append to the groups of the first.
    formats.RemoveAllElements();
    cohortIndex = pIO->ReadInt();
    KnString text;
    pIO->ReadString(text, '\0');
    name = text.GetCString();
    auxValue = pIO->ReadInt();
    const int32_t n = reader.ReadCount(7);  // three NULs and an Int count
    for (int32_t i = 0; i < n; ++i) {
      knAdjustVarFormat group;
      pIO->ReadString(group.label, '\0');
      pIO->ReadString(group.startLabel, '\0');
      pIO->ReadString(group.endLabel, '\0');
      const int32_t k = reader.ReadCount(4);
      for (int32_t v = 0; v < k; ++v) group.values.AddElement(pIO->ReadInt());
      formats.AddElement(group);
    }
  });
}

void knClusterFormat::Write(KnIO_File* pIO) const {
  KnWithCallpath("Write(KnIO_File *pIO)", "knClusterFormat", [&] {
    pIO->WriteInt(cohortIndex);
    pIO->WriteString(name.c_str());
    pIO->WriteInt(auxValue);
    pIO->WriteInt(GetNumFormats());
    for (const knAdjustVarFormat& group : formats) {
      pIO->WriteString(group.label.GetCString());
      pIO->WriteString(group.startLabel.GetCString());
      pIO->WriteString(group.endLabel.GetCString());
      // The count precedes its values, since Read needs it to know where the group ends.
      pIO->WriteInt(static_cast<int32_t>(group.values.GetNumElements()));
      for (int32_t value : group.values) pIO->WriteInt(value);
    }
  });
}
