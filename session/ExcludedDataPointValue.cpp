/*
 * Saves and restores three texts as consecutive NUL-terminated strings with no count or tag
 * between them, so Read and Write must keep the same order, y before x.
 */
#include "session/ExcludedDataPointValue.h"

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "session/knRecordReader.h"

void ExcludedDataPointValue::Read(KnIO_File* pIO) {
  KnWithCallpath("Read(KnIO_File *pIO)", "ExcludedDataPointValue", [&] {
    knRecordReader reader(pIO);
    // Stored order: y, x, third.
    pIO->ReadString(yValue, '\0');
    // If this read fails, yValue has already been replaced.
    pIO->ReadString(xValue, '\0');
    pIO->ReadString(thirdValue, '\0');
  });
}

void ExcludedDataPointValue::Write(KnIO_File* pIO) const {
  KnWithCallpath("Write(KnIO_File *pIO)", "ExcludedDataPointValue", [&] {
    pIO->WriteString(yValue.GetCString());
    pIO->WriteString(xValue.GetCString());
    pIO->WriteString(thirdValue.GetCString());
  });
}
