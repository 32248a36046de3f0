#pragma once
// The Session page's commands that work on a session without its window:
// the session preferences (SessionPreferencesClick), and printing the
// session parameters (PrintSession) through a printer that the program sets
// (ui/knReportSessionPrinter: the report window). Until a printer is set, a
// stand-in says that the report is not available.
//
// Ownership: the printer set is borrowed and must outlive its use (set it
// back to null before it goes). Thread safety: user-interface thread.

#include <functional>
#include <string>

#include "forms/dlgSessionPreferences.h"

class knPrompter;
class knSession;

// SessionPreferencesClick: the "Session Preferences" dialog over the
// session, shown by show (true for OK); OK writes its options into the
// session. True when the session was changed.
bool SessionPreferencesClick(knSession& session, knPrompter& prompter,
                             const std::function<bool(dlgSessionPreferences&)>& show);

// Prints the session parameters (the session-only report).
class knSessionPrinter {
 public:
  virtual ~knSessionPrinter() = default;
  // windowText: the session window's text, the report window's title.
  virtual void PrintSession(knSession& session, const std::string& windowText) = 0;
};

// Says, through its prompter, that the report cannot be shown.
class knSessionPrinterStandIn : public knSessionPrinter {
 public:
  static constexpr const char* kMessage =
      "The report window is not available in this version of Trendknot: the session parameters cannot be "
      "printed yet.";
  explicit knSessionPrinterStandIn(knPrompter* prompter) : prompter_(prompter) {}
  void PrintSession(knSession& session, const std::string& windowText) override;

 private:
  knPrompter* prompter_;
};

// The printer of the Session page's Print; set null for the stand-in over
// the shell context's prompter.
void knSetSessionPrinter(knSessionPrinter* printer);
knSessionPrinter& knGetSessionPrinter();
