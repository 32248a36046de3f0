#pragma once
// The debug sink: where text meant for a debugger goes. Silent unless the
// environment has TRENDKNOT_DEBUG=1; then each message is one write to
// standard error. Callers test KnDebugSinkEnabled() before building text, so
// nothing is formatted when the sink is off.
//
// Thread safety: every function may be called from any thread.

#include <functional>
#include <string>

// True when messages are wanted (TRENDKNOT_DEBUG=1, or a capture is set).
bool KnDebugSinkEnabled();

// Sends one whole message. Does nothing when the sink is off.
void KnDebugSinkWrite(const std::string& text);
void KnDebugSinkWrite(const char* text);

// Tests: route messages to a function instead of standard error (turns the
// sink on); an empty function restores the environment's setting.
void KnDebugSinkSetCapture(std::function<void(const std::string&)> capture);

// The program's terminal: messages for the user who started it from a shell
// (a batch's failures, what a silent run changed, the batch debug log).
// Unlike the sink's they are always written, each whole, to standard error
// or standard output.
void KnTerminalError(const std::string& text);
void KnTerminalOutput(const std::string& text);
