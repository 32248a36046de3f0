/*
 * Inverts symmetric matrices, and stacks, splits, selects from and combines vectors and matrices
 * for the model code. The inversion works in one square array: it factorises row by row, drops
 * dependent rows, turns the factors into the inverse in place and copies one triangle out. The
 * index-based pickers share one routine that selects columns first and rows second. Stacking and
 * index joining size their targets with the counting functions at the end before they copy.
 */
#include "stats/MatrixHelpers.h"

#include <cmath>
#include <vector>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnMatrix.h"

namespace {

// Columns of M selected by cols (all rows), then rows of that selected by rows.
kn::Matrix selectRowsAndColumns(const OneDimensionArray<int32_t>& rows, const OneDimensionArray<int32_t>& cols,
                                const kn::Matrix& M) {
  const int32_t nr = rows.Size.Dimension1;
  const int32_t nc = cols.Size.Dimension1;
  // Keeps all rows of M, so that the second pass can still look rows up by their position in M.
  kn::Matrix byColumns(M.Nrows(), nc);
  for (int32_t j = 1; j <= nc; ++j) {
    const int32_t c = cols[j - 1];
    for (int32_t i = 1; i <= M.Nrows(); ++i) byColumns(i, j) = M(i, c);
  }
  kn::Matrix result(nr, nc);
  for (int32_t i = 1; i <= nr; ++i) {
    const int32_t r = rows[i - 1];
    for (int32_t j = 1; j <= nc; ++j) result(i, j) = byColumns(r, j);
  }
  return result;
}

}  // namespace

bool invertSymmetricMatrix(const kn::SymmetricMatrix& A, kn::SymmetricMatrix& out, int16_t* pivots) {
  return KnTraceStandardException(
      [&] { return invertSymmetricMatrixOfSize(static_cast<int16_t>(A.Nrows()), A, out, pivots); });
}

bool invertSymmetricMatrixOfSize(int16_t n, const kn::SymmetricMatrix& A, kn::SymmetricMatrix& out,
                                 int16_t* pivots) {
  return KnTraceStandardException([&] {
    const int N = n > 0 ? n : 0;
    // Work array W (row-major, 1-based through w(i, j)), all zeros at the
    // start. Results depend on the order of the sums: every sum subtracts
    // its products one at a time in increasing order of the index.
    std::vector<double> work(static_cast<size_t>(N) * N, 0.0);
    auto w = [&](int i, int j) -> double& { return work[static_cast<size_t>(i - 1) * N + (j - 1)]; };
    // Only the stored symmetric content of A is read.
    const double* a = A.data();
    // Maps (i, j) to the lower triangle packed row by row: (2, 3) is swapped to (3, 2) and read at
    // offset 3 * 2 / 2 + 1 = 4.
    auto aij = [&](int i, int j) -> double {
      if (i < j) std::swap(i, j);
      return a[static_cast<size_t>(i) * (i - 1) / 2 + (j - 1)];
    };
    // aij indexes raw storage without a range check, so this checked access has to come before the
    // first read.
    if (A.Nrows() < N) {
      // Reading beyond A is an index error of the caller.
      (void)A(N, N);
    }
    int16_t count = 0;
    *pivots = 0;

    // A is not read again once this runs, so out may be the same object as A. The inverse lies in
    // the upper triangle, hence w(j, i); the factors lie in the lower one.
    auto assignOut = [&](bool inverse) {
      out.ReSize(N);
      for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= i; ++j) out(i, j) = inverse ? w(j, i) : w(i, j);
    };

    // Factorise.
    for (int i = 1; i <= N; ++i) {
      double s = aij(i, i);
      // w(i, k) is the multiplier and w(k, i) the unscaled value from row k; dropped rows hold
      // zeros and so subtract nothing.
      for (int k = 1; k < i; ++k) s -= w(i, k) * w(k, i);
      const double aii = aij(i, i);
      // Comes before the sign test, so a tiny negative remainder from rounding counts as
      // dependence, not as failure. For A = [4 2; 2 1], row 2 gives s = 1 - 0.5 * 2 = 0 and is
      // dropped, leaving *pivots at 1.
      if (1e-8 * aii > std::fabs(s) || aii == 0.0) {
        // Negligible pivot: the row depends on earlier ones; drop it.
        for (int j = 1; j <= N; ++j) {
          w(i, j) = 0.0;
          w(j, i) = 0.0;
        }
        continue;
      }
      if (s < 0.0) {
        *pivots = count;
        assignOut(false);
        return false;
      }
      ++count;
      *pivots = count;
      const double r = 1.0 / s;
      w(i, i) = r;
      for (int j = i + 1; j <= N; ++j) {
        double t = aij(i, j);
        for (int k = 1; k < i; ++k) t -= w(j, k) * w(k, i);
        // The unscaled value goes above the diagonal and the multiplier below it, because the sums
        // of later rows need one of each.
        w(i, j) = t;
        w(j, i) = r * t;
      }
    }
    // Clear the upper triangle (the diagonal keeps the reciprocal pivots).
    for (int i = 1; i <= N; ++i)
      for (int j = i + 1; j <= N; ++j) w(i, j) = 0.0;
    // Invert from the factors into the upper triangle with the diagonal.
    for (int c = N; c >= 1; --c) {
      // Going from the last column back and upwards within each column means that every inverse
      // entry read here is already final. Multipliers stay intact below the diagonal while results
      // overwrite the rest. For A = [4 2; 2 3] the reciprocal pivots are 0.25 and 0.5 and the
      // multiplier is 0.5, giving w(2, 2) = 0.5, w(1, 2) = -0.5 * 0.5 = -0.25 and w(1, 1) = 0.25 +
      // 0.25 * 0.5 = 0.375.
      for (int b = c; b >= 1; --b) {
        double v = w(b, c);
        for (int t = b + 1; t <= c; ++t) v -= w(t, c) * w(t, b);
        for (int t = c + 1; t <= N; ++t) v -= w(c, t) * w(t, b);
        w(b, c) = v;
      }
    }
    // The upper triangle is the result.
    assignOut(true);
    return true;
  });
}

kn::Matrix getIdentityMatrix(int32_t n) {
  return KnTraceStandardException([&] {
    const int N = n > 0 ? n : 0;
    kn::Matrix I(N, N);
    I = 0.0;
    for (int i = 1; i <= N; ++i) I(i, i) = 1.0;
    return I;
  });
}

kn::ColumnVector concatenateCVs(const OneDimensionArray<kn::ColumnVector>& parts) {
  return KnTraceStandardException([&] {
    kn::ColumnVector out;
    concatenateCVsInto(out, parts);
    return out;
  });
}

void concatenateCVsInto(kn::ColumnVector& out, const OneDimensionArray<kn::ColumnVector>& parts) {
  KnTraceStandardException([&] {
    // Resizing comes before any part is read, so out must not be an element of parts.
    out.ReSize(getTotalNrows(parts));
    int32_t p = 0;
    for (int32_t g = 0; g < parts.Size.Dimension1; ++g) {
      const kn::ColumnVector& v = parts[g];
      for (int32_t i = 1; i <= v.Nrows(); ++i) out(++p) = v(i);
    }
  });
}

OneDimensionArray<kn::ColumnVector> splitVectorEqually(const kn::ColumnVector& x, int32_t k) {
  return KnTraceStandardException([&] {
    OneDimensionArray<kn::ColumnVector> pieces(k > 0 ? k : 0);
    if (k < 1) return pieces;
    // With 7 entries and k = 3, m is 2: the pieces take entries 1-2, 3-4 and 5-6, and entry 7 is
    // left out.
    const int32_t m = x.Nrows() / k;
    for (int32_t i = 0; i < k; ++i) {
      pieces[i].ReSize(m);
      for (int32_t j = 1; j <= m; ++j) pieces[i](j) = x(i * m + j);
    }
    return pieces;
  });
}

void splitVectorBySizes(OneDimensionArray<kn::ColumnVector>& out,
                        const OneDimensionArray<kn::ColumnVector>& templ, const kn::ColumnVector& stacked) {
  KnTraceStandardException([&] {
    const int32_t q = templ.Size.Dimension1;
    out.initialize(q, nullptr);
    int32_t p = 0;
    for (int32_t g = 0; g < q; ++g) {
      const int32_t r = templ[g].Nrows();
      out[g].ReSize(r);
      // p runs on across the pieces, so stacked needs at least getTotalNrows(templ) entries;
      // further ones are ignored.
      for (int32_t i = 1; i <= r; ++i) out[g](i) = stacked(++p);
    }
  });
}

kn::ColumnVector subtractCVs(const kn::ColumnVector& x, const kn::ColumnVector& y) {
  return KnTraceStandardException([&] {
    kn::ColumnVector d(x.Nrows());
    for (int i = 1; i <= x.Nrows(); ++i) d(i) = x(i) - y(i);
    return d;
  });
}

kn::ColumnVector powerCV(const kn::ColumnVector& x, double exponent) {
  return KnTraceStandardException([&] {
    kn::ColumnVector r(x.Nrows());
    // Follows std::pow: a negative entry with a fractional exponent gives NaN.
    for (int i = 1; i <= x.Nrows(); ++i) r(i) = std::pow(x(i), exponent);
    return r;
  });
}

kn::Matrix getSubMatrixByIndices(const OneDimensionArray<int32_t>& rows, const OneDimensionArray<int32_t>& cols,
                                 const kn::Matrix& M) {
  return KnTraceStandardException([&] { return selectRowsAndColumns(rows, cols, M); });
}

kn::Matrix reorderMatrixByGroups(const OneDimensionArray<OneDimensionArray<int32_t> >& groups,
                                 const kn::Matrix& M) {
  return KnTraceStandardException([&] {
    // Groups {3, 1} and {2} give idx = 3, 1, 2, so entry (1, 2) of the result is M(3, 1). The
    // result's order is the index count, so positions in no group drop out.
    OneDimensionArray<int32_t> idx(getTotalNumberOfIndices(groups));
    int32_t p = 0;
    for (int32_t g = 0; g < groups.Size.Dimension1; ++g)
      for (int32_t i = 0; i < groups[g].Size.Dimension1; ++i) idx[p++] = groups[g][i];
    return selectRowsAndColumns(idx, idx, M);
  });
}

int32_t getTotalNumberOfIndices(const OneDimensionArray<OneDimensionArray<int32_t> >& groups) {
  int32_t total = 0;
  for (int32_t g = 0; g < groups.Size.Dimension1; ++g) total += groups[g].Size.Dimension1;
  return total;
}

int32_t getTotalNrows(const OneDimensionArray<kn::ColumnVector>& parts) {
  int32_t total = 0;
  for (int32_t g = 0; g < parts.Size.Dimension1; ++g) total += parts[g].Nrows();
  return total;
}
