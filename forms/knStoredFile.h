#pragma once
// Storing fetched bytes as a file through the core save routine: written
// into a new private file (mode 0600, unique name; the stored file keeps that
// mode) beside the target, then renamed over it (a link under the name is
// replaced, never written through), so the target is replaced whole or not
// at all; the half-written file is deleted on every path out. The folder is
// created when missing.

#include <string>

// True when the file was stored; false (nothing changed) on any failure.
bool knStoreFile(const std::string& target, const std::string& bytes);
bool knFileExists(const std::string& path);
// The whole file; empty when it cannot be read.
std::string knReadWholeFile(const std::string& path);
