#pragma once
// knRecordReadScope: the guard of a reader of a stored result record. For
// its lifetime the file's checked reads are on, so a record that ends early
// raises the file's "Corrupt file" KnException instead of reading zeros; the
// previous setting comes back when the scope ends. CheckCount bounds a count
// read from the file by what the file can still hold, so a damaged count
// neither drives a huge allocation nor loads garbage as a valid record.
//
// The file size behind that bound is taken once per outermost scope: a scope
// opened inside another scope on the same file (a model read inside a
// cohort's record) uses the size its outer scope knows or learns, and a
// reader that already knows the size passes it in. Learning the size costs
// seeks that drop the file's read buffer, so a record is read with one seek
// to its start and no more. Readers never write, so the size holds for the
// scope's lifetime.
//
// Borrows the file, which must outlive the scope. Scopes nest strictly (they
// live on the stack); the chain of open scopes is per thread. One thread at
// a time per file.

#include <cstdint>

class KnIO_File;

class knRecordReadScope {
 public:
  // pIO may be null (the reader reports that itself); the scope then does
  // nothing.
  explicit knRecordReadScope(KnIO_File* pIO);
  // As above, with the file's size in bytes already known (negative: not
  // known).
  knRecordReadScope(KnIO_File* pIO, int64_t lKnownFileSize);
  knRecordReadScope(const knRecordReadScope&) = delete;
  knRecordReadScope& operator=(const knRecordReadScope&) = delete;
  ~knRecordReadScope();

  // Bytes between the current position and the end of the file.
  int64_t BytesLeft();

  // Raises the corrupt-output text
  //   "This KNO is either corrupt or not compatible with this version of
  //   Trendknot.    The KNO read process is trying to read in <count> items,
  //   which the file does not hold."
  // with the given source when count is negative or count records of at
  // least minBytesEach bytes do not fit in the bytes left.
  void CheckCount(int64_t count, int64_t minBytesEach, const char* source);

  // Raises the same text for count unconditionally.
  [[noreturn]] static void RaiseCorrupt(int64_t count, const char* source);

 private:
  // The size of the file, measured only when no open scope on it knows it.
  int64_t FileSize();

  KnIO_File* m_pIO;
  bool m_bWasChecked;
  int64_t m_lFileSize;          // -1 until known
  knRecordReadScope* m_pOuter;  // the scope open when this one began, or null
};
