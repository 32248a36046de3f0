/*
 * Keeps the choices of a text import wizard and writes them to a session when OK is pressed. The
 * constructor guesses delimiter, headers and a count column; the setters then edit roles_, which
 * has one entry per column, and byVars_, an ordered list of column indices. A change of delimiter
 * or headers rereads the first line and may reset both. OnOkClick validates, rebuilds the
 * session's variables from the file and only then stores positions, because these refer to the new
 * variables. Columns are 0-based here, while the session's variable positions are 1-based.
 */
#include "forms/frmTextImport.h"

#include <algorithm>
#include <cctype>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnString.h"
#include "core/KnText.h"
#include "forms/frmSessionText.h"
#include "input/knInputLineReader.h"
#include "platform/knPrompter.h"
#include "session/knSession.h"

namespace {

using S = knSession;
namespace T = frmSessionText;
constexpr const char* kClass = "frmTextImport";

std::string Lower(std::string text) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
  // plain char above 127 can give.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char ch) { return std::tolower(ch); });
  return text;
}

bool EndsWithCsv(const std::string& name) {
  // The length test comes first because size() - 4 would wrap around for shorter names. "DATA.CSV"
  // matches as well as "data.csv".
  return name.size() >= 4 && Lower(name.substr(name.size() - 4)) == ".csv";
}

// The first non-empty line of the file (the line a header row is taken
// from); empty when there is none within the preview bounds.
std::string FirstLine(const std::string& fileName) {
  T::PreviewLineReader reader(fileName);
  std::string line;
  // Trimming serves only the emptiness test; the line is returned untouched so that leading
  // delimiters still count when it is split.
  while (reader.Next(line))
    if (!KnTrim(line).empty()) return line;
  return std::string();
}

}  // namespace

const std::vector<std::string>& frmTextImport::RoleItems() {
  static const std::vector<std::string> items = {
      "--skip, not used in Trendknot--", "Independent Variable", "By-Variable", "Age-Adjusted Rate", "Count",
      "Population", "Standard Error", "Adjustment Variable", "Standard Population", "Numerator", "Denominator",
      "Crude Rate", "Percent", "Proportion"};
  return items;
}

const std::vector<std::string>& frmTextImport::DelimiterItems() {
  // The order follows the delimiter codes, 0 for tab to 3 for semicolon, so an entry's index
  // equals its code.
  static const std::vector<std::string> items = {"Tab", "Space", "Comma", "Semi-colon"};
  return items;
}

const std::vector<std::string>& frmTextImport::MissingItems() {
  static const std::vector<std::string> items = {"Space", "Period", "NA"};
  return items;
}

bool frmTextImport::GuessColumnHeaders(const std::string& fileName, int32_t delimiter) {
  return KnWithCallpath("GuessColumnHeaders()", kClass, [&] {
    // A .csv file is taken to have headers without being opened. For other files, one field with a
    // character other than a digit, blank or period is enough: "Year" means headers, while "1975"
    // and "12.3" do not. A file with no usable first line gives false.
    if (EndsWithCsv(fileName)) return true;
    for (const std::string& field : T::SplitFields(FirstLine(fileName), T::DelimiterChar(delimiter)))
      if (field.find_first_not_of("0123456789 .") != std::string::npos) return true;
    return false;
  });
}

frmTextImport::frmTextImport(knSession& session, knPrompter& prompter, const std::string& inputFileName,
                             const std::vector<std::string>& columns)
    : session_(session), prompter_(prompter), inputFile_(inputFileName), columns_(columns),
      roles_(columns.size(), ROLE_SKIP) {
  // The .csv ending overrides the session's delimiter. This must be settled before the header
  // guess below, which splits the first line with it.
  delimiter_ = EndsWithCsv(inputFileName) ? S::DELIM_COMMA : session.GetInt(S::NV_FIELD_DELIMITER);
  missing_ = session.GetInt(S::NV_MISSING_CHAR);
  headers_ = GuessColumnHeaders(inputFileName, delimiter_);
  KnWithCallpath("frmTextImport()", kClass, [&] {
    // The preview keeps raw lines, blank ones included, and stops at kPreviewLines or at the end
    // of the reader, whichever comes first.
    T::PreviewLineReader reader(inputFileName);
    std::string line;
    while (static_cast<int32_t>(preview_.size()) < kPreviewLines && reader.Next(line)) preview_.push_back(line);
  });
  // GuessColumnVariables: a column named "count" is the count.
  for (size_t i = 0; i < columns_.size(); ++i)
    if (Lower(KnTrim(columns_[i])) == "count") roles_[i] = ROLE_COUNT;
}

// Rebuilds the column names from the first non-empty line using the current delimiter and header
// flag, so callers set those members first. Without headers the names are "Column 1", "Column 2"
// and so on.
void frmTextImport::ReadColumns() {
  KnWithCallpath("ReadColumns()", kClass, [&] {
    const std::vector<std::string> fields = T::SplitFields(FirstLine(inputFile_), T::DelimiterChar(delimiter_));
    std::vector<std::string> names;
    for (size_t i = 0; i < fields.size(); ++i)
      names.push_back(headers_ ? KnTrim(T::Unquote(KnTrim(fields[i]))) : "Column " + std::to_string(i + 1));
    // Roles are tied to column numbers, so they survive while the count stays the same. If a new
    // delimiter turns 5 columns into 1, old indices in byVars_ would point past the end of roles_,
    // so everything is reset. The comparison needs the old columns_, hence it precedes the move.
    if (names.size() != columns_.size()) {
      roles_.assign(names.size(), ROLE_SKIP);
      byVars_.clear();
      hasByVars_ = false;
    }
    columns_ = std::move(names);
  });
}

void frmTextImport::SetDelimiter(int32_t delimiter) {
  // An unchanged value returns early, which avoids rereading the file and any reset of the roles.
  if (delimiter == delimiter_) return;
  delimiter_ = delimiter;
  ReadColumns();
}

void frmTextImport::SetHasHeaders(bool headers) {
  if (headers == headers_) return;
  headers_ = headers;
  ReadColumns();
}

std::string frmTextImport::StepTitle() const {
  switch (step_) {
    case 0: return "Step 1: Independent Variable";
    case 1: return "Step 2: By-Variables";
    default: return "Define Remaining Variables";
  }
}

int32_t frmTextImport::GetIndependentColumn() const { return ColumnOfRole(ROLE_INDEPENDENT); }

void frmTextImport::SetIndependentColumn(int32_t column) {
  // An index out of range is ignored and the earlier choice stays.
  if (column < 0 || column >= static_cast<int32_t>(roles_.size())) return;
  for (int32_t& role : roles_)
    if (role == ROLE_INDEPENDENT) role = ROLE_SKIP;
  // A by-variable chosen as independent must leave byVars_, or it would be used as both. With
  // byVars_ {2, 3}, choosing column 2 leaves {3}; its role is overwritten below.
  const auto byVar = std::find(byVars_.begin(), byVars_.end(), column);
  if (byVar != byVars_.end()) byVars_.erase(byVar);
  roles_[static_cast<size_t>(column)] = ROLE_INDEPENDENT;
}

void frmTextImport::SetHasByVars(bool has) {
  hasByVars_ = has;
  // Switching off goes through RemoveByVar for each entry, last first, so that the columns' roles
  // return to skip along with the list.
  if (has) return;
  while (!byVars_.empty()) RemoveByVar(static_cast<int32_t>(byVars_.size()) - 1);
}

std::vector<int32_t> frmTextImport::AvailableByVarColumns() const {
  // Columns that already hold another role, such as count, are still offered; only the independent
  // column and present by-variables are left out.
  std::vector<int32_t> columns;
  for (int32_t c = 0; c < static_cast<int32_t>(roles_.size()); ++c)
    if (roles_[static_cast<size_t>(c)] != ROLE_INDEPENDENT &&
        std::find(byVars_.begin(), byVars_.end(), c) == byVars_.end())
      columns.push_back(c);
  return columns;
}

void frmTextImport::AddByVar(int32_t column) {
  const std::vector<int32_t> available = AvailableByVarColumns();
  // Membership in the available list also serves as the range and duplicate check, so the index
  // into roles_ below is valid. A previous role of the column is replaced.
  if (std::find(available.begin(), available.end(), column) == available.end()) return;
  hasByVars_ = true;
  byVars_.push_back(column);
  roles_[static_cast<size_t>(column)] = ROLE_BYVAR;
}

void frmTextImport::RemoveByVar(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(byVars_.size())) return;
  // The index is a place in byVars_, not a column: with {4, 1}, index 0 frees column 4. The role
  // is reset before the erase because the entry is what names the column.
  roles_[static_cast<size_t>(byVars_[static_cast<size_t>(index)])] = ROLE_SKIP;
  byVars_.erase(byVars_.begin() + index);
}

// The order changed here is the order in which OnOkClick adds the by-variables to the session. The
// first entry cannot move up, and a bad index does nothing.
void frmTextImport::MoveByVarUp(int32_t index) {
  if (index > 0 && index < static_cast<int32_t>(byVars_.size()))
    std::swap(byVars_[static_cast<size_t>(index)], byVars_[static_cast<size_t>(index - 1)]);
}

void frmTextImport::MoveByVarDown(int32_t index) {
  if (index >= 0 && index + 1 < static_cast<int32_t>(byVars_.size()))
    std::swap(byVars_[static_cast<size_t>(index)], byVars_[static_cast<size_t>(index + 1)]);
}

bool frmTextImport::IsRemainingColumn(int32_t column) const {
  if (column < 0 || column >= static_cast<int32_t>(roles_.size())) return false;
  return std::find(byVars_.begin(), byVars_.end(), column) == byVars_.end() &&
         roles_[static_cast<size_t>(column)] != ROLE_INDEPENDENT;
}

void frmTextImport::SetRole(int32_t column, int32_t role) {
  // Unknown roles are ignored, but a bad column is not: at() throws std::out_of_range, also for a
  // negative one, which converts to a huge index.
  if (role < ROLE_SKIP || role > ROLE_PROPORTION) return;
  // By-variables are chosen in step 2; the item sets no role here.
  if (role == ROLE_BYVAR) role = ROLE_SKIP;
  roles_.at(static_cast<size_t>(column)) = role;
}

int32_t frmTextImport::ColumnOfRole(int32_t role) const {
  // When several columns share a role, the leftmost one wins; -1 means that no column has it.
  const auto it = std::find(roles_.begin(), roles_.end(), role);
  return it == roles_.end() ? -1 : static_cast<int32_t>(it - roles_.begin());
}

bool frmTextImport::CheckIndepVarSelection() {
  return KnWithCallpath("CheckIndepVarSelection()", kClass, [&] {
    // SetIndependentColumn clears the previous holder, but SetRole does not, so the count is
    // checked for more than one as well as for none.
    const auto independents = std::count(roles_.begin(), roles_.end(), static_cast<int32_t>(ROLE_INDEPENDENT));
    if (independents == 0) {
      prompter_.Message("You must define an Independent Variable!", "Missing Independent Variable!", knButtons::Ok,
                        knIcon::Error);
      return false;
    }
    if (independents > 1) {
      prompter_.Message("You have defined more than one Independent Variable!",
                        "Multiple Indpendent Variables Selected!", knButtons::Ok, knIcon::Error);
      return false;
    }
    return true;
  });
}

// Runs after the variables have been created, since it stores positions that refer to them.
void frmTextImport::SetDepVarLocations() {
  KnWithCallpath("SetDepVarLoactions()", kClass, [&] {
    // The role-location fields in their order (0-based columns, -1 for none).
    const std::pair<int32_t, int32_t> locations[] = {
        {S::RL_COUNT, ROLE_COUNT},           {S::RL_AGE_ADJUSTED_RATE, ROLE_AGE_ADJUSTED_RATE},
        {S::RL_POPULATION, ROLE_POPULATION}, {S::RL_STANDARD_ERROR, ROLE_STANDARD_ERROR},
        {S::RL_ADJUSTMENT, ROLE_ADJUSTMENT}, {S::RL_STANDARD_POPULATION, ROLE_STANDARD_POPULATION},
        {S::RL_NUMERATOR, ROLE_NUMERATOR},   {S::RL_DENOMINATOR, ROLE_DENOMINATOR},
        {S::RL_CRUDE_RATE, ROLE_CRUDE_RATE}, {S::RL_PERCENT, ROLE_PERCENT},
        {S::RL_PROPORTION, ROLE_PROPORTION}};
    // Unassigned roles are written too, as -1, so a location left from an earlier OK does not
    // survive.
    for (const auto& [location, role] : locations) session_.SetRoleLocation(location, ColumnOfRole(role));
    session_.SetInt(S::NV_HETEROSCEDASTICITY, ColumnOfRole(ROLE_STANDARD_ERROR) >= 0 ? 2 : 0);
    // The variable role slots (1-based positions).
    const std::pair<int32_t, int32_t> slots[] = {{S::KV_ADJUSTMENT, ROLE_ADJUSTMENT},
                                                 {S::KV_STANDARD_ERROR, ROLE_STANDARD_ERROR},
                                                 {S::KV_POPULATION, ROLE_POPULATION},
                                                 {S::KV_STANDARD_POPULATION, ROLE_STANDARD_POPULATION},
                                                 {S::KV_COUNT, ROLE_COUNT}};
    // Here unassigned roles are skipped instead. Column 3 is stored as position 4.
    for (const auto& [slot, role] : slots)
      if (ColumnOfRole(role) >= 0) session_.SetKNVarPosition(slot, ColumnOfRole(role) + 1);
    // The first match in this order decides, so a file with both a crude rate and a count is
    // treated as crude rate. Count is also the fallback when no listed role is assigned.
    int32_t type = S::DV_COUNT;
    if (ColumnOfRole(ROLE_AGE_ADJUSTED_RATE) >= 0) type = S::DV_AGE_ADJUSTED_RATE;
    else if (ColumnOfRole(ROLE_CRUDE_RATE) >= 0) type = S::DV_CRUDE_RATE;
    else if (ColumnOfRole(ROLE_COUNT) >= 0) type = S::DV_COUNT;
    else if (ColumnOfRole(ROLE_PROPORTION) >= 0) type = S::DV_PROPORTION;
    else if (ColumnOfRole(ROLE_PERCENT) >= 0) type = S::DV_PERCENT;
    session_.SetInt(S::NV_DEPVAR_TYPE, type);
  });
}

// Returns true only if the checks pass and verify_, when set, accepts the session. A refusal by
// verify_ comes after the session has been rewritten.
bool frmTextImport::OnOkClick() {
  return KnWithCallpath("OnOkClick()", "TfrmTextImport", [&] {
    // 1.
    if (!CheckIndepVarSelection()) return false;
    // 3, before anything is written: a refused OK leaves the session as it was.
    if (delimiter_ == S::DELIM_SPACE && missing_ == S::MISSING_SPACE) {
      prompter_.Message("Delimiter and Missing Character cannot be the same.", "Notice", knButtons::Ok,
                        knIcon::Warning);
      return false;
    }
    // 2. The variables are the file's columns as described now; a second OK
    // (after a failed verification) starts from them again.
    session_.SetBool(S::NV_HAS_COLUMN_HEADERS, headers_);
    session_.SetInt(S::NV_FIELD_DELIMITER, delimiter_);
    session_.SetInt(S::NV_MISSING_CHAR, missing_);
    // A workbook input stays the session's input; its text copy is read.
    KnString stored;
    if (!T::IsSpreadsheetName(session_.GetString(S::SV_INPUT_FILE, stored)))
      session_.SetString(S::SV_INPUT_FILE, inputFile_.c_str());
    while (session_.GetNumByVars() > 0) session_.DeleteByVar(static_cast<int16_t>(session_.GetNumByVars() - 1));
    session_.ClearVariables();
    session_.CreateVariblesFromDataFile();
    // The roles and by-variables are column indices, so they fit only if the session found as many
    // columns as the wizard. With 5 described and 4 found, column 4 would have no variable, so
    // this raises before any position is stored.
    if (session_.GetNumVars() != static_cast<int32_t>(columns_.size())) {
      KnException::Generate(("The data file " + inputFile_ + " has " + std::to_string(session_.GetNumVars()) +
                             " columns in its first line; the wizard described " + std::to_string(columns_.size()) +
                             ".")
                                .c_str(),
                            kClass);
    }
    session_.SetKNVarPosition(S::KV_INDEPENDENT, GetIndependentColumn() + 1);
    // GetVar takes the 0-based column as it stands, unlike the position above, which needs the
    // added one.
    for (int32_t column : byVars_) session_.AddByVar(session_.GetVar(static_cast<int16_t>(column)));
    // 4.
    SetDepVarLocations();
    // 5.
    return !verify_ || verify_(session_);
  });
}
