/*
 * Shows that a scope object gives the calling thread C-locale number formatting, even when nested,
 * and leaves the process locale in force for other threads.
 */
#include "core/KnCLocaleScope.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Installed locales differ between systems, so several names are tried; false means none could be
// set.
bool SetCommaLocale() {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8"})
    if (std::setlocale(LC_ALL, name) != nullptr) return true;
  return false;
}

std::string Format(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", v);
  return buffer;
}

TEST(KnCLocaleScope, FormatsWithAPointWhileAliveAndRestoresAfter) {
  if (!SetCommaLocale()) GTEST_SKIP() << "no comma-decimal locale on this system (run scripts/install-deps)";
  EXPECT_EQ(Format(1.5), "1,50");
  {
    KnCLocaleScope scope;
    EXPECT_EQ(Format(1.5), "1.50");
    EXPECT_EQ(std::strtod("2.5", nullptr), 2.5);
    {
      KnCLocaleScope nested;
      EXPECT_EQ(Format(0.25), "0.25");
    }
    EXPECT_EQ(Format(0.25), "0.25");
  }
  EXPECT_EQ(Format(1.5), "1,50");
  // setlocale acts on the whole process, so the C locale is put back for later tests.
  std::setlocale(LC_ALL, "C");
}

TEST(KnCLocaleScope, AffectsOnlyTheCallingThread) {
  if (!SetCommaLocale()) GTEST_SKIP() << "no comma-decimal locale on this system (run scripts/install-deps)";
  KnCLocaleScope scope;
  std::string other;
  // Joining at once makes the text complete before it is read.
  std::thread([&other] { other = Format(1.5); }).join();
  EXPECT_EQ(other, "1,50");
  EXPECT_EQ(Format(1.5), "1.50");
  std::setlocale(LC_ALL, "C");
}

}  // namespace
