/*
 * Passes texts on to two receivers, but only while the batch query reports a running batch; debug
 * texts need the log switch as well. The switch and both callbacks are file-wide state, so a
 * change applies from the next text on. Writing the debug file depends on none of them.
 */
#include "forms/knDebugLog.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/KnDebugSink.h"
#include "forms/knRegistry.h"

namespace {

bool gDebugLogOn = false;
std::function<bool()> gBatchRunning;
std::function<void(const std::string&)> gOutput;
constexpr size_t kSinkLimit = 498;

// Calling an empty std::function throws, so it is tested first.
bool BatchRunning() { return gBatchRunning && gBatchRunning(); }

void Write(const std::string& text) {
  if (gOutput) gOutput(text + "\n");
  if (KnDebugSinkEnabled()) KnDebugSinkWrite(text.substr(0, kSinkLimit) + "\n");
}

}  // namespace

void GoogleTestDebugLogActivate(bool on) { gDebugLogOn = on; }
bool IsGoogleTestDebugLogActive() { return gDebugLogOn; }

void GoogleTestDebug(const std::string& text) {
  if (gDebugLogOn && BatchRunning()) Write(text);
}

void GoogleTestException(const std::string& text) {
  if (BatchRunning()) Write(text);
}

void WriteToDebugFile(const std::string& text, bool append) {
  const std::string folder = knRegistry::GetUserDataFolder().GetCString();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::string path = folder + "/DebugFile.txt";
  std::FILE* file = std::fopen(path.c_str(), append ? "ab" : "wb");
  // A folder that could not be created shows up here as a failed open, and the text is dropped
  // without a message.
  if (file == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

void knSetDebugLogBatchQuery(std::function<bool()> batchRunning) { gBatchRunning = std::move(batchRunning); }

void knSetDebugLogOutput(std::function<void(const std::string&)> output) { gOutput = std::move(output); }
