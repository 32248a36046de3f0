#pragma once
// Set-up and reference measurements shared by the benchmarks.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <Eigen/Core>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/KnAssistBoard.h"
#include "core/KnIO_FileTools.h"
#include "core/KnMatrix.h"
#include "core/KnString.h"
#include "engine/calculator/knCalculator.h"
#include "input/WorkerThreadPool.h"
#include "input/knReadData.h"
#include "results/knCalcHandler.h"
#include "session/knAAPCRanges.h"
#include "session/knCombos.h"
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
inline void UseDataFile(knSession& s, const char* path) {
  s.SetString(knSession::SV_INPUT_FILE, path);
  s.SetInt(knSession::NV_FIELD_DELIMITER, knSession::DELIM_COMMA);
  s.SetBool(knSession::NV_HAS_COLUMN_HEADERS, true);
  s.CreateVariblesFromDataFile();
  s.SetKNVarPosition(knSession::KV_INDEPENDENT, 1);
  s.SetKNVarPosition(knSession::KV_DEPENDENT, 2);
}
inline void UseDataFile(knSession& s, const TempDataFile& file) { UseDataFile(s, file.path()); }

// A "Year,Rate" data file of one row and the name of an output file, both
// temporary and removed with the object.
struct ScratchOutput {
  std::string data, kno;
  ScratchOutput() {
    KnString name;
    KnIO_GetTemporaryFileName(name);
    data = name.GetCString();
    KnIO_GetTemporaryFileName(name);
    kno = name.GetCString();
    FILE* f = std::fopen(data.c_str(), "w");
    std::fputs("Year,Rate\n2000,1\n", f);
    std::fclose(f);
  }
  ~ScratchOutput() {
    std::remove(data.c_str());
    std::remove(kno.c_str());
  }
  ScratchOutput(const ScratchOutput&) = delete;
  ScratchOutput& operator=(const ScratchOutput&) = delete;
};

// Writes the output file kno for session s: `cohorts` cohorts of one
// variable, every one holding the same record.
inline void WriteOutputFile(knSession& s, const std::string& kno, int cohorts, const knCalcData& record) {
  knCalcHandler w(&s);
  knCombos combos(1);
  for (int i = 0; i < cohorts; ++i) combos.AddCombination(KnVector<int32_t>(1, 0, i));
  w.SetValidCohorts(KnVector<bool>(static_cast<uint32_t>(cohorts), 0, true),
                    KnVector<KnString>(static_cast<uint32_t>(cohorts), 0, KnString("c")));
  w.BuildCohortIndex(1, &combos, true);
  w.SetCombos(combos);
  w.SetOutFile(kno.c_str());
  w.WriteSession();
  w.WriteCombos();
  w.GetCurrentCalcData() = record;
  for (int i = 0; i < cohorts; ++i) w.WriteCohortCalcData();
  w.WriteOffsets();
  w.WriteNumericData();
  w.CloseOutFile();
}

// Three models (0 to 2 trendknots) of 33 yearly observations.
inline knCalcData ThreeModelRecord() {
  knCalcData r;
  for (int k = 0; k <= 2; ++k) {
    knTable t;
    t.SetUDF(30.0 - 2 * k);
    kn::Matrix g(33, 4);
    for (int i = 1; i <= 33; ++i) {
      g(i, 1) = 1989 + i;
      g(i, 2) = 50.0 + std::sin(i);
      g(i, 3) = 50.0 + 0.1 * i;
      g(i, 4) = 1.0;
    }
    t.SetGraphMatrix(g);
    kn::Matrix cov(2 * (k + 1), 2 * (k + 1));
    for (int i = 1; i <= cov.Nrows(); ++i) cov(i, i) = 1e-6 * i;
    t.SetCovarMatrix(cov);
    double start = 1990;
    for (int s = 0; s <= k; ++s) {
      const double end = s == k ? 2022 : 2000 + 10 * s;
      if (s < k) t.AddTrendknot(end, end - 2, end + 2, true);
      knLineSegment seg;
      seg.SetRange(start, end);
      seg.SetIntercept(3.9, 0.1, 39, 0.0, true);
      seg.SetSlope(0.01 * (s + 1), 0.001, 10, 0.0, true);
      seg.SetAPC(1.0 * (s + 1), 0.5, 1.5, true, 10, 0.0);
      t.AddLineSegment(seg);
      if (s > 0) t.AddSlopeDiff(0.01, 0.001, 10, 0.0, true);
      start = end;
    }
    r.AddModel(t);
  }
  r.SetBestFit(1);
  r.SetCohortLabel(KnVector<KnString>(1, 0, KnString("cohort")));
  return r;
}

// The session of the three-model output: log model, parametric intervals,
// AAPCs over the full range and over the last 10 observations.
inline void UseThreeModelSettings(knSession& s, const std::string& data) {
  UseDataFile(s, data.c_str());
  s.SetBool(knSession::NV_LOG_MODEL, true);
  s.SetInt(knSession::NV_CI_METHOD, knSession::CI_PARAMETRIC);
  knAAPCRanges ranges;
  ranges.SetFullRange(true);
  ranges.SetLastObsVector(KnVector<int32_t>(1, 0, 10));
  s.SetAAPCRanges(ranges);
}

// One cohort loaded into c as its driver loads it: the design (1, x), the
// responses y, their standard errors se and the weights 1 / se^2.
inline void LoadCohort(knCalculator& c, const std::vector<double>& x, const std::vector<double>& y,
                       const std::vector<double>& se) {
  const int32_t n = static_cast<int32_t>(x.size());
  auto X = std::make_unique<kn::Matrix>(n, 2);
  auto Y = std::make_unique<kn::Matrix>(n, 1);
  auto W = std::make_unique<kn::ColumnVector>(n);
  auto S = std::make_unique<kn::Matrix>(n, 1);
  for (int32_t i = 1; i <= n; ++i) {
    const double e = se[static_cast<size_t>(i - 1)];
    (*X)(i, 1) = 1.0;
    (*X)(i, 2) = x[static_cast<size_t>(i - 1)];
    (*Y)(i, 1) = y[static_cast<size_t>(i - 1)];
    (*W)(i) = 1.0 / (e * e);
    (*S)(i, 1) = e;
  }
  c.gpmX = std::move(X);
  c.gpmY = std::move(Y);
  c.gpcvWgt = std::move(W);
  c.gpmSE = std::move(S);
  c.SetMatrices(n);
}

// A log model without autocorrelation fitted on the plain grid (2
// observations at the ends and between trendknots, no points between), 0 to
// 4 trendknots.
inline void UseLogGridSettings(knSession& s) {
  s.SetInt(knSession::NV_AUTOCORRELATION, 0);
  s.SetBool(knSession::NV_LOG_MODEL, true);
  s.SetInt(knSession::NV_MIN_OBS_END, 2);
  s.SetInt(knSession::NV_MIN_OBS_BETWEEN, 2);
  s.SetInt(knSession::NV_GRID_POINTS_BETWEEN, 0);
  s.SetInt(knSession::NV_MIN_KNOTS, 0);
  s.SetInt(knSession::NV_MAX_KNOTS, 4);
}

// UseLogGridSettings with the number of trendknots chosen by 4499
// permutation tests (overall level 0.05, p-values by pvalueMethod, seeded
// seed), weighted least squares, 0.05 for the trendknots and APCs.
inline void UsePermutationSelection(knSession& s, int32_t pvalueMethod, int32_t seed) {
  UseLogGridSettings(s);
  s.SetInt(knSession::NV_FIT_METHOD, 1);
  s.SetInt(knSession::NV_MODEL_SELECTION, knSession::SEL_PERMUTATION);
  s.SetInt(knSession::NV_NUM_PERMUTATIONS, 4499);
  s.SetDouble(knSession::NV_PERM_OVERALL_ALPHA, 0.05);
  s.SetInt(knSession::NV_PERM_PVALUE_METHOD, pvalueMethod);
  s.SetInt(knSession::NV_PERM_SEED, seed);
  s.SetDouble(knSession::NV_KNOT_SIG_LEVEL, 0.05);
  s.SetDouble(knSession::NV_APC_SIG_LEVEL, 0.05);
}

// The session of a comma-separated file without a heading line: two
// by-variables (columns 1 and 2), the year (3), the value (4) and its
// standard error (5); up to 3 trendknots.
inline void UseSiteGroupFile(knSession& s, const std::string& input) {
  s.SetInt(knSession::NV_FIELD_DELIMITER, knSession::DELIM_COMMA);
  s.SetBool(knSession::NV_HAS_COLUMN_HEADERS, false);
  s.SetString(knSession::SV_INPUT_FILE, input.c_str());
  s.CreateVariblesFromDataFile();
  s.SetKNVarPosition(knSession::KV_INDEPENDENT, 3);
  s.SetKNVarPosition(knSession::KV_DEPENDENT, 4);
  s.SetKNVarPosition(knSession::KV_STANDARD_ERROR, 5);
  s.AddByVar(s.GetVar(0));
  s.AddByVar(s.GetVar(1));
  s.SetInt(knSession::NV_DEPVAR_TYPE, knSession::DV_OTHER);
  s.SetInt(knSession::NV_HETEROSCEDASTICITY, knSession::HETER_STANDARD_ERROR);
  s.SetInt(knSession::NV_MAX_KNOTS, 3);
}

// What a run reads of its input, on a copy of prepared: the verification of
// the whole input, then every cohort; the records read, and in cohorts the
// number of cohorts.
inline int64_t VerifyAndReadCohorts(const knSession& prepared, int32_t& cohorts) {
  knSession session(prepared);
  knCalcHandler writer(&session);
  knReadData reader(&session, &writer);
  KnString message;
  reader.VerifyDelayRateCalc(message);
  reader.ResetDataFile();
  int64_t records = 0;
  int32_t index = 0;
  for (int32_t i = 0; i < reader.GetNumCohorts(); ++i) {
    reader.ReadData(index);
    records += reader.GetCohortRecords().GetNumElements();
  }
  reader.CloseInputFile();
  cohorts = reader.GetNumCohorts();
  return records;
}

// An output file of `cohorts` cohorts of ThreeModelRecord().
inline void WriteThreeModelFile(const ScratchOutput& scratch, int cohorts) {
  knSession s;
  UseThreeModelSettings(s, scratch.data);
  WriteOutputFile(s, scratch.kno, cohorts, ThreeModelRecord());
}

// Runs task on the calling thread (workers 1) or as the one task of a pool
// of `workers` once another worker waits on the pool's board, as in a
// threaded run of one cohort.
inline void RunOn(int16_t workers, const std::function<void()>& task) {
  if (workers <= 1) {
    task();
    return;
  }
  WorkerThreadPool pool;
  pool.AddTask([&task] {
    KnAssistBoard* board = KnAssistBoard::Current();
    while (board->IdleHelpers() == 0) std::this_thread::yield();
    task();
  });
  pool.Start(workers);
  if (pool.HasTaskError()) std::abort();
}

}  // namespace tk_bench
