#pragma once
// The shell context of a test that opens help topics: the test's prompter
// (which records the addresses opened), a fake downloader with the network
// up and the site "https://site.test"; the context before is restored when
// the object goes. HelpTopicUrl gives the address a topic opens.

#include <string>

#include "forms/knShellContext.h"
#include "forms/knSite.h"
#include "support/knFakeDownloader.h"
#include "support/knScriptedPrompter.h"

namespace tktest {

class knHelpContext {
 public:
  static constexpr const char* kSite = "https://site.test";

  explicit knHelpContext(knScriptedPrompter& prompter) : saved_(knGetShellContext()) {
    knShellContext context;
    context.prompter = &prompter;
    context.downloader = &downloader_;
    context.siteAddress = kSite;
    knSetShellContext(context);
  }
  ~knHelpContext() { knSetShellContext(saved_); }
  knHelpContext(const knHelpContext&) = delete;
  knHelpContext& operator=(const knHelpContext&) = delete;

  static std::string HelpTopicUrl(int topic) { return knSite::Address(kSite, knSite::HelpTopicPath(topic)); }

 private:
  knShellContext saved_;
  knFakeDownloader downloader_;
};

}  // namespace tktest
