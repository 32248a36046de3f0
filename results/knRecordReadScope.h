#pragma once
// knRecordReadScope: the guard of a reader of a stored result record. For
// its lifetime the file's checked reads are on, so a record that ends early
// raises the file's "Corrupt file" KnException instead of reading zeros; the
// previous setting comes back when the scope ends. CheckCount bounds a count
// read from the file by what the file can still hold, so a damaged count
// neither drives a huge allocation nor loads garbage as a valid record.
//
// Borrows the file, which must outlive the scope. One thread at a time.

#include <cstdint>

class KnIO_File;

class knRecordReadScope {
 public:
  // pIO may be null (the reader reports that itself); the scope then does
  // nothing.
  explicit knRecordReadScope(KnIO_File* pIO);
  knRecordReadScope(const knRecordReadScope&) = delete;
  knRecordReadScope& operator=(const knRecordReadScope&) = delete;
  ~knRecordReadScope();

  // Bytes between the current position and the end of the file.
  int64_t BytesLeft();

  // Raises the corrupt-output text
  //   "This KNO is either corrupt or not compatible with this version of
  //   Trendknot.    The KNO read process is trying to read in <count>"
  // with the given source when count is negative or count records of at
  // least minBytesEach bytes do not fit in the bytes left.
  void CheckCount(int64_t count, int64_t minBytesEach, const char* source);

  // Raises the same text for count unconditionally.
  [[noreturn]] static void RaiseCorrupt(int64_t count, const char* source);

 private:
  KnIO_File* m_pIO;
  bool m_bWasChecked;
  int64_t m_lFileSize;  // -1 until first needed
};
