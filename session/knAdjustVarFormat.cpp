/*
 * Converts a list of value groups to and from two stored forms that complement each other. The old
 * form carries the label and only the first and last value; the new form carries the exact values
 * and their labels, but not the group label. To restore a list, ReadListOldForm runs first on an
 * empty list and creates the groups, then ReadListNewForm fills them in by position.
 */
#include "session/knAdjustVarFormat.h"

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "session/knRecordReader.h"

// Values between the first and the last are not recorded: 3, 5, 9 is stored as 3 and 9, which
// ReadListOldForm expands to the seven values 3 to 9.
void knAdjustVarFormat::WriteListOldForm(KnIO_File* pIO, const KnVector<knAdjustVarFormat>& formats) {
  KnWithCallpath("WriteListOldForm()", "knAdjustVarFormat", [&] {
    // The count is a Short: the list length cut to 16 bits.
    pIO->WriteShort(static_cast<int16_t>(formats.GetNumElements()));
    for (const knAdjustVarFormat& format : formats) {
      const uint32_t k = format.values.GetNumElements();
      // An empty list is written as the empty range 0 .. -1.
      const int16_t first = k > 0 ? static_cast<int16_t>(format.values[0]) : 0;
      const int16_t last = k > 0 ? static_cast<int16_t>(format.values[k - 1]) : -1;
      pIO->WriteShort(first);
      pIO->WriteShort(last);
      pIO->WriteString(format.label.GetCString());
    }
  });
}

void knAdjustVarFormat::ReadListOldForm(KnIO_File* pIO, KnVector<knAdjustVarFormat>& formats) {
  KnWithCallpath("ReadListOldForm()", "knAdjustVarFormat", [&] {
    knRecordReader reader(pIO);
    const int16_t n = reader.ReadShortCount(5);  // Short, Short, NUL
    for (int16_t i = 0; i < n; ++i) {
      // A new object for each entry, since values are appended and would otherwise pile up from
      // group to group.
      knAdjustVarFormat format;
      const int16_t first = pIO->ReadShort();
      const int16_t last = pIO->ReadShort();
      pIO->ReadString(format.label, '\0');
      // The counter is wider than the stored Shorts, so a last value of 32767 still ends the loop.
      // The pair 0 and -1 adds nothing.
      for (int32_t v = first; v <= last; ++v) format.values.AddElement(v);
      formats.AddElement(format);
    }
  });
}

// Writes each value, so groups with gaps survive; the group label has to come from the old form.
void knAdjustVarFormat::WriteListNewForm(KnIO_File* pIO, const KnVector<knAdjustVarFormat>& formats) {
  KnWithCallpath("WriteListNewForm()", "knAdjustVarFormat", [&] {
    pIO->WriteInt(static_cast<int32_t>(formats.GetNumElements()));
    for (const knAdjustVarFormat& format : formats) {
      pIO->WriteInt(static_cast<int32_t>(format.values.GetNumElements()));
      for (int32_t value : format.values) pIO->WriteInt(value);
      pIO->WriteInt(static_cast<int32_t>(format.valueLabels.GetNumElements()));
      for (const KnString& label : format.valueLabels) pIO->WriteString(label.GetCString());
    }
  });
}

void knAdjustVarFormat::ReadListNewForm(KnIO_File* pIO, KnVector<knAdjustVarFormat>& formats) {
  KnWithCallpath("ReadListNewForm()", "knAdjustVarFormat", [&] {
    knRecordReader reader(pIO);
    const int32_t n = reader.ReadCount(8);  // two Int counts
    for (int32_t i = 0; i < n; ++i) {
      // Each entry is read into locals before its group is looked up, so an entry without a group
      // still moves the file on to the next one.
      KnVector<int32_t> values;
      KnVector<KnString> labels;
      const int32_t k = reader.ReadCount(4);
      for (int32_t v = 0; v < k; ++v) values.AddElement(pIO->ReadInt());
      const int32_t j = reader.ReadCount(1);
      KnString text;
      for (int32_t l = 0; l < j; ++l) {
        pIO->ReadString(text, '\0');
        labels.AddElement(text);
      }
      // The writer writes both forms from one list; an entry beyond the
      // formats of the old form is read and dropped.
      if (static_cast<uint32_t>(i) < formats.GetNumElements()) {
        knAdjustVarFormat& format = formats[static_cast<uint32_t>(i)];
        // Assignment discards the range built from the old form: 3 to 9 becomes 3, 5, 9 again.
        format.values = values;
        format.valueLabels = labels;
      }
    }
  });
}
