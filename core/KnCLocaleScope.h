#pragma once
// KnCLocaleScope: while an object lives, the calling thread formats and
// parses numbers in the "C" locale, whatever the global locale is; the
// thread's previous locale comes back when it goes. Used around snprintf,
// vsnprintf and strtod so that number texts never depend on the user's
// decimal separator.
//
// Thread safety: affects only the calling thread (uselocale).

#include <locale.h>

class KnCLocaleScope {
 public:
  KnCLocaleScope();
  ~KnCLocaleScope();
  KnCLocaleScope(const KnCLocaleScope&) = delete;
  KnCLocaleScope& operator=(const KnCLocaleScope&) = delete;

 private:
  locale_t previous_;
};
