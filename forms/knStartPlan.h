#pragma once
// knStartPlan: what the program does with its command line, decided before
// any window exists: whether a further instance may start beside a running
// one ("-MULT"), what a second instance hands over to the first, the file
// of the first frame and its kind, and the batch switch.
//
//   no argument, "-MULT" alone        start page (a further instance with
//                                     "-MULT")
//   FILE                              FILE in the first frame: a session
//                                     frame for ".kns", an output frame for
//                                     ".kno", else the start page
//   X "-MULT"                         start page, further instance allowed
//   "-f" | "-fe" LIST                 batch over the list file's sessions
//   "-fes" | "-fesx" FILE             batch of the one session FILE
//   anything else                     start page
//
// Comparisons of switches are exact and case-sensitive; extensions are
// compared without regard to case. Arguments are UTF-8 bytes, unchanged.
// Plain values; no state.

#include <string>
#include <vector>

#include "forms/knFrameKind.h"

struct knStartPlan {
  // The single-instance guard is lifted for this process.
  bool multipleInstancesAllowed = false;
  // What a second instance hands to the running one: the first argument
  // (a relative path made absolute in the current folder, when one is
  // given) cut to at most kMaxHandOverBytes bytes on a UTF-8 boundary (""
  // for none).
  std::string handOver;
  // A single argument other than "-MULT": the file named on the command line.
  bool fileToOpen = false;
  std::string fileName;
  knStartType firstFrameKind = knStartType::StartPage;
  // Batch switches; batchPath is the list file or the one session.
  bool batch = false;
  std::string batchPath;
  bool batchExport = false;
  bool batchSingle = false;
  bool batchDebugLog = false;

  // The longest path the system opens (PATH_MAX with its NUL).
  static constexpr size_t kMaxHandOverBytes = 4095;

  // The plan of an argument list without the program name; currentFolder
  // (absolute, "" for none) completes a relative path handed over.
  static knStartPlan FromArguments(const std::vector<std::string>& args, const std::string& currentFolder = "");
  // text cut to at most maxBytes bytes, never inside a UTF-8 sequence.
  static std::string CutOnUtf8Boundary(const std::string& text, size_t maxBytes);
  // True for the switches a hand-over carries no file in ("-MULT", "-f",
  // "-fe", "-fes", "-fesx").
  static bool IsSwitch(const std::string& argument);
};
