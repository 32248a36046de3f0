#include "input/dictionary/IniSessionOptions.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/KnCLocaleScope.h"
#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnIniSection.h"
#include "core/KnString.h"
#include "input/dictionary/XSExportDict.h"
#include "input/dictionary/knSessionFromDictionary.h"
#include "session/ExcludedDataPointValue.h"
#include "session/knSession.h"

namespace {

constexpr const char* kClass = "IniSessionOptions";
constexpr const char* kValueSource = "XSExportDict";

enum class Kind {
  Integer,    // atoi of the value
  Double,     // atof of the value
  TrueFalse,  // "true" (any case) 1, any other value 0
  Words,      // the lowercased value looked up in the words
  Present,    // any non-empty value sets `otherWords`
};

// Any word not in the list leaves the option as it is.
constexpr int32_t kIgnore = INT32_MIN;
// Any word not in the list stops with the 'Model' message.
constexpr int32_t kRefuse = INT32_MIN + 1;

struct Word {
  const char* word;
  int32_t code;
};

struct Rule {
  const char* key;
  int32_t option;  // knSession::NumericVar
  Kind kind;
  std::vector<Word> words;
  int32_t otherWords;  // the code of a word not listed, kIgnore or kRefuse
};

// INI keys onto session options. A key may set several options (one row
// each, in this order).
const std::vector<Rule>& Rules() {
  using S = knSession;
  static const std::vector<Rule> rules = {
      {"model", S::NV_LOG_MODEL, Kind::Words, {{"ln", 1}, {"log", 1}, {"linear", 0}, {"lin", 0}}, kRefuse},
      {"variance covariance matrix field delimiter", S::NV_VCV_DELIMITER, Kind::Words,
       {{"tab", S::DELIM_TAB}, {"space", S::DELIM_SPACE}, {"comma", S::DELIM_COMMA},
        {"semi-colon", S::DELIM_SEMICOLON}},
       kIgnore},
      {"minimum trendknots", S::NV_MIN_KNOTS, Kind::Integer, {}, kIgnore},
      {"maximum trendknots", S::NV_MAX_KNOTS, Kind::Integer, {}, kIgnore},
      {"data shift", S::NV_SHIFT_DATA_POINTS, Kind::Double, {}, kIgnore},
      {"run type", S::NV_DEPVAR_CALCULATED, Kind::Words, {{"calculated", 1}}, 0},
      {"het error", S::NV_HETEROSCEDASTICITY, Kind::Words,
       {{"constant variance", S::HETER_CONSTANT}, {"poisson count", S::HETER_POISSON},
        {"standard error", S::HETER_STANDARD_ERROR}, {"poisson rate", S::HETER_POISSON_CRUDE_RATE}},
       kIgnore},
      {"pairwise", S::NV_ADVANCED_ANALYSIS, Kind::Present, {}, 1},
      {"pairwise", S::NV_COMPARISON_TYPE, Kind::Words, {{"parallel", S::COMPARE_PARALLEL}}, S::COMPARE_COINCIDENT},
      {"pairwise significance level", S::NV_PAIRWISE_ALPHA, Kind::Double, {}, kIgnore},
      {"pairwise number of permutations", S::NV_PAIRWISE_PERMUTATIONS, Kind::Integer, {}, kIgnore},
      {"method", S::NV_FIT_METHOD, Kind::Words, {{"grid", S::METHOD_GRID_SEARCH}, {"hudsons", S::METHOD_HUDSON}},
       kIgnore},
      {"min obs end", S::NV_MIN_OBS_END, Kind::Integer, {}, kIgnore},
      {"min obs between", S::NV_MIN_OBS_BETWEEN, Kind::Integer, {}, kIgnore},
      {"num obs between", S::NV_GRID_POINTS_BETWEEN, Kind::Integer, {}, kIgnore},
      {"model selection method", S::NV_MODEL_SELECTION, Kind::Words,
       {{"permutation test", S::SEL_PERMUTATION}, {"bic", S::SEL_BIC}, {"mbic", S::SEL_MBIC}, {"bic3", S::SEL_BIC3},
        {"data dependent selection", S::SEL_DATA_DEPENDENT}, {"wbic-alt", S::SEL_WBIC_ALT}, {"wbic", S::SEL_WBIC}},
       kIgnore},
      {"permutations significance level", S::NV_PERM_OVERALL_ALPHA, Kind::Double, {}, kIgnore},
      {"num permutations", S::NV_NUM_PERMUTATIONS, Kind::Integer, {}, kIgnore},
      {"early stopping", S::NV_PERM_PVALUE_METHOD, Kind::Words, {{"b-value", 0}, {"curtailed", 1}, {"fixed", 2}},
       kIgnore},
      {"rates per n", S::NV_RATES_PER_N, Kind::Integer, {}, kIgnore},
      {"ci method", S::NV_CI_METHOD, Kind::Words,
       {{"parametric", S::CI_PARAMETRIC}, {"empirical quantile", S::CI_EMPIRICAL_QUANTILE},
        {"empirical quantile fsm only", S::CI_EMPIRICAL_QUANTILE}},
       kIgnore},
      {"ci method", S::NV_EMPQ_FINAL_MODEL_ONLY, Kind::Words, {{"empirical quantile fsm only", 1}}, 0},
      {"number of resamples", S::NV_NUM_RESAMPLES, Kind::Integer, {}, kIgnore},
      {"delay type", S::NV_DELAY_MODE, Kind::Words,
       {{"non-delay", S::DELAY_NONE}, {"delay", S::DELAY_ADJUSTED}, {"both", S::DELAY_AND_NON_DELAY}}, kIgnore},
      {"jump location", S::NV_JUMP_LOCATION, Kind::Double, {}, kIgnore},
      {"comparability ratio value", S::NV_COMPARABILITY_RATIO, Kind::Double, {}, kIgnore},
      {"cr variance", S::NV_CR_VARIANCE, Kind::Double, {}, kIgnore},
      {"trendknot alpha level", S::NV_KNOT_SIG_LEVEL, Kind::Double, {}, kIgnore},
      {"apc alpha level", S::NV_APC_SIG_LEVEL, Kind::Double, {}, kIgnore},
      {"aapc alpha level", S::NV_AAPC_SIG_LEVEL, Kind::Double, {}, kIgnore},
      {"jump cr alpha level", S::NV_JUMP_CR_SIG_LEVEL, Kind::Double, {}, kIgnore},
      {"random number generator seed", S::NV_PERM_SEED, Kind::Integer, {}, kIgnore},
      {"empirical quantile seed", S::NV_EMPQ_SEED, Kind::Integer, {}, kIgnore},
      {"empirical quantile seed type", S::NV_EMPQ_SEED_TYPE, Kind::Words, {{"constant", S::EMPQ_SEED_CONSTANT}},
       S::EMPQ_SEED_VARYING},
      {"madwd", S::NV_MADWD, Kind::TrueFalse, {}, kIgnore},
      {"madwd psi value", S::NV_MADWD_MIN_PPD, Kind::Double, {}, kIgnore},
  };
  return rules;
}

KnString Value(const KnIniSection& section, const char* key) {
  KnString value;
  section.GetString(value, key);
  return value;
}

KnString Lower(KnString value) {
  value.ToLowercase();
  return value;
}

// atoi: leading blanks, a sign and digits; held at the 32-bit limits.
int32_t TextToInt(const KnString& text) {
  const long value = std::strtol(text.GetCString(), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

double TextToDouble(const KnString& text) {
  KnCLocaleScope cLocale;
  return std::strtod(text.GetCString(), nullptr);
}

// Sets the option by its type (boolean, double or integer).
void SetOption(knSession& session, int32_t option, double value) {
  switch (knSession::GetOptionType(option)) {
    case 1:
      session.SetBool(option, value != 0.0);
      break;
    case 2:
      session.SetDouble(option, value);
      break;
    default:
      session.SetInt(option, static_cast<int32_t>(value));
      break;
  }
}

void ApplyRule(const Rule& rule, const KnString& value, const KnString& fileName, knSession& session) {
  switch (rule.kind) {
    case Kind::Integer:
      SetOption(session, rule.option, TextToInt(value));
      return;
    case Kind::Double:
      SetOption(session, rule.option, TextToDouble(value));
      return;
    case Kind::TrueFalse:
      SetOption(session, rule.option, Lower(value) == "true" ? 1 : 0);
      return;
    case Kind::Present:
      SetOption(session, rule.option, rule.otherWords);
      return;
    case Kind::Words: {
      const KnString word = Lower(value);
      for (const Word& w : rule.words) {
        if (word == w.word) {
          SetOption(session, rule.option, w.code);
          return;
        }
      }
      if (rule.otherWords == kRefuse) {
        KnException::Generatef("Error in ini file: %s.  %s is not a valid value for variable 'Model'.", kValueSource,
                               fileName.GetCString(), value.GetCString());
      }
      if (rule.otherWords != kIgnore) SetOption(session, rule.option, rule.otherWords);
      return;
    }
  }
}

// The response type, after the run type. The named words are their types;
// any other word is "Other", a response of no named kind. A calculated run
// computes its rates: there "Other" and a type left out are the age-adjusted
// rate when a column is typed "standard population", else the crude rate.
// Given responses of a type left out keep the type that the dependent
// column's heading names (e.g. "Age-Adjusted Rate"), else they are "Other".
void ApplyDependentVariableType(const KnIniSection& section, const XSExportDict& dict, knSession& session) {
  using S = knSession;
  const KnString word = Lower(Value(section, "dependent variable type"));
  const bool calculated = session.GetBool(S::NV_DEPVAR_CALCULATED);
  constexpr Word kTypes[] = {{"count", S::DV_COUNT},
                             {"crude rate", S::DV_CRUDE_RATE},
                             {"proportion", S::DV_PROPORTION},
                             {"percent", S::DV_PERCENT},
                             {"age-adjusted rate", S::DV_AGE_ADJUSTED_RATE}};
  for (const Word& w : kTypes) {
    if (word == w.word) {
      session.SetInt(S::NV_DEPVAR_TYPE, w.code);
      return;
    }
  }
  if (calculated) {
    session.SetInt(S::NV_DEPVAR_TYPE,
                   dict.GetStdPopulationPosition() >= 1 ? S::DV_AGE_ADJUSTED_RATE : S::DV_CRUDE_RATE);
    return;
  }
  int32_t type = S::DV_OTHER;
  const int32_t dependent = dict.GetDependentPosition();
  if (word.GetIsEmpty() && dependent >= 1 && dependent <= dict.GetNumVariables()) {
    switch (knSessionFromDictionary::GetStatType(KnString(dict.GetVariable(dependent).GetName()))) {
      case 0: type = S::DV_COUNT; break;  // COUNT
      case 2:                             // AGE-ADJUSTED RATE
      case 6: type = S::DV_AGE_ADJUSTED_RATE; break;
      case 3:                             // CRUDE RATE
      case 5: type = S::DV_CRUDE_RATE; break;
      default: break;
    }
  }
  session.SetInt(S::NV_DEPVAR_TYPE, type);
}

// The jump and comparability-ratio switches together give one analysis
// kind (a switch left out keeps its part of the current kind); written, they
// also make the run a jump / comparability-ratio run.
void ApplyJumpAndComparability(const KnIniSection& section, knSession& session) {
  using S = knSession;
  const KnString jump = Value(section, "jump model");
  const KnString ratio = Value(section, "comparability ratio");
  const KnString standard = Value(section, "include standard analysis");
  if (jump.GetIsEmpty() && ratio.GetIsEmpty() && standard.GetIsEmpty()) return;
  const int32_t current = session.GetInt(S::NV_JUMP_CR_MODEL);
  auto decide = [](const KnString& text, bool kept) { return text.GetIsEmpty() ? kept : Lower(text) == "true"; };
  const bool isJump = decide(jump, current == S::JC_JUMP || current == S::JC_JUMP_CR ||
                                       current == S::JC_JUMP_STANDARD || current == S::JC_JUMP_CR_STANDARD);
  const bool isRatio = decide(ratio, current == S::JC_CR || current == S::JC_JUMP_CR || current == S::JC_CR_STANDARD ||
                                         current == S::JC_JUMP_CR_STANDARD);
  const bool withStandard = decide(standard, current >= S::JC_JUMP_STANDARD);
  int32_t kind = S::JC_NONE;
  if (isJump && isRatio) {
    kind = withStandard ? S::JC_JUMP_CR_STANDARD : S::JC_JUMP_CR;
  } else if (isJump) {
    kind = withStandard ? S::JC_JUMP_STANDARD : S::JC_JUMP;
  } else if (isRatio) {
    kind = withStandard ? S::JC_CR_STANDARD : S::JC_CR;
  }
  session.SetInt(S::NV_JUMP_CR_MODEL, kind);
  if (kind != S::JC_NONE) session.SetInt(S::NV_ADVANCED_ANALYSIS, 3);
}

// "excluded data points": x values (as the data writes them) separated by
// commas, semicolons or blanks, left out of every fit. Each is an excluded
// point of the session; the verification gives each by-group its points
// with their responses. Rates calculated by the run have no response per
// line to show: the key is refused there.
void ApplyExcludedDataPoints(const KnIniSection& section, const KnString& fileName, knSession& session) {
  const KnString value = Value(section, "excluded data points");
  if (value.GetIsEmpty()) return;
  KnVector<ExcludedDataPointValue> group;
  std::string token;
  const std::string text = std::string(value.GetCString()) + " ";
  for (const char c : text) {
    if (c != ',' && c != ';' && c != ' ' && c != '\t') {
      token += c;
      continue;
    }
    if (token.empty()) continue;
    ExcludedDataPointValue point;
    point.xValue = token.c_str();
    group.AddElement(point);
    token.clear();
  }
  if (group.GetNumElements() == 0) return;
  if (session.GetBool(knSession::NV_DEPVAR_CALCULATED))
    KnException::Generatef("Error in ini file: %s.  \"excluded data points\" applies to responses given in the "
                           "data, not to rates the run calculates.",
                           kValueSource, fileName.GetCString());
  session.ClearExcludedDataPointsVector();
  for (const ExcludedDataPointValue& point : group) session.PushBackExcludedDataPoint(point.xValue);
  session.ClearAllExcludedDataPointValuesVector();
  session.AddExcludedDataPointValueVector(group);
  session.SetBool(knSession::NV_HAS_EXCLUDED_POINTS, true);
  session.SetInt(knSession::NV_NUM_EXCLUDED_POINTS, static_cast<int32_t>(group.GetNumElements()));
}

// "estimated" asks for an estimated autocorrelation; a number other than 0
// is the given autocorrelation parameter; 0 means uncorrelated errors.
void ApplyAutocorrelation(const KnIniSection& section, knSession& session) {
  const KnString value = Lower(Value(section, "autocorr errors"));
  if (value.GetIsEmpty()) return;
  if (value == "estimated") {
    session.SetInt(knSession::NV_AUTOCORRELATION, knSession::AC_ESTIMATED);
    return;
  }
  const double phi = TextToDouble(value);
  if (phi == 0.0) {
    session.SetInt(knSession::NV_AUTOCORRELATION, knSession::AC_UNCORRELATED);
  } else {
    session.SetInt(knSession::NV_AUTOCORRELATION, knSession::AC_GIVEN);
    session.SetDouble(knSession::NV_AUTOCORR_PHI, phi);
  }
}

// The column of the standard errors (standard-error model) or of the
// populations (Poisson-rate model), 1-based as the dictionary's variables.
void ApplyErrorVariableLocation(const KnIniSection& section, knSession& session) {
  const KnString value = Value(section, "het error variable location");
  if (value.GetIsEmpty()) return;
  const int32_t heter = session.GetInt(knSession::NV_HETEROSCEDASTICITY);
  if (heter == knSession::HETER_STANDARD_ERROR) {
    session.SetKNVarPosition(knSession::KV_STANDARD_ERROR, TextToInt(value));
  } else if (heter == knSession::HETER_POISSON_CRUDE_RATE) {
    session.SetKNVarPosition(knSession::KV_POPULATION, TextToInt(value));
  }
}

// A calculated run needs its counts, populations and, for age-adjusted
// rates, standard populations: a column missing is refused here, naming the
// dictionary and the line that gives the column its role.
void RequireCalculationColumns(const XSExportDict& dict, const knSession& session) {
  using S = knSession;
  auto refuse = [&](const char* what, const char* role, const char* alternative) {
    KnString text;
    text << "The INI dictionary " << dict.GetDictionaryFileName() << " has no " << what
         << " column for its calculated rates: give that column the line \"Var<i>Type=" << role
         << "\" in [Variables] (i its number)" << alternative << ".";
    KnException::Generate(text.GetCString(), kValueSource);
  };
  if (session.GetKNVarPosition(S::KV_COUNT) < 1) refuse("count", "count", ", or \"Var<i>Type=dependent variable\"");
  if (session.GetKNVarPosition(S::KV_POPULATION) < 1) refuse("population", "population", "");
  if (session.GetInt(S::NV_DEPVAR_TYPE) == S::DV_AGE_ADJUSTED_RATE &&
      session.GetKNVarPosition(S::KV_STANDARD_POPULATION) < 1)
    refuse("standard population", "standard population",
           ", or write \"dependent variable type=crude rate\" in [Session Options] for crude rates");
}

}  // namespace

void IniSessionOptions::Apply(const XSExportDict& dict, knSession& session) {
  KnWithCallpath("Apply(const XSExportDict&, knSession&)", kClass, [&] {
    if (!dict.IsIniDictionary()) return;
    const KnIniSection& section = dict.GetSessionOptionsSection();
    const KnString fileName = dict.GetDictionaryFileName();
    for (const Rule& rule : Rules()) {
      const KnString value = Value(section, rule.key);
      if (!value.GetIsEmpty()) ApplyRule(rule, value, fileName, session);
    }
    ApplyDependentVariableType(section, dict, session);
    // Rates per 100,000 unless the dictionary says otherwise (the option's
    // own default, 0, would make every calculated rate 0).
    if (Value(section, "rates per n").GetIsEmpty()) session.SetInt(knSession::NV_RATES_PER_N, 100000);
    ApplyAutocorrelation(section, session);
    ApplyErrorVariableLocation(section, session);
    ApplyExcludedDataPoints(section, fileName, session);
    ApplyJumpAndComparability(section, session);
    const KnString matrixFile = Value(section, "variance covariance matrix filename");
    if (!matrixFile.GetIsEmpty()) session.SetString(knSession::SV_VCV_FILE, matrixFile.GetCString());
    const KnString cores = Value(section, "num cores");
    if (!cores.GetIsEmpty()) session.SetNumCores(static_cast<int16_t>(TextToInt(cores)));
  });
}

void IniSessionOptions::ApplyColumnRoles(const XSExportDict& dict, knSession& session) {
  KnWithCallpath("ApplyColumnRoles(const XSExportDict&, knSession&)", kClass, [&] {
    using S = knSession;
    if (!dict.IsIniDictionary()) return;
    auto fill = [&](int32_t role, int32_t position) {
      if (position >= 1 && session.GetKNVarPosition(role) < 1) session.SetKNVarPosition(role, position);
    };
    const bool calculated = session.GetBool(S::NV_DEPVAR_CALCULATED);
    const int32_t dependent = dict.GetDependentPosition();
    if (dependent >= 1) session.SetKNVarPosition(S::KV_DEPENDENT, dependent);
    // Calculated rates are computed from counts: without a column typed
    // "count" the dependent variable is the count. Counts and "Other"
    // responses given in the data are listed in the count slot, as the
    // session window keeps them.
    if (!calculated) fill(S::KV_RATE, dependent);
    fill(S::KV_COUNT, dict.GetCountPosition());
    const int32_t type = session.GetInt(S::NV_DEPVAR_TYPE);
    if (calculated || type == S::DV_COUNT || type == S::DV_OTHER) fill(S::KV_COUNT, dependent);
    fill(S::KV_POPULATION, dict.GetPopulationPosition());
    fill(S::KV_STANDARD_POPULATION, dict.GetStdPopulationPosition());

    // The layout has no type for the delay columns: they are found by their
    // headings, as an export dictionary's are.
    struct DelayHeading {
      const char* name;
      int32_t role;
    };
    constexpr DelayHeading kDelayHeadings[] = {
        {"DELAY RATE", S::KV_DELAY},        {"DELAY CRUDE RATE", S::KV_DELAY}, {"DELAY AGE-ADJUSTED RATE", S::KV_DELAY},
        {"DELAY COUNT", S::KV_DELAY_COUNT}, {"DELAY SE", S::KV_DELAY_SE},      {"DELAY SE/P-VALUE", S::KV_DELAY_SE}};
    for (int32_t column = 1; column <= dict.GetNumVariables(); ++column) {
      KnString heading(dict.GetVariable(column).GetName());
      heading.TrimLeft().TrimRight();
      heading.ToUppercase();
      for (const DelayHeading& known : kDelayHeadings)
        if (heading == known.name) fill(known.role, column);
    }

    // Calculated rates are computed from the counts: the count column stands
    // as the dependent variable.
    if (calculated) {
      fill(S::KV_DEPENDENT, session.GetKNVarPosition(S::KV_COUNT));
      RequireCalculationColumns(dict, session);
    }
    if (Value(dict.GetSessionOptionsSection(), "het error").GetIsEmpty() && !calculated)
      session.SetHeterOptions(S::HETER_CONSTANT);
    if (!calculated || session.GetInt(S::NV_DEPVAR_TYPE) != S::DV_AGE_ADJUSTED_RATE ||
        session.GetKNVarPosition(S::KV_ADJUSTMENT) >= 1)
      return;
    // The adjustment variable: the last column after the independent one
    // that has no role (neither a by-variable nor a statistic).
    const int32_t independent = session.GetKNVarPosition(S::KV_INDEPENDENT);
    std::vector<bool> taken(static_cast<size_t>(dict.GetNumVariables()) + 1, false);
    for (const int32_t position : dict.GetByVarPositions()) {
      if (position >= 1 && position <= dict.GetNumVariables()) taken[static_cast<size_t>(position)] = true;
    }
    for (const int32_t role : {S::KV_DEPENDENT, S::KV_STANDARD_ERROR, S::KV_POPULATION, S::KV_STANDARD_POPULATION,
                               S::KV_COUNT, S::KV_RATE}) {
      const int32_t position = session.GetKNVarPosition(role);
      if (position >= 1 && position <= dict.GetNumVariables()) taken[static_cast<size_t>(position)] = true;
    }
    for (int32_t column = dict.GetNumVariables(); column > independent && independent >= 1; --column) {
      if (!taken[static_cast<size_t>(column)]) {
        session.SetKNVarPosition(S::KV_ADJUSTMENT, column);
        return;
      }
    }
  });
}
