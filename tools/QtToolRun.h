#pragma once
// QtToolRun: the common frame of the Qt command-line tools (tk-graph,
// tk-report): an offscreen application (unless the caller has one), the C
// numeric locale, the engines registered, the output file read, and the
// errors printed as "TOOL: ..." with exit status 1.

#include <functional>
#include <string>

class knCalcHandler;

namespace QtToolRun {

// An argument that is none of the tool's options: the output file when
// `input` is still empty; else what is wrong with it ("" when taken).
std::string TakeInput(const std::string& argument, std::string& input);

// Reads the output file `input` and runs `work` on it; returns 0, or 1 after
// printing the error on standard error.
int Run(const char* tool, char* argv0, const std::string& input, const std::function<void(knCalcHandler&)>& work);

}  // namespace QtToolRun
