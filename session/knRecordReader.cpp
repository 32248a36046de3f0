/*
 * Reads list counts from a binary file and refuses those the file cannot hold. Each read notes the
 * position, takes the count and passes both to CheckCount, which compares it with the bytes left.
 * Callers can therefore size a list from the returned count.
 */
#include "session/knRecordReader.h"

#include "core/KnException.h"
#include "core/KnIO_File.h"

knRecordReader::knRecordReader(KnIO_File* pIO) : pIO_(pIO), previousChecked_(pIO->GetCheckedReads()) {
  pIO_->SetCheckedReads(true);
}

// Nested readers on one file must end in reverse order, or a wrong setting is left behind.
knRecordReader::~knRecordReader() { pIO_->SetCheckedReads(previousChecked_); }

void knRecordReader::CheckCount(int64_t count, int32_t minBytesPerEntry, int64_t start) {
  if (!pIO_->GetIsReading() || !pIO_->GetIsOpen()) return;
  const int64_t perEntry = minBytesPerEntry < 1 ? 1 : minBytesPerEntry;
  // The size is taken once from the open stream, so a renamed or deleted
  // file still answers; the position is restored afterwards.
  const int64_t here = pIO_->Tell64();
  if (size_ < 0) {
    size_ = pIO_->GetFileSize64();
    pIO_->Seek64(here);
  }
  const int64_t left = size_ > here ? size_ - here : 0;
  // Dividing the bytes left, instead of multiplying the count, cannot overflow. With 10 bytes left
  // and 4 per entry, 2 entries pass and 3 are refused; zero entries pass.
  if (count < 0 || count > left / perEntry) {
    KnException::Generatef("Corrupt file '%s': a list of %lld entries is recorded at byte %lld, but only %lld bytes are left.",
                           "knRecordReader", pIO_->GetFileName(), static_cast<long long>(count),
                           static_cast<long long>(start), static_cast<long long>(left));
  }
}

int32_t knRecordReader::ReadCount(int32_t minBytesPerEntry) {
  const int64_t start = pIO_->Tell64();
  const int32_t count = pIO_->ReadInt();
  CheckCount(count, minBytesPerEntry, start);
  return count;
}

int16_t knRecordReader::ReadShortCount(int32_t minBytesPerEntry) {
  const int64_t start = pIO_->Tell64();
  const int16_t count = pIO_->ReadShort();
  CheckCount(count, minBytesPerEntry, start);
  return count;
}

int32_t knRecordReader::ReadShortCountAtMost(int32_t minBytesPerEntry, int32_t maxCount, const char* what,
                                             const char* source) {
  // Taken before the read, so the message points at the count itself.
  const int64_t start = pIO_->Tell64();
  const int32_t count = ReadShortCount(minBytesPerEntry);
  if (count > maxCount) {
    KnException::Generatef("Corrupt file '%s': %d %s are recorded at byte %lld, but at most %d are known.", source,
                           pIO_->GetFileName(), count, what, static_cast<long long>(start), maxCount);
  }
  return count;
}
