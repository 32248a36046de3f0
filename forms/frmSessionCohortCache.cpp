/*
 * Turns the data file's state on disk and the session's settings into one text key, and keeps a
 * single cohort manager under that key with the observation counts that belong to it. The key is
 * made first and given to Find; after a null answer the manager has to be built elsewhere and
 * handed to Store under the same key. An empty key is never stored and never matches, so a file
 * that cannot be examined bypasses the cache.
 */
#include "forms/frmSessionCohortCache.h"

#include <sys/stat.h>

#include <cstdio>

#include "core/KnFormat.h"
#include "input/knCohortManager.h"
#include "session/knSession.h"

namespace {

// The length before the text keeps a format containing "|" or ":" from reading like the next
// field: "abc" is written as "3:abc" after the data type. "|-" keeps a variable without a format
// distinct from one whose format text is empty.
void AppendFormat(std::string& key, const knVariable& variable) {
  if (!variable.HasFormat()) {
    key += "|-";
    return;
  }
  KnString text;
  variable.GetFormat()->GetWholeFormat(text);
  key += "|";
  key += variable.GetFormat()->GetDataType();
  key += std::to_string(text.GetLength());
  key += ":";
  key += text.GetCString();
}

}  // namespace

frmSessionCohortCache::frmSessionCohortCache() = default;
frmSessionCohortCache::~frmSessionCohortCache() = default;

std::string frmSessionCohortCache::MakeKey(const knSession& session, const std::string& dataFileName,
                                           const std::string& delimiter, bool hasColumnHeaders, bool verify,
                                           bool calculateAAR) {
  struct stat st {};
  if (dataFileName.empty() || ::stat(dataFileName.c_str(), &st) != 0) return std::string();
  std::string key = dataFileName;
  key += "|" + std::to_string(static_cast<long long>(st.st_size));
  // The nanoseconds catch a file rewritten at the same size within one second.
  key += "|" + std::to_string(static_cast<long long>(st.st_mtim.tv_sec)) + "." +
         std::to_string(static_cast<long long>(st.st_mtim.tv_nsec));
  key += "|" + std::to_string(static_cast<long long>(st.st_ino));
  key += "|d" + delimiter + (hasColumnHeaders ? "|h1" : "|h0") + (verify ? "|v1" : "|v0") +
         (calculateAAR ? "|a1" : "|a0");
  char number[40];
  for (int32_t id = 0; id < knSession::NUM_NUMERIC_OPTIONS; ++id) {
    if (knSession::GetOptionType(id) == 0) continue;
    const double value = knSession::GetOptionType(id) == 2 ? session.GetDouble(id)
                         : knSession::GetOptionType(id) == 1 ? (session.GetBool(id) ? 1.0 : 0.0)
                                                              : static_cast<double>(session.GetInt(id));
    // %a writes the double exactly in hexadecimal, so two settings that differ only in the last
    // bit still give different keys.
    std::snprintf(number, sizeof number, "|%a", value);
    key += number;
  }
  for (int32_t role = 0; role < knSession::NUM_ROLES; ++role) {
    key += "|r" + std::to_string(session.GetKNVarPosition(role));
  }
  if (session.GetKNVarPosition(knSession::KV_INDEPENDENT) > 0) {
    AppendFormat(key, session.GetKNVar(knSession::KV_INDEPENDENT));
  }
  for (int16_t i = 0; i < session.GetNumByVars(); ++i) {
    key += "|b" + std::to_string(session.GetByVar(i).GetPosition());
    AppendFormat(key, session.GetByVar(i));
  }
  return key;
}

std::shared_ptr<const knCohortManager> frmSessionCohortCache::Find(const std::string& key, knSession& session) {
  if (key.empty() || key != key_ || manager_ == nullptr) {
    ++misses_;
    return nullptr;
  }
  ++hits_;
  // The counts are added one by one, so the old ones must go first.
  session.ClearCohortNumObservations();
  for (int32_t n : cohortCounts_) session.AddCohortNumObservations(n);
  return manager_;
}

// An empty key leaves the earlier entry in place. The counts are taken from the session as it
// stands, so call this after reading has filled them and before anything changes them.
void frmSessionCohortCache::Store(const std::string& key, std::shared_ptr<const knCohortManager> manager,
                                  const knSession& session) {
  if (key.empty()) return;
  key_ = key;
  manager_ = std::move(manager);
  cohortCounts_.clear();
  for (int32_t i = 0; i < session.GetNumObservationCohorts(); ++i) {
    cohortCounts_.push_back(session.GetNumObservationsThisCohort(i));
  }
}

// The hit and miss counters keep running.
void frmSessionCohortCache::Clear() {
  key_.clear();
  manager_.reset();
  cohortCounts_.clear();
}
