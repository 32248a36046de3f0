/*
 * Keeps a check mark for each value label of the session's by-variables and converts between these
 * marks and lists of (name, value) pairs. The constructor copies names and labels, so later
 * session changes do not show here. In each entry, values and checked run in parallel and must
 * keep the same length. Ok only validates; the caller fetches the result with
 * GetListOfByVarsToDisplay.
 */
#include "forms/dlgByVarFilter.h"

#include "core/KnFormat.h"
#include "display/knCohortRecordLayout.h"
#include "platform/knPrompter.h"
#include "session/knSession.h"
#include "session/knVariable.h"

dlgByVarFilter::dlgByVarFilter(knPrompter& prompter, const knSession& session) : prompter_(prompter) {
  // The by-variables a run appends for its analysis type and kind of data.
  const knCohortRecordLayout layout(session);
  // The appended by-variables are taken to be the last ones, so lowering the count leaves them
  // out. With 4 by-variables in a jump run that is not a delay run, the loop stops after index 2.
  const int32_t appended = (layout.IsJCR() ? 1 : 0) + (layout.IsDelay() ? 1 : 0);
  const int32_t n = session.GetNumByVars() - appended;
  for (int16_t b = 0; b < n; ++b) {
    const knVariable& variable = session.GetByVar(b);
    ByVariable node;
    node.name = variable.GetName();
    if (variable.HasFormat()) {
      const KnFormat* format = variable.GetFormat();
      for (int32_t i = 0; i < format->GetNumLines(); ++i) node.values.push_back(format->GetLabel(i).GetCString());
    }
    node.checked.assign(node.values.size(), true);
    byVars_.push_back(std::move(node));
  }
}

// An index outside the list is ignored, so a call with no by-variable shown changes nothing.
void dlgByVarFilter::SetAll(int32_t b, bool checked) {
  if (b < 0 || b >= static_cast<int32_t>(byVars_.size())) return;
  ByVariable& node = byVars_[static_cast<size_t>(b)];
  node.checked.assign(node.values.size(), checked);
}

void dlgByVarFilter::SetChecked(int32_t b, int32_t value, bool checked) {
  if (b < 0 || b >= static_cast<int32_t>(byVars_.size())) return;
  ByVariable& node = byVars_[static_cast<size_t>(b)];
  if (value >= 0 && value < static_cast<int32_t>(node.checked.size())) node.checked[static_cast<size_t>(value)] = checked;
}

void dlgByVarFilter::SetListOfByVarsToDisplay(const std::vector<std::string>& names,
                                              const std::vector<std::string>& values) {
  for (ByVariable& node : byVars_) node.checked.assign(node.values.size(), false);
  // The two lists are read in step; a surplus in the longer one is ignored, as are pairs that
  // match no entry.
  for (size_t p = 0; p < names.size() && p < values.size(); ++p) {
    for (ByVariable& node : byVars_) {
      if (node.name != names[p]) continue;
      for (size_t v = 0; v < node.values.size(); ++v)
        if (node.values[v] == values[p]) node.checked[v] = true;
    }
  }
}

bool dlgByVarFilter::Ok() {
  for (const ByVariable& node : byVars_) {
    bool any = false;
    // One checked value is enough, but each by-variable needs its own.
    for (bool c : node.checked) any = any || c;
    if (!any) {
      prompter_.Message(kNoValueMessage, kNoValueCaption, knButtons::Ok, knIcon::Warning);
      return false;
    }
  }
  return true;
}

void dlgByVarFilter::GetListOfByVarsToDisplay(std::vector<std::string>& names, std::vector<std::string>& values) const {
  names.clear();
  values.clear();
  for (const ByVariable& node : byVars_) {
    for (size_t v = 0; v < node.values.size(); ++v) {
      if (!node.checked[v]) continue;
      // The name is repeated for each checked value, so both lists have equal length and can go
      // back into SetListOfByVarsToDisplay.
      names.push_back(node.name);
      values.push_back(node.values[v]);
    }
  }
}
