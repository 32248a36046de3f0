/*
 * Reads and writes numbers, texts and lines through one C stream, with numbers stored low byte
 * first on every machine. Open decides between reading and writing, and the other calls follow
 * that choice: writes on a reader do nothing, and writes without an open file raise. Typed calls
 * pass through ReadRecord and WriteRecord to GetBytes and PutBytes, which translate line ends in
 * text mode. Reads leave their outcome in eof_, fail_ and bad_, while a failed write keeps its
 * reason in writeErrno_ for Close. A writer needs an explicit Close, since the destructor drops
 * late write errors.
 */
#include "core/KnIO_File.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

#include "core/KnCallpath.h"
#include "core/KnDebugSink.h"
#include "core/KnException.h"

namespace {

constexpr const char* kClass = "KnIO_File";

// Little-endian encoding of an unsigned value of N bytes.
template <typename U>
void EncodeLE(U value, unsigned char* out) {
  // Shifting instead of copying memory fixes the byte order: 0x1234 as a uint16_t gives the bytes
  // 34 12.
  for (size_t i = 0; i < sizeof(U); ++i) {
    out[i] = static_cast<unsigned char>(value & 0xFFu);
    // A one-byte value is promoted to int before the shift, so shifting it by 8 is well defined
    // and gives 0.
    value = static_cast<U>(value >> 8);
  }
}

template <typename U>
U DecodeLE(const unsigned char* in) {
  U value = 0;
  // Goes from the last byte to the first: 34 12 gives 0x12, then 0x1234. The test runs before the
  // decrement, so the unsigned index is not used after it passes 0.
  for (size_t i = sizeof(U); i-- > 0;) value = static_cast<U>((value << 8) | in[i]);
  return value;
}

}  // namespace

KnIO_File::KnIO_File() = default;

// An open that fails does not raise; the object then has no stream and failedOpen_ is set.
KnIO_File::KnIO_File(const char* name, int32_t mode) { Open(name, mode); }

// A destructor must not raise, so a last buffered write that fails goes unreported here.
KnIO_File::~KnIO_File() { CloseQuietly(); }

void KnIO_File::Init() {
  Close();
  reading_ = true;
}

void KnIO_File::Open(const char* name, int32_t mode) {
  KnWithCallpath("Open()", kClass, [&] {
    // Must come before the new name is stored: a write error of the old file is raised from here
    // and names fileName_. In that case the new file is not opened.
    Close();
    fileName_ = name;
    failedOpen_ = false;
    writeErrno_ = 0;
    eof_ = fail_ = bad_ = false;
    text_ = (mode & ModeText) != 0;
    const char* path = fileName_.GetCString();
    // With both bits set, writing wins. With neither, no stream is opened and failedOpen_ stays
    // false.
    if (mode & ModeWrite) {
      reading_ = false;
      // Truncate and append together cannot be satisfied: no stream, as a
      // standard stream refuses that combination.
      if ((mode & ModeTruncate) && (mode & ModeAppend)) {
        failedOpen_ = true;
        return;
      }
      // The stream is binary even in text mode, because GetBytes and PutBytes translate the line
      // ends themselves. The "e" closes the descriptor when the process executes another program.
      file_ = std::fopen(path, (mode & ModeAppend) ? "abe" : "wbe");
      failedOpen_ = file_ == nullptr;
    } else if (mode & ModeRead) {
      reading_ = true;
      file_ = std::fopen(path, "rbe");
      if (file_ != nullptr) {
        struct stat st;
        // A folder opens on Linux but cannot be read as a file.
        if (fstat(fileno(file_), &st) == 0 && S_ISDIR(st.st_mode)) {
          std::fclose(file_);
          file_ = nullptr;
          // Set after fclose, which may change errno itself.
          errno = EISDIR;
        }
      }
      failedOpen_ = file_ == nullptr;
      if (failedOpen_) fail_ = true;
    }
  });
}

void KnIO_File::CloseQuietly() noexcept {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

void KnIO_File::Close() {
  KnWithCallpath("Close()", kClass, [&] {
    if (file_ == nullptr) return;
    std::FILE* f = file_;
    // Cleared before anything can raise, so neither a second Close nor the destructor closes the
    // stream again.
    file_ = nullptr;
    if (!reading_) {
      // A buffered write that fails shows at the flush or the close. Each
      // reason is taken where its call failed: errno may be stale later, and
      // an earlier failed write (possibly on another thread) left its own.
      const bool flushFailed = std::fflush(f) != 0;
      const int flushErrno = flushFailed ? errno : 0;
      const bool streamFailed = std::ferror(f) != 0;
      const bool closeFailed = std::fclose(f) != 0;
      const int closeErrno = closeFailed ? errno : 0;
      // Raised only after fclose has run, so the stream is released on each path. The flush reason
      // comes first, then that of an earlier failed write, then that of the close.
      if (flushFailed) RaiseWriteError(flushErrno);
      if (streamFailed) RaiseWriteError(writeErrno_);
      if (closeFailed) RaiseWriteError(closeErrno);
    } else {
      std::fclose(f);
    }
  });
}

void KnIO_File::Flush() {
  KnWithCallpath("Flush()", kClass, [&] {
    if (reading_ || file_ == nullptr) return;
    // The reason is kept as well as raised: the stream's error flag can stay set, and Close then
    // reports it again with writeErrno_.
    if (std::fflush(file_) != 0) RaiseWriteError(writeErrno_ = errno);
  });
}

bool KnIO_File::GetIsEOF() const {
  if (file_ == nullptr) return true;
  // Becomes true once a read has met the end, not when the last byte has been delivered.
  return eof_;
}

int64_t KnIO_File::Tell64() const {
  if (file_ == nullptr) return 0;
  const off_t pos = ftello(file_);
  // A failed query also gives 0, so 0 does not prove that the stream stands at its start.
  return pos < 0 ? 0 : static_cast<int64_t>(pos);
}

uint32_t KnIO_File::Tell() const {
  return KnWithCallpath("Tell()", kClass, [&]() -> uint32_t {
    const int64_t pos = Tell64();
    // The record fields hold 32-bit offsets; a wrong offset is worse than none.
    if (pos > static_cast<int64_t>(std::numeric_limits<uint32_t>::max())) {
      KnException::Generatef("The position %lld in file '%s' does not fit in 32 bits.", kClass,
                             static_cast<long long>(pos), fileName_.GetCString());
    }
    return static_cast<uint32_t>(pos);
  });
}

int64_t KnIO_File::Seek64(int64_t position) {
  if (file_ == nullptr) return 0;
  if (reading_) {
    // Lets a reader that met the end go on from the new position. A writer keeps its error flag,
    // so that Close still reports an earlier failed write.
    std::clearerr(file_);
    eof_ = fail_ = bad_ = false;
  }
  // For a writer the move first writes out buffered bytes, so a failure can mean lost data and
  // raises; a reader only gets fail_.
  if (fseeko(file_, static_cast<off_t>(position), SEEK_SET) != 0) {
    if (reading_) fail_ = true;
    else RaiseWriteError(writeErrno_ = errno);
  }
  return Tell64();
}

uint32_t KnIO_File::Seek(int32_t position) {
  return KnWithCallpath("Seek()", kClass, [&]() -> uint32_t {
    Seek64(position);
    return Tell();
  });
}

int64_t KnIO_File::GetFileSize64() {
  if (file_ == nullptr) return 0;
  if (reading_) {
    std::clearerr(file_);
    eof_ = fail_ = bad_ = false;
  }
  if (fseeko(file_, 0, SEEK_END) != 0 && !reading_) RaiseWriteError(writeErrno_ = errno);
  const int64_t size = Tell64();
  // The position ends at byte 0, not where it was. A writer not opened for appending would
  // overwrite the start with its next write.
  if (fseeko(file_, 0, SEEK_SET) != 0 && !reading_) RaiseWriteError(writeErrno_ = errno);
  return size;
}

uint32_t KnIO_File::GetFileSize() {
  return KnWithCallpath("GetFileSize()", kClass, [&]() -> uint32_t {
    const int64_t size = GetFileSize64();
    if (size > static_cast<int64_t>(std::numeric_limits<uint32_t>::max())) {
      KnException::Generatef("The size %lld of file '%s' does not fit in 32 bits.", kClass,
                             static_cast<long long>(size), fileName_.GetCString());
    }
    return static_cast<uint32_t>(size);
  });
}

void KnIO_File::DumpStreamState() const {
  // The end alone is no reason to report: a last line without a line end sets eof_ but not fail_.
  if (!reading_ || !(fail_ || bad_)) return;
  if (!KnDebugSinkEnabled()) return;
  std::string text;
  text += "mInStream->badbit = " + std::to_string(bad_ ? 4 : 0) + "\n";
  text += "mInStream->failbit = " + std::to_string(fail_ ? 2 : 0) + "\n";
  text += "mInStream->eofbit = " + std::to_string(eof_ ? 1 : 0) + "\n";
  text += "\n";
  KnDebugSinkWrite(text);
}

// ---------------------------------------------------------------- errors

void KnIO_File::RaiseWriteError(int errorNumber) const {
  // An errno of 0 describes no error, so the general input/output error takes its place in the
  // message.
  KnException::Generatef("Error writing file '%s': %s.", kClass, fileName_.GetCString(),
                         std::strerror(errorNumber != 0 ? errorNumber : EIO));
}

void KnIO_File::RaiseReadError(int errorNumber) const {
  KnException::Generatef("Error reading file '%s': %s.", kClass, fileName_.GetCString(),
                         std::strerror(errorNumber != 0 ? errorNumber : EIO));
}

void KnIO_File::RaiseCorrupt(const char* what, int64_t position) const {
  KnException::Generatef("Corrupt file '%s': %s at byte %lld.", kClass, fileName_.GetCString(), what,
                         static_cast<long long>(position));
}

// ---------------------------------------------------------------- raw transfer

uint32_t KnIO_File::GetBytes(void* buffer, uint32_t count) {
  // The stream is not checked here; callers must make sure that file_ is open.
  unsigned char* out = static_cast<unsigned char*>(buffer);
  uint32_t got = 0;
  if (!text_) {
    // One thread at a time uses a file: no stream lock per value.
    got = static_cast<uint32_t>(fread_unlocked(out, 1, count, file_));
  } else {
    // Text mode delivers "\r\n" as "\n".
    while (got < count) {
      int c = std::getc(file_);
      if (c == EOF) break;
      if (c == '\r') {
        // A "\r" before any other character stays, and the character read ahead goes back; one is
        // as many as ungetc guarantees.
        const int next = std::getc(file_);
        if (next == '\n') c = '\n';
        else if (next != EOF) std::ungetc(next, file_);
      }
      out[got++] = static_cast<unsigned char>(c);
    }
  }
  if (got < count) {
    // A short count means an error or the end, and ferror tells which. The flags are set before
    // raising, so they outlast the exception.
    if (std::ferror(file_)) {
      bad_ = fail_ = true;
      RaiseReadError(errno);
    }
    // With 5 bytes left and 8 asked for, the caller gets 5 and both flags are set.
    eof_ = fail_ = true;
  }
  return got;
}

void KnIO_File::PutBytes(const void* buffer, uint32_t count) {
  const char* in = static_cast<const char*>(buffer);
  if (!text_) {
    if (fwrite_unlocked(in, 1, count, file_) != count) RaiseWriteError(writeErrno_ = errno);
    return;
  }
  // Text mode writes "\n" as "\r\n".
  uint32_t start = 0;
  // Stretches between newlines go out in one piece: "a\nb" is written as "a", "\r\n" and, after
  // the loop, "b". Data bytes 0D 0A become 0D 0D 0A, which GetBytes turns back into 0D 0A, so
  // binary values survive text mode too.
  for (uint32_t i = 0; i < count; ++i) {
    if (in[i] != '\n') continue;
    const size_t n = i - start;
    if (n > 0 && std::fwrite(in + start, 1, n, file_) != n) RaiseWriteError(writeErrno_ = errno);
    if (std::fwrite("\r\n", 1, 2, file_) != 2) RaiseWriteError(writeErrno_ = errno);
    start = i + 1;
  }
  const size_t n = count - start;
  if (n > 0 && std::fwrite(in + start, 1, n, file_) != n) RaiseWriteError(writeErrno_ = errno);
}

bool KnIO_File::CanWrite() {
  if (reading_) return false;
  // A failed open for writing, which Open only records, surfaces here at the first write.
  if (file_ == nullptr) {
    KnException::Generatef("Error writing file '%s': the file is not open.", kClass, fileName_.GetCString());
  }
  return true;
}

void KnIO_File::ReadRecord(void* buffer, uint32_t count) {
  // A binary read moves by the bytes it got, so the record's start is known
  // afterwards; text mode may drop bytes, so it asks first.
  const int64_t before = text_ ? Tell64() : 0;
  const uint32_t got = GetBytes(buffer, count);
  if (got < count) {
    // A value cut by the end of the file is no value: it reads as 0.
    std::memset(buffer, 0, count);
    // Example: 8 bytes asked for at byte 100 with 3 left. The stream stands at 103, and 103 - 3
    // gives the start, 100. Without checkedReads_ the caller sees only zeros and the flags.
    if (checkedReads_) RaiseCorrupt("the record ends early", text_ ? before : Tell64() - got);
  }
}

void KnIO_File::WriteRecord(const void* buffer, uint32_t count) {
  if (CanWrite()) PutBytes(buffer, count);
}

int64_t KnIO_File::BytesLeft() const {
  struct stat st;
  // When the size is unknown, nothing counts as left, and ReadCString then refuses any text with a
  // count above 0.
  if (fstat(fileno(file_), &st) != 0) return 0;
  // The stream position allows for buffered bytes, which the offset of the descriptor would not.
  const int64_t left = static_cast<int64_t>(st.st_size) - Tell64();
  return left < 0 ? 0 : left;
}

// ---------------------------------------------------------------- reading

uint32_t KnIO_File::Read(void* buffer, uint32_t count) {
  return KnWithCallpath("Read()", kClass, [&]() -> uint32_t {
    if (!CanRead()) return 0;
    const int64_t start = Tell64();
    // Unlike ReadRecord, this keeps the bytes of a short read and returns their number, so the
    // rest of the buffer is left as it was.
    const uint32_t got = GetBytes(buffer, count);
    if (got < count && checkedReads_) RaiseCorrupt("the record ends early", start);
    return got;
  });
}

// Decodes into the unsigned type of the same size and casts last, so FF FF becomes 65535 and then
// -1 for int16_t. The two types must have equal sizes, or the decoder would not match the bytes
// read. A short unchecked read decodes zero bytes and gives 0.
#define KN_IO_READ_PRIMITIVE(Name, Type, Unsigned, Entry)  \
  Type KnIO_File::Name() {                                 \
    return KnWithCallpath(Entry, kClass, [&]() -> Type {   \
      if (!CanRead()) return 0;                            \
      unsigned char bytes[sizeof(Type)] = {};              \
      ReadRecord(bytes, sizeof(Type));                     \
      return static_cast<Type>(DecodeLE<Unsigned>(bytes)); \
    });                                                    \
  }

// The long variants are 4 bytes wide on purpose of the file layout, although a long has 8 bytes on
// 64-bit Linux.
KN_IO_READ_PRIMITIVE(ReadChar, char, uint8_t, "ReadChar()")
KN_IO_READ_PRIMITIVE(ReadShort, int16_t, uint16_t, "ReadShort()")
KN_IO_READ_PRIMITIVE(ReadUShort, uint16_t, uint16_t, "ReadUShort()")
KN_IO_READ_PRIMITIVE(ReadInt, int32_t, uint32_t, "ReadInt()")
KN_IO_READ_PRIMITIVE(ReadLong, int32_t, uint32_t, "ReadLong()")
KN_IO_READ_PRIMITIVE(ReadUInt, uint32_t, uint32_t, "ReadUInt()")
KN_IO_READ_PRIMITIVE(ReadULong, uint32_t, uint32_t, "ReadULong()")
KN_IO_READ_PRIMITIVE(ReadLongLong, int64_t, uint64_t, "ReadLongLong()")
KN_IO_READ_PRIMITIVE(ReadULongLong, uint64_t, uint64_t, "ReadULongLong()")

#undef KN_IO_READ_PRIMITIVE

bool KnIO_File::ReadBool() {
  return KnWithCallpath("ReadBool()", kClass, [&]() -> bool {
    if (!CanRead()) return false;
    unsigned char byte = 0;
    ReadRecord(&byte, 1);
    return byte != 0;
  });
}

double KnIO_File::ReadDouble() {
  return KnWithCallpath("ReadDouble()", kClass, [&]() -> double {
    if (!CanRead()) return 0.0;
    unsigned char bytes[8] = {};
    ReadRecord(bytes, 8);
    // The bits pass through an integer so that the byte order of the file holds for doubles as
    // well.
    const uint64_t bits = DecodeLE<uint64_t>(bytes);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  });
}

void KnIO_File::ReadCString(KnString& text) {
  KnWithCallpath("ReadCString()", kClass, [&] {
    if (!CanRead()) return;
    const int64_t start = Tell64();
    // The count includes the NUL: "abc" is stored as 4 and then four bytes. An empty text has
    // count 1 and a null text count 0; both read back as empty.
    const int32_t n = ReadInt();
    if (n == 0) {
      text.Clear();
      return;
    }
    // A damaged count must not drive the allocation: it is bounded by the
    // bytes the file still holds.
    if (n < 0 || static_cast<int64_t>(n) > BytesLeft()) {
      KnException::Generatef("Corrupt file '%s': a text of %d bytes is recorded at byte %lld, but only %lld bytes are left.",
                             kClass, fileName_.GetCString(), static_cast<int>(n), static_cast<long long>(start),
                             static_cast<long long>(BytesLeft()));
    }
    // The count is at least 1 from here on, so the subtraction below cannot wrap.
    std::string bytes(static_cast<size_t>(n), '\0');
    ReadRecord(bytes.data(), static_cast<uint32_t>(n));
    bytes.resize(static_cast<size_t>(n) - 1);  // drop the stored NUL
    text = KnString(bytes);
  });
}

void KnIO_File::ReadString(KnString& text, char terminator) {
  KnWithCallpath("ReadString()", kClass, [&] {
    if (!CanRead()) return;
    const int64_t start = Tell64();
    std::string bytes;
    for (;;) {
      char c = 0;
      if (GetBytes(&c, 1) < 1) {
        if (checkedReads_) RaiseCorrupt("a text has no terminator", start);
        break;
      }
      // A terminator other than NUL stays in the text: "ab;" read up to ";" gives "ab;", while up
      // to NUL the text is "ab". If the file ends first and reads are not checked, the bytes read
      // so far are kept.
      if (c != '\0') bytes.push_back(c);  // appending NUL adds nothing
      if (c == terminator) break;
    }
    text = KnString(bytes);
  });
}

int32_t KnIO_File::ReadLine(KnString& text) {
  return KnWithCallpath("ReadLine()", kClass, [&]() -> int32_t {
    // A writer reads nothing: the text stays as it was and the result is 0.
    if (!reading_) return 0;
    if (!CanRead()) {
      text.Clear();
      return 2;
    }
    // Asked before reading moves the position; only the first line of the file can carry a byte
    // order mark.
    const bool atStart = Tell64() == 0;
    std::string line;
    for (;;) {
      const int c = getc_unlocked(file_);  // the object serves one thread
      if (c == EOF) {
        if (std::ferror(file_)) {
          bad_ = fail_ = true;
          RaiseReadError(errno);
        }
        // A last line without a line end sets only eof_ and is still a good line. Finding nothing
        // at all also sets fail_, which tells the end from an empty line.
        eof_ = true;
        if (line.empty()) fail_ = true;
        break;
      }
      if (c == '\n') break;
      // Drops each "\r", also one in the middle of a line.
      if (c != '\r') line.push_back(static_cast<char>(c));
    }
    if (atStart && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    text = KnString(line);
    return static_cast<int32_t>(text.GetLength()) + 2;
  });
}

// ---------------------------------------------------------------- writing

void KnIO_File::Write(const void* buffer, uint32_t count) {
  KnWithCallpath("Write()", kClass, [&] { WriteRecord(buffer, count); });
}

// The value is cast to unsigned before it is shifted, so -2 as int16_t goes out as FE FF. This
// mirrors the read macro, and again both types must have the same size.
#define KN_IO_WRITE_PRIMITIVE(Name, Type, Unsigned, Entry)     \
  void KnIO_File::Name(Type value) {                           \
    KnWithCallpath(Entry, kClass, [&] {                        \
      unsigned char bytes[sizeof(Type)];                       \
      EncodeLE<Unsigned>(static_cast<Unsigned>(value), bytes); \
      WriteRecord(bytes, sizeof(Type));                        \
    });                                                        \
  }

KN_IO_WRITE_PRIMITIVE(WriteChar, char, uint8_t, "WriteChar()")
KN_IO_WRITE_PRIMITIVE(WriteShort, int16_t, uint16_t, "WriteShort()")
KN_IO_WRITE_PRIMITIVE(WriteUShort, uint16_t, uint16_t, "WriteUShort()")
KN_IO_WRITE_PRIMITIVE(WriteInt, int32_t, uint32_t, "WriteLong()")
KN_IO_WRITE_PRIMITIVE(WriteLong, int32_t, uint32_t, "WriteLong()")
KN_IO_WRITE_PRIMITIVE(WriteUInt, uint32_t, uint32_t, "WriteUInt()")
KN_IO_WRITE_PRIMITIVE(WriteULong, uint32_t, uint32_t, "WriteULong()")
KN_IO_WRITE_PRIMITIVE(WriteLongLong, int64_t, uint64_t, "WriteLongLong()")
KN_IO_WRITE_PRIMITIVE(WriteULongLong, uint64_t, uint64_t, "WriteULongLong()")

#undef KN_IO_WRITE_PRIMITIVE

void KnIO_File::WriteBool(bool value) {
  KnWithCallpath("WriteBool()", kClass, [&] {
    const unsigned char byte = value ? 1 : 0;
    WriteRecord(&byte, 1);
  });
}

void KnIO_File::WriteDouble(double value) {
  KnWithCallpath("WriteDouble()", kClass, [&] {
    uint64_t bits;
    // Copies the bit pattern, so a double reads back exactly, NaN and -0.0 included.
    std::memcpy(&bits, &value, sizeof bits);
    unsigned char bytes[8];
    EncodeLE<uint64_t>(bits, bytes);
    WriteRecord(bytes, 8);
  });
}

void KnIO_File::WriteCString(const char* text) {
  KnWithCallpath("WriteCString()", kClass, [&] {
    if (!CanWrite()) return;
    if (text == nullptr) {
      WriteLong(0);
      return;
    }
    const size_t length = std::strlen(text);
    // The count written is length + 1 and must fit in an int32_t; a length of 2147483647 would
    // overflow it.
    if (length >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
      KnException::Generatef("A text of %zu bytes is too long for file '%s'.", kClass, length,
                             fileName_.GetCString());
    }
    // Counts the bytes before text mode widens "\n", which is also what GetBytes delivers on
    // reading.
    WriteLong(static_cast<int32_t>(length + 1));
    PutBytes(text, static_cast<uint32_t>(length + 1));
  });
}

void KnIO_File::WriteString(const char* text, bool withNul) {
  KnWithCallpath("WriteString()", kClass, [&] {
    // Tested before CanWrite, so null raises even on a reader. WriteCString stores a null text as
    // count 0, and WriteLine writes an empty line for it.
    if (text == nullptr) KnException::Generate("Null pointer passed to WriteString", kClass);
    if (!CanWrite()) return;
    const size_t length = std::strlen(text);
    // The limit itself is refused because the NUL may add one more byte to the 32-bit count.
    if (length >= static_cast<size_t>(std::numeric_limits<uint32_t>::max())) {
      KnException::Generatef("A text of %zu bytes is too long for file '%s'.", kClass, length,
                             fileName_.GetCString());
    }
    // Without the NUL nothing marks the end of the text, so the caller must know its length or
    // write a terminator.
    PutBytes(text, static_cast<uint32_t>(length + (withNul ? 1 : 0)));
  });
}

void KnIO_File::WriteLine(const char* text) {
  KnWithCallpath("WriteLine()", kClass, [&] {
    if (!CanWrite()) return;
    if (text != nullptr) {
      const size_t length = std::strlen(text);
      if (length >= static_cast<size_t>(std::numeric_limits<uint32_t>::max())) {
        KnException::Generatef("A text of %zu bytes is too long for file '%s'.", kClass, length,
                               fileName_.GetCString());
      }
      PutBytes(text, static_cast<uint32_t>(length));
    }
    // Passes through PutBytes, so text mode writes "\r\n" and binary mode "\n"; ReadLine accepts
    // both.
    PutBytes("\n", 1);
  });
}
