#pragma once
// knRegistryShellSettings: the main controller's preferences in the
// preferences store (knRegistry), a fresh store object for every use.
//
// Errors: the store's KnExceptions pass on. Thread safety: user-interface
// thread.

#include "forms/knShellSettings.h"

class knRegistryShellSettings : public knShellSettings {
 public:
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
};
