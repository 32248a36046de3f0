#pragma once
// The update check: the site's version file and features document are
// fetched in the background into the update folder ("update.check.txt",
// "update.features.rtf"), then the version file is read:
//   "Version"                     newest version number (5401 for 5.4.0.1)
//   "Minimum Version Can Update"  kept for the update dialog
//   "Update Structure"            kept
//   "Update Type"                 "Major" 1, "Minor" 3, anything else 0
// A line belongs to a key when it starts with the key's text; the value is
// everything after the first "=". An update is available when "Version" is
// an integer above the current version number and its type is not 0. A
// failed or timed-out fetch is quiet (a debug-sink note): the file of an
// earlier check is read if there is one, else there is no update.
//
// knUpdateDialogModel holds the rules of the "Update Available!" dialog.

#include <cstdint>
#include <functional>
#include <string>

struct knShellContext;
class knRegistry;

constexpr int32_t kPrimaryVersionNum = 5;
constexpr int32_t kMajorVersionNum = 4;
constexpr int32_t kMinorVersionNum = 0;
constexpr int32_t kUpdateVersionNum = 0;
constexpr int32_t kCurrentVersionNumber =
    1000 * kPrimaryVersionNum + 100 * kMajorVersionNum + 10 * kMinorVersionNum + kUpdateVersionNum;

enum knUpdateType : int32_t { UPDATE_NONE = 0, UPDATE_MAJOR = 1, UPDATE_MINOR = 3 };

struct knUpdateInfo {
  bool fileRead = false;       // a version file was there to read
  std::string version;         // "Version"
  std::string minVersion;      // "Minimum Version Can Update"
  std::string structure;       // "Update Structure"
  int32_t type = UPDATE_NONE;  // gTypeofUpdate: 0 unless the version is newer
  bool IsAvailable() const { return type > 0; }
};

constexpr const char* kUpdateCheckFile = "update.check.txt";
constexpr const char* kUpdateFeaturesFile = "update.features.rtf";

// The rules above on the text of a version file.
knUpdateInfo ParseUpdateCheck(const std::string& text, int32_t currentVersion = kCurrentVersionNumber);
// The version's integer value; false when it is not an integer.
bool UpdateVersionNumber(const std::string& version, int32_t& number);
// At start the dialog opens for a major update newer than "Version to Update".
bool ShowUpdateAtStart(const knUpdateInfo& info, int32_t versionToUpdate);

// Fetches both files (not without a network), reads the version file and
// calls done once with the result, on the interface thread.
void CheckForUpdates(const knShellContext& context, std::function<void(const knUpdateInfo&)> done);

class knUpdateDialogModel {
 public:
  // version and minVersion as found; shownAtStart shows "Do not update to
  // this version.". featuresFile is the fetched features document (RTF),
  // shown as HTML; empty when it does not exist.
  knUpdateDialogModel(const std::string& version, const std::string& minVersion, bool shownAtStart,
                      const std::string& featuresFile);
  std::string Caption() const { return "Update Available!"; }
  // "Version 5.4.0.1 of Trendknot is now available for download."
  std::string LabelText() const;
  std::string DownloadText() const { return "You can download the new version here:"; }
  const std::string& FeaturesHtml() const { return featuresHtml_; }
  bool IsDoNotUpdateVisible() const { return shownAtStart_; }
  std::string DoNotUpdateText() const { return "Do not update to this version."; }
  void SetDoNotUpdate(bool ticked) { doNotUpdate_ = ticked; }
  bool GetDoNotUpdate() const { return doNotUpdate_; }
  // The download link: opens the download page; the dialog then closes.
  void OnDownloadClick(const knShellContext& context);
  // On closing: a ticked box stores the version as "Version to Update".
  void OnClose(knRegistry& registry);

 private:
  std::string version_;
  std::string minVersion_;
  bool shownAtStart_;
  bool doNotUpdate_ = false;
  std::string featuresHtml_;
};
