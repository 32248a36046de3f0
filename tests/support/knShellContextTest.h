#pragma once
// A temporary folder with a shell context over a scripted prompter and a
// fake downloader: the site "https://site.test", the user data folder
// <folder>/data.

#include "forms/knShellContext.h"
#include "support/TkTestSupport.h"
#include "support/knFakeDownloader.h"
#include "support/knScriptedPrompter.h"

namespace tktest {

class knShellContextTest : public TempDir {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    context_.prompter = &prompter_;
    context_.downloader = &downloader_;
    context_.siteAddress = "https://site.test";
    context_.userDataFolder = PathOf("data");
  }
  knScriptedPrompter prompter_;
  knFakeDownloader downloader_;
  knShellContext context_;
};

}  // namespace tktest
