#pragma once
// knExportThreads: the threads an export may use, at most iCap and at least
// 1. The export's parts run through knRunParts (core/knTaskRunner.h).

#include <algorithm>
#include <thread>

#include "core/knTaskRunner.h"

inline int knExportThreads(int iCap) {
  return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, std::max(1, iCap));
}
