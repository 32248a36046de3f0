#pragma once
// knRegistryShellSettings: the main controller's preferences in the
// preferences store (knRegistry): the one given, else the program's
// (knShellContext::Settings at each use).
//
// Ownership: borrows the store. Errors: the store's KnExceptions pass on.
// Thread safety: user-interface thread.

#include "forms/knShellSettings.h"

class knRegistry;

class knRegistryShellSettings : public knShellSettings {
 public:
  knRegistryShellSettings() = default;
  explicit knRegistryShellSettings(knRegistry& registry) : registry_(&registry) {}

  int GetNumberOfMRUs() override;
  std::string GetMRUFile(int i) override;
  void SetNumberOfMRUs(int n) override;
  void SetMRUFile(int i, const std::string& path) override;
  int GetNumberOfThreads() override;
  void SetNumberOfThreads(int n) override;
  std::string GetDefaultDataDirectory() override;
  void SetDefaultDataDirectory(const std::string& folder) override;
  std::string GetStandardDataDirectory() override;
  bool GetNagOption(int i) override;
  void SetNagOption(int i, bool on) override;
  bool GetFSMDefault() override;
  void SetFSMDefault(bool on) override;
  int GetTimesRun() override;
  void SetTimesRun(int n) override;

 private:
  knRegistry& Registry();

  knRegistry* registry_ = nullptr;
};
