#include "core/KnCLocaleScope.h"

namespace {

// One "C" locale for the whole process, made once and never freed.
locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

}  // namespace

KnCLocaleScope::KnCLocaleScope() : previous_(static_cast<locale_t>(nullptr)) {
  locale_t c = CLocale();
  if (c != static_cast<locale_t>(nullptr)) previous_ = uselocale(c);
}

KnCLocaleScope::~KnCLocaleScope() {
  if (previous_ != static_cast<locale_t>(nullptr)) uselocale(previous_);
}
