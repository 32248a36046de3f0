/*
 * Reads data files and turns text into the guesses, numbers and names that the session window
 * works with. Lines reach the guesses through one path: a reader, bounded or not, feeds
 * ReadDataLines, FirstNonEmptyLine takes its first result, and SplitFields cuts that into fields
 * to be judged. The delimiter has to be guessed before the headers, because the header tests split
 * the line with its code. Checksums run separately through a small SHA-1 class that is fed in
 * blocks and finished once. Nothing is kept between calls, so each guess opens the file again.
 */
#include "forms/frmSessionText.h"

#include <sys/stat.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "core/KnException.h"
#include "core/KnFileName.h"
#include "core/KnString.h"
#include "core/KnText.h"
#include "input/knInputLineReader.h"
#include "session/knSessionTools.h"

namespace frmSessionText {

namespace {

// Folds only the letters A to Z, so the result does not depend on the locale.
bool EndsWithNoCase(const std::string& text, const char* suffix) {
  const size_t n = std::strlen(suffix);
  // Without this test the unsigned subtraction below would wrap for a text shorter than the
  // suffix.
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char a = text[text.size() - n + i];
    char b = suffix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// Needs n from 1 to 31, because a shift by 32 is undefined; the callers pass 1, 5 and 30.
uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// One SHA-1 state over 64-byte blocks (FIPS 180-4).
class Sha1 {
 public:
  // Data may arrive in pieces of any size. Bytes collect in block_, and each full block is mixed
  // into h_ at once, so used_ is below 64 whenever Add returns.
  void Add(const unsigned char* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      block_[used_++] = data[i];
      if (used_ == 64) {
        Process();
        used_ = 0;
      }
    }
    bytes_ += size;
  }
  // To be called once, as the last step: the padding goes through Add and changes the state that
  // the digits are read from.
  std::string Finish() {
    // Taken before the padding, because Add counts the padding bytes as well.
    const uint64_t bits = bytes_ * 8u;
    const unsigned char pad = 0x80;
    Add(&pad, 1);
    // Zeros run up to byte 56, which leaves eight bytes for the length. After 3 data bytes the
    // 0x80 makes used_ 4 and 52 zeros follow; after 60 it makes 61, so 3 zeros complete that block
    // and 56 more open the next.
    const unsigned char zero = 0;
    while (used_ != 56) Add(&zero, 1);
    unsigned char length[8];
    // The length goes in with its highest byte first; these eight bytes complete the last block,
    // so Add processes it.
    for (int i = 0; i < 8; ++i) length[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    Add(length, 8);
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (uint32_t word : h_) {
      // Eight digits for each word, highest first, so leading zeros are kept and the text has a
      // fixed length.
      for (int shift = 28; shift >= 0; shift -= 4) hex += digits[(word >> shift) & 0xF];
    }
    return hex;
  }

 private:
  void Process() {
    std::array<uint32_t, 80> w{};
    for (int i = 0; i < 16; ++i) {
      // Words are built highest byte first by shifting, which gives the same result on any
      // processor byte order.
      w[i] = (uint32_t(block_[4 * i]) << 24) | (uint32_t(block_[4 * i + 1]) << 16) |
             (uint32_t(block_[4 * i + 2]) << 8) | uint32_t(block_[4 * i + 3]);
    }
    for (int i = 16; i < 80; ++i) w[i] = Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4];
    for (int i = 0; i < 80; ++i) {
      uint32_t f, k;
      if (i < 20) {
        f = (b & c) | (~b & d);
        k = 0x5A827999;
      } else if (i < 40) {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1;
      } else if (i < 60) {
        f = (b & c) | (b & d) | (c & d);
        k = 0x8F1BBCDC;
      } else {
        f = b ^ c ^ d;
        k = 0xCA62C1D6;
      }
      const uint32_t t = Rotl(a, 5) + f + e + k + w[i];
      e = d;
      d = c;
      c = Rotl(b, 30);
      b = a;
      a = t;
    }
    h_[0] += a;
    h_[1] += b;
    h_[2] += c;
    h_[3] += d;
    h_[4] += e;
  }

  std::array<uint32_t, 5> h_{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  std::array<unsigned char, 64> block_{};
  size_t used_ = 0;
  uint64_t bytes_ = 0;
};

}  // namespace

bool IsGzipName(const std::string& fileName) { return EndsWithNoCase(fileName, ".gz"); }

bool IsSpreadsheetName(const std::string& fileName) {
  const KnFileName name(fileName.c_str());
  return name.HasExtension("xls") || name.HasExtension("xlsx");
}

bool FileExists(const std::string& path) {
  struct stat st {};
  // A folder or a device is not accepted, even though its path exists.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

PreviewLineReader::PreviewLineReader(const std::string& fileName) {
  reader_.Open(fileName.c_str(), IsGzipName(fileName));
}

bool PreviewLineReader::Next(std::string& line) {
  // Once a line was cut the rest of it is never handed out as a further line, because cut_ stays
  // set and ends every later call.
  if (cut_ || reader_.Tell() > kPreviewBytes) {
    line.clear();
    return false;
  }
  return reader_.ReadLine(line, kPreviewLineBytes, cut_);
}

std::vector<std::string> ReadDataLines(const std::string& fileName, int32_t maxLines, bool skipFirst) {
  // One filter serves both readers; next is whichever read function the call passes in.
  auto collect = [&](auto&& next) {
    std::vector<std::string> lines;
    std::string line;
    bool skipped = !skipFirst;
    // The count is tested before reading, so no line beyond the last wanted one is fetched.
    while ((maxLines < 0 || static_cast<int32_t>(lines.size()) < maxLines) && next(line)) {
      std::string trimmed = KnTrim(line);
      if (trimmed.empty()) continue;
      // Comes after the test for empty lines, so blank lines above the header do not use up the
      // skip.
      if (!skipped) {
        skipped = true;
        continue;
      }
      lines.push_back(std::move(trimmed));
    }
    return lines;
  };
  if (maxLines >= 0) {
    PreviewLineReader reader(fileName);
    return collect([&](std::string& line) { return reader.Next(line); });
  }
  knInputLineReader reader;
  reader.Open(fileName.c_str(), IsGzipName(fileName));
  return collect([&](std::string& line) { return reader.ReadLine(line); });
}

std::string FirstNonEmptyLine(const std::string& fileName) {
  if (!FileExists(fileName)) return std::string();
  const std::vector<std::string> lines = ReadDataLines(fileName, 1, false);
  return lines.empty() ? std::string() : lines.front();
}

char DelimiterChar(int32_t code) {
  switch (code) {
    case 1:
      return ' ';
    case 2:
      return ',';
    case 3:
      return ';';
    default:
      return '\t';
  }
}

int32_t GuessInitialDelimiter(const std::string& fileName) {
  if (!FileExists(fileName)) return 0;
  const std::string line = FirstNonEmptyLine(fileName);
  // The order settles lines that hold several candidates: "1,5;2,5" gives 3, with the commas left
  // as part of the numbers. A file without any non-empty line ends at 1.
  if (line.find('\t') != std::string::npos) return 0;
  if (line.find(';') != std::string::npos) return 3;
  if (line.find(',') != std::string::npos) return 2;
  return 1;
}

std::vector<std::string> SplitFields(const std::string& line, char delimiter) {
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  for (char c : line) {
    // The quote only switches the state and is still added to the field: "a,b",c with a comma
    // gives "a,b" in its quotes and then c. An unclosed quote keeps the rest of the line in one
    // field.
    if (c == '"') quoted = !quoted;
    if (c == delimiter && !quoted) {
      fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  // The last field has no delimiter after it. An empty line thus gives one empty field, and "a,"
  // gives two.
  fields.push_back(field);
  return fields;
}

std::string Unquote(const std::string& field) {
  // The length test matters for a field that is a single quote, which is both its first and its
  // last character.
  if (field.size() > 1 && field.front() == '"' && field.back() == '"') return field.substr(1, field.size() - 2);
  return field;
}

bool GuessColumnHeaders(const std::string& fileName, int32_t delimiterCode) {
  const std::string line = FirstNonEmptyLine(fileName);
  for (const std::string& field : SplitFields(line, DelimiterChar(delimiterCode))) {
    if (field.find_first_not_of("0123456789 .,") != std::string::npos) return true;
  }
  return false;
}

bool FirstLineReadsAsNumbers(const std::string& fileName, int32_t delimiterCode) {
  const std::string line = FirstNonEmptyLine(fileName);
  if (line.empty()) return false;
  for (const std::string& field : SplitFields(line, DelimiterChar(delimiterCode))) {
    // Trimmed on both sides of the unquoting: outer blanks would hide the quotes, and blanks may
    // stand inside them too.
    const std::string text = KnTrim(Unquote(KnTrim(field)));
    if (!IsValidNumber(text, ',', '.')) return false;
  }
  return true;
}

bool IsValidNumber(const std::string& text, char thousandsSeparator, char decimalSeparator, double* value) {
  const std::string trimmed = KnTrim(text);
  if (trimmed.empty()) return false;
  double number = 0.0;
  // value is written only on success, so a caller's preset default survives a failed reading.
  if (!IsANumber(number, KnString(trimmed.c_str()), thousandsSeparator, decimalSeparator, false)) return false;
  if (value != nullptr) *value = number;
  return true;
}

bool IsInteger(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

std::string WithThousandsCommas(int64_t value) {
  // The magnitude unsigned: INT64_MIN has no positive int64_t.
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::string digits = std::to_string(magnitude);
  std::string out;
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    // A comma goes in where a multiple of three digits remains. For 1000000, n is 7: at i = 1 six
    // digits remain and at i = 4 three, giving "1,000,000".
    if (i > 0 && (n - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return value < 0 ? "-" + out : out;
}

std::string WithoutTrailingZeros(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.10f", value);
  std::string text = buffer;
  if (text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  // A small negative value such as -1e-12 prints as "-0.0000000000", which the trimming reduces to
  // "-0".
  if (text == "-0") text = "0";
  return text;
}

std::string LevelBoxText(int32_t entry) { return entry == 0 ? ".05" : ".10"; }

std::string Sha1Hex(const std::string& bytes) {
  Sha1 sha;
  sha.Add(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return sha.Finish();
}

std::string ComputeChecksumForFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    KnException::Generate((std::string("Could not read the data file '") + path + "' for its checksum.").c_str(),
                          "ComputeChecksumForFile()");
  }
  Sha1 sha;
  std::vector<char> buffer(1 << 16);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The last read usually falls short and ends the loop, but its bytes still count, so they are
    // added before the stream is tested again.
    const std::streamsize got = in.gcount();
    if (got > 0) sha.Add(reinterpret_cast<const unsigned char*>(buffer.data()), static_cast<size_t>(got));
  }
  // Reaching the end also makes the stream false; bad() tells a real read error from that.
  if (in.bad()) {
    KnException::Generate((std::string("Error reading the data file '") + path + "' for its checksum.").c_str(),
                          "ComputeChecksumForFile()");
  }
  return sha.Finish();
}

std::string StoredFileName(const std::string& storedPath) { return KnFileName::NameOf(storedPath); }

std::string FolderOf(const std::string& path) {
  // Both separators count, so a stored "C:\data\x.csv" gives "C:\data\" on any platform.
  const size_t p = path.find_last_of("/\\");
  return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

std::string FindDataFile(const std::string& storedPath, const std::string& besideFile) {
  if (FileExists(storedPath)) return storedPath;
  const std::string name = StoredFileName(storedPath);
  if (name.empty()) return std::string();
  const std::string beside = FolderOf(besideFile) + name;
  return FileExists(beside) ? beside : std::string();
}

}  // namespace frmSessionText
