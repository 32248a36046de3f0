/*
 * Recognises workbooks by file extension, converts them through knReadExcel into a temporary file,
 * and swaps file names in the dictionary or session to match. workbook_ carries the original name
 * from the dictionary call to the later Prepare call, which uses it to tell a session built on the
 * copy from others.
 */
#include "input/knRunInputCopy.h"

#include "core/KnCallpath.h"
#include "core/KnFileName.h"
#include "core/KnIO_FileTools.h"
#include "input/dictionary/XSExportDict.h"
#include "input/knReadExcel.h"
#include "session/knSession.h"

namespace {

const char* const kClass = "knRunInputCopy";

}  // namespace

knRunInputCopy::knRunInputCopy() : copy_(KnString()) {}

bool knRunInputCopy::IsWorkbook(const char* fileName) {
  const KnFileName name(fileName != nullptr ? fileName : "");
  return name.HasExtension("xls") || name.HasExtension("xlsx");
}

KnString knRunInputCopy::GetDataFileName(const knSession& session) {
  KnString name;
  session.GetString(knSession::SV_INPUT_FILE, name);
  return IsWorkbook(name.GetCString()) ? KnString(session.GetTempInputFileName()) : name;
}

void knRunInputCopy::ReadDictionaryDataThroughCopy(XSExportDict& dict) {
  KnWithCallpath("ReadDictionaryDataThroughCopy()", kClass, [&] {
    const KnString workbook = dict.GetDataFileName();
    if (!IsWorkbook(workbook.GetCString())) return;
    int32_t delimiter = 0;
    // The dictionary holds the delimiter as a character, while the session settings that
    // knReadExcel reads need its code.
    switch (dict.GetFieldDelimiter()) {
      case '\t': delimiter = knSession::DELIM_TAB; break;
      case ' ': delimiter = knSession::DELIM_SPACE; break;
      case ',': delimiter = knSession::DELIM_COMMA; break;
      case ';': delimiter = knSession::DELIM_SEMICOLON; break;
      default: return;  // the session built from it refuses the delimiter
    }
    knSession scratch;
    scratch.SetString(knSession::SV_INPUT_FILE, workbook.GetCString());
    scratch.SetInt(knSession::NV_FIELD_DELIMITER, delimiter);
    // Filled as a local and moved into copy_ only after the conversion succeeds, so an exception
    // leaves the earlier copy in place.
    KnTemporaryFile copy;
    knReadExcel(&scratch).CreateTextFile(copy.GetFileName());
    copy_ = std::move(copy);
    workbook_ = workbook;
    dict.SetDataFileName(KnString(copy_.GetFileName()));
  });
}

void knRunInputCopy::Prepare(knSession& session) {
  KnWithCallpath("Prepare()", kClass, [&] {
    KnString input;
    session.GetString(knSession::SV_INPUT_FILE, input);
    // Tested before the extension check, because such a session names the text copy as its input,
    // not the workbook.
    if (copy_.OwnsFile() && !workbook_.GetIsEmpty() && input == KnString(copy_.GetFileName())) {
      session.SetString(knSession::SV_INPUT_FILE, workbook_.GetCString());
      session.SetTempInputFileName(copy_.GetFileName());
      return;
    }
    if (!IsWorkbook(input.GetCString())) return;
    KnTemporaryFile copy;
    // After an earlier Prepare this can be the very file copy_ owns, so it must be copied before
    // copy_ is replaced below.
    const KnString own(session.GetTempInputFileName());
    if (!own.GetIsEmpty() && KnIO_FileExists(own.GetCString())) {
      KnIO_CopyFile(copy.GetFileName(), own.GetCString());
    } else {
      knReadExcel(&session).CreateTextFile(copy.GetFileName());
    }
    copy_ = std::move(copy);
    // Ends the link to a dictionary's workbook, so the first branch cannot match this new copy.
    workbook_.Clear();
    session.SetTempInputFileName(copy_.GetFileName());
  });
}
