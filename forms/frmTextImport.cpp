#include "forms/frmTextImport.h"

#include <algorithm>
#include <cctype>

#include "forms/frmSessionText.h"
#include "platform/knPrompter.h"
#include "session/knSession.h"

namespace {

using S = knSession;
namespace T = frmSessionText;

bool EndsWithCsv(const std::string& name) {
  if (name.size() < 4) return false;
  std::string end = name.substr(name.size() - 4);
  std::transform(end.begin(), end.end(), end.begin(), [](unsigned char ch) { return std::tolower(ch); });
  return end == ".csv";
}

}  // namespace

const std::vector<std::string>& frmTextImport::RoleItems() {
  static const std::vector<std::string> items = {
      "--skip, not used in Trendknot--", "Independent Variable", "By-Variable", "Age-Adjusted Rate", "Count",
      "Population", "Standard Error", "Adjustment Variable", "Standard Population", "Numerator", "Denominator",
      "Crude Rate", "Percent", "Proportion"};
  return items;
}

frmTextImport::frmTextImport(knSession& session, knPrompter& prompter, const std::string& inputFileName,
                             const std::vector<std::string>& columns)
    : session_(session), prompter_(prompter), inputFile_(inputFileName), columns_(columns),
      roles_(columns.size(), ROLE_SKIP) {
  const bool csv = EndsWithCsv(inputFileName);
  delimiter_ = csv ? S::DELIM_COMMA : session.GetInt(S::NV_FIELD_DELIMITER);
  missing_ = session.GetInt(S::NV_MISSING_CHAR);
  headers_ = csv || T::GuessColumnHeaders(inputFileName, delimiter_);
  preview_ = T::ReadDataLines(inputFileName, 20, false);
  for (size_t i = 0; i < columns_.size(); ++i) {
    std::string name = T::Trim(columns_[i]);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
    if (name == "count") roles_[i] = ROLE_COUNT;
  }
}

std::string frmTextImport::StepTitle() const {
  switch (step_) {
    case 0: return "Step 1: Independent Variable";
    case 1: return "Step 2: By-Variables";
    default: return "Define Remaining Variables";
  }
}

void frmTextImport::SetIndependentColumn(int32_t column) {
  if (column < 0 || column >= static_cast<int32_t>(roles_.size())) return;
  for (int32_t& role : roles_)
    if (role == ROLE_INDEPENDENT) role = ROLE_SKIP;
  roles_[static_cast<size_t>(column)] = ROLE_INDEPENDENT;
}

void frmTextImport::AddByVar(int32_t column) {
  if (column < 0 || column >= static_cast<int32_t>(roles_.size())) return;
  if (std::find(byVars_.begin(), byVars_.end(), column) != byVars_.end()) return;
  byVars_.push_back(column);
  roles_[static_cast<size_t>(column)] = ROLE_BYVAR;
}

void frmTextImport::RemoveByVar(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(byVars_.size())) return;
  roles_[static_cast<size_t>(byVars_[static_cast<size_t>(index)])] = ROLE_SKIP;
  byVars_.erase(byVars_.begin() + index);
}

void frmTextImport::MoveByVarUp(int32_t index) {
  if (index > 0 && index < static_cast<int32_t>(byVars_.size()))
    std::swap(byVars_[static_cast<size_t>(index)], byVars_[static_cast<size_t>(index - 1)]);
}

void frmTextImport::MoveByVarDown(int32_t index) {
  if (index >= 0 && index + 1 < static_cast<int32_t>(byVars_.size()))
    std::swap(byVars_[static_cast<size_t>(index)], byVars_[static_cast<size_t>(index + 1)]);
}

bool frmTextImport::OnOkClick() {
  // 1.
  const auto independents = std::count(roles_.begin(), roles_.end(), static_cast<int32_t>(ROLE_INDEPENDENT));
  if (independents == 0) {
    prompter_.Message("You must define an Independent Variable!", "Missing Independent Variable!", knButtons::Ok,
                      knIcon::Error);
    return false;
  }
  if (independents > 1) {
    prompter_.Message("You have defined more than one Independent Variable!", "Multiple Indpendent Variables Selected!",
                      knButtons::Ok, knIcon::Error);
    return false;
  }
  // 3 before anything is written: the two cannot both be a space.
  if (delimiter_ == S::DELIM_SPACE && missing_ == S::MISSING_SPACE) {
    prompter_.Message("Delimiter and Missing Character cannot be the same.", "Notice", knButtons::Ok,
                      knIcon::Warning);
    return false;
  }
  // 2.
  const int32_t independent =
      static_cast<int32_t>(std::find(roles_.begin(), roles_.end(), static_cast<int32_t>(ROLE_INDEPENDENT)) -
                           roles_.begin());
  session_.SetBool(S::NV_HAS_COLUMN_HEADERS, headers_);
  session_.SetInt(S::NV_FIELD_DELIMITER, delimiter_);
  session_.SetInt(S::NV_MISSING_CHAR, missing_);
  if (session_.GetNumVars() < static_cast<int32_t>(columns_.size())) {
    // A session without the file's columns gets them from the file.
    session_.SetString(S::SV_INPUT_FILE, inputFile_.c_str());
    session_.CreateVariblesFromDataFile();
  }
  session_.SetKNVarPosition(S::KV_INDEPENDENT, independent + 1);
  // A second OK (after a failed verification) adds nothing twice.
  for (int32_t column : byVars_) {
    bool known = false;
    for (int16_t b = 0; b < session_.GetNumByVars(); ++b) known = known || session_.GetByVar(b).GetPosition() == column + 1;
    if (!known) session_.AddByVar(session_.GetVar(static_cast<int16_t>(column)));
  }
  // 4.
  auto column = [&](int32_t role) {
    const auto it = std::find(roles_.begin(), roles_.end(), role);
    return it == roles_.end() ? -1 : static_cast<int32_t>(it - roles_.begin());
  };
  const std::pair<int32_t, int32_t> locations[] = {
      {S::RL_COUNT, ROLE_COUNT},         {S::RL_AGE_ADJUSTED_RATE, ROLE_AGE_ADJUSTED_RATE},
      {S::RL_POPULATION, ROLE_POPULATION}, {S::RL_STANDARD_ERROR, ROLE_STANDARD_ERROR},
      {S::RL_ADJUSTMENT, ROLE_ADJUSTMENT}, {S::RL_STANDARD_POPULATION, ROLE_STANDARD_POPULATION},
      {S::RL_NUMERATOR, ROLE_NUMERATOR}, {S::RL_DENOMINATOR, ROLE_DENOMINATOR},
      {S::RL_CRUDE_RATE, ROLE_CRUDE_RATE}, {S::RL_PERCENT, ROLE_PERCENT},
      {S::RL_PROPORTION, ROLE_PROPORTION}};
  for (const auto& [location, role] : locations) session_.SetRoleLocation(location, column(role));
  session_.SetInt(S::NV_HETEROSCEDASTICITY, column(ROLE_STANDARD_ERROR) >= 0 ? 2 : 0);
  const std::pair<int32_t, int32_t> slots[] = {{S::KV_ADJUSTMENT, ROLE_ADJUSTMENT},
                                               {S::KV_STANDARD_ERROR, ROLE_STANDARD_ERROR},
                                               {S::KV_POPULATION, ROLE_POPULATION},
                                               {S::KV_STANDARD_POPULATION, ROLE_STANDARD_POPULATION},
                                               {S::KV_COUNT, ROLE_COUNT}};
  for (const auto& [slot, role] : slots)
    if (column(role) >= 0) session_.SetKNVarPosition(slot, column(role) + 1);
  int32_t type = S::DV_COUNT;
  if (column(ROLE_AGE_ADJUSTED_RATE) >= 0) type = S::DV_AGE_ADJUSTED_RATE;
  else if (column(ROLE_CRUDE_RATE) >= 0) type = S::DV_CRUDE_RATE;
  else if (column(ROLE_COUNT) >= 0) type = S::DV_COUNT;
  else if (column(ROLE_PROPORTION) >= 0) type = S::DV_PROPORTION;
  else if (column(ROLE_PERCENT) >= 0) type = S::DV_PERCENT;
  session_.SetInt(S::NV_DEPVAR_TYPE, type);
  // 5.
  return !verify_ || verify_(session_);
}
