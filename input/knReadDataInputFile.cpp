// knReadData: the structure check of a chosen input file (VerifyInputFile)
// and the value formats it builds from the data; the by-variable formats
// built from the data values (CheckForByVarFormats).

#include <cstdlib>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/KnCallpath.h"
#include "core/KnConvert.h"
#include "core/KnException.h"
#include "core/KnFormat.h"
#include "core/KnProgressInterface.h"
#include "input/knReadData.h"
#include "session/knSession.h"

namespace {

// Structural checking and format building share one idea: text values are collected in file order,
// and the order they first appear in becomes the line order of a KnFormat. VerifyInputFile reads
// the file once, cuts it into by-groups wherever the by-codes change, and hands each finished
// group to BuildFormat or BuildFormat_AgeAdjRateCalc. The first group sets the formats on the
// session's variables and later groups are compared with them, so groups must be handled in file
// order. Problems in the data are appended to a message and reported by returning false.
// CheckForByVarFormats is a separate path that reads the by-variable columns itself.
const char* const kClass = "knReadData";

// Codes 3, 1, 2 with "-" give "3-1-2"; an empty vector gives an empty text.
KnString Joined(const KnVector<int32_t>& codes, const char* separator) {
  KnString text;
  for (uint32_t i = 0; i < codes.GetNumElements(); ++i) {
    if (i > 0) text << separator;
    text << codes[i];
  }
  return text;
}

KnString Joined(const KnVector<KnString>& values) {
  KnString text;
  for (uint32_t i = 0; i < values.GetNumElements(); ++i) {
    if (i > 0) text << ",";
    text << values[i];
  }
  return text;
}

// Columns count from 1, as the session's variable positions do, so column 3 reads index 2. A
// column below 1 or past the end of the record gives an empty text instead of an access out of
// range.
KnString FieldAt(const knInputRecord& record, int32_t column) {
  if (column < 1 || static_cast<uint32_t>(column) > record.GetNumElements()) return KnString();
  return record[static_cast<uint32_t>(column - 1)];
}

// strtod has to consume the whole text: "12.5" passes, "12a" stops at the "a" and fails. An empty
// text fails because end stays at s.
bool IsNumberText(const KnString& text) {
  const char* s = text.GetCString();
  char* end = nullptr;
  std::strtod(s, &end);
  return end != s && *end == '\0';
}

// A format with one line per value, each value its own label.
KnFormat ValueFormat(const KnVector<KnString>& values, bool integersOnly) {
  // One value that fails the test turns the whole format into text: "1", "2.5", "x" gives 'A'.
  // With an empty list nothing fails, so the type stays numeric.
  bool numeric = true;
  for (const KnString& v : values) numeric = numeric && (integersOnly ? KnIsInteger(v.GetCString()) : IsNumberText(v));
  KnFormat format;
  // 'I' comes only from a call with integersOnly set; without it, even "1", "2", "3" gives 'N'.
  format.SetDataType(numeric ? (integersOnly ? 'I' : 'N') : 'A');
  for (const KnString& v : values) format.AddLine(v.GetCString(), v.GetCString(), -1);
  return format;
}

// Reads back, in line order, the values that ValueFormat stored, so that a later cohort can be
// compared with the format of an earlier one.
KnVector<KnString> FormatValues(const KnFormat& format) {
  KnVector<KnString> values;
  for (int32_t i = 0; i < format.GetNumLines(); ++i) values.AddElement(format.GetValue(i));
  return values;
}

// Compares position by position, so the same values in another order do not match. The length test
// comes first and keeps b[i] in range.
bool SameValues(const KnVector<KnString>& a, const KnVector<KnString>& b) {
  if (a.GetNumElements() != b.GetNumElements()) return false;
  for (uint32_t i = 0; i < a.GetNumElements(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

// Handles one by-group of a run without an adjustment variable. If the variable has no format yet,
// the group's values become its format; otherwise they must equal the existing format's values in
// number and order. On failure it appends the reason to message and leaves the variable unchanged.
bool knReadData::BuildFormat(const knInputRecords& records, int32_t column, knVariable& variable, const char* name,
                             KnString& message, int32_t cohortNumber, const KnString& combination) {
  return KnWithCallpath("BuildFormat()", kClass, [&] {
    KnVector<KnString> values;
    std::unordered_set<std::string> seen;
    for (const knInputRecord& record : records) {
      const KnString value = FieldAt(record, column);
      // insert().second is false when the value is already in the set. The set belongs to this
      // call, so the same value may occur again in another by-group.
      if (!seen.insert(value.GetCString()).second) {
        message << "When building the " << name << " variable format, a duplicate entry was found.";
        if (variable.GetName()[0] != '\0') message << "  Variable Name:  " << variable.GetName();
        message << "  Duplicate value is:  " << value;
        return false;
      }
      values.AddElement(value);
    }
    if (!variable.HasFormat()) {
      const KnFormat format = ValueFormat(values, false);
      variable.SetFormat(&format);
      return true;
    }
    const KnVector<KnString> previous = FormatValues(*variable.GetFormat());
    if (!SameValues(previous, values)) {
      message << "The values found for your " << name
              << " variable in the current cohort do not match the values found for the same variable in previous "
                 "cohorts."
              << "  Cohort number:  " << cohortNumber << "\n"
              << "\r  The by-variable combination is:  " << combination << "\r  Previous cohort " << name
              << " values:  " << Joined(previous) << "\r  Current cohort " << name << " values:  " << Joined(values);
      return false;
    }
    return true;
  });
}

// Expects the group's records in blocks: each independent value once, followed by all adjustment
// values in one fixed order. The first block supplies that order as base, and the later blocks are
// measured against it. The checks run from specific to general, so each message can rely on the
// earlier checks having passed.
bool knReadData::BuildFormat_AgeAdjRateCalc(const knInputRecords& records, int32_t indepColumn,
                                            knVariable& indepVariable, int32_t adjustColumn,
                                            knVariable& adjustVariable, KnString& message, int32_t cohortNumber) {
  return KnWithCallpath("BuildFormat_AgeAdjRateCalc()", kClass, [&] {
    KnString names;
    names << "  Independent Variable Name:  " << indepVariable.GetName() << "  Adjustment Variable Name:  "
          << adjustVariable.GetName();
    const char* head = "When building the independent and adjustment variable formats, ";
    // records[0] is read next, so an empty group has to leave here; it counts as valid and sets no
    // format.
    if (records.GetNumElements() == 0) return true;
    const KnString x0 = FieldAt(records[0], indepColumn);
    KnVector<KnString> base;
    std::set<std::pair<std::string, std::string>> pairs;
    std::unordered_set<std::string> baseSet;
    for (const knInputRecord& record : records) {
      const KnString x = FieldAt(record, indepColumn);
      // Only the leading run of equal independent values forms base. Records (2000,1), (2000,2),
      // (2001,1), (2001,2) give base 1, 2 and a block size of 2.
      if (x != x0) break;
      const KnString a = FieldAt(record, adjustColumn);
      if (!baseSet.insert(a.GetCString()).second) {
        message << head << "a duplicate adjustment variable value was found." << names
                << "  Duplicate value combination found:  " << x << " and " << a << ".  ";
        return false;
      }
      base.AddElement(a);
    }
    // The loop above saw only the first block. This pass covers the whole group and finds a
    // repeated pair in a later block, such as (2001,1) twice.
    for (const knInputRecord& record : records) {
      const KnString x = FieldAt(record, indepColumn);
      const KnString a = FieldAt(record, adjustColumn);
      if (!pairs.insert({x.GetCString(), a.GetCString()}).second) {
        message << head << "a duplicate entry was found." << names << "  Duplicate value combination found:  " << x
                << " and " << a;
        return false;
      }
    }
    // At least 1, because the first record always matches x0; the block loop below therefore
    // always advances.
    const uint32_t size = base.GetNumElements();
    KnVector<KnString> blockValues;
    std::unordered_set<std::string> blockSeen;
    for (uint32_t first = 0; first < records.GetNumElements(); first += size) {
      const KnString x = FieldAt(records[first], indepColumn);
      // A block that starts with a known independent value means the previous block was too long.
      // With size 2 and records (2000,1), (2000,2), (2001,1), (2001,2), (2001,3), the third block
      // starts at index 4 with 2001 again and is refused here, although all pairs differ.
      if (!blockSeen.insert(x.GetCString()).second) {
        message << head << "either a duplicate or extra independent variable value was found." << names
                << ".  Duplicate independent variable value is:  " << x << ".  Cohort number:  " << cohortNumber;
        return false;
      }
      blockValues.AddElement(x);
      KnVector<KnString> found;
      for (uint32_t j = 0; j < size && first + j < records.GetNumElements(); ++j) {
        const knInputRecord& record = records[first + j];
        // Stops at the next independent value, so a short block gives a short found list instead
        // of borrowing records from its neighbour.
        if (FieldAt(record, indepColumn) != x) break;
        found.AddElement(FieldAt(record, adjustColumn));
      }
      std::unordered_set<std::string> foundSet;
      for (const KnString& a : found) foundSet.insert(a.GetCString());
      bool subset = true;
      for (const KnString& a : found) subset = subset && baseSet.count(a.GetCString()) > 0;
      // Values unknown to base are reported first, with both lists; what remains for the loop
      // below is a missing value or a different order.
      if (!subset) {
        message << head << "a cohort was found that had a different "
                << "set of adjustment variable values as found in previous cohorts.  " << names
                << "  Base adjustment variable values encountered were:  " << Joined(base)
                << "  Found these values:  " << Joined(found) << ".  Cohort number:  " << cohortNumber;
        return false;
      }
      for (uint32_t j = 0; j < size; ++j) {
        // The length test must come before found[j]. With base 1, 2, a block holding only 1 fails
        // at j = 1, and a block holding 2, 1 fails at j = 0.
        if (j >= found.GetNumElements() || found[j] != base[j]) {
          message << head << "a cohort was found that did not contain "
                  << "the same number of adjustment variable categories as the previous cohorts.  " << names
                  << "  Independent values encountered was:  " << x << "  Expecting value:  " << base[j]
                  << "  Cohort number:  " << cohortNumber;
          return false;
        }
      }
    }
    // The independent variable alone decides whether this group defines the formats. Without a
    // format on it, both variables get one here, and a format already on the adjustment variable
    // is replaced.
    if (!indepVariable.HasFormat()) {
      bool integers = true;
      // Passing the result as integersOnly lets the adjustment format be 'I' for 1, 2, 3 but still
      // 'N' for 1, 2.5 and 'A' once a text occurs. The independent format is built with false and
      // so is 'N' or 'A'.
      for (const KnString& a : base) integers = integers && KnIsInteger(a.GetCString());
      const KnFormat adjustFormat = ValueFormat(base, integers);
      adjustVariable.SetFormat(&adjustFormat);
      const KnFormat indepFormat = ValueFormat(blockValues, false);
      indepVariable.SetFormat(&indepFormat);
      return true;
    }
    auto mismatch = [&](const char* which, const KnVector<KnString>& previous, const KnVector<KnString>& current) {
      message << "The values found for your " << which
              << " variable in the current cohort do not match the values found for the same variable in previous "
                 "cohorts."
              << "  Cohort number:  " << cohortNumber << "\r  Previous cohort " << which
              << " variable values:  " << Joined(previous) << "\r  Current cohort " << which
              << " variable values:  " << Joined(current);
    };
    // Tested separately because the branch above looks only at the independent variable; an
    // adjustment variable without a format is not compared.
    if (adjustVariable.HasFormat()) {
      const KnVector<KnString> previous = FormatValues(*adjustVariable.GetFormat());
      if (!SameValues(previous, base)) {
        mismatch("Adjustment", previous, base);
        return false;
      }
    }
    const KnVector<KnString> previous = FormatValues(*indepVariable.GetFormat());
    if (!SameValues(previous, blockValues)) {
      mismatch("Independent", previous, blockValues);
      return false;
    }
    return true;
  });
}

// Each element of combinations holds the codes of one by-group, with code i belonging to
// by-variable i. Every by-variable that does not have a text format gets a new integer format,
// which replaces any numeric one it had.
void knReadData::BuildByVarFormat(const KnVector<KnVector<int32_t>>& combinations) {
  KnWithCallpath("BuildByVarFormat()", kClass, [&] {
    const int32_t count = NumFileByVars();
    for (int32_t i = 0; i < count; ++i) {
      knVariable& variable = pSession_->GetByVar(static_cast<int16_t>(i));
      // A text format built from the data keeps its labels: its codes are
      // line numbers, and a numeric format would lose the texts.
      if (variable.HasFormat() && variable.GetFormat()->GetDataType() == 'A') continue;
      KnVector<KnString> values;
      std::unordered_set<int32_t> seen;
      for (const KnVector<int32_t>& codes : combinations) {
        if (static_cast<uint32_t>(i) >= codes.GetNumElements()) continue;
        // Keeps each code once, in order of first appearance. Combinations (1,2), (1,3), (2,2)
        // give the values 1, 2 for the first by-variable and 2, 3 for the second.
        if (!seen.insert(codes[static_cast<uint32_t>(i)]).second) continue;
        KnString value;
        value << codes[static_cast<uint32_t>(i)];
        values.AddElement(value);
      }
      const KnFormat format = ValueFormat(values, true);
      variable.SetFormat(&format);
    }
  });
}

// Gathers the distinct values of several columns in one pass over the file. Result c belongs to
// columns[c] and keeps the order in which the values first occur.
std::vector<KnVector<KnString>> knReadData::ReadColumnValues(const std::vector<int32_t>& columns) {
  std::vector<KnVector<KnString>> values(columns.size());
  // One set per column, so a text found in two columns is kept for both.
  std::vector<std::unordered_set<std::string>> seen(columns.size());
  OpenInputFile(true);
  std::string line;
  knInputRecord record;
  // The run reading: blank lines skipped, spaces trimmed, quotes and
  // thousands separators removed.
  while (input_.ReadLine(line)) {
    if (!rules_.SplitLine(line, false, record)) continue;
    for (size_t c = 0; c < columns.size(); ++c) {
      KnString value = FieldAt(record, columns[c]);
      value.TrimLeft();
      value.TrimRight();
      // The empty test runs before the insert, so an empty field or a column the record lacks adds
      // no value.
      if (value.GetIsEmpty() || !seen[c].insert(value.GetCString()).second) continue;
      values[c].AddElement(value);
    }
  }
  CloseInputFile();
  return values;
}

KnVector<KnString> knReadData::ReadByVarValues(int32_t column) {
  // One requested column always gives a result of one element, so [0] exists even when the file
  // holds no values; the list is then empty.
  return KnWithCallpath("ReadByVarValues()", kClass, [&] { return ReadColumnValues({column})[0]; });
}

// Returns true when every by-variable without a format could be given one. A variable that cannot
// is named in failed and keeps no format, while the others are still processed.
bool knReadData::CheckForByVarFormats(KnVector<KnString>& failed) {
  return KnWithCallpath("CheckForByVarFormats()", kClass, [&] {
    failed.RemoveAllElements();
    std::vector<int16_t> unformatted;
    std::vector<int32_t> columns;
    for (int32_t i = 0; i < NumFileByVars(); ++i) {
      const knVariable& variable = pSession_->GetByVar(static_cast<int16_t>(i));
      if (variable.HasFormat()) continue;
      unformatted.push_back(static_cast<int16_t>(i));
      // unformatted and columns grow together, so index k means the same variable in both and in
      // the values read below.
      columns.push_back(variable.GetPosition());
    }
    // Returns before ReadColumnValues, so the input file is not opened when there is nothing to
    // build.
    if (unformatted.empty()) return true;
    const std::vector<KnVector<KnString>> values = ReadColumnValues(columns);
    for (size_t k = 0; k < unformatted.size(); ++k) {
      knVariable& variable = pSession_->GetByVar(unformatted[k]);
      bool integers = true;
      bool decimal = false;
      for (const KnString& v : values[k]) {
        if (KnIsInteger(v.GetCString())) continue;
        integers = false;
        double number = 0.0;
        // A number that is not an integer rules out a format altogether, even beside texts. "1",
        // "East" becomes a text format, but "2.5", "East" fails.
        if (rules_.IsNumber(v, number)) decimal = true;
      }
      bool built = !decimal;
      KnFormat format;
      if (built) {
        format.SetDataType(integers ? 'I' : 'A');
        try {
          for (const KnString& v : values[k]) format.AddLine(v.GetCString(), v.GetCString(), -1);
          // The run codes an integer value by its number and finds its label
          // by that number: every value must lead back to its own line (not
          // so for a negative value, which a line reads as a range, or for
          // 1 after 01).
          for (int32_t line = 0; integers && built && line < format.GetNumLines(); ++line) {
            KnString code;
            code << static_cast<int32_t>(std::strtol(values[k][static_cast<uint32_t>(line)].GetCString(), nullptr, 10));
            built = format.GetIndexFromValue(code.GetCString(), true, true) == line;
          }
        } catch (const KnException&) {
          built = false;  // a value no line can hold, such as an integer beyond 32 bits
        }
      }
      if (built) {
        variable.SetFormat(&format);
      } else {
        failed.AddElement(KnString(variable.GetName()));
      }
    }
    return failed.GetNumElements() == 0;
  });
}

// Returns false with the reason in message when the data breaks a rule, and throws when there are
// too many by-groups. Cancelling through pTracker is not an error: true then means only that
// nothing was found up to that point. Besides checking, it sets the variables' formats and
// NV_MAX_KNOTS in the session.
bool knReadData::VerifyInputFile(knSession* pSession, KnString& message, KnProgressInterface* pTracker) {
  try {
    return KnWithCallpath("VerifyInputFile()", kClass, [&] {
      // Has to come before rules_ and the column positions are read, since they are taken from the
      // session in use. With a null pSession the current session stays.
      if (pSession != nullptr && pSession != pSession_) Setup(pSession);
      message.Clear();
      const char delimiter = rules_.GetDelimiter();
      const std::string& missing = rules_.GetMissing();
      const int32_t indepColumn = pSession_->GetKNVarPosition(knSession::KV_INDEPENDENT);
      const int32_t adjustColumn = pSession_->GetKNVarPosition(knSession::KV_ADJUSTMENT);
      auto cancelled = [pTracker] { return pTracker != nullptr && pTracker->GetIsCancelled(); };

      OpenInputFile(false);
      std::string line;
      std::vector<std::string> fields;
      // -1 means not yet known. The header line sets the number of fields if there is one,
      // otherwise the first data line does.
      int32_t expected = -1;
      if (pSession_->GetBool(knSession::NV_HAS_COLUMN_HEADERS)) {
        while (input_.ReadLine(line)) {
          KnString text(line);
          text.TrimLeft();
          text.TrimRight();
          if (text.GetIsEmpty()) continue;
          knSplitFields(line, delimiter, true, fields);
          expected = static_cast<int32_t>(fields.size());
          break;
        }
      }

      bool error = false;
      int32_t step = 0;
      int64_t sinceStep = 0;
      int64_t combinationCount = 0;
      int32_t cohortNumber = 0;
      int32_t firstCount = -1;
      KnVector<int32_t> groupCodes;
      // The codes are kept twice: seenList preserves file order for BuildByVarFormat, and the set
      // answers whether a combination has occurred before.
      KnVector<KnVector<int32_t>> seenList;
      std::set<std::vector<int32_t>> seen;
      knInputRecords records;
      knInputRecord split;
      // The first line read after any header becomes number 0. Blank lines are counted too,
      // because the increment comes before they are skipped.
      int32_t lineNumber = -1;
      bool first = true;

      auto toVector = [](const KnVector<int32_t>& codes) {
        return std::vector<int32_t>(codes.begin(), codes.end());
      };
      // Closes the group held in records. It reads groupCodes, so it must run before those are
      // replaced by the next group's codes, and it empties records for that group.
      auto finishGroup = [&]() {
        // The 64-bit counter can pass the limit without overflowing. It is tested before
        // cohortNumber is raised, so the 32-bit number goes no higher than 2147483647.
        if (++combinationCount > 2147483647) {
          KnString text;
          text << "There are too many by-group combinations in the input file.\n The number of combinations exceeds "
               << static_cast<int32_t>(2147483647) << ".";
          KnException::Generate(text.GetCString(), "VerifyInputFile()");
        }
        ++cohortNumber;
        const int32_t count = static_cast<int32_t>(records.GetNumElements());
        if (firstCount < 0) {
          firstCount = count;
        } else if (count != firstCount) {
          message << "The number of observations must be equal for all By-Groups!  The number of observations found "
                     "in the first cohort was "
                  << firstCount << ".  The following cohort had " << count << " observations:  cohort number "
                  << cohortNumber << "\r  The by-variable combination is:  " << Joined(groupCodes, "-");
          error = true;
        }
        // A group of the wrong size is not examined further, so message carries only the one
        // reason.
        if (!error) {
          if (adjustColumn < 1) {
            // With neither an independent nor an adjustment column, only the group sizes and the
            // by-codes are checked.
            if (indepColumn >= 1)
              error = !BuildFormat(records, indepColumn, pSession_->GetKNVar(knSession::KV_INDEPENDENT),
                                   "Independent Variable", message, cohortNumber, Joined(groupCodes, "-"));
          } else if (indepColumn < 1) {
            message << "There is an adjustment variable defined but no independent variable.  This is not allowed.";
            error = true;
          } else {
            error = !BuildFormat_AgeAdjRateCalc(records, indepColumn, pSession_->GetKNVar(knSession::KV_INDEPENDENT),
                                                adjustColumn, pSession_->GetKNVar(knSession::KV_ADJUSTMENT), message,
                                                cohortNumber);
          }
        }
        seen.insert(toVector(groupCodes));
        seenList.AddElement(groupCodes);
        records.RemoveAllElements();
      };

      while (!error && !cancelled() && input_.ReadLine(line)) {
        ++lineNumber;
        if (first) {
          // The first data line gives the number of lines per progress step; a result of 0 or less
          // turns reporting off.
          step = GetPercentageFileReadComplete(KnString(line));
          first = false;
        }
        if (pTracker != nullptr && step > 0 && ++sinceStep >= step) {
          pTracker->StepBy(1);
          sinceStep = 0;
        }
        if (missing != " " && delimiter != '\t') {
          KnString text(line);
          text.Deblank();
          line = text.GetCString();
        }
        if (knIsBlankDataLine(line, delimiter)) continue;
        knSplitFields(line, delimiter, true, fields);
        const int32_t count = static_cast<int32_t>(fields.size());
        if (expected < 0) expected = count;
        if (count != expected) {
          message << "Too few data columns in Input Data File.  The number of fields is " << expected
                  << ".  The current data line (line number " << lineNumber << ") only has " << count << " fields."
                  << "\r\n  Current data line:  " << line.c_str();
          error = true;
          break;
        }
        split.RemoveAllElements();
        for (const std::string& f : fields) split.AddElement(KnString(f));
        const KnVector<int32_t> codes = GetByCodes(split);
        // Without by-variables both code vectors are empty and equal, so the whole file forms one
        // group. With them, the first line differs from the empty groupCodes and starts a group.
        bool same = codes.GetNumElements() == groupCodes.GetNumElements();
        for (uint32_t i = 0; same && i < codes.GetNumElements(); ++i) same = codes[i] == groupCodes[i];
        // On the first data line the codes differ but no records exist yet, so there is no group
        // to close.
        if (!same && records.GetNumElements() > 0) {
          finishGroup();
          // Asks whether the group starting now was already finished earlier. By-codes in the
          // order 1, 2, 1 are refused at the first line of the third block, because the lines of a
          // by-group must be contiguous.
          if (!error && seen.count(toVector(codes)) > 0) {
            message << "A duplicate by variable combination was found.\r\n";
            for (uint32_t i = 0; i < codes.GetNumElements(); ++i)
              message << "  By-Variable " << static_cast<int32_t>(i + 1) << "  value:  " << codes[i];
            error = true;
          }
          if (error) break;
        }
        if (!same) groupCodes = codes;
        knInputRecord record;
        for (const std::string& f : fields) {
          if (cancelled()) break;
          KnString value(f);
          value.TrimLeft();
          value.TrimRight();
          value.Compress(' ');
          record.AddElement(value.GetIsEmpty() ? KnString(missing) : value);
        }
        // Without an adjustment variable, equal neighbours are refused at once; BuildFormat later
        // finds repeats that are apart, such as 2000, 2001, 2000. With one, repeated independent
        // values are the normal layout. records is emptied between groups, so the comparison never
        // crosses a group border.
        if (adjustColumn < 1 && indepColumn >= 1 && records.GetNumElements() > 0 &&
            FieldAt(records[records.GetNumElements() - 1], indepColumn) == FieldAt(record, indepColumn)) {
          // The current group is not finished yet, so its number is one more than cohortNumber.
          message << "Error in Data File: Trendknot cannot process by-groups where two or more independent variable "
                     "values are equal."
                  << "  Cohort Number:  " << (cohortNumber + 1);
          error = true;
          break;
        }
        records.AddElement(record);
      }
      // No change of codes follows the last group, so it has to be closed here. After a cancel it
      // may be incomplete and is left unchecked.
      if (!error && !cancelled() && records.GetNumElements() > 0) {
        // Must be read before finishGroup, which itself adds these codes to seen.
        const bool duplicate = seen.count(toVector(groupCodes)) > 0;
        finishGroup();
        if (!error && duplicate && cohortNumber > 1) {
          message << "A duplicate by variable combination was found:  " << Joined(groupCodes, "-");
          error = true;
        }
      }
      if (!error && seenList.GetNumElements() > 0) BuildByVarFormat(seenList);
      // NV_MAX_KNOTS from the first by-group's number of records N.
      const int32_t N = firstCount < 0 ? 0 : firstCount;
      int32_t knots = 0;
      // Integer division gives one more knot for every 5 records from 7 on, up to 7 knots: N = 6
      // gives 0, 7 to 11 give 1, 12 gives 2, 36 gives 1 + 29 / 5 = 6, and 37 or more gives 7.
      if (N >= 37) knots = 7;
      else if (N >= 7) knots = 1 + (N - 7) / 5;
      pSession_->SetInt(knSession::NV_MAX_KNOTS, knots);
      CloseInputFile();
      return !error;
    });
  } catch (KnException& e) {
    // Adds the outer call names and rethrows the same exception object, so its text reaches the
    // caller unchanged.
    e.AddCallpath("knReadData(knSession *pSession, KnString&, bool)", "knCalculationHandler");
    throw;
  }
}
