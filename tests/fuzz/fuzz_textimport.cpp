// The text import wizard and the session window's guesses on a data file:
// byte 0 bit 0 names it ".gz" (the rest is then compressed first), bits 1-2
// choose the delimiter.
#include <zlib.h>

#include "forms/frmSessionText.h"
#include "forms/frmTextImport.h"
#include "fuzz/TkFuzz.h"
#include "platform/knSilentPrompter.h"
#include "session/knSession.h"

TK_FUZZ_HARNESS(textimport) {
  if (size < 1) return;
  const bool gzip = (data[0] & 1) != 0;
  const int32_t delimiter = (data[0] >> 1) & 3;
  std::string path;
  if (gzip) {
    path = tkfuzz::Scratch() + "/data.txt.gz";
    gzFile file = gzopen(path.c_str(), "wb1");
    if (size > 1) gzwrite(file, data + 1, static_cast<unsigned>(size - 1));
    gzclose(file);
  } else {
    path = tkfuzz::WriteScratch("data.txt", data + 1, size - 1);
  }
  namespace T = frmSessionText;
  tkfuzz::Refusable([&] {
    T::GuessInitialDelimiter(path);
    T::GuessColumnHeaders(path, delimiter);
    T::FirstLineReadsAsNumbers(path, delimiter);
    T::ReadDataLines(path, 100, true);
    frmTextImport::GuessColumnHeaders(path, delimiter);
    knSession session;
    knSilentPrompter prompter;
    frmTextImport wizard(session, prompter, path, {"A", "B", "C"});
    wizard.SetDelimiter((delimiter + 1) & 3);
    wizard.SetHasHeaders(!wizard.GetHasHeaders());
  });
}
