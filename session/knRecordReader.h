#pragma once
// knRecordReader: reads the counted lists of a stored session record safely.
// While it lives, the file's checked reads are on, so a record cut short
// raises a "Corrupt file" KnException naming the file instead of reading
// zeros; the file's previous setting comes back when it ends. ReadCount
// refuses a count that is negative or larger than the rest of the file can
// hold, so a damaged count never drives a large allocation.
// The file's size is read once, at the first count.
//
// Borrows the file, which must outlive it. One thread at a time.

#include <cstdint>

class KnIO_File;

class knRecordReader {
 public:
  explicit knRecordReader(KnIO_File* pIO);
  knRecordReader(const knRecordReader&) = delete;
  knRecordReader& operator=(const knRecordReader&) = delete;
  ~knRecordReader();

  // An Int count of entries that take at least minBytesPerEntry bytes each
  // (at least 1 is assumed).
  int32_t ReadCount(int32_t minBytesPerEntry);
  // The same for a Short count.
  int16_t ReadShortCount(int32_t minBytesPerEntry);
  // ReadShortCount for a list of at most maxCount entries; a larger count is
  // refused as a damaged file (the writer always writes the full count), the
  // message naming what the entries are, with source as its call-path entry.
  int32_t ReadShortCountAtMost(int32_t minBytesPerEntry, int32_t maxCount, const char* what, const char* source);
  // Raises the corrupt-file exception unless count entries of at least
  // minBytesPerEntry bytes fit in the rest of the file; start is the
  // position of the count, for the message.
  void CheckCount(int64_t count, int32_t minBytesPerEntry, int64_t start);

 private:
  KnIO_File* pIO_;
  bool previousChecked_;
  int64_t size_ = -1;  // the file's size, read at the first check
};
