/*
 * Finds out whether a newer version is on offer and drives the dialog that announces it.
 * CheckForUpdates starts two downloads into the update folder, and whichever finishes last has
 * ParseUpdateCheck turn the version file into a knUpdateInfo for the caller's callback.
 * ShowUpdateAtStart then compares that result with the version number the user chose to skip,
 * which the dialog model's OnClose stores in the registry. Version numbers travel as text and go
 * through UpdateVersionNumber wherever they are compared.
 */
#include "forms/knUpdateCheck.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <utility>

#include "core/KnDebugSink.h"
#include "core/KnText.h"
#include "forms/knHelp.h"
#include "forms/knRegistry.h"
#include "forms/knRtfText.h"
#include "forms/knShellContext.h"
#include "forms/knSite.h"
#include "forms/knStoredFile.h"
#include "platform/knDownloader.h"
#include "platform/knPrompter.h"

namespace {

void Note(const std::string& text) {
  if (KnDebugSinkEnabled()) KnDebugSinkWrite(text + "\n");
}

}  // namespace

// Surrounding blanks are accepted but the rest must be one whole number: "5401" gives 5401, while
// "5.4" stops at the dot and is refused. On failure number keeps its old value.
bool UpdateVersionNumber(const std::string& version, int32_t& number) {
  const std::string text = KnTrim(version);
  if (text.empty()) return false;
  // strtol reports overflow only through errno and never clears it, so an old error would
  // otherwise reject a good number.
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != '\0' || value > INT32_MAX || value < INT32_MIN) return false;
  number = static_cast<int32_t>(value);
  return true;
}

knUpdateInfo ParseUpdateCheck(const std::string& text, int32_t currentVersion) {
  knUpdateInfo info;
  info.fileRead = true;
  bool versionFound = false;
  std::string typeText;
  size_t start = 0;
  // The bound includes text.size() so that an empty text or one ending in a newline still yields a
  // last, empty line; the break below then ends the loop.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    const size_t equals = line.find('=');
    const std::string value = equals == std::string::npos ? std::string() : line.substr(equals + 1);
    // rfind with position 0 tests only the start of the line. When a key occurs twice the later
    // line wins.
    if (line.rfind("Version", 0) == 0) {
      info.version = value;
      versionFound = true;
    } else if (line.rfind("Minimum Version Can Update", 0) == 0) {
      info.minVersion = value;
    } else if (line.rfind("Update Structure", 0) == 0) {
      info.structure = value;
    } else if (line.rfind("Update Type", 0) == 0) {
      typeText = KnTrim(value);
    }
    if (end == text.size()) break;
  }
  int32_t number = 0;
  // With current version 5400, "5401" and "Minor" give type 3, but "5400" and "Major" leave type
  // 0. The type words are case-sensitive.
  if (versionFound && UpdateVersionNumber(info.version, number) && number > currentVersion) {
    info.type = typeText == "Major" ? UPDATE_MAJOR : typeText == "Minor" ? UPDATE_MINOR : UPDATE_NONE;
  }
  return info;
}

// With 5401 stored as skipped, version 5401 stays quiet and a major 5402 opens the dialog again.
bool ShowUpdateAtStart(const knUpdateInfo& info, int32_t versionToUpdate) {
  int32_t number = 0;
  return info.type == UPDATE_MAJOR && UpdateVersionNumber(info.version, number) && number > versionToUpdate;
}

void CheckForUpdates(const knShellContext& context, std::function<void(const knUpdateInfo&)> done) {
  if (context.downloader == nullptr || !context.downloader->IsNetworkAvailable() || context.userDataFolder.empty()) {
    // Here done runs before CheckForUpdates returns, with fileRead false and type 0.
    done(knUpdateInfo());
    return;
  }
  const std::string checkFile = context.UpdateFolder() + "/" + kUpdateCheckFile;
  const std::string featuresFile = context.UpdateFolder() + "/" + kUpdateFeaturesFile;
  // Both transfers run at once; the second to finish reads the version file.
  struct Pending {
    // A plain counter shared by both callbacks, which therefore have to run on the same thread.
    int left = 2;
    std::function<void(const knUpdateInfo&)> done;
  };
  auto pending = std::make_shared<Pending>();
  pending->done = std::move(done);
  auto finish = [pending, checkFile]() {
    if (--pending->left > 0) return;
    knUpdateInfo info;
    if (knFileExists(checkFile)) info = ParseUpdateCheck(knReadWholeFile(checkFile));
    pending->done(info);
  };
  knDownloadRequest request;
  request.timeoutMs = context.downloadTimeoutMs;
  request.url = context.siteAddress + knSite::kVersionFilePath;
  request.maxBytes = 64 * 1024;
  context.downloader->Get(request, [checkFile, finish](const knDownloadResult& result) {
    if (!result.ok) {
      Note("The update check could not fetch the version file: " + result.error);
    } else if (!knStoreFile(checkFile, result.data)) {
      Note("The update check could not store " + checkFile);
    }
    // Called after a failure too; otherwise the count would never reach zero and done would not be
    // called.
    finish();
  });
  // Only the address and the size limit change; the timeout set above also applies to this second
  // request.
  request.url = context.siteAddress + knSite::kFeaturesPath;
  request.maxBytes = 4 * 1024 * 1024;
  context.downloader->Get(request, [featuresFile, finish](const knDownloadResult& result) {
    if (!result.ok) {
      Note("The update check could not fetch the features document: " + result.error);
    } else if (!knStoreFile(featuresFile, result.data)) {
      Note("The update check could not store " + featuresFile);
    }
    finish();
  });
}

knUpdateDialogModel::knUpdateDialogModel(const std::string& version, const std::string& minVersion,
                                         bool shownAtStart, const std::string& featuresFile)
    : version_(version), minVersion_(minVersion), shownAtStart_(shownAtStart) {
  if (!featuresFile.empty() && knFileExists(featuresFile)) featuresHtml_ = RtfToHtml(knReadWholeFile(featuresFile));
}

std::string knUpdateDialogModel::LabelText() const {
  std::string dotted;
  for (size_t i = 0; i < version_.size() && i < 4; ++i) {
    if (i > 0) dotted += '.';
    dotted += version_[i];
  }
  return "Version " + dotted + " of Trendknot is now available for download.";
}

void knUpdateDialogModel::OnDownloadClick(const knShellContext& context) {
  if (context.prompter == nullptr) return;
  const std::string url = knSite::Address(context.siteAddress, knSite::HelpTopicPath(knSite::kHelpDownloadPage));
  context.prompter->OpenUrl(url);
}

void knUpdateDialogModel::OnClose(knRegistry& registry) {
  int32_t number = 0;
  if (doNotUpdate_ && UpdateVersionNumber(version_, number)) registry.SetVersionToUpdate(number);
}
