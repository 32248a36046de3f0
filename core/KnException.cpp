/*
 * Stores three separately owned C texts, a level and a help link, and offers raisers that build
 * such an exception and throw it. Texts come from malloc, so running out of memory shows as null
 * instead of a second exception; constructors then fall back on a static empty text, and setters
 * keep the old one. Setters build the new text before they free the old, which lets an argument
 * point into the text being replaced. The printf-style raisers and SetErrorMessage all format
 * through a va_list.
 */
#include "core/KnException.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/KnCLocaleScope.h"
#include "core/KnMalformedDataException.h"

namespace {

// A fresh empty heap text, or null when memory is exhausted.
char* NewEmptyText() {
  char* p = static_cast<char*>(std::malloc(1));
  if (p) p[0] = '\0';
  return p;
}

// A heap copy of text (null counts as empty), or null when memory is exhausted.
char* DuplicateText(const char* text) {
  if (!text) return NewEmptyText();
  const size_t n = std::strlen(text);
  char* p = static_cast<char*>(std::malloc(n + 1));
  if (p) std::memcpy(p, text, n + 1);
  return p;
}

// Static storage for a text that could not be allocated at construction, so
// that the "never null" rule holds even then. It is never written or freed.
char gEmpty[1] = {'\0'};

// For constructors only, where there is no earlier text to keep.
char* NeverNull(char* p) { return p ? p : gEmpty; }

void FreeText(char* p) {
  // gEmpty is not from the heap and must not reach free.
  if (p && p != gEmpty) std::free(p);
}

// Replaces *slot by a copy of text; null or the slot's own text empties it.
// When memory runs out the slot keeps its content.
void ReplaceText(char*& slot, const char* text) {
  // The comparison is by address, not by content: an equal text stored elsewhere is copied as
  // usual.
  char* fresh = (text == nullptr || text == slot) ? NewEmptyText() : DuplicateText(text);
  if (!fresh) return;
  FreeText(slot);
  slot = fresh;
}

}  // namespace

KnException::KnException()
    : message_(NeverNull(NewEmptyText())),
      source_(NeverNull(NewEmptyText())),
      callpath_(NeverNull(NewEmptyText())),
      helpLink_(-1),
      level_(Normal) {}

// Each copy gets its own buffers, so the two exceptions can be changed and destroyed
// independently.
KnException::KnException(const KnException& other)
    : std::exception(other),
      message_(NeverNull(DuplicateText(other.message_))),
      source_(NeverNull(DuplicateText(other.source_))),
      callpath_(NeverNull(DuplicateText(other.callpath_))),
      helpLink_(other.helpLink_),
      level_(other.level_) {}

KnException::KnException(const char* message, const char* source) : KnException() {
  SetErrorMessageText(message);
  SetSource(source);
}

KnException::KnException(const char* message, const char* source, Level level)
    : KnException(message, source) {
  level_ = level;
}

KnException::KnException(va_list args, const char* format, const char* source, Level level)
    : KnException() {
  SetError(args, format, source, level);
}

KnException::KnException(va_list args, const char* format, const char* source, Level level,
                         int32_t helpLink)
    : KnException() {
  SetError(args, format, source, level, helpLink);
}

KnException::KnException(const std::exception& e, const char* function, const char* className)
    : KnException() {
  SetErrorMessageText(e.what());
  SetSource(className);
  // The class name is used twice, as the source and in the entry; without a function only the
  // source is set.
  if (function) AddCallpath(function, className, nullptr);
}

KnException::~KnException() {
  FreeText(message_);
  FreeText(source_);
  FreeText(callpath_);
}

KnException& KnException::operator=(const KnException& other) {
  if (this != &other) Copy(other);
  return *this;
}

void KnException::Copy(const KnException& other) {
  // Needed: ReplaceText empties a slot that is given its own text, so copying an exception onto
  // itself would erase all three texts.
  if (this == &other) return;
  ReplaceText(message_, other.message_);
  ReplaceText(source_, other.source_);
  ReplaceText(callpath_, other.callpath_);
  helpLink_ = other.helpLink_;
  level_ = other.level_;
}

const char* KnException::what() const noexcept { return "Unknown exception"; }

// Formats in two passes, one to measure and one to write, so the message has no length limit. args
// is used up afterwards; the caller still has to call va_end on it.
void KnException::FormatMessage(const char* format, va_list args) {
  if (format == nullptr || format == message_) {
    ReplaceText(message_, nullptr);
    return;
  }
  KnCLocaleScope cLocale;
  va_list counting;
  // Measuring consumes a list, so it works on a copy and leaves args at its first value for the
  // second pass.
  va_copy(counting, args);
  const int length = std::vsnprintf(nullptr, 0, format, counting);
  va_end(counting);
  // The format could not be converted; the message becomes empty.
  if (length < 0) {
    ReplaceText(message_, nullptr);
    return;
  }
  // Always a fresh buffer: a value may point into the current message, and
  // formatting over the text being read is undefined.
  const size_t needed = static_cast<size_t>(length) + 1;
  char* target = static_cast<char*>(std::malloc(needed));
  if (!target) return;  // out of memory: keep the previous message
  std::vsnprintf(target, needed, format, args);
  FreeText(message_);
  message_ = target;
}

void KnException::SetErrorMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatMessage(format, args);
  va_end(args);
}

void KnException::SetErrorMessageText(const char* text) {
  // Without this test ReplaceText would empty the message, as SetSource and SetCallpath do with
  // their own text.
  if (text == message_) return;
  ReplaceText(message_, text);
}

void KnException::SetSource(const char* text) { ReplaceText(source_, text); }

void KnException::SetCallpath(const char* text) { ReplaceText(callpath_, text); }

void KnException::SetError(va_list args, const char* format, const char* source, Level level) {
  // A null format or source leaves the present text in place, while the level is replaced in each
  // case.
  if (format) FormatMessage(format, args);
  if (source) SetSource(source);
  level_ = level;
}

void KnException::SetError(va_list args, const char* format, const char* source, Level level,
                           int32_t helpLink) {
  SetError(args, format, source, level);
  helpLink_ = helpLink;
}

void KnException::Init() {
  char* m = NewEmptyText();
  char* s = NewEmptyText();
  char* c = NewEmptyText();
  // Each text is replaced only if its own allocation succeeded, so no pointer becomes null.
  if (m) { FreeText(message_); message_ = m; }
  if (s) { FreeText(source_); source_ = s; }
  if (c) { FreeText(callpath_); callpath_ = c; }
  helpLink_ = -1;
}

void KnException::AddCallpath(const char* function, const char* className, const char* detail) {
  const size_t oldLength = std::strlen(callpath_);
  // The 32 extra bytes cover the fixed parts: line break 2, " of " 4, brackets with their blank 3
  // and the NUL 1, together 10. A new separator must fit in what is left.
  const size_t size = oldLength + (function ? std::strlen(function) : 0) +
                      (className ? std::strlen(className) : 0) + (detail ? std::strlen(detail) : 0) + 32;
  char* fresh = static_cast<char*>(std::malloc(size));
  if (!fresh) return;  // out of memory: the call path stays as it was
  std::memcpy(fresh, callpath_, oldLength + 1);
  // The first entry gets no line break, so the path never starts with an empty line.
  if (oldLength > 0) std::strcat(fresh, "\r\n");
  if (function) std::strcat(fresh, function);
  if (className) {
    std::strcat(fresh, " of ");
    std::strcat(fresh, className);
  }
  if (detail) {
    std::strcat(fresh, " (");
    std::strcat(fresh, detail);
    std::strcat(fresh, ")");
  }
  FreeText(callpath_);
  callpath_ = fresh;
}

void KnException::Generate(const char* message, const char* source) {
  throw KnException(message, source, Normal);
}

void KnException::GenerateNotification(const char* message, const char* source) {
  throw KnException(message, source, Normal);
}

void KnException::Generatef(const char* format, const char* source, ...) {
  va_list args;
  va_start(args, source);
  KnException e(args, format, source, Normal);
  // e already owns the finished text, so the list can be closed before the throw leaves the
  // function.
  va_end(args);
  throw e;
}

void KnException::GenerateNotificationf(const char* format, const char* source, ...) {
  va_list args;
  va_start(args, source);
  KnException e(args, format, source, Notify);
  va_end(args);
  throw e;
}

void KnException::GenerateNotificationWithHelpf(const char* format, const char* source, ...) {
  va_list args;
  va_start(args, source);
  // The help link is the first value of the list; the format reads it again.
  va_list peek;
  // Reading from a copy leaves args at the help link, so a value of 10 becomes both the link and
  // the number shown by the format's first %d.
  va_copy(peek, args);
  // The caller must pass an int first; another type here is undefined behavior.
  const int helpLink = va_arg(peek, int);
  va_end(peek);
  KnException e(args, format, source, Notify, helpLink);
  va_end(args);
  throw e;
}

void KnException::GenerateMalformedDataf(const char* format, int32_t typeLetter, const char* text,
                                         const char* source, ...) {
  va_list args;
  va_start(args, source);
  // text is kept apart from the format's values, so a caller that wants it in the message passes
  // it again after source. The object is thrown as its own type, which lets a handler catch it
  // separately from a plain KnException.
  KnMalformedDataException e(args, format, typeLetter, text, source);
  va_end(args);
  throw e;
}

void KnGenerateException(const char* message, const char* source) {
  throw KnException(message, source, KnException::Normal);
}

void KnGenerateException(const char* message, int, const char* source) {
  throw KnException(message, source, KnException::Normal);
}

void KnGenerateExceptionf(const char* format, const char* source, ...) {
  va_list args;
  va_start(args, source);
  KnException e(args, format, source, KnException::Normal);
  va_end(args);
  throw e;
}

// The values for the format start after source; the integer before it is not among them.
void KnGenerateExceptionf(const char* format, int, const char* source, ...) {
  va_list args;
  va_start(args, source);
  KnException e(args, format, source, KnException::Normal);
  va_end(args);
  throw e;
}

void KnGenerateWarning(const char* message, const char* source) {
  throw KnException(message, source, KnException::Warning);
}

void KnGenerateWarningf(const char* format, const char* source, ...) {
  va_list args;
  va_start(args, source);
  // Differs from KnGenerateExceptionf in the level only.
  KnException e(args, format, source, KnException::Warning);
  va_end(args);
  throw e;
}
