#pragma once
// dlgArrangeAll: the form model of "Arrange Windows", opened by the View
// page's "Arrange All": one of five arrangements of the open frames, and
// applying it. With none chosen the result is Cascade.
//
// Cascade puts every other frame at (34 k, 34 k) for k = 0, 1, ... in the
// order of the open-file list, 947 x 741, each brought to the front, and
// this frame last (on top) at the next step; Minimize All and Restore All
// change every frame; Close All closes every frame from the last to the
// first, Close All Except This all the others, each through its closing
// rules (a frame may refuse).
// Ownership: Apply borrows the controller and the frames. One thread (the
// interface thread).

#include <cstdint>
#include <string>
#include <vector>

class knFrame;
class knMainController;

class dlgArrangeAll {
 public:
  enum Choice : int32_t { kCascade = 0, kMinimizeAll = 1, kRestoreAll = 2, kCloseAll = 3, kCloseAllExceptThis = 4 };
  static constexpr const char* kTitle = "Arrange Windows";
  // The radio buttons' captions, by choice.
  static const std::vector<std::string>& Captions();

  void Choose(int32_t choice) { chosen_ = choice; }
  int32_t GetResult() const { return chosen_ >= kCascade && chosen_ <= kCloseAllExceptThis ? chosen_ : kCascade; }

  // Applies an arrangement to the controller's open frames; self is the
  // frame whose View page asked.
  static void Apply(int32_t choice, knMainController& main, knFrame& self);

 private:
  int32_t chosen_ = -1;
};
