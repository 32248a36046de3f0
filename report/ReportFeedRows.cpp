/*
 * Renders field values as display text and defines the parts of the session row that its
 * declaration leaves out of line.
 */
#include "report/ReportFeedRows.h"

#include <charconv>
#include <system_error>

namespace ReportFeeds {

namespace {

// std::to_chars without a precision writes the shortest text that reads back as the same value,
// whatever the locale: 0.05 gives "0.05" and 5.0 gives "5". A failed conversion gives an empty
// string.
std::string DoubleText(double value) {
  char buffer[64];
  const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ec == std::errc() ? result.ptr : buffer);
}

}  // namespace

// The case numbers are positions in the FieldValue variant, so reordering its alternatives makes
// std::get throw here. Bytes (4) have no text form.
std::string FieldText(const FieldValue& value) {
  switch (value.index()) {
    case 0:
      return std::to_string(std::get<int32_t>(value));
    case 1:
      return DoubleText(std::get<double>(value));
    case 2: {
      const Text& text = std::get<Text>(value);
      return text ? *text : std::string();
    }
    case 3:
      return std::get<bool>(value) ? "True" : "False";
    case 4:
      return std::string();
    default: {
      std::string joined;
      for (const std::string& entry : std::get<TextList>(value)) {
        if (!joined.empty()) joined += ", ";
        joined += entry;
      }
      return joined;
    }
  }
}

bool FieldIsNull(const FieldValue& value) {
  const Text* text = std::get_if<Text>(&value);
  return text != nullptr && !text->has_value();
}

// The parameter and initializer macros put a comma before each item, which TK_FEED_DROP_FIRST
// takes off the front of the list.
SessionPrintInfo::SessionPrintInfo(TK_FEED_DROP_FIRST(TK_FEED_SESSION_PRINT_INFO_A(TK_FEED_PARAM)),
                                   const TextList& ByVars TK_FEED_SESSION_PRINT_INFO_B(TK_FEED_PARAM))
    : TK_FEED_DROP_FIRST(TK_FEED_SESSION_PRINT_INFO_A(TK_FEED_INIT) TK_FEED_SESSION_PRINT_INFO_B(TK_FEED_INIT)),
      ByVars_(ByVars.empty() ? TextList{"No by variables"} : ByVars) {}

std::string SessionPrintInfo::ByVarsAsDelimString() const {
  std::string joined;
  for (size_t i = 0; i < ByVars_.size(); ++i) {
    // The index decides the separator, so an empty name still keeps its place between two
    // separators.
    if (i > 0) joined += " // ";
    joined += ByVars_[i];
  }
  return joined;
}

const std::vector<FieldEntry<SessionPrintInfo>>& SessionPrintInfo::Fields() {
  static const std::vector<FieldEntry<SessionPrintInfo>> table{
      TK_FEED_SESSION_PRINT_INFO_A(TK_FEED_ENTRY) TK_FEED_SESSION_PRINT_INFO_B(TK_FEED_ENTRY)
      {"ByVars", [](const Self& row) -> FieldValue { return row.ByVars(); }},
      {"ByVarsAsDelimString", [](const Self& row) -> FieldValue { return Text(row.ByVarsAsDelimString()); }},
  };
  return table;
}

}  // namespace ReportFeeds
