#pragma once
// The model engine's implementation of knTableIntervalEngine: knTable's APC
// and AAPC operations run the engine's APC and AAPC method sets through it.
// A program (or test) that computes intervals on knTable calls
// registerTableIntervalEngine once at start-up; calling it again is harmless.

void registerTableIntervalEngine();
