/*
 * Copies the cells of one worksheet out of a zip archive into the base class, all inside the
 * constructor. ReadPart unpacks a part into a string and Parse turns it into a document tree; the
 * workbook, relationship, shared text and worksheet parts pass through this pair in that order,
 * because each lookup needs what came before. Zip() supplies the libzip functions to all of them.
 * Errors go through Fail, which raises an exception, while the unique_ptr closers release the
 * archive and any open part.
 */
#include "input/knXlsxWorkbook.h"

#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <pugixml.hpp>

#include "core/KnException.h"
#include "core/KnSharedLibrary.h"
#include "core/KnIO_FileTools.h"
#include "core/KnString.h"

namespace {

const char* const kClass = "knXlsxWorkbook";
// No part of a worksheet we read is larger; a bigger size is a damaged or
// hostile archive and is not read.
constexpr zip_uint64_t kMaxPartSize = zip_uint64_t(1) << 31;
// Deflate packs at most 1032 bytes into one; a part said to unpack to more
// than this many times the whole archive is damaged.
constexpr zip_uint64_t kMaxPackingRatio = 1100;
// 65536 bytes; ReadPart keeps a buffer of this size on the stack.
constexpr size_t kReadChunk = size_t(1) << 16;

// libzip, opened when the first workbook is read.
struct LibZip {
  // The types come from zip.h, so calls through this table are checked like direct calls. Zip()
  // fills the members by position: keep both lists in the same order.
  decltype(&::zip_open) zip_open;
  decltype(&::zip_discard) zip_discard;
  decltype(&::zip_stat_init) zip_stat_init;
  decltype(&::zip_stat) zip_stat;
  decltype(&::zip_fopen) zip_fopen;
  decltype(&::zip_fread) zip_fread;
  decltype(&::zip_fclose) zip_fclose;
  decltype(&::zip_strerror) zip_strerror;
  decltype(&::zip_file_strerror) zip_file_strerror;
  decltype(&::zip_error_init_with_code) zip_error_init_with_code;
  decltype(&::zip_error_strerror) zip_error_strerror;
  decltype(&::zip_error_fini) zip_error_fini;
};

// Both statics are set up once, on the first call, and library comes first because api is looked
// up in it. If the setup throws, the next call tries again.
const LibZip& Zip() {
  static KnSharedLibrary library(TK_LIBZIP_SONAME, "the .xlsx reader");
// One name gives both the type and the symbol to look up, so the two cannot differ.
#define TK_LIBZIP_FUNCTION(name) library.Function<decltype(::name)>(#name)
  static const LibZip api{
      TK_LIBZIP_FUNCTION(zip_open),
      TK_LIBZIP_FUNCTION(zip_discard),
      TK_LIBZIP_FUNCTION(zip_stat_init),
      TK_LIBZIP_FUNCTION(zip_stat),
      TK_LIBZIP_FUNCTION(zip_fopen),
      TK_LIBZIP_FUNCTION(zip_fread),
      TK_LIBZIP_FUNCTION(zip_fclose),
      TK_LIBZIP_FUNCTION(zip_strerror),
      TK_LIBZIP_FUNCTION(zip_file_strerror),
      TK_LIBZIP_FUNCTION(zip_error_init_with_code),
      TK_LIBZIP_FUNCTION(zip_error_strerror),
      TK_LIBZIP_FUNCTION(zip_error_fini)};
#undef TK_LIBZIP_FUNCTION
  return api;
}

// Being noreturn, it lets callers go on after a failed check without a return of their own.
[[noreturn]] void Fail(const std::string& path, const std::string& what) {
  KnString message;
  message << "The workbook '" << path.c_str() << "' cannot be read: " << what.c_str();
  KnException::Generate(message.GetCString(), kClass);
}

// Discards instead of closing: the archive is only read, so there is nothing to write back.
struct ZipCloser {
  void operator()(zip_t* archive) const { Zip().zip_discard(archive); }
};

// A part must be closed before its archive; ReadPart's local handle ends long before the
// constructor's archive does.
struct ZipFileCloser {
  void operator()(zip_file_t* file) const { Zip().zip_fclose(file); }
};

// The whole of one part of the archive; false when it is not there. The
// size the zip directory gives is checked against the archive's size
// (archiveBytes) before anything is read, and the part is read in chunks,
// so a size that lies costs no more memory than the bytes that are there.
bool ReadPart(zip_t* archive, zip_uint64_t archiveBytes, const std::string& path, const std::string& part,
              std::string& bytes) {
  // The constructor reuses one string for all parts, so the text of the last part must go even
  // when this one is absent.
  bytes.clear();
  zip_stat_t stat;
  Zip().zip_stat_init(&stat);
  // Absence is not an error here. The caller decides: the workbook and worksheet parts are
  // required, the relationships and shared texts are optional.
  if (Zip().zip_stat(archive, part.c_str(), 0, &stat) != 0) return false;
  // Dividing first keeps the product from overflowing. 2^31 / 1100 is 1952257, so an archive above
  // that many bytes gets the fixed limit; one of 10000 bytes may hold a part of up to 11000000.
  const zip_uint64_t bound = archiveBytes > kMaxPartSize / kMaxPackingRatio ? kMaxPartSize
                                                                            : archiveBytes * kMaxPackingRatio;
  if ((stat.valid & ZIP_STAT_SIZE) == 0 || stat.size > bound) Fail(path, "the part " + part + " is damaged.");
  std::unique_ptr<zip_file_t, ZipFileCloser> file(Zip().zip_fopen(archive, part.c_str(), 0));
  if (!file) Fail(path, "the part " + part + " cannot be opened (" + Zip().zip_strerror(archive) + ").");
  // At most 64 MiB is set aside on the word of the directory; a larger part grows as its data
  // arrives.
  bytes.reserve(static_cast<size_t>(std::min<zip_uint64_t>(stat.size, zip_uint64_t(1) << 26)));
  char chunk[kReadChunk];
  for (;;) {
    const zip_int64_t n = Zip().zip_fread(file.get(), chunk, sizeof chunk);
    if (n < 0) Fail(path, "the part " + part + " is damaged (" + Zip().zip_file_strerror(file.get()) + ").");
    if (n == 0) break;
    // The subtraction cannot wrap, since each chunk is checked before it is appended. With a
    // stated size of 100000, a first chunk of 65536 leaves room for 34464 more.
    if (static_cast<zip_uint64_t>(n) > stat.size - bytes.size()) Fail(path, "the part " + part + " is damaged.");
    bytes.append(chunk, static_cast<size_t>(n));
  }
  // Data that ends early is refused as well, so a true result means exactly the stated size.
  if (bytes.size() != stat.size) Fail(path, "the part " + part + " is damaged.");
  return true;
}

// load_buffer works on its own copy, so the caller may refill bytes while the document is still in
// use.
void Parse(pugi::xml_document& document, const std::string& path, const std::string& part,
           const std::string& bytes) {
  const pugi::xml_parse_result parsed = document.load_buffer(bytes.data(), bytes.size());
  if (!parsed) Fail(path, "the part " + part + " is not well-formed XML (" + parsed.description() + ").");
}

// Names inside the package may carry a prefix; compare the local name.
const char* LocalName(const pugi::xml_node& node) {
  // "x:sheet" gives "sheet". The result points into the node's name and lives only as long as the
  // document.
  const char* name = node.name();
  const char* colon = std::strrchr(name, ':');
  return colon != nullptr ? colon + 1 : name;
}

// The first match, or a null node. A null node has no children and empty text, so calls can be
// nested without checks between them.
pugi::xml_node Child(const pugi::xml_node& node, const char* local) {
  for (pugi::xml_node child : node.children())
    if (std::strcmp(LocalName(child), local) == 0) return child;
  return pugi::xml_node();
}

// The whole local name must match: "id" finds "r:id" but not "sheetId".
pugi::xml_attribute Attribute(const pugi::xml_node& node, const char* local) {
  for (pugi::xml_attribute a : node.attributes()) {
    const char* name = a.name();
    const char* colon = std::strrchr(name, ':');
    if (std::strcmp(colon != nullptr ? colon + 1 : name, local) == 0) return a;
  }
  return pugi::xml_attribute();
}

// The text of a string item: its t element, or the t elements of its runs
// (phonetic runs are not part of the text).
std::string ItemText(const pugi::xml_node& item) {
  std::string text;
  for (pugi::xml_node child : item.children()) {
    const char* name = LocalName(child);
    if (std::strcmp(name, "t") == 0) text += child.text().get();
    else if (std::strcmp(name, "r") == 0) text += Child(child, "t").text().get();
  }
  return text;
}

// Targets are relative to the xl folder: "worksheets/sheet2.xml" becomes
// "xl/worksheets/sheet2.xml", "/xl/a.xml" becomes "xl/a.xml" and "../b.xml" becomes "b.xml". One
// step up already reaches the root of the archive, so further ones change nothing.
std::string ResolveTarget(const std::string& target) {
  if (!target.empty() && target[0] == '/') return target.substr(1);
  std::string base = "xl/";
  std::string rest = target;
  while (rest.compare(0, 3, "../") == 0) {
    rest = rest.substr(3);
    base.clear();
  }
  return base + rest;
}

}  // namespace

knXlsxWorkbook::knXlsxWorkbook(const char* path) {
  const std::string name = path != nullptr ? path : "";
  int error = 0;
  std::unique_ptr<zip_t, ZipCloser> archive(Zip().zip_open(name.c_str(), ZIP_RDONLY, &error));
  if (!archive) {
    // Without an archive there is only the error code to explain the failure. The text is copied
    // before zip_error_fini releases it.
    zip_error_t zerror;
    Zip().zip_error_init_with_code(&zerror, error);
    const std::string reason = Zip().zip_error_strerror(&zerror);
    Zip().zip_error_fini(&zerror);
    Fail(name, "it is not a valid .xlsx archive (" + reason + ").");
  }

  const int64_t fileBytes = KnIO_GetFileSize64(name.c_str());
  // A size of zero or less becomes 0, which makes the bound in ReadPart 0 and refuses any part
  // with content.
  const zip_uint64_t archiveBytes = fileBytes > 0 ? static_cast<zip_uint64_t>(fileBytes) : 0;
  std::string bytes;
  if (!ReadPart(archive.get(), archiveBytes, name, "xl/workbook.xml", bytes)) Fail(name, "it has no workbook part.");
  pugi::xml_document workbook;
  Parse(workbook, name, "xl/workbook.xml", bytes);
  const pugi::xml_node sheet = Child(Child(workbook.document_element(), "sheets"), "sheet");
  if (!sheet) Fail(name, "the workbook has no worksheet.");
  const std::string id = Attribute(sheet, "id").value();

  // Stays in force when there is no relationships part or none of its entries has the sheet's id.
  std::string sheetPart = "xl/worksheets/sheet1.xml";
  if (ReadPart(archive.get(), archiveBytes, name, "xl/_rels/workbook.xml.rels", bytes)) {
    pugi::xml_document rels;
    Parse(rels, name, "xl/_rels/workbook.xml.rels", bytes);
    for (pugi::xml_node rel : rels.document_element().children()) {
      if (id == rel.attribute("Id").value()) {
        sheetPart = ResolveTarget(rel.attribute("Target").value());
        break;
      }
    }
  }

  // Cells refer to these texts by position, so every si element gets an entry, even one with empty
  // text.
  std::vector<std::string> shared;
  if (ReadPart(archive.get(), archiveBytes, name, "xl/sharedStrings.xml", bytes)) {
    pugi::xml_document strings;
    Parse(strings, name, "xl/sharedStrings.xml", bytes);
    for (pugi::xml_node item : strings.document_element().children())
      if (std::strcmp(LocalName(item), "si") == 0) shared.push_back(ItemText(item));
  }

  if (!ReadPart(archive.get(), archiveBytes, name, sheetPart, bytes))
    Fail(name, "the worksheet part " + sheetPart + " is missing.");
  pugi::xml_document worksheet;
  Parse(worksheet, name, sheetPart, bytes);
  const pugi::xml_node data = Child(worksheet.document_element(), "sheetData");
  // Rows count from 1, columns from 0. A row without a number follows the one before it: after row
  // 5 comes row 6.
  int64_t nextRow = 1;
  for (pugi::xml_node row : data.children()) {
    if (std::strcmp(LocalName(row), "row") != 0) continue;
    int64_t r = row.attribute("r").as_llong(nextRow);
    if (r < 1 || r > 1048576) Fail(name, "a row number is out of range.");
    nextRow = r + 1;
    int64_t nextColumn = 0;
    for (pugi::xml_node c : row.children()) {
      if (std::strcmp(LocalName(c), "c") != 0) continue;
      int64_t column = nextColumn;
      const pugi::xml_attribute ref = c.attribute("r");
      if (ref) {
        // Only the column is taken from the reference; the row number comes from the row element.
        column = knWorkbookColumnIndex(ref.value());
        if (column < 0 || column >= 16384) Fail(name, std::string("the cell reference ") + ref.value() + " is invalid.");
      }
      // Moved on before the value is looked at, so a cell skipped below still takes up its column.
      nextColumn = column + 1;
      const std::string type = c.attribute("t").value();
      const pugi::xml_node v = Child(c, "v");
      knWorkbookCell cell;
      if (type == "s") {
        // A cell without a value, such as one that only carries a format, is not added.
        if (!v) continue;
        const long index = std::strtol(v.text().get(), nullptr, 10);
        // The sign is tested before the cast to an unsigned type. With three shared texts the
        // valid indexes are 0 to 2.
        if (index < 0 || static_cast<size_t>(index) >= shared.size())
          Fail(name, "a cell refers to a shared text that does not exist.");
        cell.kind = knWorkbookCell::Text;
        cell.text = shared[static_cast<size_t>(index)];
      } else if (type == "inlineStr") {
        cell.kind = knWorkbookCell::Text;
        // A missing "is" element gives an empty text, not a skipped cell.
        cell.text = ItemText(Child(c, "is"));
      } else if (type == "str") {
        cell.kind = knWorkbookCell::Text;
        cell.text = v.text().get();
      } else if (type == "b") {
        if (!v) continue;
        cell.kind = knWorkbookCell::Boolean;
        cell.number = std::strtod(v.text().get(), nullptr) != 0.0 ? 1.0 : 0.0;
      } else if (type == "e") {
        cell.kind = knWorkbookCell::Error;
        cell.text = v.text().get();
      } else {
        // Cells with no type, or with one not handled above, are read as numbers.
        if (!v) continue;
        const char* text = v.text().get();
        char* end = nullptr;
        cell.number = std::strtod(text, &end);
        // strtod leaves end at the start when it found no number at all.
        if (end == text) Fail(name, std::string("the cell ") + ref.value() + " holds a number that cannot be read.");
        cell.kind = knWorkbookCell::Number;
      }
      // The third cell of row 5, without a reference, arrives as row 5, column 2.
      AddCell(static_cast<int32_t>(r), static_cast<int32_t>(column), std::move(cell));
    }
  }
  // Comes after the last cell; a sheet without sheetData gets here with none added.
  FinishCells();
}
