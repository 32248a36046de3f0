#pragma once
// The fuzz harnesses of the readers of the windows' side. Each harness file
// registers one function that feeds a crafted input to one reader; the
// function returns normally when the reader refuses the input with a
// KnException or reads it, and lets anything else out (a crash, a sanitizer
// report or a hang is what the fuzzer looks for).
//
// Built two ways: as one libFuzzer target per harness (scripts/fuzz, clang),
// and all together in the reproducer test, which runs every committed
// reproducer of tests/data/fuzz/<harness>/ once.
//
// One thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>


class knMainController;
class knShellSettings;

namespace tkfuzz {

using Harness = void (*)(const uint8_t* data, size_t size);

struct Registration {
  Registration(const char* name, Harness harness);
};

// Every registered harness with its name, in registration order.
const std::vector<std::pair<std::string, Harness>>& Harnesses();

// A private folder of this process for the files a harness writes, emptied
// by Clear (its path stays the same).
const std::string& Scratch();
void ClearScratch();
// Writes bytes to Scratch()/name and returns the path.
std::string WriteScratch(const std::string& name, const uint8_t* data, size_t size);
std::string WriteScratch(const std::string& name, const std::string& bytes);

// The program's start with these preferences (a main controller over fake
// frames and the batch prompter), then then(controller); the controller's
// KnExceptions are clean refusals.
void StartProgram(knShellSettings& settings, const std::function<void(knMainController&)>& then = {});

// An offscreen Qt application, made at the first call.
void EnsureQtApplication();

// Runs f; a KnException (the reader's clean refusal) is swallowed.
template <class F>
void Refusable(F&& f);

}  // namespace tkfuzz

#define TK_FUZZ_HARNESS(name)                                                  \
  static void TkFuzz_##name(const uint8_t* data, size_t size);                \
  static const tkfuzz::Registration tkFuzzRegistration_##name(#name, TkFuzz_##name); \
  static void TkFuzz_##name(const uint8_t* data, size_t size)

#include "core/KnException.h"

template <class F>
void tkfuzz::Refusable(F&& f) {
  try {
    f();
  } catch (const KnException&) {
  }
}
