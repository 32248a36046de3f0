#pragma once
// dlgAddByVariable: the form model of "Add By Variable": one entry per
// session variable (the column name when there is one, else the variable's
// name; further column names appear as "<MISSING HEADER>"); OK adds the
// chosen variable, named after its entry, as a by-variable.
// Ownership: borrows the session and the prompter. One thread.

#include <cstdint>
#include <string>
#include <vector>

class knPrompter;
class knSession;

class dlgAddByVariable {
 public:
  // A null session raises "Null pointer passed to constructor.".
  dlgAddByVariable(knPrompter& prompter, knSession* session, const std::vector<std::string>& columnNames);
  const std::vector<std::string>& GetEntries() const { return entries_; }
  int32_t selected = -1;
  // OK (or double-click): false with the note when nothing is chosen, and
  // with the session's message when the session refuses the column (one
  // that already is a by-variable).
  bool Ok();

 private:
  knPrompter& prompter_;
  knSession* session_;
  std::vector<std::string> entries_;
};
