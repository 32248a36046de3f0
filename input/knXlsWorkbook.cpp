/*
 * Fills the workbook from the answer of a separate reader program instead of parsing the file in
 * this process. The constructor finds the program, spawns it with the path as its argument and
 * decodes the output, taking the fields in the order in which knXlsCells::Send writes them. Any
 * departure from that format ends in Fail, whose exception leaves the constructor, so no
 * half-filled workbook reaches a caller.
 */
#include "input/knXlsWorkbook.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/KnDebugSink.h"
#include "core/KnException.h"
#include "core/KnString.h"
#include "input/knChildProcess.h"
#include "input/knXlsCells.h"

namespace {

using namespace knXlsCells;

const char* const kClass = "knXlsWorkbook";
constexpr char kReaderName[] = "trendknot-xls-reader";

[[noreturn]] void Fail(const std::string& path, const std::string& what) {
  KnString message;
  message << "The workbook '" << path.c_str() << "' cannot be read: " << what.c_str();
  KnException::Generate(message.GetCString(), kClass);
}

// The reader program: beside this one, in the folder of the program's
// modules under an installed prefix, or in the build tree.
std::string ReaderProgram() {
  std::vector<std::string> candidates;
  std::error_code error;
  // The link names the running executable whatever the current directory is; if it cannot be read,
  // only the build path remains as a candidate.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    candidates.push_back((self.parent_path() / kReaderName).string());
    candidates.push_back((self.parent_path() / TK_XLS_READER_FROM_BINDIR / kReaderName).lexically_normal().string());
  }
  candidates.push_back(TK_XLS_READER_BUILD_PATH);
  // The first match wins. A folder can pass the X_OK test as well, hence the check for a regular
  // file.
  for (const std::string& candidate : candidates)
    if (::access(candidate.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(candidate, error)) return candidate;
  return "";
}

// Reads the child's records in order; every length is checked against what
// is left.
class Receiver {
 public:
  explicit Receiver(const std::string& bytes) : bytes_(bytes) {}
  template <typename T>
  bool Get(T& value) {
    // at_ never exceeds the size, so the subtraction cannot wrap, whereas at_ plus a large length
    // from the input might.
    if (bytes_.size() - at_ < sizeof value) return false;
    std::memcpy(&value, bytes_.data() + at_, sizeof value);
    at_ += sizeof value;
    return true;
  }
  bool Text(uint32_t length, std::string& text) {
    if (bytes_.size() - at_ < length) return false;
    text.assign(bytes_.data() + at_, length);
    at_ += length;
    return true;
  }
  bool AtEnd() const { return at_ == bytes_.size(); }

 private:
  // Only a reference: the child's result must outlive the Receiver.
  const std::string& bytes_;
  size_t at_ = 0;
};

}  // namespace

knXlsWorkbook::knXlsWorkbook(const char* path) {
  const std::string name = path != nullptr ? path : "";
  const std::string reader = ReaderProgram();
  if (reader.empty()) Fail(name, std::string("its reader program ") + kReaderName + " is not installed.");
  const knChildLimits limits;
  const knChildResult result = knChildProcess::Spawn(reader, {name}, limits);
  // Does not return, because Fail throws; the code after each call relies on this.
  auto notValid = [&](const std::string& why) {
    if (KnDebugSinkEnabled()) KnDebugSinkWrite("knXlsWorkbook: the reader of '" + name + "' ended: " + why);
    Fail(name, "it is not a valid .xls workbook (its reader ended with " + why + ").");
  };
  // Tested before the general case so that an oversized answer gets its own message.
  if (result.status == knChildResult::TooMuchOutput) Fail(name, "it is too large to read.");
  if (result.status != knChildResult::Finished) notValid(result.Describe(limits));

  Receiver in(result.output);
  uint64_t cells = 0;
  for (;;) {
    char tag = 0;
    if (!in.Get(tag)) notValid("an incomplete answer");
    if (tag == kEnd) {
      uint64_t sent = 0;
      // The answer is complete only if the count is present, equals the cells read and is followed
      // by nothing; this catches lost records and trailing bytes.
      if (!in.Get(sent) || sent != cells || !in.AtEnd()) notValid("an incomplete answer");
      break;
    }
    if (tag == kFailure) {
      int32_t what = 0, code = 0;
      uint32_t row = 0;
      uint16_t column = 0;
      if (!in.Get(what) || !in.Get(code) || !in.Get(row) || !in.Get(column)) notValid("an incomplete answer");
      const std::string freexl = " (freexl error " + std::to_string(code) + ").";
      if (what == kPassword) Fail(name, "it is protected by a password" + freexl);
      if (what == kNoSheet) Fail(name, "its first worksheet cannot be read" + freexl);
      if (what == kBadCell) {
        // The record counts rows from 0, the name from 1: row 4 and column 27 give "AB5".
        const std::string cell = knWorkbookCellName(column, static_cast<int32_t>(row) + 1);
        Fail(name, "the cell " + cell + " cannot be read" + freexl);
      }
      // Reached for kNotValid and for any code not handled above.
      Fail(name, "it is not a valid .xls workbook" + freexl);
    }
    uint32_t row = 0;
    uint16_t column = 0;
    if (!in.Get(row) || !in.Get(column)) notValid("an incomplete answer");
    // Checked before the cast below, so row + 1 is at most 1048576 and fits an int32_t.
    if (row >= kMaxRows || column >= kMaxColumns) notValid("a cell outside the sheet");
    knWorkbookCell cell;
    if (tag == kNumber) {
      cell.kind = knWorkbookCell::Number;
      if (!in.Get(cell.number)) notValid("an incomplete answer");
    } else if (tag == kText) {
      uint32_t length = 0;
      cell.kind = knWorkbookCell::Text;
      if (!in.Get(length) || !in.Text(length, cell.text)) notValid("an incomplete answer");
    } else {
      notValid("an answer it could not read");
    }
    AddCell(static_cast<int32_t>(row) + 1, column, std::move(cell));
    ++cells;
  }
  // Send walks rows and columns upwards, so this normally finds the cells in order and returns at
  // once.
  FinishCells();
}
