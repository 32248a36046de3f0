#pragma once
// knGridColumnHeaders: the fixed column headers the result grids are created
// with (the loaders of knOutputDisplayManager replace some of them). The
// off-screen cache holds only the headers a loader set; a reader that wants
// every header falls back on these.
// Thread safety: stateless.

#include <string>

class knGridColumnHeaders {
 public:
  // The fixed header of column iCol of grid iGrid
  // (knOutputDisplayManager::GridControlsInvolved), "" when it has none.
  static std::string Get(int iGrid, int iCol);
};
