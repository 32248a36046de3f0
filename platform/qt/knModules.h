#pragma once
// The program's modules: parts whose libraries no start should pay for (the
// network code, the chart renderer), built as shared objects and opened when
// first needed. A module is looked for beside the running program (the
// build tree), in the installed module folder (lib/trendknot beside bin/),
// then, for a program inside the build tree only (tests and tools elsewhere
// in it), in the build tree's module folder.
//
// Thread safety: any thread; a module stays loaded for the life of the
// process.

#include <string>
#include <vector>

// Where the module file is looked for, in order.
std::vector<std::string> knModuleCandidates(const std::string& file);
// The same for the program at that path (empty: unknown).
std::vector<std::string> knModuleCandidatesFor(const std::string& program, const std::string& file);

// Opens the first candidate that is a module with the entry point and
// returns the entry's address; null with the reasons in error otherwise.
// The debug sink notes "<what> module opened: <file>" ("Network", "Chart").
void* knOpenModule(const std::vector<std::string>& candidates, const char* entry, const std::string& what,
                   std::string& error);
