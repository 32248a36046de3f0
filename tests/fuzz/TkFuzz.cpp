/*
 * Holds what the fuzz harnesses share: the table they register in, a scratch folder for their
 * input files, a program start over fake frames and a Qt application. Table, folder and
 * application are made at first use and last for the process, so a harness runs many inputs
 * without setting them up again.
 */
#include "fuzz/TkFuzz.h"

#include <unistd.h>

#include <QApplication>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "forms/knMainController.h"
#include "forms/knStartPlan.h"
#include "platform/knSilentPrompter.h"
#include "support/knFakeFrames.h"

namespace tkfuzz {

namespace {

std::vector<std::pair<std::string, Harness>>& Table() {
  // A local static, because registrations run during static initialization, where the order
  // between source files is not fixed.
  static std::vector<std::pair<std::string, Harness>> table;
  return table;
}

}  // namespace

Registration::Registration(const char* name, Harness harness) { Table().emplace_back(name, harness); }

const std::vector<std::pair<std::string, Harness>>& Harnesses() { return Table(); }

const std::string& Scratch() {
  static const std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tk-fuzz.XXXXXX";
    // mkdtemp replaces the X's in place, so the remover and the returned name must be taken from
    // pattern after this call.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    static const struct Remover {
      std::string path;
      ~Remover() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
      }
    } remover{pattern};
    return pattern;
  }();
  return folder;
}

void ClearScratch() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(Scratch(), ignored))
    std::filesystem::remove_all(entry.path(), ignored);
}

std::string WriteScratch(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = Scratch() + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Closed before the test, as buffered bytes may fail only when flushed.
  out.close();
  if (!out) std::abort();
  return path;
}

std::string WriteScratch(const std::string& name, const std::string& bytes) {
  return WriteScratch(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void StartProgram(knShellSettings& settings, const std::function<void(knMainController&)>& then) {
  Refusable([&] {
    knSilentPrompter prompter;
    tktest::knFakeFactory factory;
    knMainController main(prompter, settings, factory);
    // Set before Constructor runs, so the fake frames it asks for can find their controller.
    factory.main = &main;
    main.SetQuit([](int) {});
    main.Constructor(knStartPlan::FromArguments({}));
    if (then) then(main);
  });
}

void EnsureQtApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // QApplication keeps references to argc and argv, so they must live as long as it does.
  static int argc = 1;
  static char name[] = "tk-fuzz";
  static char* argv[] = {name, nullptr};
  static std::unique_ptr<QApplication> app = std::make_unique<QApplication>(argc, argv);
  // Comes after the application is made, because Qt takes the locale from the environment and
  // could change the decimal point.
  std::setlocale(LC_NUMERIC, "C");
}

}  // namespace tkfuzz
