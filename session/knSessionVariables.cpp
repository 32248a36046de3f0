// knSession: variables and roles, by-variables, cohort choices, excluded
// points and the scans of the input file.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/KnCLocaleScope.h"
#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnFileName.h"
#include "core/KnFileOpenFailedException.h"
#include "core/KnFormat.h"
#include "core/KnIO_File.h"
#include "core/KnIO_Gzip.h"
#include "core/KnStringTokenizer.h"
#include "session/knSession.h"
#include "session/knSessionTools.h"

namespace {

// Handed to the raised exceptions and to KnWithCallpath, so that an error text and its call path
// both carry the class name.
constexpr const char* kClass = "knSession";

// The scope object has to exist before strtod runs, because strtod takes its decimal point from
// the current locale. Text that doesn't start with a number gives 0, and characters after a number
// are ignored, so "1975abc" gives 1975.
double TextToDouble(const char* text) {
  KnCLocaleScope cLocale;
  return std::strtod(text, nullptr);
}

// The input file of a session read one line at a time: through gzip for a
// ".gz" name, as text lines otherwise. Lines come without their line end;
// a line longer than the gzip buffer is joined from its chunks, so it is
// never taken for two lines.
class InputLines {
 public:
  // Whether gz_ is null decides for the rest of the object's life which reader is in use: a name
  // ending in ".gz" sets gz_ and the chunk buffer, any other name opens text_. A failed open
  // throws, so a constructed object has an open file.
  explicit InputLines(const char* fileName) : name_(fileName) {
    KnFileName path(fileName);
    if (path.HasExtension("gz")) {
      gz_ = KN_gzopen(fileName, "rb");
      // errno is read directly after the failed open, before another library call can change it.
      if (gz_ == nullptr) RaiseOpenFailed(errno);
      buffer_ = std::make_unique<char[]>(knSession::GZ_FILE_MAXLINE_LEN);
    } else {
      text_.Open(fileName, KnIO_File::ModeRead | KnIO_File::ModeText);
      if (!text_.GetIsOpen()) RaiseOpenFailed(errno);
    }
  }
  // Copying is barred because two objects holding the same gzip handle would both close it.
  InputLines(const InputLines&) = delete;
  InputLines& operator=(const InputLines&) = delete;
  ~InputLines() {
    if (gz_ != nullptr) KN_gzclose(gz_);
  }

  // False at the end of the file.
  bool Next(KnString& line) {
    // Clearing first means that a caller who ignores the result at the end of the file sees an
    // empty line, not the previous one again.
    line.Clear();
    if (gz_ != nullptr) return NextGz(line);
    if (text_.GetIsEOF()) return false;
    // The position before the read separates two cases that both set the end state: a last line
    // without a line end, which must still be returned, and a read that found nothing. Only when
    // the text is empty and the position hasn't moved is the file finished.
    const int64_t before = text_.Tell64();
    text_.ReadLine(line);
    // ReadLine at the very end reads nothing and sets the end state.
    return !(text_.GetIsEOF() && line.GetIsEmpty() && text_.Tell64() == before);
  }

 private:
  bool NextGz(KnString& line) {
    std::string text;
    // Tells a last line without '\n', which is returned as a line, from a call that read nothing,
    // which reports the end of the file.
    bool any = false;
    while (KN_gzgets(gz_, buffer_.get(), knSession::GZ_FILE_MAXLINE_LEN) != nullptr) {
      any = true;
      const size_t length = std::strlen(buffer_.get());
      if (length > 0 && buffer_[length - 1] == '\n') {
        text.append(buffer_.get(), length - 1);
        line = text;
        return true;
      }
      text.append(buffer_.get(), length);
    }
    line = text;
    return any;
  }

  // An errno of 0 is reported as ENOENT, so that the message can't give a success text as the
  // reason for a failed open.
  [[noreturn]] void RaiseOpenFailed(int errorNumber) const {
    KnString message;
    message.printf("Error in opening file '%s'.  %s.", name_.GetCString(),
                   std::strerror(errorNumber != 0 ? errorNumber : ENOENT));
    throw KnFileOpenFailedException(message.GetCString());
  }

  KnString name_;
  KnGzFile gz_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  KnIO_File text_;
};

// A copy of the line without its leading and trailing blanks.
KnString Trimmed(const KnString& line) {
  KnString copy(line);
  copy.TrimLeft();
  copy.TrimRight();
  return copy;
}

// Reads lines up to the first non-blank one; false at the end of the file.
bool NextNonEmpty(InputLines& input, KnString& line) {
  while (input.Next(line)) {
    // The test trims a copy. The caller gets the line as read, so field indexes still match the
    // columns of the file.
    if (!Trimmed(line).GetIsEmpty()) return true;
  }
  return false;
}

// Field index of the line split at the delimiter; the empty text when the
// line has fewer fields.
KnString FieldOf(const KnString& line, char delimiter, int32_t index) {
  // Callers pass a variable's position less 1, so a role without a variable (position 0) arrives
  // as -1 and gives the empty text, which TextToDouble turns into 0.
  if (index < 0) return KnString();
  const char delimiters[2] = {delimiter, '\0'};
  KnStringTokenizer tokens(line.GetCString(), delimiters);
  if (static_cast<uint32_t>(index) >= tokens.GetNumTokens()) return KnString();
  return tokens.GetToken(index);
}

// Every field of the line, split once, as the tokenizer gives them one by one
// (split at each delimiter, leading spaces removed; no delimiter: the whole
// line). The tokenizer cuts each field from the start of the line, so
// reading a long line by index would take quadratic time.
std::vector<KnString> FieldsOf(const KnString& line, char delimiter) {
  std::vector<KnString> fields;
  const std::string_view text(line.GetCString(), line.GetLength());
  size_t start = 0;
  // Splitting "a,,b," at the comma gives four fields: "a", "", "b" and "". Adjacent delimiters
  // yield an empty field, a delimiter at the end yields a last empty one, and an empty line yields
  // one empty field, so the result is never empty.
  while (true) {
    const size_t end = delimiter == '\0' ? std::string_view::npos : text.find(delimiter, start);
    const size_t length = end == std::string_view::npos ? std::string_view::npos : end - start;
    KnString field(std::string(text.substr(start, length)));
    field.TrimLeftOnlySpace();
    fields.push_back(field);
    if (end == std::string_view::npos) break;
    // After a delimiter at the very end, start equals the length of the text. substr accepts that
    // position and returns the empty text.
    start = end + 1;
  }
  return fields;
}

uint32_t FieldCount(const KnString& line, char delimiter) {
  const char delimiters[2] = {delimiter, '\0'};
  KnStringTokenizer tokens(line.GetCString(), delimiters);
  return tokens.GetNumTokens();
}

// The file the cohort scans read: the converted temporary file for a
// spreadsheet input, the input file itself otherwise.
KnString InputFileToScan(const KnString& inputName, const KnString& tempInputName) {
  // The scans read delimited text, so a spreadsheet has to be converted to the temporary file
  // before they run.
  KnFileName path(inputName.GetCString());
  if (path.HasExtension("xls") || path.HasExtension("xlsx")) return tempInputName;
  return inputName;
}

// Skips the header line (when there is one), then reads the first non-blank
// line and the trend lines after it; line is left on the first data line of
// the first cohort. False when the file ends first.
bool SkipToFirstCohortLine(InputLines& input, KnString& line, bool hasHeaders, int32_t trendLines) {
  // Exactly one line is taken as the header, blank or not; blank lines are skipped only after it.
  if (hasHeaders) input.Next(line);
  bool haveLine = NextNonEmpty(input, line);
  for (int32_t j = 0; haveLine && j < trendLines; ++j) haveLine = input.Next(line);
  return haveLine;
}

// The most observations of any cohort from the NumOfObs groups: 0 with no
// group, the one group's size, or the largest size when sizes vary (then
// *varying is set). True when sizes vary and a group allows fewer trendknots
// than knotsBefore.
bool SummariseCohortSizes(const KnVector<NumOfObs>& groups, int32_t knotsBefore, bool* varying, int32_t& maxObs) {
  // Stays false with no group or a single group, even if that group allows fewer trendknots than
  // knotsBefore; the comparison is made only when sizes vary.
  bool result = false;
  if (groups.GetNumElements() == 0) {
    maxObs = 0;
  } else if (groups.GetNumElements() == 1) {
    maxObs = groups.GetElement(0).numObs;
  } else if (groups.GetNumElements() > 1) {
    if (varying != nullptr) *varying = true;
    maxObs = 0;
    for (const NumOfObs& group : groups) {
      if (group.numObs > maxObs) maxObs = group.numObs;
      if (group.estimatedMaxKNs < knotsBefore) result = true;
    }
  }
  return result;
}

// Adds cohort k with n observations to the NumOfObs groups.
void GroupCohortSize(KnVector<NumOfObs>& groups, int32_t n, int32_t k) {
  // Groups stand in the order in which their sizes first appear, with one group per size. Cohorts
  // of 20, 18 and 20 observations give a group of size 20 with cohort indexes 0 and 2, and a group
  // of size 18 with index 1.
  const int16_t maxKNs = EstimatedMaxTrendknots(n);
  for (NumOfObs& group : groups) {
    if (group.numObs == n) {
      group.numCohorts += 1;
      group.cohortIndexes.AddElement(k);
      group.estimatedMaxKNs = maxKNs;
      return;
    }
  }
  NumOfObs group;
  group.numObs = n;
  group.numCohorts = 1;
  group.cohortIndexes.AddElement(k);
  group.estimatedMaxKNs = maxKNs;
  groups.AddElement(group);
}

}  // namespace

// ---- variables and roles -------------------------------------------------------

knVariable& knSession::GetVar(int16_t i) {
  // The lookup and its range check live in the const overload. Casting the const away is valid
  // here because this object was reached through a non-const session. GetKNVar and GetByVar use
  // the same pattern.
  return const_cast<knVariable&>(static_cast<const knSession*>(this)->GetVar(i));
}

const knVariable& knSession::GetVar(int16_t i) const {
  if (i < 0 || i >= GetNumVars()) KnException::Generatef("Variable %d does not exist.", kClass, static_cast<int>(i));
  return variables_.GetElement(static_cast<uint32_t>(i));
}

knVariable& knSession::GetKNVar(int32_t role) {
  return const_cast<knVariable&>(static_cast<const knSession*>(this)->GetKNVar(role));
}

// A role leads to a variable in two steps: rolePositions_ holds a position counted from 1, and the
// variable sits at that position less 1, so position 3 is element 2. Position 0 marks a role that
// has no variable yet. Both the role and the stored position are checked, since either can be out
// of range.
const knVariable& knSession::GetKNVar(int32_t role) const {
  if (role < 0 || static_cast<uint32_t>(role) >= rolePositions_.GetNumElements()) {
    KnException::Generatef("KN variable %d not yet defined.", kClass, static_cast<int>(role));
  }
  const int32_t position = rolePositions_.GetElement(static_cast<uint32_t>(role));
  if (position < 1 || position > GetNumVars()) {
    KnException::Generatef("KN variable %d not yet defined.", kClass, static_cast<int>(role));
  }
  return variables_.GetElement(static_cast<uint32_t>(position - 1));
}

// Returns the raw position without the check GetKNVar makes, so the result can be 0 for an
// unassigned role. The cohort scans subtract 1 from it to get a field index.
int32_t knSession::GetKNVarPosition(int32_t role) const {
  return rolePositions_.GetElement(static_cast<uint32_t>(role));
}

// The position must belong to an existing variable, so variables have to be created before roles
// are assigned. This call can't reset a role to 0; ClearVariables does that for all roles
// together.
void knSession::SetKNVarPosition(int32_t role, int32_t position) {
  if (position < 1 || position > GetNumVars()) {
    KnException::Generatef("%i is out of bounds in vector of size %d.", kClass, static_cast<int>(position),
                           static_cast<int>(GetNumVars()));
  }
  rolePositions_.PutElement(position, static_cast<uint32_t>(role));
}

void knSession::SetKNVarName(int32_t role, const char* name) {
  const int32_t position = rolePositions_.GetElement(static_cast<uint32_t>(role));
  if (position < 1 || position > GetNumVars()) {
    KnException::Generatef("%i is out of bounds in vector of size %d.", kClass, static_cast<int>(position),
                           static_cast<int>(GetNumVars()));
  }
  // The name is changed on the variable itself, so other roles or by-variables with the same
  // position see the new name too.
  variables_.GetElement(static_cast<uint32_t>(position - 1)).SetName(KnString(name));
}

void knSession::ClearVariables() {
  KnWithCallpath("ClearVariables()", kClass, [&] {
    variables_.RemoveAllElements();
    // Rebuilding the vector sets the roles back to unassigned and also drops entries that
    // AddSyntheticByVar appended after the fixed roles. Positions in byVarPositions_ are not
    // touched here; GetByVar checks them against the current number of variables.
    rolePositions_ = KnVector<int32_t>(NUM_ROLES, 0, 0);
  });
}

void knSession::CreateVariblesFromDataFile() {
  KnWithCallpath("CreateVariblesFromDataFile()", kClass, [&] {
    const char delimiter = GetDelimiterChar(GetInt(NV_FIELD_DELIMITER));
    KnString inputName = stringOptions_.GetElement(SV_INPUT_FILE);
    KnFileName path(inputName.GetCString());
    if (path.HasExtension("xls") || path.HasExtension("xlsx")) {
      if (tempInputFileName_.GetIsEmpty()) {
        KnException::Generate("Temporary input file does not exist.", "CreateVariblesFromDataFile()");
      }
      inputName = tempInputFileName_;
    }
    KnString line;
    bool found = false;
    {
      // The enclosing block closes the file before GetEstimatedMaxKNsFromData opens it again
      // below.
      InputLines input(inputName.GetCString());
      found = NextNonEmpty(input, line);
    }
    // A file with nothing but blank lines leaves the existing variables and roles as they are; the
    // maximum number of trendknots is set in either case.
    if (found) {
      const std::vector<KnString> fields = FieldsOf(line, delimiter);
      const uint32_t count = static_cast<uint32_t>(fields.size());
      ClearVariables();
      const bool headings = GetBool(NV_HAS_COLUMN_HEADERS);
      for (uint32_t i = 0; i < count; ++i) {
        KnString name;
        if (headings) {
          name = fields[i];
          // The length test matters for a heading that is a single quote character: it both begins
          // and ends with a quote but has no pair to remove.
          if (name.GetLength() >= 2 && name.BeginsWith("\"") && name.EndsWith('"')) {
            name = name.GetSubstring(1, static_cast<int32_t>(name.GetLength()) - 2);
          }
        } else {
          name = "Column ";
          name << static_cast<int32_t>(i + 1);
        }
        // Positions count from 1, as the role and by-variable lookups expect when they subtract 1.
        variables_.AddElement(knVariable(name.GetCString(), static_cast<int16_t>(i + 1), nullptr));
      }
    }
    SetInt(NV_MAX_KNOTS, GetEstimatedMaxKNsFromData());
  });
}

// Estimates from the size of the first cohort only. Without by-variables, all non-blank data lines
// are counted. With them, counting stops at the first line whose last by-variable differs from
// that of the first data line: values A, A, A, B give 3. A file without data lines is treated as 0
// observations.
int16_t knSession::GetEstimatedMaxKNsFromData() const {
  return KnWithCallpath("GetEstimatedMaxKNsFromData()", kClass, [&]() -> int16_t {
    const char delimiter = GetDelimiterChar(GetInt(NV_FIELD_DELIMITER));
    KnString inputName = stringOptions_.GetElement(SV_INPUT_FILE);
    KnFileName path(inputName.GetCString());
    if (path.HasExtension("xls") || path.HasExtension("xlsx")) {
      if (tempInputFileName_.GetIsEmpty()) {
        KnException::Generate("Temporary input file does not exist.", "GetEstimatedMaxKNs()");
      }
      inputName = tempInputFileName_;
    }
    InputLines input(inputName.GetCString());
    KnString line;
    if (GetBool(NV_HAS_COLUMN_HEADERS) && !NextNonEmpty(input, line)) return GetEstimatedMaxKNs(0, false);
    if (!NextNonEmpty(input, line)) return GetEstimatedMaxKNs(0, false);
    int32_t count = 1;
    const bool byVars = GetNumByVars() > 0;
    int32_t p = 0;
    KnString key;
    if (byVars) {
      // Only the last by-variable is compared, so a change in an earlier one is not noticed if the
      // last keeps its value.
      p = byVarPositions_.GetElement(byVarPositions_.GetNumElements() - 1);
      key = FieldOf(line, delimiter, p - 1);
    }
    while (input.Next(line)) {
      if (Trimmed(line).GetIsEmpty()) continue;
      if (!byVars) {
        ++count;
        continue;
      }
      // The field count is checked first because FieldOf returns the empty text for a missing
      // field, which can't be told from a field that is present but empty.
      if (p >= 1 && FieldCount(line, delimiter) >= static_cast<uint32_t>(p)) {
        if (FieldOf(line, delimiter, p - 1) == key) {
          ++count;
          continue;
        }
        break;
      }
      // A non-empty line with fewer fields counts and ends the cohort.
      ++count;
      break;
    }
    // The 32-bit count goes through the function that clamps large values; narrowing it to 16 bits
    // here could turn a long file into a negative count.
    return EstimatedMaxTrendknots(count);
  });
}

// ---- by-variables --------------------------------------------------------------

const knVariable& knSession::GetByVar(int16_t i) const {
  // The index i selects an entry of byVarPositions_, and that entry, counted from 1, selects the
  // variable. By-variables are thus references into variables_, not separate copies.
  if (i < 0 || i >= GetNumByVars()) {
    KnException::Generatef("Attempt to access By-variable %d of %d.", "knVariable", static_cast<int>(i),
                           static_cast<int>(GetNumByVars()));
  }
  const int32_t position = byVarPositions_.GetElement(static_cast<uint32_t>(i));
  if (position < 1 || position > GetNumVars()) {
    // A by-variable position without its variable (only a damaged session).
    KnException::Generatef("Attempt to access By-variable %d of %d.", "knVariable", static_cast<int>(i),
                           static_cast<int>(GetNumByVars()));
  }
  return variables_.GetElement(static_cast<uint32_t>(position - 1));
}

knVariable& knSession::GetByVar(int16_t i) {
  return const_cast<knVariable&>(static_cast<const knSession*>(this)->GetByVar(i));
}

knVariable* knSession::GetByVarPointer(int16_t i) { return &GetByVar(i); }

void knSession::AddByVar(const knVariable& variable) {
  const int32_t position = variable.GetPosition();
  for (int32_t existing : byVarPositions_) {
    if (existing == position) {
      KnException::GenerateNotificationf("New Variable \"%s\" is already a by variable.", kClass, variable.GetName());
    }
  }
  // The range test must come first, since it guards the element access after it. The variable
  // passed in must also compare equal to the stored one, not merely share its position.
  if (position < 1 || position > GetNumVars() || variables_.GetElement(static_cast<uint32_t>(position - 1)) != variable) {
    KnException::GenerateNotificationf("%s", kClass,
                                       "Attempt to add a variable that does not already exist in the session.");
  }
  // Only the position is stored, so later changes to the variable are seen through GetByVar as
  // well.
  byVarPositions_.AddElement(position);
}

void knSession::AddByVar(const char* name, int16_t position, const KnFormat* format) {
  AddByVar(knVariable(name, position, format));
}

void knSession::DeleteByVar(int16_t i) {
  if (i < 0 || i >= GetNumByVars()) {
    KnString message;
    message << "The By-Variable you are trying to delete " << static_cast<int32_t>(i)
            << " does not exist.  The number of By-Variables is " << GetNumByVars();
    KnException::Generate(message.GetCString(), "DeleteByVar()");
  }
  // The variable stops being a by-variable but stays in variables_, so the positions of the other
  // variables remain valid.
  byVarPositions_.RemoveElement(static_cast<uint32_t>(i));
}

// Adds a by-variable that has no column in the input file. The position is worked out before the
// variable is appended: with 5 variables it is 6, and 6 goes into both position vectors. The three
// vectors must grow together, because RemoveLastSyntheticByVar takes one entry off the end of
// each.
void knSession::AddSyntheticByVar(const char* name, const KnFormat& format) {
  const int32_t position = GetNumVars() + 1;
  variables_.AddElement(knVariable(name, static_cast<int16_t>(position), &format));
  byVarPositions_.AddElement(position);
  rolePositions_.AddElement(position);
}

// Works as the undo of the latest AddSyntheticByVar and doesn't check that the last entries are
// synthetic. Additions must be undone in reverse order, with nothing else appended in between;
// otherwise an ordinary variable or role is removed.
void knSession::RemoveLastSyntheticByVar() {
  if (variables_.GetNumElements() > 0) variables_.RemoveElement(variables_.GetNumElements() - 1);
  if (byVarPositions_.GetNumElements() > 0) byVarPositions_.RemoveElement(byVarPositions_.GetNumElements() - 1);
  if (rolePositions_.GetNumElements() > 0) rolePositions_.RemoveElement(rolePositions_.GetNumElements() - 1);
}

void knSession::AddByVarJump() {
  const int32_t model = GetInt(NV_JUMP_CR_MODEL);
  // These two models have a single kind of result, so no variable is added. RemoveJumpVariable
  // repeats this test to stay in step.
  if (model == JC_JUMP || model == JC_CR) return;
  KnFormat format;
  // Format values run on from 0 over the lines actually added, so the value of a label depends on
  // the model: "Standard" is 2 for JC_JUMP_CR_STANDARD but 1 for JC_CR_STANDARD, where
  // "Comparability" is 0.
  int32_t line = 0;
  auto addLine = [&format, &line](const char* label) {
    KnString value;
    value << line;
    format.AddLine(value.GetCString(), label, -1);
    ++line;
  };
  if (model == JC_JUMP_CR || model == JC_JUMP_STANDARD || model == JC_JUMP_CR_STANDARD) addLine("Jump");
  if (model == JC_JUMP_CR || model == JC_CR_STANDARD || model == JC_JUMP_CR_STANDARD) addLine("Comparability");
  if (model == JC_JUMP_STANDARD || model == JC_CR_STANDARD || model == JC_JUMP_CR_STANDARD) addLine("Standard");
  AddSyntheticByVar("Jump, Comparability, Standard", format);
}

void knSession::RemoveJumpVariable() {
  const int32_t model = GetInt(NV_JUMP_CR_MODEL);
  // The model option must be the same as when AddByVarJump ran. If it changed in between, a
  // variable could be left behind, or one removed that was never added.
  if (model == JC_JUMP || model == JC_CR) return;
  RemoveLastSyntheticByVar();
}

void knSession::AddByVarDelay() {
  KnFormat format;
  format.AddLine("0", "Delay", -1);
  format.AddLine("1", "Non-Delay", -1);
  AddSyntheticByVar("Delay and NonDelay", format);
}

void knSession::RemoveDelayNonDelayVariable() { RemoveLastSyntheticByVar(); }

// ---- cohorts -----------------------------------------------------------------

void knSession::SetSelectCohortsVector(bool value) {
  KnWithCallpath("SetSelectCohortsVector()", kClass, [&] {
    // Builds one flag per cohort label, so the labels must be in place first; with no labels the
    // vector ends up empty, which GetUserSelectedUseCohort reads as no selection made.
    useCohortFlags_.RemoveAllElements();
    for (uint32_t i = 0; i < cohortLabels_.GetNumElements(); ++i) useCohortFlags_.AddElement(value);
  });
}

// The flag belongs to the next cohort index, so calls have to follow the order of the cohorts.
void knSession::PushBackUserSelectedCohortVector(bool use) { useCohortFlags_.AddElement(use); }

bool knSession::GetUserSelectedUseCohort(int32_t i) const {
  return KnWithCallpath("GetUserSelectedUseCohort(int)", kClass, [&]() -> bool {
    // No flags at all means that the user made no choice, and any index counts as selected, even
    // one out of range. GetNumSelectedCohorts returns 0 in that same state, so its 0 doesn't by
    // itself mean that all cohorts are excluded.
    if (useCohortFlags_.GetNumElements() == 0) return true;
    if (i < 0 || static_cast<uint32_t>(i) >= useCohortFlags_.GetNumElements()) {
      KnString message;
      message << "Index out of range.  Requested index = " << i
              << ".  Vector size = " << static_cast<int32_t>(useCohortFlags_.GetNumElements());
      KnException::Generate(message.GetCString(), "knSession::GetUserSelectedUseCohort(int iCohortIndex)");
    }
    return useCohortFlags_.GetElement(static_cast<uint32_t>(i));
  });
}

int32_t knSession::GetNumSelectedCohorts() const {
  int32_t count = 0;
  for (bool use : useCohortFlags_) count += use ? 1 : 0;
  return count;
}

int32_t knSession::GetNumExcludedCohorts() const {
  int32_t count = 0;
  for (bool use : useCohortFlags_) count += use ? 0 : 1;
  return count;
}

int32_t knSession::GetNumObservationsThisCohort(int32_t i) const {
  return KnWithCallpath("GetNumObservationsThisCohort(int)", kClass, [&]() -> int32_t {
    // The sizes come from the DetermineMaximumObservations scans; before one has found data, any
    // index raises.
    if (i < 0 || static_cast<uint32_t>(i) >= cohortNumObs_.GetNumElements()) {
      KnString message;
      message << "Index out of bounds.  Cohort Number: " << i;
      KnException::Generate(message.GetCString(), "GetNumObservationsThisCohort(int)");
    }
    return cohortNumObs_.GetElement(static_cast<uint32_t>(i));
  });
}

int32_t knSession::GetMaxNumberOfTrendknotsForCohort(int32_t i) const {
  return KnWithCallpath("GetMaxNumberOfTrendknotsForCohort(int)", kClass, [&]() -> int32_t {
    int16_t k = static_cast<int16_t>(GetInt(NV_MAX_KNOTS));
    // When cohorts don't vary in size, the session-wide maximum holds for all of them and i is not
    // looked at.
    if (!GetBool(NV_VARYING_OBS)) return k < 0 ? 0 : k;
    const int32_t n = GetNumObservationsThisCohort(i);
    // CompareVersionNumbers gives 1 when its second argument is the greater, so this holds for
    // program versions from 4.9 on. Unless the uneven-observations option is 1, the cohort then
    // gets the default for its own size, whatever the session maximum is.
    if (GetInt(NV_UNEVEN_OBS_ACTION) != 1 && CompareVersionNumbers(4.9, GetProgramVersAsDouble()) >= 0) {
      return EstimatedMaxTrendknots(n);
    }
    // A cohort too small for any trendknot gets 0, never a negative count.
    const int32_t fit = LargestTrendknotsThatFit(n, k, 0, GetInt(NV_MIN_OBS_END), GetInt(NV_MIN_OBS_BETWEEN));
    return fit < 0 ? 0 : fit;
  });
}

bool knSession::DetermineMaximumObservations(bool* varying) {
  return KnWithCallpath("DetermineMaximumObservations()", kClass, [&]() -> bool {
    numOfObs_.RemoveAllElements();
    cohortNumObs_.RemoveAllElements();
    if (varying != nullptr) *varying = false;
    const int32_t c = GetKNVarPosition(KV_INDEPENDENT) - 1;
    const char delimiter = GetDelimiterChar(GetInt(NV_FIELD_DELIMITER));
    const KnString inputName = InputFileToScan(stringOptions_.GetElement(SV_INPUT_FILE), tempInputFileName_);
    const int32_t trendLines = GetInt(NV_NUM_TREND_LINES);
    // Must be read before the scan's result overwrites the option further down, because the return
    // value compares the cohort sizes with the earlier setting.
    const int32_t knotsBefore = GetInt(NV_MAX_KNOTS);

    InputLines input(inputName.GetCString());
    KnString line;
    if (SkipToFirstCohortLine(input, line, GetBool(NV_HAS_COLUMN_HEADERS), trendLines)) {
      double previous = TextToDouble(FieldOf(line, delimiter, c).GetCString());
      int32_t n = 1;
      int32_t k = 0;
      while (input.Next(line)) {
        if (Trimmed(line).GetIsEmpty()) continue;
        const double x = TextToDouble(FieldOf(line, delimiter, c).GetCString());
        // A cohort lasts as long as the independent variable rises; an equal or smaller value
        // starts the next one. Without trend lines, 2000, 2001, 2002, 2000, 2001 gives cohorts of
        // 3 and 2. The file must therefore be sorted by this variable within each cohort.
        if (x > previous) {
          ++n;
        } else {
          cohortNumObs_.AddElement(n);
          GroupCohortSize(numOfObs_, n, k);
          ++k;
          n = 1;
          for (int32_t j = 0; j < trendLines; ++j) input.Next(line);
        }
        previous = x;
      }
      // No line follows the last cohort to close it, so it is recorded after the loop.
      cohortNumObs_.AddElement(n);
      GroupCohortSize(numOfObs_, n, k);
    }
    const bool result = SummariseCohortSizes(numOfObs_, knotsBefore, varying, maxObs_);
    SetInt(NV_MAX_KNOTS, EstimatedMaxTrendknots(maxObs_));
    return result;
  });
}

bool knSession::DetermineMaximumObservationsForAAR(bool* varying) {
  return KnWithCallpath("DetermineMaximumObservationsForAAR()", kClass, [&]() -> bool {
    numOfObs_.RemoveAllElements();
    cohortNumObs_.RemoveAllElements();
    if (varying != nullptr) *varying = false;
    const int32_t c = GetKNVarPosition(KV_INDEPENDENT) - 1;
    const int32_t a = GetKNVarPosition(KV_ADJUSTMENT) - 1;
    const char delimiter = GetDelimiterChar(GetInt(NV_FIELD_DELIMITER));
    const KnString inputName = InputFileToScan(stringOptions_.GetElement(SV_INPUT_FILE), tempInputFileName_);
    const int32_t trendLines = GetInt(NV_NUM_TREND_LINES);
    const int32_t knotsBefore = GetInt(NV_MAX_KNOTS);

    InputLines input(inputName.GetCString());
    KnString line;
    if (SkipToFirstCohortLine(input, line, GetBool(NV_HAS_COLUMN_HEADERS), trendLines)) {
      const KnString firstX = FieldOf(line, delimiter, c);
      const KnString firstAdjust = FieldOf(line, delimiter, a);
      int32_t n = 1;
      int32_t k = 0;
      while (input.Next(line)) {
        if (Trimmed(line).GetIsEmpty()) continue;
        // The independent variable restarts for each adjustment group, so a drop in it doesn't end
        // a cohort here; a return of the first line's pair of values does. Pairs (2000, 1), (2001,
        // 1), (2000, 2), (2001, 2), (2000, 1) give a cohort of 4 and the start of another. Fields
        // are compared as text, so "2000" and "2000.0" differ.
        if (FieldOf(line, delimiter, a) == firstAdjust && FieldOf(line, delimiter, c) == firstX) {
          cohortNumObs_.AddElement(n);
          GroupCohortSize(numOfObs_, n, k);
          ++k;
          n = 1;
        } else {
          ++n;
        }
      }
      cohortNumObs_.AddElement(n);
      GroupCohortSize(numOfObs_, n, k);
    }
    const bool result = SummariseCohortSizes(numOfObs_, knotsBefore, varying, maxObs_);
    SetInt(NV_MAX_KNOTS, EstimatedMaxTrendknots(maxObs_));
    return result;
  });
}

// A varying seed gives cohorts different but repeatable seeds: with S = 10, cohorts 0, 1 and 2 get
// 10, 21 and 32. Seed types other than constant and varying give 0.
int32_t knSession::GetEmpiricalQuantileSeedUsed(int32_t i) const {
  return KnWithCallpath("GetEmpiricalQuantileSeedUsed(int iCohortIndex)", kClass, [&]() -> int32_t {
    const int32_t seed = GetInt(NV_EMPQ_SEED);
    switch (GetInt(NV_EMPQ_SEED_TYPE)) {
      case EMPQ_SEED_CONSTANT: return seed;
      case EMPQ_SEED_VARYING: {
        // (i + 1) S + i in 32-bit arithmetic: a large seed wraps rather than
        // overflowing a signed int.
        const uint32_t wrapped = static_cast<uint32_t>(static_cast<int64_t>(i) + 1) * static_cast<uint32_t>(seed) +
                                 static_cast<uint32_t>(i > 0 ? i : 0);
        return static_cast<int32_t>(wrapped);
      }
      default: return 0;
    }
  });
}

KnVector<KnString> knSession::GetSelectedNodesVector(int32_t i) const {
  return selectedNodePaths_.GetElement(static_cast<uint32_t>(i));
}

const char* knSession::GetCohortLabelVectorString(int32_t i) const {
  return cohortLabels_.GetElement(static_cast<uint32_t>(i)).GetCString();
}

// ---- excluded points -----------------------------------------------------------

KnString knSession::GetExcludedDataPoint(int32_t i) const {
  if (i < 0 || static_cast<uint32_t>(i) >= excludedXValues_.GetNumElements()) {
    KnException::Generate("Index out of bounds in GetExcludedDataPoint()", kClass);
  }
  return excludedXValues_.GetElement(static_cast<uint32_t>(i));
}

const char* knSession::GetExcludedDataPoint(KnString& out, int32_t i) const {
  // The text is copied into the caller's string because the other overload returns a temporary;
  // the returned pointer is good only while out lives unchanged.
  out = GetExcludedDataPoint(i);
  return out.GetCString();
}

// Looks only at the first group of excluded points. Values are compared as numbers, so "2000"
// matches a stored "2000.0".
bool knSession::GetPointIsExcluded(const KnString& x) const {
  if (excludedPointGroups_.GetNumElements() == 0) return false;
  const double value = TextToDouble(x.GetCString());
  for (const ExcludedDataPointValue& point : excludedPointGroups_.GetElement(0)) {
    if (TextToDouble(point.xValue.GetCString()) == value) return true;
  }
  return false;
}

KnVector<ExcludedDataPointValue> knSession::GetExcludedDataPointValueVector(int32_t i) const {
  return excludedPointGroups_.GetElement(static_cast<uint32_t>(i));
}

void knSession::GetExcludedDataPointValueVector(int32_t i, KnVector<ExcludedDataPointValue>& out) const {
  out = excludedPointGroups_.GetElement(static_cast<uint32_t>(i));
}

// ---- formats, ranges, labels ---------------------------------------------------

void knSession::SetDataFileChecksum(const char* checksum) {
  KnWithCallpath("SetDataFileChecksum()", kClass, [&] { SetString(SV_DATA_CHECKSUM, checksum); });
}

const char* knSession::GetDataFileChecksum(KnString& out) const {
  return KnWithCallpath("GetDataFileChecksum()", kClass, [&]() -> const char* {
    return GetString(SV_DATA_CHECKSUM, out);
  });
}

void knSession::SetHeterOptions(int32_t heter) {
  KnWithCallpath("SetHeterOptions()", kClass, [&] { SetInt(NV_HETEROSCEDASTICITY, heter); });
}

void knSession::SetAdjustmentGroupLabels(const knAdjGroupLabels& labels) { adjGroupLabels_ = labels; }

// Returns a copy, so changing the result doesn't change the session's format.
knAdjustVarFormat knSession::GetAdjustmentFormat(int32_t i) const {
  if (i < 0 || i >= GetNumAdjustmentFormats()) {
    KnException::Generate("iIndex out of range in gvAdjustVarFormats", "knSession::GetAdjustmentFormat(int)");
  }
  return adjustFormats_.GetElement(static_cast<uint32_t>(i));
}

void knSession::GetAAPCRangeValues(KnVector<KnString>* values) const {
  KnWithCallpath("GetAAPCRangeValues(KnVector<KnString> *vdValues)", kClass, [&] {
    // A null vector, or an independent variable without a format, is accepted and leaves nothing
    // added; an independent variable that is not yet defined still raises in GetKNVar.
    if (values == nullptr) return;
    const knVariable& variable = GetKNVar(KV_INDEPENDENT);
    if (!variable.HasFormat()) return;
    const KnFormat* format = variable.GetFormat();
    for (int32_t j = 0; j < format->GetNumLines(); ++j) {
      const KnString label = format->GetLabel(j);
      // Find gives a negative result when the text is absent, so a label containing "not used" at
      // any place is left out. Labels are appended to what values already holds; the caller clears
      // it if needed.
      if (label.Find("not used") < 0) values->AddElement(label);
    }
  });
}
