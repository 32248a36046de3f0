// The update check's documents: the version file and the features document
// (RTF shown as HTML in the update dialog).
#include "forms/knUpdateCheck.h"
#include "fuzz/TkFuzz.h"

TK_FUZZ_HARNESS(updatecheck) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  tkfuzz::Refusable([&] {
    const knUpdateInfo info = ParseUpdateCheck(text);
    ShowUpdateAtStart(info, 5400);
    int32_t number = 0;
    UpdateVersionNumber(info.version, number);
    const std::string features = tkfuzz::WriteScratch(kUpdateFeaturesFile, text);
    knUpdateDialogModel model(info.version, info.minVersion, true, features);
    model.LabelText();
  });
}
