#pragma once
// The desktop services and places every window of the shell uses: the
// prompter, the downloader, the notice dialogs, the web site's address, the
// user data folder and the help document. The program fills one context at
// start-up (ui/knQtShellServices.h); tests fill their own and pass it to the
// overloads that take one. Members may be null: a missing prompter or
// downloader makes the services that need it do nothing.
// Thread safety: user-interface thread only.

#include <string>

class knPrompter;
class knDownloader;
class knNoticeDialogs;

struct knShellContext {
  knPrompter* prompter = nullptr;
  knDownloader* downloader = nullptr;
  knNoticeDialogs* dialogs = nullptr;
  std::string siteAddress;     // e.g. "https://trendknot.example.org", no trailing "/"
  std::string userDataFolder;  // the XDG data location's Trendknot folder
  // The samples that come with the program; "" for their place beside or
  // under the program (knSampleSessions::BundledFolder).
  std::string bundledSampleFolder;
  // Transfers that receive nothing for this long are given up.
  int downloadTimeoutMs = 15000;
  // The help document: the downloaded copy in the user data folder.
  std::string HelpDocumentPath() const;
  // Holds the downloaded version file, the features document and the samples.
  std::string UpdateFolder() const { return userDataFolder; }
  std::string SampleFolder() const { return userDataFolder + "/Sample"; }
};

// The program's context; empty until knSetShellContext.
knShellContext& knGetShellContext();
void knSetShellContext(const knShellContext& context);
