#include "input/knInputFields.h"

#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>

#include "core/KnText.h"
#include "session/knSession.h"
#include "session/knSessionTools.h"

namespace {

// text[a, b) without its leading spaces (b == npos: to the end).
std::string Cut(const std::string& text, size_t a, size_t b) {
  if (a >= text.size()) return std::string();
  if (b == std::string::npos || b > text.size()) b = text.size();
  while (a < b && text[a] == ' ') ++a;
  return text.substr(a, b - a);
}

size_t FindChar(const std::string& text, char c, size_t from, size_t to) {
  if (from >= to || from >= text.size()) return std::string::npos;
  const void* p = std::memchr(text.data() + from, c, to - from);
  return p == nullptr ? std::string::npos : static_cast<size_t>(static_cast<const char*>(p) - text.data());
}

}  // namespace

void knSplitFields(const std::string& line, char delimiter, bool protectQuotes, std::vector<std::string>& fields) {
  fields.clear();
  const size_t length = line.size();
  size_t start = 0;
  for (;;) {
    size_t end = FindChar(line, delimiter, start, length);
    if (end == std::string::npos) {
      fields.push_back(Cut(line, start, std::string::npos));
      return;
    }
    bool quoted = false;
    if (protectQuotes) {
      const size_t open = FindChar(line, '"', start, end);
      if (open != std::string::npos) {
        size_t close = FindChar(line, '"', open + 1, length);
        // A doubled quote inside a section is a quote, not its end.
        while (close != std::string::npos && close + 1 < length && line[close + 1] == '"')
          close = FindChar(line, '"', close + 2, length);
        if (close == std::string::npos) {
          fields.push_back(Cut(line, start, std::string::npos));
          return;
        }
        quoted = true;
        end = close + 1;  // right after the closing quote
        if (end >= length) {
          fields.push_back(Cut(line, start, end));
          return;
        }
      }
    }
    fields.push_back(Cut(line, start, end));
    // After a quoted section the tokenizer also steps over one character
    // that stands between the closing quote and a delimiter; when the
    // delimiter follows the quote directly nothing is stepped over, or a
    // one-character field after it would be lost.
    if (quoted && line[end] != delimiter && FindChar(line, delimiter, end + 1, length) == end + 2) end += 2;
    start = end + 1;
  }
}

void knRemoveUnnecessaryQuotes(std::string& line, char delimiter, const std::string& missing) {
  if (line.find(delimiter) == std::string::npos) return;
  thread_local std::vector<std::string> fields;
  knSplitFields(line, delimiter, false, fields);
  std::string result;
  result.reserve(line.size() + 8);
  const size_t count = fields.size();
  for (size_t i = 0; i < count; ++i) {
    std::string& field = fields[i];
    if (i + 1 < count) {
      if (field.empty()) field = missing;
      // Nested quotes all go; a field holding the delimiter keeps them.
      while (field.size() >= 2 && field.front() == '"' && field.back() == '"' &&
             field.find(delimiter) == std::string::npos) {
        field = field.substr(1, field.size() - 2);
      }
    }
    if (i > 0) result.push_back(delimiter);
    result += field;
  }
  line.swap(result);
}

bool knIsBlankDataLine(const std::string& line, char delimiter) {
  for (char c : line)
    if (c != delimiter && c != ' ') return false;
  return true;
}

knInputFieldRules::knInputFieldRules(const knSession& session) {
  delimiter_ = knSession::GetDelimiterChar(session.GetInt(knSession::NV_FIELD_DELIMITER));
  KnString missing;
  session.GetMissingString(missing);
  missing_ = missing.GetCString();
  thousands_ = session.GetInt(knSession::NV_THOUSANDS_SEPARATOR) != 0 ? ',' : '.';
  decimal_ = session.GetInt(knSession::NV_DECIMAL_SEPARATOR) == 1 ? ',' : '.';
}

bool knInputFieldRules::SplitLine(std::string line, bool whiteSpace, knInputRecord& record) const {
  record.RemoveAllElements();
  if (knIsBlankDataLine(line, delimiter_)) return false;
  const bool spaceMarker = MissingIsSpace();
  thread_local std::vector<std::string> fields;
  if (line.find('"') == std::string::npos) {
    // Without quotes the quote removal only fills empty fields (but the
    // last) with the marker, and trimming the line changes nothing that
    // trimming each field below does not: one split gives the same fields.
    knSplitFields(line, delimiter_, false, fields);
    for (size_t i = 0; i + 1 < fields.size(); ++i)
      if (fields[i].empty()) fields[i] = missing_;
  } else {
    knRemoveUnnecessaryQuotes(line, delimiter_, missing_);
    if (!spaceMarker) KnTrimInPlace(line, whiteSpace && delimiter_ != '\t' ? kKnBlanks : " ");
    knSplitFields(line, delimiter_, true, fields);
  }
  for (std::string& field : fields) {
    // A field in quotes: the quotes kept the delimiter in it and are not
    // data; a doubled quote inside stands for one quote.
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
      std::string inner;
      inner.reserve(field.size());
      for (size_t i = 1; i + 1 < field.size(); ++i) {
        inner.push_back(field[i]);
        if (field[i] == '"' && i + 2 < field.size() && field[i + 1] == '"') ++i;
      }
      field.swap(inner);
    }
    if (field.find(thousands_) != std::string::npos) {
      std::string kept;
      kept.reserve(field.size());
      for (char c : field)
        if (c != thousands_) kept.push_back(c);
      field.swap(kept);
    }
    if (spaceMarker) {
      if (field.empty() || field == " ") field = " ";
    } else {
      KnTrimInPlace(field);
    }
    record.AddElement(KnString(field));
  }
  return true;
}

KnString knInputFieldRules::NormaliseNumber(const KnString& text) const {
  if (decimal_ == '.') return text;
  KnString s = text;
  if (s.Find(",") >= 0) s.Replace(",", ".", true);
  return s;
}

bool knInputFieldRules::IsNumber(const KnString& text, double& value) const {
  // The common case without a thousands separator and with one decimal
  // separator at most reads directly; IsANumber gives the same answer.
  const char* s = text.GetCString();
  const size_t length = text.GetLength();
  if (length < 64 && thousands_ != decimal_ && std::memchr(s, thousands_, length) == nullptr) {
    char buffer[64];
    int decimals = 0;
    for (size_t i = 0; i < length; ++i) {
      char c = s[i];
      if (c == decimal_) {
        ++decimals;
        c = '.';
      }
      buffer[i] = c;
    }
    if (decimals <= 1) {
      buffer[length] = '\0';
      char* end = nullptr;
      value = std::strtod(buffer, &end);
      return end == buffer + length && std::isfinite(value);
    }
  }
  return IsANumber(value, text, thousands_, decimal_, true);
}

KnString knTrimmed(const KnString& text) {
  KnString copy = text;
  copy.TrimLeft();
  copy.TrimRight();
  return copy;
}

KnString knRateText(double value, const std::string& missing) {
  if (value == -1e30) return KnString(missing);
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%20.10f", value);
  return KnString(buffer);
}
