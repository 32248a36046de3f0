#pragma once
// Set-up and reference measurements shared by the benchmarks.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <Eigen/Core>
#include <chrono>
#include <cstdint>
#include <string>

#include "session/knSession.h"

namespace tk_bench {

// Rate of (q x q)(q x R) products in flops per second (2 q^2 R per product),
// the reference for a search's naive-equivalent rate.
inline double DenseProductRate(int32_t q, int32_t R) {
  using M = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  M A = M::Random(q, q), B = M::Random(q, R), P(q, R);
  const double flops = 2.0 * q * q * static_cast<double>(R);
  int64_t reps = 1;
  for (;;) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < reps; ++i) {
      P.noalias() = A * B;
      benchmark::DoNotOptimize(P.data());
      A(0, 0) += 1e-300;
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (secs > 0.2) return flops * static_cast<double>(reps) / secs;
    reps *= 4;
  }
}

// A small "Year,Rate" data file from which a session takes its variables;
// removed with the object. pattern ends in XXXXXX (mkstemp).
class TempDataFile {
 public:
  explicit TempDataFile(const char* pattern) : path_(pattern) {
    const int fd = mkstemp(path_.data());
    if (fd < 0) return;
    const char text[] = "Year,Rate\n2000,1\n2001,2\n";
    ok_ = write(fd, text, sizeof(text) - 1) >= 0;
    close(fd);
    created_ = true;
  }
  ~TempDataFile() {
    if (created_) unlink(path_.c_str());
  }
  TempDataFile(const TempDataFile&) = delete;
  TempDataFile& operator=(const TempDataFile&) = delete;

  bool ok() const { return ok_; }
  const char* path() const { return path_.c_str(); }

 private:
  std::string path_;
  bool created_ = false;
  bool ok_ = false;
};

// Points s at the file (comma-delimited, with headers), reads its variables
// and takes column 1 as the independent, column 2 as the dependent one.
inline void UseDataFile(knSession& s, const TempDataFile& file) {
  s.SetString(knSession::SV_INPUT_FILE, file.path());
  s.SetInt(knSession::NV_FIELD_DELIMITER, knSession::DELIM_COMMA);
  s.SetBool(knSession::NV_HAS_COLUMN_HEADERS, true);
  s.CreateVariblesFromDataFile();
  s.SetKNVarPosition(knSession::KV_INDEPENDENT, 1);
  s.SetKNVarPosition(knSession::KV_DEPENDENT, 2);
}

}  // namespace tk_bench
