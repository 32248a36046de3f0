#pragma once
// KnIO_File: the file class of the native program. It writes and reads binary
// records built from fixed-width little-endian primitives (session files,
// templates and output files are sequences of them) and reads and writes text
// lines.
//
// Record encoding (no header, tags, alignment or padding; each primitive
// follows the previous one directly):
//   bool                    1 byte: 0 false, 1 true; any non-zero byte reads true
//   char                    1 byte
//   short, unsigned short   2 bytes (two's complement for short)
//   int, long, unsigned     4 bytes (int32_t / uint32_t); WriteInt == WriteLong
//   long long, unsigned     8 bytes
//   double                  8 bytes, IEEE 754 binary64
//   counted text            int32 n, then n bytes: the text and its NUL;
//                           n = length + 1, a null text is n = 0 with no bytes
//   terminated text         the text's bytes and one NUL (WriteString/ReadString)
//   text line               the text and "\n" (WriteLine/ReadLine)
//
// Open modes (bit flags): 1 read, 2 write (1|2 opens for writing), 4 text,
// 8 binary (the default whenever 4 is clear), 16 truncate, 32 append. A write
// stream without 32 starts empty; 16 and 32 together open nothing. Modes in
// use: 1, 5, 10, 11, 14, 26, 42, 46.
// Text mode writes every "\n" as "\r\n" and delivers a "\r\n" read as "\n";
// binary mode passes bytes unchanged. ReadLine accepts CR LF, LF and a last
// line without an end, and drops a UTF-8 byte-order mark at the start of the
// file.
//
// Errors:
//  - Open reports nothing; test KnIO_FileExists first, or GetIsOpen after.
//  - Reads never raise at the end of the file: a value that cannot be read
//    comes back as 0 (false, 0.0) and GetIsEOF becomes true. With
//    SetCheckedReads(true) a record read that ends early raises a KnException
//    "Corrupt file '<name>': ..." instead (ReadLine is never checked).
//  - A counted text whose count is negative or larger than the bytes left in
//    the file always raises "Corrupt file '<name>': ...", so a damaged count
//    never drives a large allocation.
//  - A device read error raises "Error reading file '<name>': <reason>.".
//  - A failed write, flush or close raises "Error writing file '<name>':
//    <reason>." Writes are buffered: call Close (or Flush) explicitly to learn
//    of a failure; the destructor closes silently.
//  - Reads on an object that writes, and writes on an object that reads, do
//    nothing. A write on a writer whose stream could not be opened raises.
//  Every operation adds its call-path entry ("ReadLong()" of "KnIO_File", ...)
//  to a KnException passing through it.
//
// Positions are 64-bit inside; Tell, Seek and GetFileSize use the 32-bit
// forms of the record fields and raise a KnException when a position does not
// fit; Tell64, Seek64 and GetFileSize64 take the whole range.
//
// Ownership: the object owns its stream; it is never copied or assigned.
// Thread safety: one thread at a time.

#include <cstdint>
#include <cstdio>

#include "core/KnString.h"

class KnIO_File {
 public:
  enum OpenMode : int32_t { ModeRead = 1, ModeWrite = 2, ModeText = 4, ModeBinary = 8, ModeTruncate = 16, ModeAppend = 32 };

  KnIO_File();
  KnIO_File(const char* name, int32_t mode);
  KnIO_File(const KnIO_File&) = delete;
  KnIO_File& operator=(const KnIO_File&) = delete;
  virtual ~KnIO_File();

  // Closes the object, takes the name and opens it as the mode says.
  void Open(const char* name, int32_t mode);
  // Flushes and closes the stream; raises when a buffered write fails.
  void Close();
  // Flushes the output stream; nothing when reading.
  void Flush();
  // Sets the reading flag and closes any open stream.
  void Init();

  const char* GetFileName() const { return fileName_.GetCString(); }
  // True while a stream is open (Open succeeded and Close was not called).
  bool GetIsOpen() const { return file_ != nullptr; }
  bool GetIsReading() const { return reading_; }
  // True when the stream's end-of-file state is set; also true when no
  // stream is open, so a read loop on a file that failed to open ends.
  bool GetIsEOF() const;

  uint32_t Tell() const;
  // Absolute position from the start; clears the end-of-file and failure
  // states first when reading. Returns Tell.
  uint32_t Seek(int32_t position);
  // Size in bytes; leaves the position at 0 (the start).
  uint32_t GetFileSize();
  int64_t Tell64() const;
  int64_t Seek64(int64_t position);
  int64_t GetFileSize64();

  // When reading and the stream has failed, sends its bad, fail and eof
  // bits to the debug sink.
  void DumpStreamState() const;

  // With checked reads on, a typed read, Read, ReadCString or ReadString
  // that meets the end of the file raises "Corrupt file '<name>': ..."
  // naming the position. Off by default; Open keeps the setting.
  void SetCheckedReads(bool on) { checkedReads_ = on; }
  bool GetCheckedReads() const { return checkedReads_; }

  // Reading: only when reading.
  uint32_t Read(void* buffer, uint32_t count);  // returns the bytes read
  bool ReadBool();
  char ReadChar();
  int16_t ReadShort();
  uint16_t ReadUShort();
  int32_t ReadInt();
  int32_t ReadLong();
  uint32_t ReadUInt();
  uint32_t ReadULong();
  int64_t ReadLongLong();
  uint64_t ReadULongLong();
  double ReadDouble();
  void ReadCString(KnString& text);
  // Reads bytes up to and including the terminator; the terminator is kept
  // unless it is NUL. Stops at the end of the file.
  void ReadString(KnString& text, char terminator);
  // Reads up to the next "\n" (consumed, not stored), removes every "\r";
  // returns the line's length + 2 (2 at the end of the file). On an object
  // that writes it leaves the text unchanged and returns 0.
  int32_t ReadLine(KnString& text);

  // Writing: only when writing.
  void Write(const void* buffer, uint32_t count);
  void WriteBool(bool value);
  void WriteChar(char value);
  void WriteShort(int16_t value);
  void WriteUShort(uint16_t value);
  void WriteInt(int32_t value);
  void WriteLong(int32_t value);
  void WriteUInt(uint32_t value);
  void WriteULong(uint32_t value);
  void WriteLongLong(int64_t value);
  void WriteULongLong(uint64_t value);
  void WriteDouble(double value);
  // Null writes the count 0.
  void WriteCString(const char* text);
  // The text and, when withNul, its NUL. Null raises "Null pointer passed to
  // WriteString".
  void WriteString(const char* text, bool withNul);
  void WriteString(const char* text) { WriteString(text, true); }
  // The text (null writes nothing), then "\n".
  void WriteLine(const char* text);

 private:
  bool CanRead() const { return reading_ && file_ != nullptr; }
  bool CanWrite();  // raises when a writer has no stream
  // Raw transfer with text-mode translation; a short read sets the states.
  uint32_t GetBytes(void* buffer, uint32_t count);
  void PutBytes(const void* buffer, uint32_t count);
  // Reads exactly count bytes, or gives all zeros (raises when checked).
  void ReadRecord(void* buffer, uint32_t count);
  void WriteRecord(const void* buffer, uint32_t count);
  int64_t BytesLeft() const;
  void CloseQuietly() noexcept;
  [[noreturn]] void RaiseWriteError(int errorNumber) const;  // 0: EIO
  [[noreturn]] void RaiseReadError(int errorNumber) const;
  [[noreturn]] void RaiseCorrupt(const char* what, int64_t position) const;

  KnString fileName_;
  bool reading_ = true;
  bool text_ = false;
  bool checkedReads_ = false;
  std::FILE* file_ = nullptr;
  bool failedOpen_ = false;  // the last Open asked for a stream and got none
  int writeErrno_ = 0;       // the reason of the last write that failed, kept for Close
  // Stream states of the reader, as a standard stream keeps them.
  bool eof_ = false;
  bool fail_ = false;
  bool bad_ = false;
};
