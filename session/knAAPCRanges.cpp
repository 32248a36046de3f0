#include "session/knAAPCRanges.h"

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "session/knRecordReader.h"

void knAAPCRanges::SetStartRange(const KnVector<double>& starts) {
  startRange_.RemoveAllElements();
  for (double value : starts) startRange_.AddElement(value);
}

void knAAPCRanges::SetEndRange(const KnVector<double>& ends) {
  endRange_.RemoveAllElements();
  for (double value : ends) endRange_.AddElement(value);
}

void knAAPCRanges::Read(KnIO_File* pIO) {
  KnWithCallpath("Read(KnIO_File *pIO)", "knAAPCRanges", [&] {
    knRecordReader reader(pIO);
    // The flag takes a Short here, not a Bool.
    fullRange_ = pIO->ReadShort() != 0;
    lastObs_.RemoveAllElements();
    startRange_.RemoveAllElements();
    endRange_.RemoveAllElements();
    const int32_t n = reader.ReadCount(4);
    for (int32_t i = 0; i < n; ++i) lastObs_.AddElement(pIO->ReadInt());
    const int32_t m = reader.ReadCount(8);
    for (int32_t i = 0; i < m; ++i) startRange_.AddElement(pIO->ReadDouble());
    const int32_t k = reader.ReadCount(8);
    for (int32_t i = 0; i < k; ++i) endRange_.AddElement(pIO->ReadDouble());
  });
}

void knAAPCRanges::Write(KnIO_File* pIO) const {
  KnWithCallpath("Write(KnIO_File *pIO)", "knAAPCRanges", [&] {
    pIO->WriteShort(fullRange_ ? 1 : 0);
    pIO->WriteInt(static_cast<int32_t>(lastObs_.GetNumElements()));
    for (int32_t value : lastObs_) pIO->WriteInt(value);
    pIO->WriteInt(static_cast<int32_t>(startRange_.GetNumElements()));
    for (double value : startRange_) pIO->WriteDouble(value);
    pIO->WriteInt(static_cast<int32_t>(endRange_.GetNumElements()));
    for (double value : endRange_) pIO->WriteDouble(value);
  });
}
