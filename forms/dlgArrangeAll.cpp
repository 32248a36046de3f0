/*
 * Applies one window arrangement to the frames that the controller lists as open. Minimize and
 * restore treat the calling frame like the others, cascading places it last, and one of the two
 * close choices leaves it open.
 */
#include "forms/dlgArrangeAll.h"

#include "forms/knFrame.h"
#include "forms/knMainController.h"
#include "forms/knStartFrameModel.h"

const std::vector<std::string>& dlgArrangeAll::Captions() {
  static const std::vector<std::string> captions = {"Cascade", "Minimize All", "Restore All", "Close All",
                                                    "Close All Except This"};
  return captions;
}

void dlgArrangeAll::Apply(int32_t choice, knMainController& main, knFrame& self) {
  // A copy: closing a frame removes its record.
  const std::vector<knMainController::OpenFile> frames = main.GetOpenFilesVector();
  const knSize size{knMainController::DEFAULT_WIDTH, knMainController::DEFAULT_HEIGHT};
  switch (choice) {
    case kMinimizeAll:
      for (const auto& r : frames) r.theStartForm->Minimize();
      break;
    case kRestoreAll:
      for (const auto& r : frames) r.theStartForm->Restore();
      break;
    case kCloseAll:
    case kCloseAllExceptThis:
      // Going backwards closes the newest list entries first; self is recognised by its address.
      for (auto it = frames.rbegin(); it != frames.rend(); ++it)
        if (choice == kCloseAll || it->theStartForm != &self) it->theStartForm->Close();
      break;
    // Cascade, and also any number that is not a known choice.
    default: {
      // One position more than the list is long, so self has a place even if it is not in the
      // list.
      const std::vector<knPoint> points = knStartFrameModel::CascadePositions(static_cast<int>(frames.size()) + 1);
      size_t k = 0;
      for (const auto& r : frames) {
        if (r.theStartForm == &self) continue;
        r.theStartForm->SetBounds(points[k++], size);
        r.theStartForm->Show();
      }
      self.SetBounds(points[k], size);
      self.Show();
      break;
    }
  }
}
