// Settings.ini: read by the preferences store at the program's start (the
// main controller's counter, the recent files) and by every getter.
#include <filesystem>

#include "forms/knRegistry.h"
#include "forms/knRegistryShellSettings.h"
#include "fuzz/TkFuzz.h"
#include "session/GraphDisplayOptions.h"
#include "session/OutputDisplayOptions.h"

TK_FUZZ_HARNESS(registry) {
  const std::string config = tkfuzz::Scratch() + "/config";
  // WriteScratch does not create folders and aborts when the file cannot be opened, so config must
  // exist first.
  std::filesystem::create_directories(config);
  tkfuzz::WriteScratch(std::string("config/") + knRegistry::kFileName, data, size);
  knRegistry::SetFolders(KnString(config.c_str()), KnString((tkfuzz::Scratch() + "/data").c_str()));
  knRegistryShellSettings settings;
  tkfuzz::StartProgram(settings);
  // Guarded apart from the start, which swallows its own refusals: the getters run even when the
  // start refused the file.
  tkfuzz::Refusable([&] {
    knRegistry registry;
    OutputDisplayOptions output;
    registry.GetOutputDisplayOptions(output);
    GraphDisplayOptions graph;
    registry.GetGraphDisplayOptions(graph);
    const int32_t mrus = registry.GetNumMRUs();
    KnString text;
    // The count comes from the input, so the loop is held to 10 entries.
    for (int32_t i = 0; i < mrus && i < 10; ++i) registry.GetMRUFile(i, text);
    registry.GetNumThreads();
    registry.GetTipIndex();
    registry.GetVersionToUpdate();
    double a = 0, b = 0, c = 0, d = 0;
    int32_t seed = 0;
    registry.GetUserDataSessionPref(a, b, c, d, seed);
  });
  // The folders are static state and would otherwise carry over to the next harness in this
  // process.
  knRegistry::SetFolders(KnString(), KnString());
}
