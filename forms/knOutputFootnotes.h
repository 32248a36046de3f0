#pragma once
// The output window's overall footnote under the tabs: the program version
// that wrote the output, the model selection method and, for calculated
// crude or age-adjusted rates, their rate base ("Rates are per: 100,000.").
// The version part is left out when the session names no version.
// Thread safety: plain function.

#include <string>

class knSession;

std::string knOverallFootnote(const knSession& session);
