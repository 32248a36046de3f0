#pragma once
// The desktop services and places every window of the shell uses: the
// prompter, the downloader, the notice dialogs, the preferences, the web
// site's address, the user data folder and the help document. The program fills one context at
// start-up (ui/knQtShellServices.h); tests fill their own and pass it to the
// overloads that take one. Members may be null: a missing prompter or
// downloader makes the services that need it do nothing.
// Thread safety: user-interface thread only.

#include <string>

class knPrompter;
class knDownloader;
class knNoticeDialogs;
class knRegistry;

struct knShellContext {
  knPrompter* prompter = nullptr;
  knDownloader* downloader = nullptr;
  knNoticeDialogs* dialogs = nullptr;
  // The program's preferences, made once at start-up.
  knRegistry* settings = nullptr;
  std::string siteAddress;     // e.g. "https://trendknot.example.org", no trailing "/"
  std::string userDataFolder;  // the XDG data location's Trendknot folder
  // The samples that come with the program; "" for their place beside or
  // under the program (knSampleSessions::BundledFolder).
  std::string bundledSampleFolder;
  // Transfers that receive nothing for this long are given up.
  int downloadTimeoutMs = 15000;
  // The help document: the downloaded copy in the user data folder.
  std::string HelpDocumentPath() const;
  // The preferences: settings, or without it one object over the file of
  // knRegistry::GetConfigFolder() (made again when the folders change).
  // Raises the KnException of a file that cannot be made.
  knRegistry& Settings() const;
  // Holds the downloaded version file, the features document and the samples.
  std::string UpdateFolder() const { return userDataFolder; }
  std::string SampleFolder() const { return userDataFolder + "/Sample"; }
};

// The program's context; empty until knSetShellContext.
knShellContext& knGetShellContext();
void knSetShellContext(const knShellContext& context);
