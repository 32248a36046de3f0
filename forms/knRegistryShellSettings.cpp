/*
 * Forwards the shell's settings calls to a preferences store. Registry() picks the store on each
 * call, and the methods convert between std::string and the store's KnString. Only the recent-file
 * index and the data directory are altered on the way.
 */
#include "forms/knRegistryShellSettings.h"

#include "forms/knRegistry.h"
#include "forms/knShellContext.h"

knRegistry& knRegistryShellSettings::Registry() {
  return registry_ != nullptr ? *registry_ : knGetShellContext().Settings();
}

int knRegistryShellSettings::GetNumberOfMRUs() { return Registry().GetNumMRUs(); }

// The shell counts recent files from 1 and the store from 0, so i = 1 reads entry 0. SetMRUFile
// shifts the same way; change both together.
std::string knRegistryShellSettings::GetMRUFile(int i) {
  KnString text;
  Registry().GetMRUFile(i - 1, text);
  return text.GetCString();
}

void knRegistryShellSettings::SetNumberOfMRUs(int n) { Registry().SetNumMRUs(n); }

void knRegistryShellSettings::SetMRUFile(int i, const std::string& path) {
  Registry().SetMRUFile(i - 1, KnString(path.c_str()));
}

int knRegistryShellSettings::GetNumberOfThreads() { return Registry().GetNumThreads(); }
void knRegistryShellSettings::SetNumberOfThreads(int n) { Registry().SetNumThreads(n); }

std::string knRegistryShellSettings::GetDefaultDataDirectory() {
  KnString text;
  Registry().GetUserDataPath(text);
  // Trimming happens on reading only: the setter stores the folder as given.
  text.TrimLeft();
  text.TrimRight();
  return text.GetCString();
}

void knRegistryShellSettings::SetDefaultDataDirectory(const std::string& folder) {
  Registry().SetUserDataPath(KnString(folder.c_str()));
}

// A static call that bypasses Registry(), so a store passed to the constructor has no effect here.
std::string knRegistryShellSettings::GetStandardDataDirectory() { return knRegistry::GetUserDataFolder().GetCString(); }

bool knRegistryShellSettings::GetNagOption(int i) { return Registry().GetNagOption(i); }
void knRegistryShellSettings::SetNagOption(int i, bool on) { Registry().SetNagOption(i, on); }
bool knRegistryShellSettings::GetFSMDefault() { return Registry().GetFSMDefault(); }
void knRegistryShellSettings::SetFSMDefault(bool on) { Registry().SetFSMDefault(on); }

int knRegistryShellSettings::GetTimesRun() { return Registry().GetTimesRun(); }
void knRegistryShellSettings::SetTimesRun(int n) { Registry().SetTimesRun(n); }
