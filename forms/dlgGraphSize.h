#pragma once
// dlgGraphSize: the rules of the "Graph Size" dialog, which asks for the
// pixel size of one high-resolution graph image: the width and height boxes
// (at most 5 characters) start from "Export Data Options" (a missing value
// shows 1024 x 768); OK checks them as the export dialog does and keeps them
// in giGraphWidth and giGraphHeight.
//
// Thread safety: user-interface thread only.

#include <cstdint>
#include <string>

class knPrompter;

class dlgGraphSize {
 public:
  static constexpr int kMaxLength = 5;

  dlgGraphSize();

  std::string widthText, heightText;
  int32_t giGraphWidth = 1024;
  int32_t giGraphHeight = 768;

  // True closes the dialog with OK; false (after the warning) keeps it open.
  bool Ok(knPrompter& prompter);
};
