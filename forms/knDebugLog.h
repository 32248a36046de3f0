#pragma once
// The batch debug log. While a batch runs, GoogleTestException texts, and
// GoogleTestDebug texts when the debug log is on, go whole to the log output
// (the program points it at its standard output) and, cut to 498
// characters, to the debug sink. WriteToDebugFile writes "DebugFile.txt" in
// the user data folder; no window calls it.
// The batch state is the batch runner's: it is asked through the query set
// with knSetDebugLogBatchQuery (none: no batch runs).
// Thread safety: user-interface thread only.

#include <functional>
#include <string>

void GoogleTestDebugLogActivate(bool on);
bool IsGoogleTestDebugLogActive();
void GoogleTestDebug(const std::string& text);
void GoogleTestException(const std::string& text);
void WriteToDebugFile(const std::string& text, bool append);

void knSetDebugLogBatchQuery(std::function<bool()> batchRunning);
// Receives each whole text with its "\n"; none: the texts reach only the sink.
void knSetDebugLogOutput(std::function<void(const std::string&)> output);
