// Rate of a 256 x 256 x 256 Eigen matrix product (flops per second, best of
// 20), for the vector instructions this file is built with: the reference
// of bench/kernel_speed.sh for the search kernel's wide paths. Built once
// per path (gemm_rate_avx2 without fused multiply-adds, as the search is;
// gemm_rate_avx512 with them, as Eigen requires) and linked to nothing else.

#include <Eigen/Core>
#include <algorithm>
#include <chrono>
#include <cstdio>

int main() {
  using M = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  const int n = 256;
  M A = M::Random(n, n), B = M::Random(n, n), P(n, n);
  double best = 0.0, sink = 0.0;
  for (int rep = 0; rep < 20; ++rep) {
    const auto t0 = std::chrono::steady_clock::now();
    P.noalias() = A * B;
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    sink += P(rep % n, 0);
    best = std::max(best, 2.0 * n * n * n / s);
    A(0, 0) += 1e-300;
  }
  std::printf("%.6e %d\n", best, sink != 0.0 ? 1 : 0);
  return 0;
}
