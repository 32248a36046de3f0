#pragma once
// knGridTitles: the fixed titles of the result grids' title labels, as the
// output window shows them above its grids (the display manager shows and
// hides these labels; the few titles it writes itself, such as the APC and
// AAPC titles, are not here). Titles that name the interval or the MADWD
// take the session's interval abbreviation.
// Thread safety: stateless.

#include <string>

class knSession;

class knGridTitles {
 public:
  // The title of label iLabel (knOutputDisplayManager::LabelControlsInvolved),
  // "" for a label without a fixed title.
  static std::string Get(int iLabel, const knSession& session);
};
