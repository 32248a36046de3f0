/*
 * Reads lines from a plain or gzip file through one 64 KiB buffer and can report, restore and step
 * back positions. Fill loads the next block; begin_ and end_ bound its unread bytes, and
 * bufferStart_ is the offset of the block's first byte, counted after decompression, so
 * bufferStart_ + begin_ is the read position. Open comes first and loads the first block. Both
 * ReadLine forms go through ReadLineUpTo, which remembers the line for PushBack.
 * DecompressGzipFile uses none of this state.
 */
#include "input/knInputLineReader.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/KnException.h"
#include "core/KnFileOpenFailedException.h"
#include "core/KnIO_FileTools.h"
#include "core/KnIO_Gzip.h"
#include "core/KnString.h"

namespace {

const char* const kClass = "knInputLineReader";
constexpr size_t kBufferSize = 1 << 16;

// Some gzopen failures, such as lack of memory, may leave errno at 0; the text then falls back to
// that of ENOENT.
[[noreturn]] void RaiseOpenFailed(const std::string& name, int errorNumber) {
  KnString message;
  message.printf("Error in opening file '%s'.  %s.", name.c_str(),
                 std::strerror(errorNumber != 0 ? errorNumber : ENOENT));
  throw KnFileOpenFailedException(message.GetCString());
}

}  // namespace

// A destructor must not throw. Close cannot: it only gives the read handles
// back and clears the position state. What it drops is the result of fclose
// and gzclose, and so a failure to close a file that was only read: nothing
// was written through it, so nothing can be lost, and there is no caller left
// to tell.
knInputLineReader::~knInputLineReader() { Close(); }

void knInputLineReader::Open(const char* name, bool gzip) {
  try {
    Close();
    name_ = name != nullptr ? name : "";
    buffer_.resize(kBufferSize);
    if (gzip) {
      errno = 0;
      gz_ = gzopen(name_.c_str(), "rb");
      if (gz_ == nullptr) RaiseOpenFailed(name_, errno);
      // zlib accepts a new buffer size only before the first read, so this must precede Fill.
      gzbuffer(gz_, kBufferSize);
    } else {
      plain_ = std::fopen(name_.c_str(), "rb");
      if (plain_ == nullptr) RaiseOpenFailed(name_, errno);
    }
    struct stat info {};
    fileSize_ = ::stat(name_.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
    // A byte-order mark is not part of the first line.
    if (Fill() && end_ >= 3 && std::memcmp(buffer_.data(), "\xEF\xBB\xBF", 3) == 0) begin_ = 3;
  } catch (KnException& e) {
    e.AddCallpath("Open()", kClass);
    throw;
  }
}

void knInputLineReader::DecompressGzipFile(const char* source, const char* target) {
  const char* name = source;
  errno = 0;
  gzFile in = gzopen(source, "rb");
  if (in == nullptr) RaiseOpenFailed(source, errno);
  std::FILE* out = std::fopen(target, "wb");
  if (out == nullptr) {
    gzclose(in);
    RaiseOpenFailed(target, errno);
  }
  std::vector<char> buffer(kBufferSize);
  bool failed = false;
  std::string reason;
  for (;;) {
    const int got = gzread(in, buffer.data(), static_cast<unsigned>(buffer.size()));
    if (got < 0) {
      int code = 0;
      reason = gzerror(in, &code);
      failed = true;
      break;
    }
    if (got == 0) {
      int code = Z_OK;
      const char* text = gzerror(in, &code);
      // gzread gives 0 for a truncated stream too; only Z_BUF_ERROR tells it from a regular end.
      if (code == Z_BUF_ERROR) {
        reason = text;
        failed = true;
      }
      break;
    }
    if (std::fwrite(buffer.data(), 1, static_cast<size_t>(got), out) != static_cast<size_t>(got)) {
      reason = std::strerror(errno);
      failed = true;
      break;
    }
  }
  gzclose(in);
  // fclose writes out what stdio still buffers, so a full disk may show up only here. An earlier
  // reason is kept.
  if (std::fclose(out) != 0 && !failed) {
    reason = std::strerror(errno);
    failed = true;
  }
  if (failed) {
    KnString message;
    message.printf("Error reading file '%s': %s.", name, reason.c_str());
    KnException::Generate(message.GetCString(), kClass);
  }
}

void knInputLineReader::Close() noexcept {
  if (plain_ != nullptr) std::fclose(plain_);
  if (gz_ != nullptr) gzclose(gz_);
  plain_ = nullptr;
  gz_ = nullptr;
  begin_ = end_ = 0;
  bufferStart_ = 0;
  eof_ = false;
  pushedBack_ = false;
  lastLine_.clear();
}

void knInputLineReader::RaiseReadError(const char* reason) const {
  KnString message;
  message.printf("Error reading file '%s': %s.", name_.c_str(), reason);
  KnException::Generate(message.GetCString(), kClass);
}

// Call it only when begin_ has reached end_, or unread bytes are lost. The read position survives
// a refill: 0 + 65536 becomes 65536 + 0. After the end, eof_ stops further reads until Close or a
// Seek outside the buffer.
bool knInputLineReader::Fill() {
  if (eof_ || !IsOpen()) return false;
  // Keep nothing: callers copy the bytes of a line out before refilling.
  bufferStart_ += static_cast<int64_t>(end_);
  begin_ = end_ = 0;
  if (plain_ != nullptr) {
    const size_t got = std::fread(buffer_.data(), 1, buffer_.size(), plain_);
    if (got == 0) {
      if (std::ferror(plain_)) RaiseReadError(std::strerror(errno));
      eof_ = true;
      return false;
    }
    end_ = got;
    return true;
  }
  const int got = gzread(gz_, buffer_.data(), static_cast<unsigned>(buffer_.size()));
  if (got < 0) {
    int code = 0;
    RaiseReadError(gzerror(gz_, &code));
  }
  if (got == 0) {
    int code = Z_OK;
    const char* reason = gzerror(gz_, &code);
    // A stream cut short ends without its trailer: not a clean end.
    if (code == Z_BUF_ERROR) RaiseReadError(reason);
    eof_ = true;
    return false;
  }
  end_ = static_cast<size_t>(got);
  return true;
}

bool knInputLineReader::ReadLine(std::string& line, int64_t* position) {
  bool cut = false;
  return ReadLineUpTo(line, position, std::string::npos, cut);
}

bool knInputLineReader::ReadLine(std::string& line, size_t maxBytes, bool& cut) {
  return ReadLineUpTo(line, nullptr, maxBytes, cut);
}

bool knInputLineReader::ReadLineUpTo(std::string& line, int64_t* position, size_t maxBytes, bool& cut) {
  cut = false;
  try {
    if (pushedBack_) {
      pushedBack_ = false;
      line = lastLine_;
      if (position != nullptr) *position = lastPosition_;
      return true;
    }
    line.clear();
    if (begin_ >= end_ && !Fill()) return false;
    lastPosition_ = bufferStart_ + static_cast<int64_t>(begin_);
    for (;;) {
      const char* from = buffer_.data() + begin_;
      const size_t room = maxBytes - line.size();
      const size_t held = end_ - begin_;
      // The search stops at the limit as well as at the end of the held bytes, so a line feed
      // beyond maxBytes is not seen. With a limit of 10, a line of 25 bytes comes as 10, 10 and 5
      // bytes, the first two with cut set.
      const void* lf = std::memchr(from, '\n', std::min(held, room));
      if (lf != nullptr) {
        const size_t n = static_cast<size_t>(static_cast<const char*>(lf) - from);
        line.append(from, n);
        begin_ += n + 1;
        break;
      }
      if (held >= room) {
        line.append(from, room);
        begin_ += room;
        cut = true;
        break;
      }
      line.append(from, held);
      begin_ = end_;
      // The last line of a file may lack its line feed; the bytes gathered so far are still a
      // line.
      if (!Fill()) break;
    }
    // Tested on the assembled line, because the carriage return and the line feed may lie in
    // different blocks.
    if (!cut && !line.empty() && line.back() == '\r') line.pop_back();
    lastLine_ = line;
    if (position != nullptr) *position = lastPosition_;
    return true;
  } catch (KnException& e) {
    e.AddCallpath("ReadLine()", kClass);
    throw;
  }
}

// Makes the next read return lastLine_ again. Only one line is kept, so a second call before that
// read changes nothing.
void knInputLineReader::PushBack() { pushedBack_ = true; }

// May load the next block, and so may raise; Tell gives the same value before and after.
bool knInputLineReader::AtEnd() {
  if (pushedBack_) return false;
  return begin_ >= end_ && !Fill();
}

int64_t knInputLineReader::Tell() const {
  if (pushedBack_) return lastPosition_;
  return bufferStart_ + static_cast<int64_t>(begin_);
}

int32_t knInputLineReader::GetPercentRead() const {
  if (fileSize_ <= 0 || !IsOpen()) return 0;
  int64_t read = 0;
  if (plain_ != nullptr) {
    // The bytes handed out, not those only buffered.
    read = Tell();
  } else {
    // fileSize_ is the compressed size, so the offset in the compressed file is the one to
    // compare; Tell counts decompressed bytes.
    read = static_cast<int64_t>(gzoffset(gz_));
  }
  if (read <= 0) return 0;
  if (read >= fileSize_) return 100;
  return static_cast<int32_t>(read * 100 / fileSize_);
}

void knInputLineReader::Seek(int64_t position) {
  try {
    if (!IsOpen()) return;
    // Otherwise the next read would return the pushed-back line instead of the one at position.
    pushedBack_ = false;
    // Inside the bytes already held: no file operation at all.
    if (position >= bufferStart_ && position <= bufferStart_ + static_cast<int64_t>(end_)) {
      begin_ = static_cast<size_t>(position - bufferStart_);
      return;
    }
    bool ok = false;
    if (plain_ != nullptr) {
      ok = ::fseeko(plain_, static_cast<off_t>(position), SEEK_SET) == 0;
    } else {
      ok = KN_gzseek(gz_, position, SEEK_SET) == position;
    }
    if (!ok) RaiseReadError("the position cannot be reached");
    // The buffer is now empty and starts at the new position; eof_ must go too, or Fill would
    // refuse to read.
    bufferStart_ = position;
    begin_ = end_ = 0;
    eof_ = false;
  } catch (KnException& e) {
    e.AddCallpath("Seek()", kClass);
    throw;
  }
}
