/*
 * Gives each new record its three fixed log names.
 */
#include "core/DebugLogFiles.h"

DebugLogFiles::DebugLogFiles() : logFileName("LogFile.txt"), secondName("Observed"), thirdName("Simulation") {}
