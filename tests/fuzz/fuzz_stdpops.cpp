// Standard-population files: byte 0 chooses the built-in file (modulo their
// number) the rest is written as, and the dialog previews it.
#include <filesystem>

#include "forms/dlgStandardPops.h"
#include "fuzz/TkFuzz.h"
#include "platform/knSilentPrompter.h"

TK_FUZZ_HARNESS(stdpops) {
  if (size < 1) return;
  const auto& files = dlgStandardPops::BuiltInFiles();
  const size_t index = data[0] % files.size();
  const std::string folder = tkfuzz::Scratch() + "/stdpops";
  std::filesystem::create_directories(folder);
  tkfuzz::WriteScratch(std::string("stdpops/") + files[index].file, data + 1, size - 1);
  tkfuzz::Refusable([&] {
    knSilentPrompter prompter;
    dlgStandardPops dialog(prompter, folder, {"Year", "Pop"}, false);
    for (size_t i = 0; i < dialog.GetFileList().size(); ++i) dialog.ChooseFile(static_cast<int32_t>(i));
  });
}
