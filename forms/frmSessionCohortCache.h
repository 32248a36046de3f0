#pragma once
// frmSessionCohortCache: the session window's last built cohort manager,
// kept under a key made of the data file (name, size, modification time)
// and every setting of the session that reading and verifying the cohorts
// depends on (options, roles, by-variables and their formats, the
// independent variable's format, the delimiter and header switch, the
// age-adjusted-rate switch). The window rebuilds its cohort manager on
// every error-model change, UpdateSession, save, run and page change; a
// request with an unchanged key is answered from the cache with the same
// cohorts, messages and counts, and the session's per-cohort observation
// counts are restored as reading had left them.
//
// Ownership: shares the cached manager with the window; the manager borrows the session it
// was built on, so the cache is cleared whenever the window's session is
// replaced. One thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class knCohortManager;
class knSession;

class frmSessionCohortCache {
 public:
  frmSessionCohortCache();
  ~frmSessionCohortCache();

  // The key of the input as it is now; empty when the file cannot be
  // looked at (nothing is cached then).
  static std::string MakeKey(const knSession& session, const std::string& dataFileName, const std::string& delimiter,
                             bool hasColumnHeaders, bool verify, bool calculateAAR);
  // The cached manager for this key (the session's per-cohort counts
  // restored), or null. The manager is shared, never copied.
  std::shared_ptr<const knCohortManager> Find(const std::string& key, knSession& session);
  // Keeps the manager and the session's per-cohort counts.
  void Store(const std::string& key, std::shared_ptr<const knCohortManager> manager, const knSession& session);
  void Clear();

  int32_t GetHits() const { return hits_; }
  int32_t GetMisses() const { return misses_; }

 private:
  std::string key_;
  std::shared_ptr<const knCohortManager> manager_;
  std::vector<int32_t> cohortCounts_;
  int32_t hits_ = 0;
  int32_t misses_ = 0;
};
