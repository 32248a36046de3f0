#pragma once
// knShellSettings: the preferences the main controller reads and writes
// (recent files, thread count, default data directory, the times-run
// counter). The program keeps them in the preferences store; tests in
// memory.
//
// Thread safety: user-interface thread.

#include <string>

class knShellSettings {
 public:
  virtual ~knShellSettings() = default;

  // "Number MRUs" and "MRU File <i>" (i from 1).
  virtual int GetNumberOfMRUs() = 0;
  virtual std::string GetMRUFile(int i) = 0;
  virtual void SetNumberOfMRUs(int n) = 0;
  virtual void SetMRUFile(int i, const std::string& path) = 0;
  // "Number of Threads" (9999: not set).
  virtual int GetNumberOfThreads() = 0;
  virtual void SetNumberOfThreads(int n) = 0;
  // "Default Data Directory".
  virtual std::string GetDefaultDataDirectory() = 0;
  virtual void SetDefaultDataDirectory(const std::string& folder) = 0;
  // The folder a new preferences file names as its data directory (the
  // user data location); "" when there is none.
  virtual std::string GetStandardDataDirectory() { return {}; }
  // Notice switch i (KnNagOption, 0..10).
  virtual bool GetNagOption(int i) = 0;
  virtual void SetNagOption(int i, bool on) = 0;
  // "Final Selected Model Default".
  virtual bool GetFSMDefault() = 0;
  virtual void SetFSMDefault(bool on) = 0;
  // "Welcome To Trendknot Shown#".
  virtual int GetTimesRun() = 0;
  virtual void SetTimesRun(int n) = 0;
};
