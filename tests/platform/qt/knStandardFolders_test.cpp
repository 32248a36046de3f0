/*
 * Sets and then removes two environment variables to compare the redirected folders with the
 * defaults.
 */
#include "platform/qt/knStandardFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(knStandardFolders, EnvironmentRedirectsBothFolders) {
  setenv("TRENDKNOT_CONFIG_DIR", "/tmp/tk-config", 1);
  setenv("TRENDKNOT_DATA_DIR", "/tmp/tk-data", 1);
  EXPECT_EQ(knConfigFolder(), "/tmp/tk-config");
  EXPECT_EQ(knUserDataFolder(), "/tmp/tk-data");
  unsetenv("TRENDKNOT_CONFIG_DIR");
  unsetenv("TRENDKNOT_DATA_DIR");
  const std::string config = knConfigFolder();
  const std::string data = knUserDataFolder();
  // "/Trendknot" has 10 characters; a size above 10 keeps the substr start from wrapping around
  // and demands a parent folder before it.
  EXPECT_TRUE(config.size() > 10 && config.substr(config.size() - 10) == "/Trendknot") << config;
  EXPECT_TRUE(data.size() > 10 && data.substr(data.size() - 10) == "/Trendknot") << data;
  EXPECT_NE(config, data);
}

}  // namespace
