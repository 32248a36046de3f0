#include "core/KnStringTokenizer.h"

#include <string_view>

#include "core/KnCallpath.h"
#include "core/KnException.h"

namespace {

const char* const kClass = "KnStringTokenizer";
const int32_t kNone = -1;

std::string_view ViewOf(const KnString& s) { return std::string_view(s.GetCString(), s.GetLength()); }

// First position at or after p holding a character of the set, or kNone
// (also when p is at or beyond the end, or the set is empty).
int32_t FindAny(std::string_view text, std::string_view set, int32_t p) {
  if (p < 0 || set.empty() || static_cast<size_t>(p) >= text.size()) return kNone;
  // One-character sets (all the program uses) search with memchr.
  const size_t pos = set.size() == 1 ? text.find(set[0], static_cast<size_t>(p))
                                     : text.find_first_of(set, static_cast<size_t>(p));
  return pos == std::string_view::npos ? kNone : static_cast<int32_t>(pos);
}

// The text from a up to, not including, b (to the end when b is kNone or
// beyond it), without its leading spaces.
KnString Cut(std::string_view text, int32_t a, int32_t b) {
  if (a < 0 || static_cast<size_t>(a) >= text.size()) return KnString();
  const size_t from = static_cast<size_t>(a);
  const size_t to = (b == kNone || static_cast<size_t>(b) > text.size()) ? text.size() : static_cast<size_t>(b);
  if (to <= from) return KnString();
  KnString token(std::string(text.substr(from, to - from)));
  token.TrimLeftOnlySpace();
  return token;
}

}  // namespace

KnStringTokenizer::KnStringTokenizer() : cursor_(-1), keepGroupMarks_(false) {}

KnStringTokenizer::KnStringTokenizer(const char* text, const char* delimiters)
    : text_(text), delimiters_(delimiters), cursor_(-1), keepGroupMarks_(false) {}

void KnStringTokenizer::SetString(const char* text) {
  KnWithCallpath("SetString", kClass, [&] { text_ = text; });
}

void KnStringTokenizer::SetDelimiter(const char* delimiters) {
  KnWithCallpath("SetDelimiter", kClass, [&] { delimiters_ = delimiters; });
}

void KnStringTokenizer::SetGroupDelimiter(const char* openingMarks, bool keepMarks, const char* closingMarks) {
  KnWithCallpath("SetGroupDelimiter", kClass, [&] {
    groupOpen_ = openingMarks;
    keepGroupMarks_ = keepMarks;
    groupClose_ = closingMarks;
  });
}

KnStringTokenizer& KnStringTokenizer::ParseStringWithIgnoredSections(const char* text, const char* marks) {
  KnWithCallpath("ParseStringWithIgnoredSections", kClass, [&] {
    ignoredMarks_ = marks;
    SetString(text);
  });
  return *this;
}

uint32_t KnStringTokenizer::GetNumTokens() const {
  return KnWithCallpath("GetNumTokens", kClass, [&]() -> uint32_t {
    return static_cast<uint32_t>(GetTokenInternal(-1, true, nullptr));
  });
}

KnString KnStringTokenizer::GetToken(int32_t index) const {
  return KnWithCallpath("GetToken", kClass, [&]() -> KnString {
    // An index outside the tokens never meets the walk's count, so the token
    // stays empty without counting the tokens first.
    KnString token;
    GetTokenInternal(index, false, &token);
    return token;
  });
}

KnString KnStringTokenizer::GetNextToken() {
  return KnWithCallpath("GetNextToken", kClass, [&]() -> KnString {
    ++cursor_;
    return GetToken(cursor_);
  });
}

bool KnStringTokenizer::HasMoreTokens() const {
  return KnWithCallpath("HasMoreTokens", kClass, [&]() -> bool {
    return static_cast<int64_t>(cursor_) < static_cast<int64_t>(GetNumTokens()) - 1;
  });
}

// Callers rely on the exact positions this walk gives, its quirks
// included (see the class comment).
int32_t KnStringTokenizer::GetTokenInternal(int32_t n, bool countOnly, KnString* token) const {
  return KnWithCallpath("GetTokenInternal", kClass, [&]() -> int32_t {
    const std::string_view text = ViewOf(text_);
    const std::string_view delims = ViewOf(delimiters_);
    const std::string_view open = ViewOf(groupOpen_);
    const std::string_view close = ViewOf(groupClose_);
    const std::string_view marks = ViewOf(ignoredMarks_);
    const int32_t openLen = static_cast<int32_t>(open.size());
    const int32_t closeLen = static_cast<int32_t>(close.size());
    const int32_t marksLen = static_cast<int32_t>(marks.size());
    const int32_t delimsLen = static_cast<int32_t>(delims.size());
    const int32_t textLen = static_cast<int32_t>(text.size());
    const bool wanted = !countOnly && token != nullptr;

    int32_t count = -1;
    int32_t boundary = -1;
    int32_t start = 0;
    int32_t end = kNone;
    bool taken = false;
    bool unclosed = false;
    bool stop = false;
    do {
      bool grouped = false;
      bool ignored = false;
      ++count;
      start = boundary + 1;
      end = FindAny(text, delims, start);

      // Group: only when the token's second character opens it.
      if (openLen > 0 && end != kNone) {
        const int32_t g = FindAny(text, open, start);
        if (g == start + 1) {
          const int32_t e = FindAny(text, close, start + 1 + openLen);
          if (e != kNone) {
            end = e;
            if (!keepGroupMarks_) {
              grouped = true;
              start = start + 1 + openLen;
              end = e - closeLen + 1;
            }
          }
        }
      }

      // Ignored section: delimiters between two marks do not count.
      if (marksLen > 0 && end != kNone) {
        const int32_t i = FindAny(text, marks, start);
        if (i != kNone && i < end) {
          const int32_t j = FindAny(text, marks, i + marksLen);
          if (j == kNone) {
            unclosed = true;
            stop = true;
          } else {
            ignored = true;
            end = j + marksLen;  // right after the closing mark
            if (end >= textLen) stop = true;  // this token is the last one
          }
        }
      }

      if (count == n && end != kNone && wanted) {
        *token = Cut(text, start, end);
        taken = true;
        break;
      }

      if (grouped) {
        const int32_t p = end + closeLen;
        end = p - 1;
        if (FindAny(text, delims, p) == p + 1) end = p + delimsLen;
      }
      if (ignored) {
        if (FindAny(text, delims, end + 1) == end + 2) end = end + delimsLen + 1;
      }
      boundary = end;
    } while (end != kNone && !stop);

    if (count == n && wanted) {
      if (unclosed) {
        *token = Cut(text, start, kNone);
      } else if (!taken) {
        int32_t from = start;
        int32_t to = kNone;
        if (openLen > 0 && FindAny(text, open, start) == start + 1) {
          const int32_t e = FindAny(text, close, start + 1 + openLen);
          if (e != kNone) {
            to = e;
            if (!keepGroupMarks_) {
              from = start + 1 + openLen;
              to = e - closeLen + 1;
            }
          }
        }
        *token = Cut(text, from, to);
      }
    }
    return count + 1;
  });
}
