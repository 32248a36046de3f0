/*
 * Gives the Qt tools one start-up and one way to report errors. A tool's argument loop passes what
 * it does not recognise to TakeInput, then calls Run, which prepares Qt, the locale and the
 * interval engine before it opens the file and calls the tool's work. The handler exists only
 * during that call.
 */
#include "tools/QtToolRun.h"

#include <QApplication>
#include <clocale>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "core/KnException.h"
#include "engine/regmodel/TableIntervalEngine.h"
#include "results/knCalcHandler.h"
#include "tools/ToolInput.h"

namespace QtToolRun {

std::string TakeInput(const std::string& argument, std::string& input) {
  if (!argument.empty() && argument[0] == '-') return "unknown option " + argument;
  if (!input.empty()) return "one output file only";
  input = argument;
  return "";
}

int Run(const char* tool, char* argv0, const std::string& input, const std::function<void(knCalcHandler&)>& work) {
  // Has to precede the QApplication, which picks its platform when constructed. A value already in
  // the environment is kept.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // QApplication keeps a reference to the argument count, so both variables are declared before
  // app and outlive it.
  int qtArgc = 1;
  char* qtArgv[] = {argv0, nullptr};
  // One application per process (a caller may have one already).
  std::unique_ptr<QApplication> app;
  if (QCoreApplication::instance() == nullptr) app = std::make_unique<QApplication>(qtArgc, qtArgv);
  // Comes after the QApplication, whose constructor on Unix adopts the environment's locale and
  // could bring back a decimal comma.
  setlocale(LC_NUMERIC, "C");
  registerTableIntervalEngine();
  if (const std::string problem = ToolInputProblem(input); !problem.empty()) {
    std::cerr << tool << ": " << problem << "\n";
    return 1;
  }
  try {
    knCalcHandler handler(input.c_str(), nullptr);
    work(handler);
  } catch (const KnException& e) {
    std::cerr << tool << ": " << input << ": " << e.GetErrorMessage() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << tool << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace QtToolRun
