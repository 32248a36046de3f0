#pragma once
// The kinds of document frame (StartType) and the small geometry values the
// frames and their controller share.

enum class knStartType {
  StartPage = 0,         // first frame of the program, New Window
  SessionFromFile = 1,   // a session, template, dictionary or data file
  OutputFromFile = 2,    // a ".kno" file
  OutputOfRun = 3,       // the output a run produced
  SessionFromOutput = 4  // a session retrieved from an output
};

// A point or a size in device-independent pixels.
struct knPoint {
  int x = 0;
  int y = 0;
  bool operator==(const knPoint&) const = default;
};

struct knSize {
  int width = 0;
  int height = 0;
  bool operator==(const knSize&) const = default;
};
