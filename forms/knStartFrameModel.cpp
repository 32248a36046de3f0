/*
 * Derives a frame's title, tab text and button state from its kind, and remembers which tab it
 * shows. The static functions compute from their arguments alone; the rest read or change the
 * model's own fields. A title built by InitialTitleLabel can later go through TitleWithSaveMark,
 * which works on the same trailing "*".
 */
#include "forms/knStartFrameModel.h"

#include <filesystem>

#include "core/KnFileName.h"
#include "forms/knDocumentHost.h"
#include "forms/knMainController.h"

namespace {

bool EndsWithKns(const std::string& file) {
  return KnFileName::IsSameExtension(KnFileName::ExtensionOf(file).c_str(), "kns");
}

}  // namespace

std::string knStartFrameModel::InitialTitleLabel(knStartType kind, const std::string& file,
                                                 const std::string& sessionFile, int index) {
  switch (kind) {
    case knStartType::StartPage: return knMainController::kProgramTitle;
    case knStartType::SessionFromFile:
      return knMainController::kSessionTitle + file + (EndsWithKns(file) ? "" : "*");
    case knStartType::OutputFromFile: return knMainController::kOutputTitle + file;
    case knStartType::OutputOfRun:
      // The session's file name, without its folder.
      return "Trendknot - " + std::filesystem::path(sessionFile).filename().string() + " - Output " +
             std::to_string(index);
    case knStartType::SessionFromOutput: return file + "*";
  }
  return knMainController::kProgramTitle;
}

std::string knStartFrameModel::TitleWithSaveMark(const std::string& label, bool unsaved) {
  // back() is undefined on an empty string, hence the empty test first. "a.kns*" stays as it is
  // while unsaved and becomes "a.kns" once saved.
  const bool marked = !label.empty() && label.back() == '*';
  if (unsaved) return marked ? label : label + "*";
  return marked ? label.substr(0, label.size() - 1) : label;
}

std::string knStartFrameModel::MainTabText(knStartType kind) {
  switch (kind) {
    case knStartType::SessionFromFile:
    case knStartType::SessionFromOutput: return "Session";
    case knStartType::OutputFromFile:
    case knStartType::OutputOfRun: return "Output";
    case knStartType::StartPage: break;
  }
  return "Start";
}

void knStartFrameModel::SelectTab(int tab) {
  // Choosing File again while on File must not overwrite the remembered tab, or LeaveFilePanel
  // would lead back to File. From View (2), two calls with TabFile still leave tabBeforeFile_ at
  // 2.
  if (tab == TabFile && currentTab_ != TabFile) tabBeforeFile_ = currentTab_;
  currentTab_ = tab;
}

bool knStartFrameModel::IsSessionKind() const {
  return kind_ == knStartType::SessionFromFile || kind_ == knStartType::SessionFromOutput;
}

bool knStartFrameModel::IsOutputKind() const {
  return kind_ == knStartType::OutputFromFile || kind_ == knStartType::OutputOfRun;
}

bool knStartFrameModel::TitleBarSave(knDocumentHost* host) {
  if (host == nullptr || (!IsSessionKind() && !IsOutputKind())) return false;
  if (!host->Save()) return false;
  // Reached only after a successful save; a null host, a start page or a failed save leaves the
  // button as it was.
  titleBarSaveEnabled_ = false;
  return true;
}

std::vector<knPoint> knStartFrameModel::CascadePositions(int numFrames) {
  std::vector<knPoint> positions;
  for (int k = 0; k < numFrames; ++k)
    positions.push_back(knPoint{knMainController::LEFT_OFFSET * k, knMainController::TOP_OFFSET * k});
  return positions;
}
