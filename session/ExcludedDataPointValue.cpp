#include "session/ExcludedDataPointValue.h"

#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "session/knRecordReader.h"

void ExcludedDataPointValue::Read(KnIO_File* pIO) {
  try {
    knRecordReader reader(pIO);
    // Stored order: y, x, third.
    pIO->ReadString(yValue, '\0');
    pIO->ReadString(xValue, '\0');
    pIO->ReadString(thirdValue, '\0');
  } catch (KnException& e) {
    e.AddCallpath("Read(KnIO_File *pIO)", "ExcludedDataPointValue");
    throw;
  }
}

void ExcludedDataPointValue::Write(KnIO_File* pIO) const {
  try {
    pIO->WriteString(yValue.GetCString());
    pIO->WriteString(xValue.GetCString());
    pIO->WriteString(thirdValue.GetCString());
  } catch (KnException& e) {
    e.AddCallpath("Write(KnIO_File *pIO)", "ExcludedDataPointValue");
    throw;
  }
}
