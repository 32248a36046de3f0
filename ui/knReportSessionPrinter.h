#pragma once
// knReportSessionPrinter: the session printer of the program: the report
// window (OpenReportWindow, session print) over a results object made on a
// copy of the session, titled with the session window's text. The results
// object lives as long as the report window that reads it.
//
// Ownership: borrows the prompter; each report window owns its results
// object. Thread safety: user-interface thread.

#include "forms/knSessionCommands.h"

class knPrompter;

class knReportSessionPrinter : public knSessionPrinter {
 public:
  explicit knReportSessionPrinter(knPrompter& prompter) : prompter_(prompter) {}
  void PrintSession(knSession& session, const std::string& windowText) override;

 private:
  knPrompter& prompter_;
};
