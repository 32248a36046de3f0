#include "forms/knRegistryShellSettings.h"

#include "forms/knRegistry.h"

int knRegistryShellSettings::GetNumberOfMRUs() { return knRegistry().GetNumMRUs(); }

std::string knRegistryShellSettings::GetMRUFile(int i) {
  KnString text;
  knRegistry().GetMRUFile(i - 1, text);
  return text.GetCString();
}

void knRegistryShellSettings::SetNumberOfMRUs(int n) { knRegistry().SetNumMRUs(n); }

void knRegistryShellSettings::SetMRUFile(int i, const std::string& path) {
  knRegistry().SetMRUFile(i - 1, KnString(path.c_str()));
}

int knRegistryShellSettings::GetNumberOfThreads() { return knRegistry().GetNumThreads(); }
void knRegistryShellSettings::SetNumberOfThreads(int n) { knRegistry().SetNumThreads(n); }

std::string knRegistryShellSettings::GetDefaultDataDirectory() {
  KnString text;
  knRegistry().GetUserDataPath(text);
  text.TrimLeft();
  text.TrimRight();
  return text.GetCString();
}

void knRegistryShellSettings::SetDefaultDataDirectory(const std::string& folder) {
  knRegistry().SetUserDataPath(KnString(folder.c_str()));
}

std::string knRegistryShellSettings::GetStandardDataDirectory() { return knRegistry::GetUserDataFolder().GetCString(); }

bool knRegistryShellSettings::GetNagOption(int i) { return knRegistry().GetNagOption(i); }
void knRegistryShellSettings::SetNagOption(int i, bool on) { knRegistry().SetNagOption(i, on); }
bool knRegistryShellSettings::GetFSMDefault() { return knRegistry().GetFSMDefault(); }
void knRegistryShellSettings::SetFSMDefault(bool on) { knRegistry().SetFSMDefault(on); }

int knRegistryShellSettings::GetTimesRun() { return knRegistry().GetTimesRun(); }
void knRegistryShellSettings::SetTimesRun(int n) { knRegistry().SetTimesRun(n); }
