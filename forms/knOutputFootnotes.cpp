/*
 * Builds the footnote text from what the session stores and picks a help topic number. The parts
 * are joined in a fixed order, version, model selection method, rate base, and each is left out
 * when the session gives nothing usable for it, so the result may be empty. The session is only
 * read.
 */
#include "forms/knOutputFootnotes.h"

#include <algorithm>

#include "core/KnString.h"
#include "forms/frmSessionText.h"
#include "session/knSession.h"

std::string knOverallFootnote(const knSession& session) {
  using S = knSession;
  KnString version;
  session.GetString(S::SV_PROGRAM_VERSION, version);
  std::string number = version.GetCString() != nullptr ? version.GetCString() : "";
  number.erase(std::remove(number.begin(), number.end(), 'V'), number.end());
  // An output whose session names no version (made from an INI dictionary)
  // shows none.
  std::string text = number.empty() ? std::string() : "Trendknot Version " + number + ".   ";
  // The stored method number is the index into this table, so the order of the entries must not
  // change: 0 gives the permutation test, 3 gives BIC3, and a number outside 0 to 6 adds no text.
  static const char* const kMethods[] = {"Model Selection Method: Permutation Test.   ",
                                         "Model Selection Method: BIC.   ",
                                         "Model Selection Method: Modified BIC.   ",
                                         "Model Selection Method: BIC3.   ",
                                         "Model Selection Method: Data Dependent Selection.   ",
                                         "Model Selection Method : Weighted BIC-Alt.   ",
                                         "Model Selection Method: Weighted BIC.   "};
  const int method = session.GetInt(S::NV_MODEL_SELECTION);
  if (method >= 0 && method < 7) text += kMethods[method];
  const int type = session.GetInt(S::NV_DEPVAR_TYPE);
  const int base = session.GetInt(S::NV_RATES_PER_N);
  if (base != 0 && session.GetBool(S::NV_DEPVAR_CALCULATED) && (type == S::DV_CRUDE_RATE || type == S::DV_AGE_ADJUSTED_RATE))
    text += "Rates are per: " + frmSessionText::WithThousandsCommas(base) + ".";
  return text;
}

int knSeeHelpTopic(bool aapc, int ciMethod) {
  if (ciMethod == knSession::CI_EMPIRICAL_QUANTILE) return 40;
  return aapc ? 0 : 44;
}
