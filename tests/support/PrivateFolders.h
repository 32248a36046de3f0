#pragma once
// A temporary folder whose config/ and data/ subfolders stand in for the
// user's settings and data folders (TRENDKNOT_CONFIG_DIR, TRENDKNOT_DATA_DIR).

#include <stdlib.h>

#include "support/TkTestSupport.h"

namespace tktest {

class PrivateFolders : public TempDir {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    setenv("TRENDKNOT_CONFIG_DIR", PathOf("config").c_str(), 1);
    setenv("TRENDKNOT_DATA_DIR", PathOf("data").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("TRENDKNOT_CONFIG_DIR");
    unsetenv("TRENDKNOT_DATA_DIR");
    TempDir::TearDown();
  }
};

}  // namespace tktest
