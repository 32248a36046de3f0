#pragma once
// The benchmarks' one Qt application: offscreen unless a platform is set,
// numbers in the C locale.

#include <stdlib.h>

#include <QApplication>
#include <clocale>
#include <cstdlib>
#include <string>

namespace tk_bench {

// Makes the application on the first call; returns whether this call made it.
inline bool EnsureQtApplication(const char* benchName) {
  static QApplication* app = nullptr;
  if (app) return false;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static std::string name = benchName;
  static char* argv[] = {name.data(), nullptr};
  app = new QApplication(argc, argv);
  setlocale(LC_NUMERIC, "C");
  return true;
}

}  // namespace tk_bench
