/*
 * Builds the list of names the user picks from and turns the pick into a by-variable of the
 * session. Entry i stands for session variable i, so the selected index serves both lists. Entries
 * beyond the session's variables are shown, but Ok refuses them.
 */
#include "forms/dlgAddByVariable.h"

#include "core/KnException.h"
#include "platform/knPrompter.h"
#include "session/knSession.h"

dlgAddByVariable::dlgAddByVariable(knPrompter& prompter, knSession* session,
                                   const std::vector<std::string>& columnNames)
    : prompter_(prompter), session_(session) {
  if (session == nullptr) KnException::Generate("Null pointer passed to constructor.", "dlgAddByVariable");
  for (int16_t i = 0; i < session->GetNumVars(); ++i) {
    const size_t column = static_cast<size_t>(i);
    // An empty column name counts as missing and falls back to the variable's own name.
    entries_.push_back(column < columnNames.size() && !columnNames[column].empty() ? columnNames[column]
                                                                                 : session->GetVar(i).GetName());
  }
  for (size_t i = static_cast<size_t>(session->GetNumVars()); i < columnNames.size(); ++i) {
    entries_.push_back("<MISSING HEADER>");
  }
}

bool dlgAddByVariable::Ok() {
  if (selected < 0 || selected >= session_->GetNumVars()) {
    prompter_.Message("You must select at least one variable to add.", "Note", knButtons::Ok, knIcon::Information);
    return false;
  }
  knVariable& variable = session_->GetVar(static_cast<int16_t>(selected));
  // Copied before the rename, so that the handler can restore it when either SetName or AddByVar
  // throws.
  const KnString oldName = variable.GetName();
  try {
    // The rename comes first, so AddByVar receives the variable under its entry's name.
    variable.SetName(KnString(entries_[static_cast<size_t>(selected)].c_str()));
    session_->AddByVar(variable);
  } catch (KnException& e) {
    // Refused (a column that already is a by-variable): the dialog stays
    // open and the variable keeps its name.
    variable.SetName(oldName);
    prompter_.Message(e.GetErrorMessage(), "Trendknot", knButtons::Ok, knIcon::Information);
    return false;
  }
  return true;
}
