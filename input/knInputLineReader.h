#pragma once
// knInputLineReader: reads a delimited input file (plain text, or gzip-
// compressed when opened so) one line at a time, with the byte position of
// every line, so a reader can come back to a line later.
//
// Line rule, the same for every kind of input: a line ends at LF; one CR
// before the LF (or before the end of the file) is removed; a last line
// without an end is a line; a UTF-8 byte-order mark at the start of the file
// is skipped. A line is read whole whatever its length, unless the reader
// is given a bound.
// Positions are 64-bit byte offsets into the uncompressed text.
//
// Re-reading: PushBack hands the last line out again without touching the
// file. Seek moves to a position given by ReadLine: on a plain file it is a
// seek, on a gzip stream zlib's seek (which decompresses again from the
// start when it moves back). Readers that move back often decompress a gzip
// input once with DecompressGzipFile and read the copy as plain text.
//
// Errors are KnExceptions: a file that cannot be opened raises
// KnFileOpenFailedException "Error in opening file '<name>'.  <reason>.", a
// read error or a damaged gzip stream "Error reading file '<name>': ...".
// Ownership: owns its stream. One thread at a time.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct gzFile_s;

class knInputLineReader {
 public:
  knInputLineReader() = default;
  knInputLineReader(const knInputLineReader&) = delete;
  knInputLineReader& operator=(const knInputLineReader&) = delete;
  ~knInputLineReader();

  // Closes any open input, then opens name (gzip: read through zlib).
  void Open(const char* name, bool gzip);
  // Writes the decompressed text of the gzip file source into target.
  static void DecompressGzipFile(const char* source, const char* target);
  // Gives the input back (the result of closing a file only read is not
  // checked) and forgets the position; never throws.
  void Close() noexcept;
  bool IsOpen() const { return plain_ != nullptr || gz_ != nullptr; }
  const std::string& GetFileName() const { return name_; }

  // The next line without its end, and the position of its first byte.
  // False (line emptied) at the end of the input.
  bool ReadLine(std::string& line, int64_t* position = nullptr);
  // ReadLine that stops at maxBytes bytes of a longer line: cut is set and
  // the rest of the line stays unread (the next read starts inside it).
  bool ReadLine(std::string& line, size_t maxBytes, bool& cut);
  // The last line read comes again from the next ReadLine.
  void PushBack();
  // True when ReadLine would return false.
  bool AtEnd();
  // Position of the next line ReadLine returns.
  int64_t Tell() const;
  // Percent of the file on disk read so far (of the compressed bytes for
  // gzip), 0 to 100; 0 when nothing is open or the file is empty.
  int32_t GetPercentRead() const;
  // Moves to a position of a line (from ReadLine or Tell); drops a pushed-
  // back line.
  void Seek(int64_t position);

 private:
  bool Fill();  // more bytes into the buffer; false at the end
  bool ReadLineUpTo(std::string& line, int64_t* position, size_t maxBytes, bool& cut);
  [[noreturn]] void RaiseReadError(const char* reason) const;

  std::string name_;
  int64_t fileSize_ = 0;       // bytes on disk when opened
  std::FILE* plain_ = nullptr;
  gzFile_s* gz_ = nullptr;
  std::vector<char> buffer_;
  size_t begin_ = 0;           // next unread byte in buffer_
  size_t end_ = 0;             // bytes held in buffer_
  int64_t bufferStart_ = 0;    // file position of buffer_[0]
  bool eof_ = false;           // the stream has no more bytes
  bool pushedBack_ = false;
  std::string lastLine_;
  int64_t lastPosition_ = 0;
};
