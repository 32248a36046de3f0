// knCalculator: the model table of one fitted model, the distribution
// wrappers it uses, and the standard errors of the segment coefficients.

#include <cmath>
#include <vector>

#include "core/KnException.h"
#include "core/KnVector.h"
#include "engine/actions/BasicTrendKNResults.h"
#include "engine/actions/ForAllTrendKNAction.h"
#include "engine/calculator/knCalculator.h"
#include "engine/calculator/knCalculatorGuard.h"
#include "engine/regmodel/BaseKNRegModel.h"
#include "engine/regmodel/TrendknotBandwidth.h"
#include "results/knLineSegment.h"
#include "results/knTable.h"
#include "session/knSession.h"
#include "stats/StatClass.h"

namespace {

// Criteria of the fitting action from a result record holding k, p, the SSE
// and the parameter count.
BasicTrendKNResults CriterionRecord(int32_t k, int32_t p, double sse, int32_t nParm) {
  BasicTrendKNResults r;
  r.lKNNum = k;
  r.lMBETA = p;
  r.dRSS = sse;
  r.lNumParam = nParm;
  return r;
}

// Test statistic and two-sided p-value of a segment's APC (elements 9 and
// 10 of the engine's single-interval APC row).
// The APC test of one segment: elements 9 and 10 of the engine's
// single-interval row are the test statistic and the two-sided p-value.
void ApcTestOfInterval(double slope, double se, double df, double start, double end, double alpha,
                       double& stat, double& pValue) {
  kn::ColumnVector interval(2);
  interval(1) = start;
  interval(2) = end;
  const kn::ColumnVector row = BaseKNRegModel::calc_APC_singleInterval(slope, se, df, interval, alpha);
  stat = row(9);
  pValue = row(10);
}

// Segment s (1-based) of observation x for trendknots tau(1..k): the segment
// that ends at a trendknot holds an observation on it.
int32_t SegmentEndingAt(double x, const kn::ColumnVector& tau, int32_t k) {
  if (k == 0) return 1;
  if (x <= tau(1)) return 1;
  for (int32_t s = 2; s <= k; ++s)
    if (x <= tau(s)) return s;
  return k + 1;
}

// V = A Sigma A', then the rows and columns q of V whose row of A uses a
// coefficient of exactly zero variance are zero.
kn::Matrix TransformCovariance(const kn::Matrix& A, const kn::Matrix& Sigma) {
  kn::Matrix V(kn::EigenRowMatrix(A.eigen() * Sigma.eigen() * A.eigen().transpose()));
  const int32_t rows = A.Nrows();
  for (int32_t q = 1; q <= rows; ++q) {
    bool aliased = false;
    for (int32_t c = 1; c <= A.Ncols(); ++c)
      if (A(q, c) != 0.0 && Sigma(c, c) == 0.0) aliased = true;
    if (!aliased) continue;
    for (int32_t j = 1; j <= rows; ++j) {
      V(q, j) = 0.0;
      V(j, q) = 0.0;
    }
  }
  return V;
}

}  // namespace

double knCalculator::FQuantile(int32_t dfn, int32_t dfd, double p) {
  if (!(p > 0.0 && p < 1.0) || dfn <= 0 || dfd <= 0) return kNotAvailable;
  int which = 2, status = 0;
  double pp = p, q = 1.0 - p, f = 0.0, dn = dfn, dd = dfd, bound = 0.0;
  gpStatClass->cdff(&which, &pp, &q, &f, &dn, &dd, &status, &bound);
  return status == 0 ? f : kNotAvailable;
}

double knCalculator::TQuantile(double p, double df) {
  if (!(p > 0.0 && p < 1.0) || !(df > 0.0)) return kNotAvailable;
  int which = 2, status = 0;
  double pp = p, q = 1.0 - p, t = 0.0, d = df, bound = 0.0;
  gpStatClass->cdft(&which, &pp, &q, &t, &d, &status, &bound);
  return status == 0 ? t : kNotAvailable;
}

double knCalculator::TCumulative(double t, double df) {
  if (t < 0.0 || !(df > 0.0)) return kNotAvailable;
  int which = 1, status = 0;
  double p = 0.0, q = 0.0, tt = t, d = df, bound = 0.0;
  gpStatClass->cdft(&which, &p, &q, &tt, &d, &status, &bound);
  return status == 0 ? p : kNotAvailable;
}

bool knCalculator::CoefTTest(double dEstimate, double dVariance, double dDF, double& dSE, double& dT,
                             double& dPValue) {
  dSE = std::sqrt(std::fabs(dVariance));
  if (dVariance < 0.0) {
    dSE = -dSE;
    dT = 0.0;
    dPValue = 1.0;
    return false;
  }
  if (dVariance == 0.0) return false;
  dT = dEstimate / dSE;
  const double cum = TCumulative(std::fabs(dT), dDF);
  if (cum == kNotAvailable) {
    // No t distribution (degrees of freedom not positive): no p-value, and
    // the test is not valid.
    dPValue = kNotAvailable;
    return false;
  }
  dPValue = 2.0 * (1.0 - cum);
  return true;
}

void knCalculator::Table(bool bTwoGroup, int16_t k, const kn::ColumnVector& pcvKNs, const kn::ColumnVector& pcvSSMin,
                         const kn::ColumnVector& pcvParam, int16_t wNGrid, const kn::Matrix& pmSSGrd, knTable& table,
                         int32_t iModelSel, double dXShift) {
  knCalculatorGuard("Table()", "knCalculator::Table()", [&] {
    const knFitSettings& fs = Settings();
    const int32_t p = bTwoGroup ? gwMBeta : 2;
    const int32_t n = gwNObs;
    const int32_t nParm = 2 * k + p;
    const int32_t df = n - nParm;
    const double sse = pcvSSMin(1);
    const double cmse = df > 0 ? sse / df : 0.0;
    const int32_t par = (bTwoGroup && fs.iComparisonType != 1) ? 1 : 0;
    const kn::ColumnVector& b = pcvParam;
    const double x0 = dXShift;

    // Criteria. bic = ln(SSE/n) + ln(n) (2k + p) / n; BIC3 and the modified
    // BIC are the fitting action's.
    double bic = -1.0, bic3 = 0.0, mbic = -1.0;
    if (sse <= 0.0) {
      bic = -999.0;
    } else {
      BasicTrendKNResults rec = CriterionRecord(k, p, sse, nParm);
      if (iModelSel == 2) {
        rec.mXtWX = gsmBestXWX.ToMatrix();
        mbic = ForAllTrendKNAction::getModifiedBIC(rec, n);
      } else if (iModelSel == 3) {
        bic3 = ForAllTrendKNAction::getBIC3(rec, n);
      } else {
        bic = std::log(sse / n) + std::log(static_cast<double>(n)) * nParm / n;
        bic3 = ForAllTrendKNAction::getBIC3(rec, n);
      }
    }
    table.SetNObs(gwNObs);
    table.SetNParm(static_cast<int16_t>(nParm));
    table.SetDF(static_cast<int16_t>(df));
    table.SetSSE(sse);
    table.SetCMSE(cmse);
    table.SetBIC(bic);
    table.SetBIC3(bic3);
    table.SetBICValue(0, bic);
    table.SetBICValue(1, bic3);
    table.SetBICValue(3, mbic);
    table.SetBICValue(4, -1.0);

    // Trendknot confidence sets: the grid points whose profile SSE is within
    // L = SSE + k CMSE F(1 - alpha; k, DF), widened by one grid point per
    // side where that point was examined.
    const double alpha = fs.dKnotSigLevel;
    const double F = FQuantile(k, df, 1.0 - alpha);
    const double limit = sse + k * cmse * F;
    const int32_t G = wNGrid;
    for (int32_t i = 1; i <= k; ++i) {
      int32_t lower = 0, upper = 0;
      for (int32_t j = 1; j <= G && lower == 0; ++j)
        if (pmSSGrd(j, i) <= limit) lower = j;
      if (lower == 0) lower = 1;
      if (lower > 1 && pmSSGrd(lower - 1, i) != kNoFitSSE) --lower;
      for (int32_t j = G; j >= 1 && upper == 0; --j)
        if (pmSSGrd(j, i) <= limit) upper = j;
      if (upper == 0) upper = G;
      if (upper < G && pmSSGrd(upper + 1, i) != kNoFitSSE) ++upper;
      const double lo = x0 + (*gpcvGrid)(lower);
      const double hi = x0 + (*gpcvGrid)(upper);
      table.AddTrendknot(x0 + pcvKNs(i), lo, hi, hi > lo);
    }

    // Segment ranges on the unshifted scale.
    const kn::Matrix& X = *gpmX;
    std::vector<double> v(k + 2);
    v[0] = x0 + X(1, p);
    for (int32_t i = 1; i <= k; ++i) v[i] = x0 + pcvKNs(i);
    v[k + 1] = x0 + X(X.Nrows(), p);
    KnVector<knLineSegment> segs, parSegs;
    for (int32_t s = 1; s <= k + 1; ++s) {
      knLineSegment seg;
      seg.SetRange(v[s - 1], v[s]);
      segs.AddElement(seg);
      knLineSegment ps;
      if (bTwoGroup) ps.SetRange(v[s - 1], v[s]);
      parSegs.AddElement(ps);
    }

    kn::Matrix V;
    const double udf = bTwoGroup ? TrendKnSEsComp(k, pcvKNs, V, table) : TrendKnSEs(k, pcvKNs, V, table);
    table.SetUDF(udf);
    const double alphaAPC = fs.dAPCSigLevel;
    const double tcrit = TQuantile(1.0 - alphaAPC / 2.0, udf);

    for (int32_t s = 1; s <= k + 1; ++s) {
      knLineSegment& seg = segs.GetElement(s - 1);
      knLineSegment& pseg = parSegs.GetElement(s - 1);
      const int32_t e = par + s + k + 1;
      const int32_t c = s == 1 ? 1 : par + s;
      // A test that cannot be computed (zero variance) reports "not
      // available"; its flag says so.
      double se = 0.0, t = kNotAvailable, pv = kNotAvailable;
      bool ok = CoefTTest(b(e), V(e, e), udf, se, t, pv);
      seg.SetSlope(b(e), se, t, pv, ok);
      if (par == 1) pseg.SetSlope(b(e), se, t, pv, ok);

      // Intercept at x = 0 of the unshifted scale: a = b_c - b_e x0,
      // var = V_cc + x0^2 V_ee - 2 x0 V_ce.
      const double a = b(c) - b(e) * x0;
      const double va = V(c, c) + x0 * x0 * V(e, e) - 2.0 * x0 * V(c, e);
      t = kNotAvailable;
      pv = kNotAvailable;
      ok = CoefTTest(a, va, udf, se, t, pv);
      seg.SetIntercept(a, se, t, pv, ok);

      if (par == 1) {
        // The second group's intercept: b_2 for the first segment, else
        // b_2 - b_1 + b_c2, shifted the same way.
        const int32_t c2 = s == 1 ? 1 : s - 2 + p;
        double a2 = s == 1 ? b(2) : b(2) - b(1) + b(c2);
        a2 = a2 - b(e) * x0;
        const double va2 = x0 * x0 * V(e, e) + V(2, 2) + V(2, c2) + V(c2, 2) + V(c2, c2) -
                           x0 * (V(2, e) + V(e, 2)) - x0 * (V(c2, e) + V(e, c2));
        t = kNotAvailable;
        pv = kNotAvailable;
        ok = CoefTTest(a2, va2, udf, se, t, pv);
        pseg.SetIntercept(a2, se, t, pv, ok);
      }
    }

    for (int32_t j = 1; j <= k; ++j) {
      const int32_t d = par + 2 * (k + 1) + j;
      double se = 0.0, t = kNotAvailable, pv = kNotAvailable;
      const bool ok = CoefTTest(b(d), V(d, d), udf, se, t, pv);
      table.AddSlopeDiff(b(d), se, t, pv, ok);
    }

    if (fs.bLogModel) {
      for (int32_t s = 1; s <= k + 1; ++s) {
        const int32_t m = p + k + s - 1;
        const double beta = b(m);
        const double var = V(m, m);
        // APC = 100 (e^beta - 1); limits 100 (e^(beta -/+ t sqrt v) - 1).
        const double apc = 100.0 * (std::exp(beta) - 1.0);
        double lo = 0.0, hi = 0.0;
        bool valid = false;
        // Without a t quantile (UDF not positive) there is no interval.
        if (var > 0.0 && var < 100.0 && tcrit != kNotAvailable) {
          const double h = tcrit * std::sqrt(var);
          lo = 100.0 * (std::exp(beta - h) - 1.0);
          hi = 100.0 * (std::exp(beta + h) - 1.0);
          valid = true;
        }
        knLineSegment& seg = segs.GetElement(s - 1);
        double stat = kNotAvailable, pv = kNotAvailable;
        ApcTestOfInterval(beta, std::sqrt(std::fabs(var)), udf, seg.GetRange().GetStart(), seg.GetRange().GetEnd(),
                          alphaAPC, stat, pv);
        seg.SetAPC(apc, lo, hi, valid, stat, pv);
        if (par == 1) parSegs.GetElement(s - 1).SetAPC(apc, lo, hi, valid, stat, pv);
      }
    }
    table.SetLineSegments(segs);
    table.SetParallelLineSegments(parSegs);

    // Covariance of the segment intercepts at x = 0 of the unshifted scale
    // and the slopes: V1 = T V T', T the identity with -x0 at
    // (1, k+2+par) and (i-k-1, i) for i = k+3+par .. N; then segment by
    // segment (intercept, slope).
    const int32_t N = nParm;
    kn::Matrix Tm = kn::Identity(N);
    Tm(1, k + 2 + par) = -x0;
    for (int32_t i = k + 3 + par; i <= N; ++i) Tm(i - k - 1, i) = -x0;
    const kn::Matrix V1(kn::EigenRowMatrix(Tm.eigen() * V.eigen().topLeftCorner(N, N) * Tm.eigen().transpose()));
    std::vector<int32_t> idx;
    for (int32_t s = 1; s <= k + 1; ++s) {
      idx.push_back(s == 1 ? 1 : s + par);
      idx.push_back(k + 1 + s + par);
    }
    const int32_t nn = static_cast<int32_t>(idx.size());
    kn::Matrix cov(nn, nn);
    for (int32_t r = 1; r <= nn; ++r)
      for (int32_t c = 1; c <= nn; ++c) cov(r, c) = V1(idx[r - 1], idx[c - 1]);
    table.SetCovarMatrix(cov);
    table.GetIntervalCovariance() = cov;
  });
}

double knCalculator::SEBandwidth(int32_t n) { return TrendknotSEBandwidth(n); }

double knCalculator::TrendKnSEs(int16_t k, const kn::ColumnVector& tau, kn::Matrix& V, knTable& table) {
  return knCalculatorGuard("TrendKnSEs()", "knCalculator::TrendKnSEs()", [&]() -> double {
    const int32_t n = gwNObs;
    const int32_t q = 2 * (k + 1);
    const double h = SEBandwidth(n);
    kn::Matrix D(n, q);
    kn::ColumnVector w(n);
    w = 1.0;
    for (int32_t i = 1; i <= n; ++i) {
      const double x = (*gpmX0)(i, 2);
      const int32_t seg = SegmentEndingAt(x, tau, k);
      D(i, seg) = 1.0;
      D(i, k + 1 + seg) = x;
      // Observations within h of a trendknot are down-weighted: weight
      // |x - tau| / h, 0 on the trendknot; a later trendknot overrides.
      for (int32_t s = 1; s <= k; ++s) {
        double u = std::fabs(x - tau(s)) / h;
        if (u > 1.0) u = 1.0;
        if (u < 1.0) w(i) = u;
      }
    }
    kn::SymmetricMatrix DWD, Ginv;
    kn::Matrix DWY;
    kn::ColumnVector YWY, beta, ssew(1);
    WLSWPr(0, w, D, DWD, DWY, YWY);
    int16_t rank = 0;
    WlSNew(1, DWY, DWD, Ginv, YWY, beta, ssew, &rank, w, D);
    table.SetGInv(rank < q ? 1 : 0);
    double sumW = 0.0;
    for (int32_t i = 1; i <= n; ++i) sumW += w(i);
    const double udf = sumW - rank;
    const double s2 = udf > 0.0 ? ssew(1) / udf : 0.0;
    kn::Matrix Sigma = Ginv.ToMatrix() * s2;
    // Intercepts and slopes, then slope changes: slope_(j+1) - slope_j.
    kn::Matrix A(3 * k + 2, q);
    for (int32_t r = 1; r <= q; ++r) A(r, r) = 1.0;
    for (int32_t j = 1; j <= k; ++j) {
      A(q + j, k + 2 + j) = 1.0;
      A(q + j, k + 1 + j) = -1.0;
    }
    V = TransformCovariance(A, Sigma);
    return udf;
  });
}

double knCalculator::TrendKnSEsComp(int16_t k, const kn::ColumnVector& tau, kn::Matrix& V, knTable& table) {
  return knCalculatorGuard("TrendKnSEsComp()", "knCalculator::TrendKnSEsComp()", [&]() -> double {
    const int32_t n = gwNObs;
    const int32_t mb = gwMBeta;
    const int32_t p = mb + 2 * k;
    const double h = SEBandwidth(n);
    // Columns p + 1 and p + 2 stay 0 and take no part in the solve.
    kn::Matrix D(n, p + 2);
    kn::ColumnVector w(n);
    w = 1.0;
    const int32_t perCohort = mb > 1 ? n / (mb - 1) : n;
    for (int32_t i = 1; i <= n; ++i) {
      const double x = (*gpmX0)(i, mb);
      const int32_t seg = SegmentEndingAt(x, tau, k);
      if (seg == 1)
        D(i, 1) = 1.0;
      else
        D(i, mb - 2 + seg) = 1.0;
      D(i, mb + k - 1 + seg) = x;
      // The second cohort's rows carry its intercept shift (column 2).
      const int32_t cohort = perCohort > 0 ? (i - 1) / perCohort + 1 : 1;
      if (cohort != 1) D(i, cohort) = 1.0;
      for (int32_t s = 1; s <= k; ++s) {
        double u = std::fabs(x - tau(s)) / h;
        if (u > 1.0) u = 1.0;
        if (u < 1.0) w(i) = u;
      }
    }
    kn::SymmetricMatrix DWD, block(p), Ginv;
    kn::Matrix DWY, c(p, 1);
    kn::ColumnVector YWY, beta, sse(1);
    WLSWPr(0, w, D, DWD, DWY, YWY);
    for (int32_t r = 1; r <= p; ++r) {
      for (int32_t cc = 1; cc <= r; ++cc) block(r, cc) = DWD(r, cc);
      c(r, 1) = DWY(r, 1);
    }
    int16_t rank = 0;
    WLS(1, c, block, Ginv, YWY, beta, sse, &rank);
    table.SetGInv(rank < p ? 1 : 0);
    double sumW = 0.0;
    for (int32_t i = 1; i <= n; ++i) sumW += w(i);
    const double udf = sumW - rank;
    const double s2 = udf > 0.0 ? sse(1) / udf : 0.0;
    kn::Matrix Sigma = Ginv.ToMatrix() * s2;
    kn::Matrix A(mb + 3 * k, p);
    for (int32_t r = 1; r <= p; ++r) A(r, r) = 1.0;
    for (int32_t j = 1; j <= k; ++j) {
      A(p + j, mb + k + j) = 1.0;
      A(p + j, mb + k + j - 1) = -1.0;
    }
    V = TransformCovariance(A, Sigma);
    return udf;
  });
}
