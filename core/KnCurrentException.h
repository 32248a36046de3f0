#pragma once
// KnCurrentException: the exception being handled, of any type, as a
// KnException, so that a thread body can store it for another thread to
// raise. Every thread body of a run catches everything (catch (...)) and
// calls this in its handler.
//
//   KnException          copied whole (message, source, call path, level)
//   std::bad_alloc       "Out of memory."
//   other std::exception its what() text
//   anything else        "Unknown exception."
//
// The source of the three made-up messages is the given source (null: empty).
// Call it only inside a catch block; outside one it gives "Unknown
// exception.". It raises nothing itself.
// Thread safety: works on the calling thread's current exception only.

#include "core/KnException.h"

KnException KnCurrentException(const char* source) noexcept;
