/*
 * Building the services object fills the global shell context from two environment variables and
 * the stored preferences; the test reads it while the object lives and again after its scope ends.
 */
#include "ui/knQtShellServices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "forms/knRegistry.h"
#include "forms/knShellContext.h"
#include "support/TkTestSupport.h"

namespace {

class knQtShellServicesTest : public tktest::TempDir {};

TEST_F(knQtShellServicesTest, FoldersComeFromTheEnvironmentAndTheSiteFromThePreferences) {
  setenv("TRENDKNOT_CONFIG_DIR", PathOf("config").c_str(), 1);
  setenv("TRENDKNOT_DATA_DIR", PathOf("data").c_str(), 1);
  // Stored before the services are built, so that the context can pick it up, there without the
  // trailing slash.
  knRegistry(KnString(PathOf("config").c_str()), KnString(PathOf("data").c_str()))
      .SetSiteAddress(KnString("http://127.0.0.1:9/"));
  {
    knQtShellServices services;
    const knShellContext& context = knGetShellContext();
    EXPECT_NE(context.prompter, nullptr);
    EXPECT_NE(context.downloader, nullptr);
    EXPECT_NE(context.dialogs, nullptr);
    EXPECT_EQ(context.userDataFolder, PathOf("data"));
    EXPECT_EQ(context.siteAddress, "http://127.0.0.1:9");
    EXPECT_EQ(std::string(knRegistry().GetPath()), PathOf("config") + "/Settings.ini");
  }
  EXPECT_EQ(knGetShellContext().prompter, nullptr);
  // These folders are static and the environment is process-wide, so both are cleared for later
  // tests.
  knRegistry::SetFolders(KnString(), KnString());
  unsetenv("TRENDKNOT_CONFIG_DIR");
  unsetenv("TRENDKNOT_DATA_DIR");
}

}  // namespace
