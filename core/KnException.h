#pragma once
// KnException: the one exception type of the native program. It carries the
// message shown to the user, the name of the class or module that raised it,
// a level telling the user interface how to show it, a help-link number and a
// call path. Every public member function that lets a KnException pass adds
// its own entry, by running its body through KnWithCallpath
// (core/KnCallpath.h), so the call path lists the functions it went
// through, innermost first, one entry per "\r\n"-separated line.
//
// Ownership: the exception owns its three texts; the C texts handed out by
// the accessors live as long as the exception and its next change.
// Thread safety: an exception belongs to the thread that raised or caught it.
// To hand an error to another thread, copy it (all five fields are copied).
// No operation here throws on its own; when memory for a new text cannot be
// had, the text keeps its previous content.

#include <cstdarg>
#include <cstdint>
#include <exception>

class KnException : public std::exception {
 public:
  // How the user interface shows the exception. 2 is never used.
  enum Level : int32_t { Normal = 0, Warning = 1, Notify = 3 };

  KnException();
  KnException(const KnException& other);
  KnException(const char* message, const char* source);
  KnException(const char* message, const char* source, Level level);
  // The message is formatted from a printf format and its argument list.
  KnException(va_list args, const char* format, const char* source, Level level);
  KnException(va_list args, const char* format, const char* source, Level level, int32_t helpLink);
  // Message from e.what(), source = className; when function is given, the
  // call-path entry "function of className" is added.
  KnException(const std::exception& e, const char* function, const char* className);
  virtual ~KnException();

  KnException& operator=(const KnException& other);
  void Copy(const KnException& other);

  // Always "Unknown exception"; the message is read with GetErrorMessage.
  const char* what() const noexcept override;

  const char* GetErrorMessage() const { return message_; }
  const char* GetSource() const { return source_; }
  const char* GetCallpath() const { return callpath_; }
  int32_t GetHelpLink() const { return helpLink_; }  // -1: none
  Level GetLevel() const { return level_; }

  // Replaces the message by the printf-style formatted text. A null format,
  // or the exception's own current message, empties the message.
  void SetErrorMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Replaces the message by a plain copy of text (no formatting).
  void SetErrorMessageText(const char* text);
  // Null, or the current text itself, empties the text.
  void SetSource(const char* text);
  void SetCallpath(const char* text);
  void SetHelpLink(int32_t helpLink) { helpLink_ = helpLink; }
  void SetLevel(Level level) { level_ = level; }
  // Sets the formatted message (when format is not null), the source (when
  // not null) and the level; the second form also the help link.
  void SetError(va_list args, const char* format, const char* source, Level level);
  void SetError(va_list args, const char* format, const char* source, Level level, int32_t helpLink);
  // Three fresh empty texts and help link -1; the level is kept.
  void Init();

  // Appends the entry "function of className (detail)"; each part may be null
  // and is then left out (" of " needs the class, the brackets the detail).
  // Entries are separated by "\r\n".
  void AddCallpath(const char* function, const char* className, const char* detail = nullptr);

  // Raisers: build the exception and throw it by value.
  [[noreturn]] static void Generate(const char* message, const char* source);
  // Level 0, exactly as Generate.
  [[noreturn]] static void GenerateNotification(const char* message, const char* source);
  [[noreturn]] static void Generatef(const char* format, const char* source, ...)
      __attribute__((format(printf, 1, 3)));
  // Level 3.
  [[noreturn]] static void GenerateNotificationf(const char* format, const char* source, ...)
      __attribute__((format(printf, 1, 3)));
  // Level 3. The first value after source is an int: the help link, which is
  // also the first value the format consumes, e.g.
  // GenerateNotificationWithHelpf("Cannot have more than %d by variables.", "knCombos", 10).
  [[noreturn]] static void GenerateNotificationWithHelpf(const char* format, const char* source, ...)
      __attribute__((format(printf, 1, 3)));
  // Throws a KnMalformedDataException (level 0) carrying typeLetter and text.
  [[noreturn]] static void GenerateMalformedDataf(const char* format, int32_t typeLetter, const char* text,
                                                  const char* source, ...)
      __attribute__((format(printf, 1, 5)));

 private:
  void FormatMessage(const char* format, va_list args);

  char* message_;   // never null
  char* source_;    // never null
  char* callpath_;  // never null
  int32_t helpLink_;
  Level level_;
};

// Free raisers of the same unit. The integer of the second forms is not used.
[[noreturn]] void KnGenerateException(const char* message, const char* source);
[[noreturn]] void KnGenerateException(const char* message, int unused, const char* source);
[[noreturn]] void KnGenerateExceptionf(const char* format, const char* source, ...)
    __attribute__((format(printf, 1, 3)));
[[noreturn]] void KnGenerateExceptionf(const char* format, int unused, const char* source, ...)
    __attribute__((format(printf, 1, 4)));
// Level 1.
[[noreturn]] void KnGenerateWarning(const char* message, const char* source);
[[noreturn]] void KnGenerateWarningf(const char* format, const char* source, ...)
    __attribute__((format(printf, 1, 3)));
