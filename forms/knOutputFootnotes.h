#pragma once
// The output window's overall footnote under the tabs: the program version
// that wrote the output, the model selection method and, for calculated
// crude or age-adjusted rates, their rate base ("Rates are per: 100,000.").
// The version part is left out when the session names no version.
// Thread safety: plain function.

#include <string>

class knSession;

std::string knOverallFootnote(const knSession& session);

// The help topic of the "See Help to Learn More" link under the Trends
// tab's APC footnote (aapc false) or AAPC footnote (aapc true): 40 for
// empirical-quantile intervals, else 44 under the APCs and 0 under the
// AAPCs.
int knSeeHelpTopic(bool aapc, int ciMethod);
