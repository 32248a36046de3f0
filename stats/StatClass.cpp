/*
 * Computes distribution functions of the F, t, chi-square and normal laws and solves them for a
 * missing argument. The cdf* entry routines check their arguments, then either evaluate a forward
 * function, which for F, t and chi-square ends in bratio or gratio, or search for the unknown;
 * cdfnor solves through dinvnr instead. A search is a dialogue: dstinv stores limits and
 * tolerances, then dinvr hands out trial points with status 1 until the caller's loop sees another
 * status. The progress of that dialogue lives in invState_ and zeroState_, so one object can run
 * one search at a time. Both tails are carried throughout, so that a tiny one keeps its digits.
 */
#include "stats/StatClass.h"

#include <cmath>
#include <limits>

namespace {

// Machine constants of IEEE doubles as this class uses them.
constexpr double kEps = 2.22044604925031e-16;          // machine epsilon
// Three times kEps. A q computed as 1 - p in double arithmetic passes, while a hand-rounded pair
// such as 0.95 and 0.0500001 misses 1 by 1e-7 and is refused.
constexpr double kPqTol = 6.66133814775093e-16;        // allowed |p + q - 1|
constexpr double kTiny = 4.9406564584124654e-324;      // smallest subnormal
constexpr double kHuge = std::numeric_limits<double>::max();

inline double sq(double x) { return x * x; }

// Stirling series coefficients shared by gamln, algdiv and bcorr.
constexpr double kC0 = .0833333333333333;
// The first four coefficients agree closely with the Stirling series (1/12, -1/360, 1/1260,
// -1/1680), but the last two are shifted to make up for cutting the series off. Putting the exact
// series values there would lose accuracy at arguments near 8 to 10.
constexpr double kC1 = -.00277777777760991;
constexpr double kC2 = 7.9365066682539e-04;
constexpr double kC3 = -5.9520293135187e-04;
constexpr double kC4 = 8.37308034031215e-04;
constexpr double kC5 = -.00165322962780713;

}  // namespace

// The solver records are zeroed so that a copy or a stray call never reads
// indeterminate values; every search sets what it uses before reading it.
StatClass::StatClass()
    : zeroState_{}, invState_{}, tol(1.0e-8), atol(1.0e-50), zero(1.0e-300), inf(1.0e300), one(1.0), tent4(1.0e4) {}

// ======================================================================
// Small helpers
// ======================================================================

double StatClass::fifdmin1(double a, double b) { return a < b ? a : b; }
// If either value is NaN the comparison is false and a comes back; fifdmin1 returns b in that
// case.
double StatClass::fifdmax1(double a, double b) { return a < b ? b : a; }

// Gives mag the sign of sign: (0.01, -3) yields -0.01. A zero sign leaves mag as it is. The zero
// finder uses this to point its smallest step towards the midpoint of the bracket.
double StatClass::fifdsign(double mag, double sign) {
  if ((mag > 0 && sign < 0) || (mag < 0 && sign > 0)) return -mag;
  return mag;
}

double StatClass::fifidint(double a) {
  if (!(a >= 1.0)) return 0.0;
  return std::trunc(a);
}

// a[0] + a[1] x + ... + a[n-1] x^(n-1), by Horner's rule.
double StatClass::devlpl(const double a[], int* n, double* x) {
  // The highest coefficient is read first, so *n must be at least 1. With a = {1, 1} and x = 4 the
  // loop runs once and gives 1 + 1 * 4 = 5.
  double term = a[*n - 1];
  for (int i = *n - 1; i >= 1; --i) term = a[i - 1] + term * *x;
  return term;
}

// Largest (l == 0) or smallest (l != 0) w for which exp(w) is a normal double.
double StatClass::exparg(int* l) {
  // ln 2, so the limits are 1024 ln 2 and -1022 ln 2. The factor 0.99999 pulls both slightly
  // inwards, to about 709.776 and -708.389, which leaves room for rounding in the caller's
  // exponent.
  const double lnb = .69314718055995;
  if (*l == 0) return 0.99999 * (1024.0 * lnb);
  return 0.99999 * (-1022.0 * lnb);
}

// exp(mu + x), summed first only where that cannot overflow or underflow.
double StatClass::esum(int* mu, double* x) {
  // With mu = -700 and x = 710 the sum 10 is formed first, because exp(710) alone would overflow.
  // When the signs agree, or the sum crosses to the other side of 0, the two exponentials are
  // multiplied instead.
  double w;
  if (*x > 0.0) {
    if (*mu <= 0) {
      w = *mu + *x;
      if (w >= 0.0) return std::exp(w);
    }
  } else {
    if (*mu >= 0) {
      w = *mu + *x;
      if (w <= 0.0) return std::exp(w);
    }
  }
  w = *mu;
  return std::exp(w) * std::exp(*x);
}

// Computes exp(x) - 1 without losing digits near 0, where subtracting 1 from exp(x) would cancel
// almost everything. Up to |x| = 0.15 a rational function times x is used, beyond it the
// exponential itself. grat1 and gratio need this for x^a - 1 when a is small.
double StatClass::rexp(double* x) {
  const double p1 = .914041914819518e-09, p2 = .238082361044469e-01,
               q1 = -.499999999085958, q2 = .107141568980644,
               q3 = -.119041179760821e-01, q4 = .595130811860248e-03;
  if (std::fabs(*x) <= 0.15) {
    return *x * (((p2 * *x + p1) * *x + 1.0) /
                 ((((q4 * *x + q3) * *x + q2) * *x + q1) * *x + 1.0));
  }
  const double w = std::exp(*x);
  // The form 0.5 + (0.5 - t), found throughout the file, is 1 - t taken in two steps. Keep the
  // brackets, since the order of the operations is the point of it.
  if (*x > 0.0) return w * (0.5 + (0.5 - 1.0 / w));
  return (w - 0.5) - 0.5;
}

// Computes ln(1 + a) for a > -1. Forming 1 + a first would turn a = 1e-20 into ln 1 = 0, whereas
// here t = 5e-21 and the result is 1e-20 as it should be.
double StatClass::alnrel(double* a) {
  const double p1 = -.129418923021993e+01, p2 = .405303492862024,
               p3 = -.178874546012214e-01, q1 = -.162752256355323e+01,
               q2 = .747811014037616, q3 = -.845104217945565e-01;
  if (std::fabs(*a) <= 0.375) {
    // With t = a / (a + 2), ln(1 + a) equals 2 artanh(t), an odd function of t. The fraction w
    // therefore needs t squared as its variable and tends to 1 as a goes to 0.
    const double t = *a / (*a + 2.0);
    const double t2 = t * t;
    const double w = (((p3 * t2 + p2) * t2 + p1) * t2 + 1.0) /
                     (((q3 * t2 + q2) * t2 + q1) * t2 + 1.0);
    return 2.0 * t * w;
  }
  return std::log(1.0 + *a);
}

// Computes x - 1 - ln(x) for x > 0, which has a double zero at x = 1. Far from 1 the direct
// formula is accurate enough; between 0.61 and 1.57 the cancellation is avoided by a series in a
// small u.
double StatClass::rlog(double* x) {
  const double a = .566749439387324e-01, b = .456512608815524e-01,
               p0 = .333333333333333, p1 = -.224696413112536,
               p2 = .620886815375787e-02, q1 = -.127408923933623e+01,
               q2 = .354508718369557;
  double u, w1;
  if (*x < 0.61 || *x > 1.57) {
    const double r = *x - 0.5 - 0.5;
    return r - std::log(*x);
  }
  if (*x < 0.82) {
    // Here x = 0.7 (1 + u), so the value splits into u - ln(1 + u) plus a - 0.3 u, where a is the
    // function's value at 0.7. The branch above 1.18 does the same around 4/3 with b. Both keep u
    // small enough for the shared fraction below.
    u = *x - 0.7;
    u /= 0.7;
    w1 = a - u * 0.3;
  } else if (*x > 1.18) {
    u = 0.75 * *x - 1.0;
    w1 = b + u / 3.0;
  } else {
    u = *x - 0.5 - 0.5;
    w1 = 0.0;
  }
  // With r = u / (u + 2), this evaluates u - ln(1 + u) as a multiple of r squared, so the result
  // stays accurate relative to its own size even when u is tiny.
  const double r = u / (u + 2.0);
  const double t = r * r;
  const double w = ((p2 * t + p1) * t + p0) / ((q2 * t + q1) * t + 1.0);
  return 2.0 * t * (1.0 / (1.0 - r) - r * w) + w1;
}

// Computes x - ln(1 + x), which is rlog at 1 + x, with the branch limits shifted by 1 to match.
// Taking the deviation itself as argument matters: for x = 1e-10 the result is about 5e-21, and
// forming 1 + x first would have rounded away most of x.
double StatClass::rlog1(double* x) {
  const double a = .566749439387324e-01, b = .456512608815524e-01,
               p0 = .333333333333333, p1 = -.224696413112536,
               p2 = .620886815375787e-02, q1 = -.127408923933623e+01,
               q2 = .354508718369557;
  double h, w1;
  if (*x < -0.39 || *x > 0.57) {
    const double w = *x + 0.5 + 0.5;
    return *x - std::log(w);
  }
  if (*x < -0.18) {
    h = *x + .3;
    h /= .7;
    w1 = a - h * .3;
  } else if (*x > 0.18) {
    h = .75 * *x - .25;
    w1 = b + h / 3.0;
  } else {
    h = *x;
    w1 = 0.0;
  }
  const double r = h / (h + 2.0);
  const double t = r * r;
  const double w = ((p2 * t + p1) * t + p0) / ((q2 * t + q1) * t + 1.0);
  return 2.0 * t * (1.0 / (1.0 - r) - r * w) + w1;
}

// ======================================================================
// Error functions
// ======================================================================

namespace {
// kErfA and kErfB serve |x| <= 0.5, kErfP and kErfQ the range up to 4, kErfR and kErfS beyond it.
// Coefficients run from the highest power down. The constant term 1 of the kErfB and kErfS
// polynomials is not in the tables but added in the functions, as is a 1 on top of kErfA[4].
constexpr double kErfA[5] = {.771058495001320e-04, -.133733772997339e-02,
                             .323076579225834e-01, .479137145607681e-01,
                             .128379167095513};
constexpr double kErfB[3] = {.301048631703895e-02, .538971687740286e-01,
                             .375795757275549};
constexpr double kErfP[8] = {-1.36864857382717e-07, 5.64195517478974e-01,
                             7.21175825088309, 4.31622272220567e+01,
                             1.52989285046940e+02, 3.39320816734344e+02,
                             4.51918953711873e+02, 3.00459261020162e+02};
constexpr double kErfQ[8] = {1.0, 1.27827273196294e+01, 7.70001529352295e+01,
                             2.77585444743988e+02, 6.38980264465631e+02,
                             9.31354094850610e+02, 7.90950925327898e+02,
                             3.00459260956983e+02};
constexpr double kErfR[5] = {2.10144126479064, 2.62370141675169e+01,
                             2.13688200555087e+01, 4.65807828718470,
                             2.82094791773523e-01};
constexpr double kErfS[4] = {9.41537750555460e+01, 1.87114811799590e+02,
                             9.90191814623914e+01, 1.80124575948747e+01};
constexpr double kErfC = .564189583547756;  // 1 / sqrt(pi)

// erf(x) / x as a function of t = x^2. At t = 0 it gives 1.128379..., which is 2 / sqrt(pi), so
// the caller's product with x has the right slope at the origin.
double erfSmallRatio(double t) {
  const double top = (((kErfA[0] * t + kErfA[1]) * t + kErfA[2]) * t + kErfA[3]) * t + kErfA[4] + 1.0;
  const double bot = ((kErfB[0] * t + kErfB[1]) * t + kErfB[2]) * t + 1.0;
  return top / bot;
}

// exp(x^2) erfc(x) for x from 0.5 to 4. Leaving the exponential out lets erf1 and both modes of
// erfc1 share it.
double erfMidRatio(double ax) {
  double top = kErfP[0], bot = kErfQ[0];
  for (int i = 1; i < 8; ++i) {
    top = top * ax + kErfP[i];
    bot = bot * ax + kErfQ[i];
  }
  return top / bot;
}

// Correction term for large |x|, with t = 1 / x^2: exp(x^2) erfc(|x|) is (1 / sqrt(pi) - t *
// ratio) / |x|. The correction fades as x grows.
double erfLargeRatio(double t) {
  const double top = (((kErfR[0] * t + kErfR[1]) * t + kErfR[2]) * t + kErfR[3]) * t + kErfR[4];
  const double bot = (((kErfS[0] * t + kErfS[1]) * t + kErfS[2]) * t + kErfS[3]) * t + 1.0;
  return top / bot;
}
}  // namespace

// Computes erf(x). Above |x| = 0.5 it forms 1 minus the complement for |x| and restores the sign
// at the end. From 5.8 on the complement is about the size of the machine epsilon and 1 is
// returned directly.
double StatClass::erf1(double* x) {
  const double ax = std::fabs(*x);
  if (ax <= 0.5) {
    return *x * erfSmallRatio(*x * *x);
  }
  double erf;
  if (ax <= 4.0) {
    erf = 0.5 + (0.5 - std::exp(-(*x * *x)) * erfMidRatio(ax));
  } else if (ax < 5.8) {
    const double x2 = *x * *x;
    const double t = 1.0 / x2;
    erf = (kErfC - erfLargeRatio(t) / x2) / ax;
    erf = 0.5 + (0.5 - std::exp(-x2) * erf);
  } else {
    erf = 1.0;
  }
  return *x < 0.0 ? -erf : erf;
}

double StatClass::erfc1(int* ind, double* x) {
  // With *ind equal to 0 the result is erfc(x), otherwise exp(x^2) erfc(x). The scaled form stays
  // representable for large positive x, where erfc itself underflows; basym and gratio use it and
  // multiply by the exponential separately.
  const double ax = std::fabs(*x);
  double result;
  if (ax <= 0.5) {
    const double t = *x * *x;
    result = 0.5 + (0.5 - *x * erfSmallRatio(t));
    if (*ind != 0) result = std::exp(t) * result;
    return result;
  }
  if (ax <= 4.0) {
    result = erfMidRatio(ax);
  } else {
    // Here erfc(x) differs from 2 by about 2.4e-15 or less, so the fractions are skipped.
    if (*x <= -5.6) {
      result = 2.0;
      if (*ind != 0) result = 2.0 * std::exp(*x * *x);
      return result;
    }
    int k1 = 1;
    // The unscaled value underflows once x^2 passes about 708.39, that is x above 26.6. Testing x
    // > 100 first keeps x * x from being formed for huge x. The scaled value has no such cut.
    if (*ind == 0 && (*x > 100.0 || *x * *x > -exparg(&k1))) return 0.0;
    const double t = sq(1.0 / *x);
    result = (kErfC - t * erfLargeRatio(t)) / ax;
  }
  if (*ind != 0) {
    // The fractions above work on |x|. For negative x the reflection erfc(x) = 2 - erfc(-x) is
    // applied, with the 2 scaled by exp(x^2) in this mode.
    if (*x < 0.0) result = 2.0 * std::exp(*x * *x) - result;
    return result;
  }
  result = std::exp(-(*x * *x)) * result;
  if (*x < 0.0) result = 2.0 - result;
  return result;
}

// ======================================================================
// Gamma family
// ======================================================================

double StatClass::gam1(double* a) {
  // Computes 1 / Gamma(a + 1) - 1 for a from -0.5 to 1.5. The value is 0 at a = 0 and a = 1, and
  // the formulas keep small results near both accurate. Callers whose argument could exceed this
  // range first subtract 1 and divide the factor out, as bpser does with apb.
  const double s1 = .273076135303957, s2 = .559398236957378e-01;
  const double p[7] = {.577215664901533,     -.409078193005776,
                       -.230975380857675,    .597275330452234e-01,
                       .766968181649490e-02, -.514889771323592e-02,
                       .589597428611429e-03};
  const double q[5] = {1.0, .427569613095214, .158451672430138,
                       .261132021441447e-01, .423244297896961e-02};
  const double r[9] = {-.422784335098468,     -.771330383816272,
                       -.244757765222226,     .118378989872749,
                       .930357293360349e-03,  -.118290993445146e-01,
                       .223047661158249e-02,  .266505979058923e-03,
                       -.132674909766242e-03};
  double t = *a;
  const double d = *a - 0.5;
  // Above 0.5 the work is done with t = a - 1, below it with t = a, so t stays within [-0.5, 0.5].
  // For a = 1 this gives t = 0 and the exact answer 0.
  if (d > 0.0) t = d - 0.5;
  if (t < 0.0) {
    const double top = (((((((r[8] * t + r[7]) * t + r[6]) * t + r[5]) * t + r[4]) * t + r[3]) * t +
                         r[2]) * t + r[1]) * t + r[0];
    const double bot = (s2 * t + s1) * t + 1.0;
    const double w = top / bot;
    if (d > 0.0) return t * w / *a;
    return *a * (w + 0.5 + 0.5);
  }
  if (t == 0.0) return 0.0;
  const double top = (((((p[6] * t + p[5]) * t + p[4]) * t + p[3]) * t + p[2]) * t + p[1]) * t + p[0];
  const double bot = (((q[4] * t + q[3]) * t + q[2]) * t + q[1]) * t + 1.0;
  const double w = top / bot;
  if (d > 0.0) return t / *a * (w - 0.5 - 0.5);
  return *a * w;
}

// Computes ln Gamma(1 + a) for a from -0.2 to 1.25. This function is zero at a = 0 and at a = 1;
// the part below 0.6 is a multiple of a and the other a multiple of a - 1, so relative accuracy
// holds near both zeros.
double StatClass::gamln1(double* a) {
  const double p0 = .577215664901533, p1 = .844203922187225, p2 = -.168860593646662,
               p3 = -.780427615533591, p4 = -.402055799310489, p5 = -.673562214325671e-01,
               p6 = -.271935708322958e-02;
  const double q1 = .288743195473681e+01, q2 = .312755088914843e+01,
               q3 = .156875193295039e+01, q4 = .361951990101499,
               q5 = .325038868253937e-01, q6 = .667465618796164e-03;
  const double r0 = .422784335098467, r1 = .848044614534529, r2 = .565221050691933,
               r3 = .156513060486551, r4 = .170502484022650e-01, r5 = .497958207639485e-03;
  const double s1 = .124313399877507e+01, s2 = .548042109832463,
               s3 = .101552187439830, s4 = .713309612391000e-02,
               s5 = .116165475989616e-03;
  if (*a < 0.6) {
    const double w = ((((((p6 * *a + p5) * *a + p4) * *a + p3) * *a + p2) * *a + p1) * *a + p0) /
                     ((((((q6 * *a + q5) * *a + q4) * *a + q3) * *a + q2) * *a + q1) * *a + 1.0);
    return -(*a * w);
  }
  const double x = *a - 0.5 - 0.5;
  const double w = (((((r5 * x + r4) * x + r3) * x + r2) * x + r1) * x + r0) /
                   (((((s5 * x + s4) * x + s3) * x + s2) * x + s1) * x + 1.0);
  return x * w;
}

// Computes ln Gamma(a) for a > 0 by bringing a into the range of gamln1, or by Stirling's series
// from 10 on.
double StatClass::gamln(double* a) {
  const double d = .418938533204673;  // 0.5 (ln(2 pi) - 1)
  if (*a <= 0.8) return gamln1(a) - std::log(*a);
  if (*a <= 2.25) {
    double t = *a - 0.5 - 0.5;
    return gamln1(&t);
  }
  if (*a < 10.0) {
    // n steps of Gamma(t + 1) = t Gamma(t) bring t into [1.25, 2.25). For a = 5.7, n = 4, w = 4.7
    // * 3.7 * 2.7 * 1.7 and the rest is gamln1(0.7). The factors are multiplied first so that a
    // single logarithm is enough.
    const int n = static_cast<int>(*a - 1.25);
    double t = *a;
    double w = 1.0;
    for (int i = 1; i <= n; ++i) {
      t -= 1.0;
      w = t * w;
    }
    double t1 = t - 1.0;
    return gamln1(&t1) + std::log(w);
  }
  const double t = sq(1.0 / *a);
  const double w = (((((kC5 * t + kC4) * t + kC3) * t + kC2) * t + kC1) * t + kC0) / *a;
  return d + w + (*a - 0.5) * (std::log(*a) - 1.0);
}

// Computes ln Gamma(a + b) for a and b both in [1, 2]. With x = a + b - 2 in [0, 2], zero, one or
// two factors are split off so that gamln1 stays within its range; betaln reduces its arguments
// before calling this.
double StatClass::gsumln(double* a, double* b) {
  double x = *a + *b - 2.0;
  if (x <= 0.25) {
    double t = 1.0 + x;
    return gamln1(&t);
  }
  if (x <= 1.25) return gamln1(&x) + alnrel(&x);
  double t = x - 1.0;
  return gamln1(&t) + std::log(x * (1.0 + x));
}

// Computes Gamma(a). A return of 0 is the signal that no value can be given: a pole, an overflow,
// or |a| of 1000 and more. Gamma itself is never 0, so the signal cannot be mistaken for a result.
double StatClass::Xgamm(double* a) {
  const double d = .41893853320467274178;
  const double pi = 3.1415926535898;
  const double r1 = .820756370353826e-03, r2 = -.595156336428591e-03,
               r3 = .793650663183693e-03, r4 = -.277777777770481e-02,
               r5 = .833333333333333e-01;
  const double p[7] = {.539637273585445e-03, .261939260042690e-02,
                       .204493667594920e-01, .730981088720487e-01,
                       .279648642639792,     .553413866010467,
                       1.0};
  const double q[7] = {-.832979206704073e-03, .470059485860584e-02,
                       .225211131035340e-01,  -.170458969313360,
                       -.567902761974940e-01, .113062953091122e+01,
                       1.0};
  double x = *a;
  double t, s = 0.0;
  if (std::fabs(*a) < 15.0) {
    // Gamma(a) = Gamma(1 + x) * product, 0 <= x < 1.
    t = 1.0;
    // For a = 4.5 this gives m = 3. The loop collects 3.5 * 2.5 * 1.5 in t and the last
    // subtraction leaves x = 0.5, so the result is Gamma(1.5) times t. For a in (0, 1) the other
    // branch has t = a, and Gamma(1 + a) is divided by it.
    int m = static_cast<int>(*a) - 1;
    if (m >= 0) {
      for (int j = 1; j <= m; ++j) {
        x -= 1.0;
        t = x * t;
      }
      x -= 1.0;
    } else {
      t = *a;
      if (*a <= 0.0) {
        m = -static_cast<int>(*a) - 1;
        for (int j = 1; j <= m; ++j) {
          x += 1.0;
          t = x * t;
        }
        x += 0.5 + 0.5;
        t = x * t;
        if (t == 0.0) return 0.0;
      }
      // 1/t must not overflow.
      if (std::fabs(t) < 1.0e-30) {
        if (std::fabs(t) * kHuge <= 1.0001) return 0.0;
        return 1.0 / t;
      }
    }
    double top = p[0], bot = q[0];
    for (int i = 1; i < 7; ++i) {
      top = p[i] + x * top;
      bot = q[i] + x * bot;
    }
    const double g = top / bot;
    if (*a >= 1.0) return g * t;
    return g / t;
  }
  // |a| >= 15
  if (std::fabs(*a) >= 1.0e3) return 0.0;
  if (*a <= 0.0) {
    // By reflection Gamma(a) = -pi / (x sin(pi x) Gamma(x)) with x = -a. s holds -sin(pi x) / pi,
    // its sign set by whether the whole part n is even. A zero s marks an integer a, which is a
    // pole.
    x = -*a;
    const double n = std::trunc(x);
    t = x - n;
    // sin(pi t) equals sin(pi (1 - t)), and the smaller argument gives the sine near an integer
    // with better relative accuracy.
    if (t > 0.9) t = 1.0 - t;
    s = std::sin(pi * t) / pi;
    if (std::fmod(n, 2.0) == 0.0) s = -s;
    if (s == 0.0) return 0.0;
  }
  // Stirling sum.
  t = 1.0 / (x * x);
  double g = ((((r1 * t + r2) * t + r3) * t + r4) * t + r5) / x;
  const double lnx = std::log(x);
  g = d + g + (x - 0.5) * (lnx - 1.0);
  int k0 = 0;
  if (g > 0.99999 * exparg(&k0)) return 0.0;
  double result = std::exp(g);
  if (*a < 0.0) result = 1.0 / (result * s) / x;
  return result;
}

// Computes the digamma function, the derivative of ln Gamma. Arguments below 0.5 are reflected to
// 1 - x, with the cotangent part kept in aug. The value 0 is returned where the function cannot be
// computed, such as at 0 and the negative integers.
double StatClass::psi(double* xx) {
  const double dx0 = 1.461632144968362341262659542325721325;
  const double piov4 = .785398163397448;
  const double p1[7] = {.895385022981970e-02, .477762828042627e+01, .142441585084029e+03,
                        .118645200713425e+04, .363351846806499e+04, .413810161269013e+04,
                        .130560269827897e+04};
  const double q1[6] = {.448452573429826e+02, .520752771467162e+03, .221000799247830e+04,
                        .364127349079381e+04, .190831076596300e+04, .691091682714533e-05};
  const double p2[4] = {-.212940445131011e+01, -.701677227766759e+01,
                        -.448616543918019e+01, -.648157123766197};
  const double q2[4] = {.322703493791143e+02, .892920700481861e+02,
                        .546117738103215e+02, .777788548522962e+01};
  const double xmax1 = 2147483647.0;
  const double xsmall = 1.0e-9;
  double x = *xx;
  double aug = 0.0;
  if (x < 0.5) {
    if (std::fabs(x) <= xsmall) {
      if (x == 0.0) return 0.0;
      // So close to 0 the term pi cot(pi x) is 1 / x to working precision, and the quarter
      // reduction is not needed.
      aug = -(1.0 / x);
    } else {
      // psi(x) = psi(1 - x) - pi cot(pi x), reduced to a quarter period.
      double w = -x;
      double sgn = piov4;
      if (w <= 0.0) {
        w = -w;
        sgn = -sgn;
      }
      if (w >= xmax1) return 0.0;
      int nq = static_cast<int>(w);
      w -= static_cast<double>(nq);
      // nq tells which quarter of a unit holds the fraction. For x = -0.3, w = 0.3, nq = 1 and the
      // rest is 0.2, turned into 0.8 because nq is odd. Then z = 0.2 pi and the tangent branch
      // gives pi tan(0.2 pi), which equals pi cot(0.3 pi). Sine and cosine thus see angles of at
      // most pi / 4.
      nq = static_cast<int>(w * 4.0);
      w = 4.0 * (w - static_cast<double>(nq) * .25);
      int n = nq / 2;
      if (n + n != nq) w = 1.0 - w;
      const double z = piov4 * w;
      int m = n / 2;
      if (m + m != n) sgn = -sgn;
      n = (nq + 1) / 2;
      m = n / 2;
      m += m;
      if (m == n) {
        // A zero z in the cotangent branch means the argument was an integer, where the function
        // has a pole.
        if (z == 0.0) return 0.0;
        aug = sgn * (std::cos(z) / std::sin(z) * 4.0);
      } else {
        aug = sgn * (std::sin(z) / std::cos(z) * 4.0);
      }
    }
    x = 1.0 - x;
  }
  if (x <= 3.0) {
    double den = x;
    double upper = p1[0] * x;
    for (int i = 1; i <= 5; ++i) {
      den = (den + q1[i - 1]) * x;
      upper = (upper + p1[i]) * x;
    }
    den = (upper + p1[6]) / (den + q1[5]);
    // dx0 is the positive root of the digamma function. Multiplying by the distance to it keeps
    // results close to the root accurate, where a sum of larger terms would cancel.
    const double xmx0 = x - dx0;
    return den * xmx0 + aug;
  }
  // Asymptotic series for ln x minus the digamma value. From xmax1 on its terms are negligible and
  // ln x alone is used.
  if (x < xmax1) {
    const double w = 1.0 / (x * x);
    double den = w;
    double upper = p2[0] * w;
    for (int i = 1; i <= 3; ++i) {
      den = (den + q2[i - 1]) * w;
      upper = (upper + p2[i]) * w;
    }
    aug = upper / (den + q2[3]) - 0.5 / x + aug;
  }
  return aug + std::log(x);
}

// ======================================================================
// ln Beta and its helpers
// ======================================================================

// ln(Gamma(b) / Gamma(a + b)) for b >= 8.
double StatClass::algdiv(double* a, double* b) {
  // Both branches set x = b / (a + b) and c = 1 - x = a / (a + b) or its mirror through a ratio h
  // of at most 1, so that c is obtained without a subtraction.
  double h, c, x, d;
  if (*a > *b) {
    h = *b / *a;
    c = 1.0 / (1.0 + h);
    x = h / (1.0 + h);
    d = *a + (*b - 0.5);
  } else {
    h = *a / *b;
    c = h / (1.0 + h);
    x = 1.0 / (1.0 + h);
    d = *b + (*a - 0.5);
  }
  const double x2 = x * x;
  // s3 to s11 are the sums 1 + x + ... + x^(n-1), that is (1 - x^n) / (1 - x). They turn the
  // difference of two Stirling remainders, at b and at a + b, into a product with c, so nearly
  // equal numbers are not subtracted.
  const double s3 = 1.0 + (x + x2);
  const double s5 = 1.0 + (x + x2 * s3);
  const double s7 = 1.0 + (x + x2 * s5);
  const double s9 = 1.0 + (x + x2 * s7);
  const double s11 = 1.0 + (x + x2 * s9);
  const double t = sq(1.0 / *b);
  double w = ((((kC5 * s11 * t + kC4 * s9) * t + kC3 * s7) * t + kC2 * s5) * t + kC1 * s3) * t + kC0;
  w *= c / *b;
  double t1 = *a / *b;
  const double u = d * alnrel(&t1);
  const double v = *a * (std::log(*b) - 1.0);
  // The smaller of u and v is subtracted first to limit the rounding error. The same order is used
  // in betaln.
  if (u > v) return w - v - u;
  return w - u - v;
}

// del(a0) + del(b0) - del(a0 + b0), del the Stirling remainder, a0, b0 >= 8.
double StatClass::bcorr(double* a0, double* b0) {
  // The result is symmetric in the two arguments, so they are ordered first. The difference for b
  // and a + b is formed as in algdiv; the remainder for the smaller a, the larger of the two
  // contributions, is added directly at the end.
  const double a = fifdmin1(*a0, *b0);
  const double b = fifdmax1(*a0, *b0);
  const double h = a / b;
  const double c = h / (1.0 + h);
  const double x = 1.0 / (1.0 + h);
  const double x2 = x * x;
  const double s3 = 1.0 + (x + x2);
  const double s5 = 1.0 + (x + x2 * s3);
  const double s7 = 1.0 + (x + x2 * s5);
  const double s9 = 1.0 + (x + x2 * s7);
  const double s11 = 1.0 + (x + x2 * s9);
  double t = sq(1.0 / b);
  double w = ((((kC5 * s11 * t + kC4 * s9) * t + kC3 * s7) * t + kC2 * s5) * t + kC1 * s3) * t + kC0;
  w *= c / b;
  t = sq(1.0 / a);
  return (((((kC5 * t + kC4) * t + kC3) * t + kC2) * t + kC1) * t + kC0) / a + w;
}

// Computes ln B(a0, b0) for positive arguments. Taking three separate ln Gamma values would cancel
// badly for large arguments, so each size range has its own combination of bcorr, algdiv, gamln
// and gsumln.
double StatClass::betaln(double* a0, double* b0) {
  const double e = .918938533204673;  // 0.5 ln(2 pi)
  double a = fifdmin1(*a0, *b0);
  double b = fifdmax1(*a0, *b0);
  if (a >= 8.0) {
    const double w = bcorr(&a, &b);
    const double h = a / b;
    const double c = h / (1.0 + h);
    const double u = -((a - 0.5) * std::log(c));
    double hh = h;
    const double v = b * alnrel(&hh);
    if (u > v) return -0.5 * std::log(b) + e + w - v - u;
    return -0.5 * std::log(b) + e + w - u - v;
  }
  if (a < 1.0) {
    if (b >= 8.0) return gamln(&a) + algdiv(&a, &b);
    double apb = a + b;
    return gamln(&a) + (gamln(&b) - gamln(&apb));
  }
  double w = 0.0;
  if (a <= 2.0) {
    if (b <= 2.0) return gamln(&a) + gamln(&b) - gsumln(&a, &b);
    if (b >= 8.0) return gamln(&a) + algdiv(&a, &b);
  } else {
    // 2 < a < 8
    if (b > 1000.0) {
      // Lowers a into [1, 2): a = 4.5 gives n = 3 and passes through 3.5, 2.5 and 1.5. Since b is
      // huge here, a factor b is left out of each step's ratio and repaid as n ln(b), which keeps
      // the product from becoming tiny.
      const int n = static_cast<int>(a - 1.0);
      w = 1.0;
      for (int i = 1; i <= n; ++i) {
        a -= 1.0;
        w *= a / (1.0 + a / b);
      }
      return std::log(w) - static_cast<double>(n) * std::log(b) + (gamln(&a) + algdiv(&a, &b));
    }
    const int n = static_cast<int>(a - 1.0);
    w = 1.0;
    for (int i = 1; i <= n; ++i) {
      // a is lowered before it is used, because the recurrence needs the new value: B(a + 1, b) =
      // B(a, b) * a / (a + b). h / (1 + h) is that ratio.
      a -= 1.0;
      const double h = a / b;
      w *= h / (1.0 + h);
    }
    w = std::log(w);
    if (b >= 8.0) return w + gamln(&a) + algdiv(&a, &b);
  }
  // Reduction of b when b < 8.
  const int n = static_cast<int>(b - 1.0);
  // The same reduction for b. With b = 5.5, n = 4 and b ends at 1.5. Both arguments must be in [1,
  // 2] here, as gsumln requires.
  double z = 1.0;
  for (int i = 1; i <= n; ++i) {
    b -= 1.0;
    z *= b / (a + b);
  }
  return w + std::log(z) + (gamln(&a) + (gamln(&b) - gsumln(&a, &b)));
}

// ======================================================================
// Incomplete beta ratio helpers
// ======================================================================

// I_x(a, b) for b < min(eps, eps a) and x <= 0.5.
double StatClass::fpser(double* a, double* b, double* x, double* eps) {
  double result = 1.0;
  // Unless a is negligible against eps, the factor x^a is computed; otherwise it is 1. If it would
  // underflow, the whole ratio is reported as 0.
  if (*a > 1.0e-3 * *eps) {
    result = 0.0;
    const double t = *a * std::log(*x);
    int k1 = 1;
    if (t < exparg(&k1)) return result;
    result = std::exp(t);
  }
  // 1/B(a, b) = b
  result = *b / *a * result;
  // The sum is multiplied by a in the result, so dividing the tolerance by a makes the stop
  // relative to the final value.
  const double tol = *eps / *a;
  double an = *a + 1.0;
  double t = *x;
  double s = t / an;
  double c;
  do {
    an += 1.0;
    t = *x * t;
    c = t / an;
    s += c;
  } while (std::fabs(c) > tol);
  return result * (1.0 + *a * s);
}

// 1 - I_x(a, b) for a <= min(eps, eps b), b x <= 1 and x <= 0.5.
double StatClass::apser(double* a, double* b, double* x, double* eps) {
  // Euler's constant. For tiny a the wanted tail is a times a bracket that contains ln x, the
  // digamma value at b and this constant.
  const double g = .577215664901533;
  const double bx = *b * *x;
  double t = *x - bx;
  double c;
  // For very large b the digamma value is ln b, and ln x + ln b is taken as ln(bx). With eps =
  // 1e-15 this starts at b = 2e13.
  if (*b * *eps > 2.0e-2) {
    c = std::log(bx) + g + t;
  } else {
    c = std::log(*x) + psi(b) + g + t;
  }
  const double tol = 5.0 * *eps * std::fabs(c);
  double j = 1.0, s = 0.0, aj;
  do {
    j += 1.0;
    t *= *x - bx / j;
    aj = t / j;
    s += aj;
  } while (std::fabs(aj) > tol);
  return -(*a * (c + s));
}

// Power series for I_x(a, b), used when b <= 1 or b x <= 0.7.
double StatClass::bpser(double* a, double* b, double* x, double* eps) {
  double result = 0.0;
  if (*x == 0.0) return 0.0;
  // First the factor x^a / (a B(a, b)) is found, by the size of the smaller and larger parameter,
  // so that the gamma helpers stay within their ranges. The series that follows only corrects it.
  double a0 = fifdmin1(*a, *b);
  if (a0 >= 1.0) {
    const double z = *a * std::log(*x) - betaln(a, b);
    result = std::exp(z) / *a;
  } else {
    double b0 = fifdmax1(*a, *b);
    if (b0 >= 8.0) {
      const double u = gamln1(&a0) + algdiv(&a0, &b0);
      const double z = *a * std::log(*x) - u;
      result = a0 / *a * std::exp(z);
    } else if (b0 > 1.0) {
      double u = gamln1(&a0);
      // Lowers b0 until 1 + gam1(b0) can be used. b0 = 3.5 gives m = 2 and passes through 2.5 and
      // 1.5; the subtraction after the exponent makes it 0.5. The collected ratios go into u as a
      // logarithm.
      const int m = static_cast<int>(b0 - 1.0);
      if (m >= 1) {
        double c = 1.0;
        for (int i = 1; i <= m; ++i) {
          b0 -= 1.0;
          c *= b0 / (a0 + b0);
        }
        u = std::log(c) + u;
      }
      const double z = *a * std::log(*x) - u;
      b0 -= 1.0;
      double apb = a0 + b0;
      double t;
      if (apb > 1.0) {
        double u1 = a0 + b0 - 1.0;
        t = (1.0 + gam1(&u1)) / apb;
      } else {
        t = 1.0 + gam1(&apb);
      }
      result = std::exp(z) * (a0 / *a) * (1.0 + gam1(&b0)) / t;
    } else {
      // a0 < 1 and b0 <= 1
      result = std::pow(*x, *a);
      if (result == 0.0) return result;
      double apb = *a + *b;
      double z;
      if (apb > 1.0) {
        double u = *a + *b - 1.0;
        z = (1.0 + gam1(&u)) / apb;
      } else {
        z = 1.0 + gam1(&apb);
      }
      const double c = (1.0 + gam1(a)) * (1.0 + gam1(b)) / z;
      result *= c * (*b / apb);
    }
  }
  // When a is below a tenth of eps, a * sum no longer changes the result, and the series is
  // skipped.
  if (result == 0.0 || *a <= 0.1 * *eps) return result;
  // The series.
  double sum = 0.0, n = 0.0, c = 1.0, w;
  const double tol = *eps / *a;
  do {
    n += 1.0;
    // c collects the factors (1 - b / n) x. For b = 1 the first factor is 0, the loop ends after
    // one pass and the factor before the series is the full answer, x^a.
    c *= (0.5 + (0.5 - *b / n)) * *x;
    w = c / (*a + n);
    sum += w;
  } while (std::fabs(w) > tol);
  return result * (1.0 + *a * sum);
}

// x^a y^b / B(a, b).
double StatClass::brcomp(double* a, double* b, double* x, double* y) {
  const double konst = .398942280401433;  // 1 / sqrt(2 pi)
  // Both x and y = 1 - x are passed in because the smaller one would lose digits if it were
  // recomputed from the other.
  if (*x == 0.0 || *y == 0.0) return 0.0;
  double a0 = fifdmin1(*a, *b);
  if (a0 < 8.0) {
    double lnx, lny;
    // If one of x and y is at most 0.375, its own logarithm is taken directly and the other's as
    // alnrel of minus the small one. That keeps the logarithm of a number close to 1 accurate.
    if (*x <= 0.375) {
      lnx = std::log(*x);
      double t = -*x;
      lny = alnrel(&t);
    } else if (*y > 0.375) {
      lnx = std::log(*x);
      lny = std::log(*y);
    } else {
      double t = -*y;
      lnx = alnrel(&t);
      lny = std::log(*y);
    }
    double z = *a * lnx + *b * lny;
    if (a0 >= 1.0) {
      z -= betaln(a, b);
      return std::exp(z);
    }
    double b0 = fifdmax1(*a, *b);
    if (b0 >= 8.0) {
      const double u = gamln1(&a0) + algdiv(&a0, &b0);
      return a0 * std::exp(z - u);
    }
    if (b0 > 1.0) {
      double u = gamln1(&a0);
      const int n = static_cast<int>(b0 - 1.0);
      if (n >= 1) {
        double c = 1.0;
        for (int i = 1; i <= n; ++i) {
          b0 -= 1.0;
          c *= b0 / (a0 + b0);
        }
        u = std::log(c) + u;
      }
      z -= u;
      b0 -= 1.0;
      double apb = a0 + b0;
      double t;
      if (apb > 1.0) {
        double u1 = a0 + b0 - 1.0;
        t = (1.0 + gam1(&u1)) / apb;
      } else {
        t = 1.0 + gam1(&apb);
      }
      return a0 * std::exp(z) * (1.0 + gam1(&b0)) / t;
    }
    // b0 <= 1
    const double r = std::exp(z);
    if (r == 0.0) return 0.0;
    double apb = *a + *b;
    double zz;
    if (apb > 1.0) {
      double u = *a + *b - 1.0;
      zz = (1.0 + gam1(&u)) / apb;
    } else {
      zz = 1.0 + gam1(&apb);
    }
    const double c = (1.0 + gam1(a)) * (1.0 + gam1(b)) / zz;
    // For two small parameters 1 / B(a, b) contains a b / (a + b). The larger parameter is divided
    // out, which gives a0 / (1 + a0 / b0) without forming the product of two small numbers.
    return r * (a0 * c) / (1.0 + a0 / b0);
  }
  // a, b >= 8
  double h, x0, y0, lambda;
  // With both parameters at least 8, x0 = a / (a + b) is the mean of the distribution and lambda
  // measures the distance of x from it. Both forms of lambda are equal; the branch picks the one
  // built on the smaller parameter's side.
  if (*a <= *b) {
    h = *a / *b;
    x0 = h / (1.0 + h);
    y0 = 1.0 / (1.0 + h);
    lambda = *a - (*a + *b) * *x;
  } else {
    h = *b / *a;
    x0 = 1.0 / (1.0 + h);
    y0 = h / (1.0 + h);
    lambda = (*a + *b) * *y - *b;
  }
  double e = -(lambda / *a);
  double u, v;
  // Here 1 + e equals x / x0, so u is e - ln(1 + e). Near 0 that difference cancels and rlog1 is
  // needed; beyond 0.6 the plain logarithm will do.
  if (std::fabs(e) > 0.6) {
    u = e - std::log(*x / x0);
  } else {
    u = rlog1(&e);
  }
  e = lambda / *b;
  if (std::fabs(e) > 0.6) {
    v = e - std::log(*y / y0);
  } else {
    v = rlog1(&e);
  }
  const double z = std::exp(-(*a * u + *b * v));
  // Stirling's form of the density factor: the exponential carries the distance from the mean, and
  // bcorr supplies the remainder that the leading terms leave out.
  return konst * std::sqrt(*b * x0) * z * std::exp(-bcorr(a, b));
}

// exp(mu) x^a y^b / B(a, b).
double StatClass::brcmp1(int* mu, double* a, double* b, double* x, double* y) {
  // Runs through the same cases as brcomp, but each exponential goes through esum so that mu joins
  // the exponent before it is evaluated. A change to the case limits or formulas of one belongs in
  // the other as well.
  const double konst = .398942280401433;
  double a0 = fifdmin1(*a, *b);
  if (a0 < 8.0) {
    double lnx, lny;
    if (*x <= 0.375) {
      lnx = std::log(*x);
      double t = -*x;
      lny = alnrel(&t);
    } else if (*y > 0.375) {
      lnx = std::log(*x);
      lny = std::log(*y);
    } else {
      double t = -*y;
      lnx = alnrel(&t);
      lny = std::log(*y);
    }
    double z = *a * lnx + *b * lny;
    if (a0 >= 1.0) {
      z -= betaln(a, b);
      return esum(mu, &z);
    }
    double b0 = fifdmax1(*a, *b);
    if (b0 >= 8.0) {
      const double u = gamln1(&a0) + algdiv(&a0, &b0);
      double zu = z - u;
      return a0 * esum(mu, &zu);
    }
    if (b0 > 1.0) {
      double u = gamln1(&a0);
      const int n = static_cast<int>(b0 - 1.0);
      if (n >= 1) {
        double c = 1.0;
        for (int i = 1; i <= n; ++i) {
          b0 -= 1.0;
          c *= b0 / (a0 + b0);
        }
        u = std::log(c) + u;
      }
      z -= u;
      b0 -= 1.0;
      double apb = a0 + b0;
      double t;
      if (apb > 1.0) {
        double u1 = a0 + b0 - 1.0;
        t = (1.0 + gam1(&u1)) / apb;
      } else {
        t = 1.0 + gam1(&apb);
      }
      return a0 * esum(mu, &z) * (1.0 + gam1(&b0)) / t;
    }
    // b0 <= 1
    const double r = esum(mu, &z);
    if (r == 0.0) return 0.0;
    double apb = *a + *b;
    double zz;
    if (apb > 1.0) {
      double u = *a + *b - 1.0;
      zz = (1.0 + gam1(&u)) / apb;
    } else {
      zz = 1.0 + gam1(&apb);
    }
    const double c = (1.0 + gam1(a)) * (1.0 + gam1(b)) / zz;
    return r * (a0 * c) / (1.0 + a0 / b0);
  }
  double h, x0, y0, lambda;
  if (*a <= *b) {
    h = *a / *b;
    x0 = h / (1.0 + h);
    y0 = 1.0 / (1.0 + h);
    lambda = *a - (*a + *b) * *x;
  } else {
    h = *b / *a;
    x0 = 1.0 / (1.0 + h);
    y0 = h / (1.0 + h);
    lambda = (*a + *b) * *y - *b;
  }
  double e = -(lambda / *a);
  double u, v;
  if (std::fabs(e) > 0.6) {
    u = e - std::log(*x / x0);
  } else {
    u = rlog1(&e);
  }
  e = lambda / *b;
  if (std::fabs(e) > 0.6) {
    v = e - std::log(*y / y0);
  } else {
    v = rlog1(&e);
  }
  double arg = -(*a * u + *b * v);
  const double z = esum(mu, &arg);
  return konst * std::sqrt(*b * x0) * z * std::exp(-bcorr(a, b));
}

// I_x(a, b) - I_x(a + n, b) for a positive integer n.
double StatClass::bup(double* a, double* b, double* x, double* y, int* n, double* eps) {
  const double apb = *a + *b;
  const double ap1 = *a + 1.0;
  int mu = 0;
  double d = 1.0;
  // In this case the first term can underflow although later terms count. It is therefore scaled
  // up by exp(mu), with mu at most 708, and d = exp(-mu) takes the scale out again as the terms
  // are built.
  if (!(*n == 1 || *a < 1.0 || apb < 1.1 * ap1)) {
    int k1 = 1, k0 = 0;
    mu = static_cast<int>(std::fabs(exparg(&k1)));
    const int k = static_cast<int>(exparg(&k0));
    if (k < mu) mu = k;
    d = std::exp(-static_cast<double>(mu));
  }
  double result = brcmp1(&mu, a, b, x, y) / *a;
  if (*n == 1 || result == 0.0) return result;
  const int nm1 = *n - 1;
  double w = d;
  // k is the index of the largest term.
  int k = 0;
  bool increasing = false;
  if (*b > 1.0) {
    if (*y > 1.0e-4) {
      // The terms grow as long as their index stays below r. For a = 2, b = 10 and x = y = 0.5, r
      // = 9 - 2 = 7, so with n = 20 the first seven terms are still on the way up or at the peak.
      const double r = (*b - 1.0) * *x / *y - *a;
      if (r >= 1.0) {
        k = nm1;
        if (r < static_cast<double>(nm1)) k = static_cast<int>(r);
        increasing = true;
      }
    } else {
      // For such a small y the division above is avoided, and the sum runs over all n - 1 terms.
      k = nm1;
      increasing = true;
    }
  }
  if (increasing) {
    // No stopping test during the rise: early terms can be tiny against the first one while larger
    // ones are still to come. The test belongs to the falling part below.
    for (int i = 1; i <= k; ++i) {
      const double l = i - 1;
      d = (apb + l) / (ap1 + l) * *x * d;
      w += d;
    }
  }
  if (!increasing || k != nm1) {
    for (int i = k + 1; i <= nm1; ++i) {
      const double l = i - 1;
      d = (apb + l) / (ap1 + l) * *x * d;
      w += d;
      if (d <= *eps * w) break;
    }
  }
  return result * w;
}

// Continued fraction for I_x(a, b), a, b > 1; lambda = (a + b) y - b.
double StatClass::bfrac(double* a, double* b, double* x, double* y, double* lambda,
                        double* eps) {
  double result = brcomp(a, b, x, y);
  if (result == 0.0) return 0.0;
  // The fraction is built from the convergents anp1 / bnp1, with the density factor from brcomp in
  // front. Callers pass lambda >= 0, so c is at least 1 and dividing by it is harmless.
  const double c = 1.0 + *lambda;
  const double c0 = *b / *a;
  const double c1 = 1.0 + 1.0 / *a;
  const double yp1 = *y + 1.0;
  double n = 0.0, p = 1.0, s = *a + 1.0;
  double an = 0.0, bn = 1.0, anp1 = 1.0, bnp1 = c / c1;
  double r = c1 / c;
  for (;;) {
    n += 1.0;
    double t = n / *a;
    const double w = n * (*b - n) * *x;
    double e = *a / s;
    const double alpha = p * (p + c0) * e * e * (w * *x);
    e = (1.0 + t) / (c1 + t + t);
    const double beta = n + w / s + e * (c + n * yp1);
    p = 1.0 + t;
    s += 2.0;
    t = alpha * an + beta * anp1;
    an = anp1;
    anp1 = t;
    t = alpha * bn + beta * bnp1;
    bn = bnp1;
    bnp1 = t;
    const double r0 = r;
    r = anp1 / bnp1;
    // The change between two successive convergents is compared with the newest one, so the
    // tolerance is relative.
    if (std::fabs(r - r0) <= *eps * r) break;
    // Rescale to keep the terms in range.
    an /= bnp1;
    bn /= bnp1;
    anp1 = r;
    bnp1 = 1.0;
  }
  return result * r;
}

// Asymptotic expansion for I_x(a, b) for large a and b <= 1; the result is
// added to *w. *ierr is 1 when the expansion cannot be used.
void StatClass::bgrat(double* a, double* b, double* x, double* y, double* w, double* eps,
                      int* ierr) {
  // Room for the 30 terms of the main loop. The coefficients of earlier terms are kept because
  // each new d is a sum over the ones before it.
  double c[30], d[30];
  const double bm1 = *b - 0.5 - 0.5;
  const double nu = *a + 0.5 * bm1;
  double lnx;
  if (*y > 0.375) {
    lnx = std::log(*x);
  } else {
    double t = -*y;
    lnx = alnrel(&t);
  }
  double z = -(nu * lnx);
  // A zero here would make the logarithm of z or the later divisions meaningless. On this and the
  // other failure exits *w is left as it came in.
  if (*b * z == 0.0) {
    *ierr = 1;
    return;
  }
  // r = exp(-z) z^b / Gamma(b)
  double r = *b * (1.0 + gam1(b)) * std::exp(*b * std::log(z));
  r *= std::exp(*a * lnx) * std::exp(0.5 * bm1 * lnx);
  double u = algdiv(b, a) + *b * std::log(nu);
  u = r * std::exp(-u);
  if (u == 0.0) {
    *ierr = 1;
    return;
  }
  double p, q;
  // grat1 supplies the incomplete gamma tail that starts the expansion. r, the gamma density
  // factor, is passed in because it is already known and is also what q is divided by below.
  grat1(b, &z, &r, &p, &q, eps);
  const double v = 0.25 * sq(1.0 / nu);
  const double t2 = 0.25 * lnx * lnx;
  // The amount already in *w, in units of u. Adding it to the sum in the stopping test makes the
  // tolerance relative to the total that the caller receives, not to this contribution alone.
  const double l = *w / u;
  double j = q / r;
  double sum = j;
  double t = 1.0, cn = 1.0, n2 = 0.0;
  for (int n = 1; n <= 30; ++n) {
    const double bp2n = *b + n2;
    // j is carried from term to term by a recurrence, so no further incomplete gamma values are
    // needed.
    j = (bp2n * (bp2n + 1.0) * j + (z + bp2n + 1.0) * t) * v;
    n2 += 2.0;
    t *= t2;
    cn /= n2 * (n2 + 1.0);
    c[n - 1] = cn;
    double s = 0.0;
    if (n != 1) {
      double coef = *b - static_cast<double>(n);
      for (int i = 1; i <= n - 1; ++i) {
        s += coef * c[i - 1] * d[n - i - 1];
        coef += *b;
      }
    }
    d[n - 1] = bm1 * cn + s / static_cast<double>(n);
    const double dj = d[n - 1] * j;
    sum += dj;
    // The sum should stay positive; when rounding or cancellation drives it to 0 or below, the
    // expansion is given up. Using all 30 terms without meeting the tolerance still counts as
    // success.
    if (sum <= 0.0) {
      *ierr = 1;
      return;
    }
    if (std::fabs(dj) <= *eps * (sum + l)) break;
  }
  *ierr = 0;
  *w += u * sum;
}

// Asymptotic expansion for I_x(a, b) for large a and b;
// lambda = (a + b) y - b, assumed >= 0.
double StatClass::basym(double* a, double* b, double* lambda, double* eps) {
  // Terms are added in pairs, n and n + 1, so num must be even and the arrays need num + 1 = 21
  // places.
  const int num = 20;
  const double e0 = 1.12837916709551;   // 2 / sqrt(pi)
  const double e1 = .353553390593274;   // 2^(-3/2)
  double a0[21], b0[21], c[21], d[21];
  double h, r0, r1, w0;
  // h is the smaller parameter over the larger, at most 1, so its powers hn stay bounded. w0
  // shrinks like one over the root of the smaller parameter and drives the convergence, which is
  // why bratio asks for parameters above 100.
  if (*a < *b) {
    h = *a / *b;
    r0 = 1.0 / (1.0 + h);
    r1 = (*b - *a) / *b;
    w0 = 1.0 / std::sqrt(*a * (1.0 + h));
  } else {
    h = *b / *a;
    r0 = 1.0 / (1.0 + h);
    r1 = (*b - *a) / *a;
    w0 = 1.0 / std::sqrt(*b * (1.0 + h));
  }
  double t1 = -(*lambda / *a);
  double t2 = *lambda / *b;
  const double f = *a * rlog1(&t1) + *b * rlog1(&t2);
  const double t = std::exp(-f);
  // exp(-f) holds the distance from the mean. If it underflows the tail is 0 and the expansion is
  // not worth computing.
  if (t == 0.0) return 0.0;
  double z0 = std::sqrt(f);
  const double z = 0.5 * (z0 / e1);
  const double z2 = f + f;
  a0[0] = 2.0 / 3.0 * r1;
  c[0] = -(0.5 * a0[0]);
  d[0] = -c[0];
  int k1 = 1;
  // The scaled complementary error function is used because exp(-f) is already a separate factor;
  // the unscaled one would count it twice.
  double j0 = 0.5 / e0 * erfc1(&k1, &z0);
  double j1 = e1;
  double sum = j0 + d[0] * w0 * j1;
  double s = 1.0, h2 = h * h, hn = 1.0, w = w0, znm1 = z, zn = z2;
  for (int n = 2; n <= num; n += 2) {
    hn = h2 * hn;
    a0[n - 1] = 2.0 * r0 * (1.0 + h * hn) / (static_cast<double>(n) + 2.0);
    const int np1 = n + 1;
    s += hn;
    a0[np1 - 1] = 2.0 * r1 * s / (static_cast<double>(n) + 3.0);
    for (int i = n; i <= np1; ++i) {
      // For each i the inner loops build b0, then c and d, from the values of lower index. The
      // order a0, b0, c, d must be kept, since each array reads the one before it.
      const double r = -(0.5 * (static_cast<double>(i) + 1.0));
      b0[0] = r * a0[0];
      for (int m = 2; m <= i; ++m) {
        double bsum = 0.0;
        for (int jj = 1; jj <= m - 1; ++jj) {
          const int mmj = m - jj;
          bsum += (static_cast<double>(jj) * r - static_cast<double>(mmj)) * a0[jj - 1] * b0[mmj - 1];
        }
        b0[m - 1] = r * a0[m - 1] + bsum / static_cast<double>(m);
      }
      c[i - 1] = b0[i - 1] / (static_cast<double>(i) + 1.0);
      double dsum = 0.0;
      for (int jj = 1; jj <= i - 1; ++jj) {
        const int imj = i - jj;
        dsum += d[imj - 1] * c[jj - 1];
      }
      d[i - 1] = -(dsum + c[i - 1]);
    }
    j0 = e1 * znm1 + (static_cast<double>(n) - 1.0) * j0;
    j1 = e1 * zn + static_cast<double>(n) * j1;
    znm1 = z2 * znm1;
    zn = z2 * zn;
    w = w0 * w;
    const double t0 = d[n - 1] * w * j0;
    w = w0 * w;
    const double tt1 = d[np1 - 1] * w * j1;
    sum += t0 + tt1;
    // The test covers a pair, as one member may be small or zero by itself, for instance the one
    // that contains r1 when a equals b.
    if (std::fabs(t0) + std::fabs(tt1) <= *eps * sum) break;
  }
  const double u = std::exp(-bcorr(a, b));
  return e0 * t * u * sum;
}

// Computes *w = I_x(a, b) and *w1 = 1 - *w for y = 1 - x. It validates, settles the border cases,
// picks a method for the region of (a, b, x) and undoes a swap at the end. *ierr is 0 on success,
// 1 for a negative parameter, 2 for both zero, 3 or 4 for x or y outside [0, 1], 5 if x + y is not
// 1, 6 for x = a = 0 and 7 for y = b = 0. On an error both results are 0.
void StatClass::bratio(double* a, double* b, double* x, double* y, double* w, double* w1,
                       int* ierr) {
  // Working epsilon: max(machine epsilon, 1e-15).
  double eps = fifdmax1(kEps, 1.0e-15);
  *w = *w1 = 0.0;
  if (*a < 0.0 || *b < 0.0) { *ierr = 1; return; }
  if (*a == 0.0 && *b == 0.0) { *ierr = 2; return; }
  if (*x < 0.0 || *x > 1.0) { *ierr = 3; return; }
  if (*y < 0.0 || *y > 1.0) { *ierr = 4; return; }
  const double z = *x + *y - 0.5 - 0.5;
  if (std::fabs(z) > 3.0 * eps) { *ierr = 5; return; }
  *ierr = 0;
  if (*x == 0.0) {
    if (*a == 0.0) { *ierr = 6; return; }
    *w = 0.0; *w1 = 1.0; return;
  }
  if (*y == 0.0) {
    if (*b == 0.0) { *ierr = 7; return; }
    *w = 1.0; *w1 = 0.0; return;
  }
  // With a = 0 the distribution sits entirely at 0, with b = 0 at 1. x and y are known to be
  // nonzero here.
  if (*a == 0.0) { *w = 1.0; *w1 = 0.0; return; }
  if (*b == 0.0) { *w = 0.0; *w1 = 1.0; return; }
  eps = fifdmax1(eps, 1.0e-15);
  // The mass then sits at the two ends in the ratio b to a, and x no longer matters: a = 1e-20 and
  // b = 3e-20 give *w = 0.75.
  if (fifdmax1(*a, *b) < 1.0e-3 * eps) {
    // a and b both negligible.
    *w = *b / (*a + *b);
    *w1 = *a / (*a + *b);
    return;
  }
  bool ind = false;
  double a0 = *a, b0 = *b, x0 = *x, y0 = *y, lambda = 0.0;
  int ierr1 = 0;
  int n = 0;

  enum class Path { Fpser, Apser, Bpser, BpserSwap, Bfrac, BupBgrat, Bgrat, Recur, Basym };
  Path path;
  if (fifdmin1(a0, b0) <= 1.0) {
    // Procedure for a0 <= 1 or b0 <= 1.
    if (*x > 0.5) {
      ind = true;
      a0 = *b; b0 = *a; x0 = *y; y0 = *x;
    }
    // The order of these tests matters, since the later methods assume that the negligible
    // parameters have been taken out. As an example, a = 0.5, b = 3 and x = 0.4 fall through to
    // the x0 >= 0.3 test, so the power series is run in y = 0.6 and gives the other tail.
    if (b0 < fifdmin1(eps, eps * a0)) {
      path = Path::Fpser;
    } else if (a0 < fifdmin1(eps, eps * b0) && b0 * x0 <= 1.0) {
      path = Path::Apser;
    } else if (fifdmax1(a0, b0) > 1.0) {
      if (b0 <= 1.0) {
        path = Path::Bpser;
      } else if (x0 >= 0.3) {
        path = Path::BpserSwap;
      } else if (x0 < 0.1 && std::pow(x0 * b0, a0) <= 0.7) {
        path = Path::Bpser;
      } else if (b0 > 15.0) {
        path = Path::Bgrat;
      } else {
        // bgrat needs a large first parameter. Here b0 is at most 15, so bup first moves it up by
        // 20 and accounts for the difference.
        n = 20;
        path = Path::BupBgrat;
      }
    } else if (a0 >= fifdmin1(0.2, b0)) {
      path = Path::Bpser;
    } else if (std::pow(x0, a0) <= 0.9) {
      path = Path::Bpser;
    } else if (x0 >= 0.3) {
      path = Path::BpserSwap;
    } else {
      n = 20;
      path = Path::BupBgrat;
    }
  } else {
    // Procedure for a0 > 1 and b0 > 1.
    if (*a > *b) {
      lambda = (*a + *b) * *y - *b;
    } else {
      lambda = *a - (*a + *b) * *x;
    }
    // lambda is negative when x lies above the mean a / (a + b). After the exchange x0 is below
    // the mean, which is the side where the continued fraction and basym are meant to work.
    if (lambda < 0.0) {
      ind = true;
      a0 = *b; b0 = *a; x0 = *y; y0 = *x;
      lambda = std::fabs(lambda);
    }
    if (b0 < 40.0 && b0 * x0 <= 0.7) {
      path = Path::Bpser;
    } else if (b0 < 40.0) {
      path = Path::Recur;
    } else if (a0 > b0) {
      // basym is reserved for both parameters above 100 and x close to the mean, within 3 percent
      // of the smaller parameter; elsewhere the continued fraction is used.
      path = (b0 <= 100.0 || lambda > 0.03 * b0) ? Path::Bfrac : Path::Basym;
    } else {
      path = (a0 <= 100.0 || lambda > 0.03 * a0) ? Path::Bfrac : Path::Basym;
    }
  }

  // Each method yields one tail directly, and the other is taken as 1 minus it. The Swap and Bgrat
  // paths produce *w1 first, the rest except Apser produce *w.
  switch (path) {
    case Path::Fpser:
      *w = fpser(&a0, &b0, &x0, &eps);
      *w1 = 0.5 + (0.5 - *w);
      break;
    case Path::Apser:
      *w1 = apser(&a0, &b0, &x0, &eps);
      *w = 0.5 + (0.5 - *w1);
      break;
    case Path::Bpser:
      *w = bpser(&a0, &b0, &x0, &eps);
      *w1 = 0.5 + (0.5 - *w);
      break;
    case Path::BpserSwap:
      *w1 = bpser(&b0, &a0, &y0, &eps);
      *w = 0.5 + (0.5 - *w1);
      break;
    case Path::Bfrac: {
      double e5 = 5.0 * eps;
      *w = bfrac(&a0, &b0, &x0, &y0, &lambda, &e5);
      *w1 = 0.5 + (0.5 - *w);
      break;
    }
    case Path::BupBgrat:
    case Path::Bgrat: {
      if (path == Path::BupBgrat) {
        *w1 = bup(&b0, &a0, &y0, &x0, &n, &eps);
        b0 += n;
      }
      double e15 = 15.0 * eps;
      // bgrat adds to *w1. After BupBgrat that is the part from bup, and on the Bgrat path it is
      // the 0 stored at the start.
      bgrat(&b0, &a0, &y0, &x0, w1, &e15, &ierr1);
      *w = 0.5 + (0.5 - *w1);
      break;
    }
    case Path::Recur: {
      // b0 < 40 and b0 x0 > 0.7: reduce b0 below 1 by the recurrence.
      n = static_cast<int>(b0);
      // b0 = 7.3 becomes 0.3 with n = 7. A whole b0 = 7 would leave 0, which the following methods
      // cannot take, so it becomes 1 with n = 6. bup then supplies the part of the ratio between
      // the reduced and the full b0.
      b0 -= n;
      if (b0 == 0.0) {
        n -= 1;
        b0 = 1.0;
      }
      *w = bup(&b0, &a0, &y0, &x0, &n, &eps);
      if (x0 <= 0.7) {
        *w += bpser(&a0, &b0, &x0, &eps);
      } else {
        // With x0 above 0.7 the remaining part comes from bgrat, whose first parameter must be
        // large. An a0 of up to 15 is raised by 20, and bup adds the difference before a0 is
        // changed.
        if (a0 <= 15.0) {
          n = 20;
          *w += bup(&a0, &b0, &x0, &y0, &n, &eps);
          a0 += n;
        }
        double e5 = 5.0 * eps;
        bgrat(&a0, &b0, &x0, &y0, w, &e5, &ierr1);
      }
      *w1 = 0.5 + (0.5 - *w);
      break;
    }
    case Path::Basym: {
      double e100 = 100.0 * eps;
      *w = basym(&a0, &b0, &lambda, &e100);
      *w1 = 0.5 + (0.5 - *w);
      break;
    }
  }
  if (ind) {
    const double t = *w;
    *w = *w1;
    *w1 = t;
  }
}

// ======================================================================
// Incomplete gamma ratio
// ======================================================================

// P(a, x) and Q(a, x) for a <= 1; r = exp(-x) x^a / Gamma(a).
void StatClass::grat1(double* a, double* x, double* r, double* p, double* q, double* eps) {
  // One argument is zero: x = 0 gives P = 0, and a = 0 with a positive x gives P = 1.
  if (*a * *x == 0.0) {
    if (*x <= *a) { *p = 0.0; *q = 1.0; } else { *p = 1.0; *q = 0.0; }
    return;
  }
  // For a = 0.5 P is erf(sqrt(x)). The smaller tail is computed directly on either side of x =
  // 0.25.
  if (*a == 0.5) {
    double rx = std::sqrt(*x);
    if (*x < 0.25) {
      *p = erf1(&rx);
      *q = 0.5 + (0.5 - *p);
    } else {
      int k0 = 0;
      *q = erfc1(&k0, &rx);
      *p = 0.5 + (0.5 - *q);
    }
    return;
  }
  if (*x < 1.1) {
    // Taylor series for P(a, x) / x^a.
    double an = 3.0, c = *x, sum = *x / (*a + 3.0), t;
    const double tol = 0.1 * *eps / (*a + 1.0);
    do {
      an += 1.0;
      c = -(c * (*x / an));
      t = c / (*a + an);
      sum += t;
    } while (std::fabs(t) > tol);
    // j combines the first terms of the series with the loop's sum, so that P = x^a (1 + gam1(a))
    // (1 - j).
    const double j = *a * *x * ((sum / 6.0 - 0.5 / (*a + 2.0)) * *x + 1.0 / (*a + 1.0));
    double z = *a * std::log(*x);
    const double h = gam1(a);
    const double g = 1.0 + h;
    bool direct;
    // Chooses the tail to compute directly. For x below 0.25 the limit -0.13394 on ln(x^a) means
    // x^a above about 0.875; P is then close to 1 and Q is worked out first.
    if (*x < 0.25) {
      direct = !(z > -.13394);
    } else {
      direct = !(*a < *x / 2.59);
    }
    if (direct) {
      const double w = std::exp(z);
      *p = w * g * (0.5 + (0.5 - j));
      *q = 0.5 + (0.5 - *p);
      return;
    }
    // rexp gives x^a - 1 accurately, so Q is built from small quantities and not as 1 - P.
    // Rounding can still push it slightly below 0, and the next test sets it to 0.
    const double l = rexp(&z);
    const double w = 0.5 + (0.5 + l);
    *q = (w * j - l) * g - h;
    if (*q < 0.0) { *p = 1.0; *q = 0.0; return; }
    *p = 0.5 + (0.5 - *q);
    return;
  }
  // Continued fraction.
  double a2nm1 = 1.0, a2n = 1.0, b2nm1 = *x, b2n = *x + (1.0 - *a), c = 1.0, am0, an0;
  do {
    // Each pass advances the fraction by two convergents, am0 and an0. The loop stops when they
    // agree to the relative tolerance; Q is then the density factor r times the fraction.
    a2nm1 = *x * a2n + c * a2nm1;
    b2nm1 = *x * b2n + c * b2nm1;
    am0 = a2nm1 / b2nm1;
    c += 1.0;
    const double cma = c - *a;
    a2n = a2nm1 + cma * a2n;
    b2n = b2nm1 + cma * b2n;
    an0 = a2n / b2n;
  } while (std::fabs(an0 - am0) >= *eps * an0);
  *q = *r * an0;
  *p = 0.5 + (0.5 - *q);
}

namespace {
// Coefficients of Temme's uniform expansion.
constexpr double kD0[13] = {.833333333333333e-01, -.148148148148148e-01, .115740740740741e-02,
                            .352733686067019e-03, -.178755144032922e-03, .391926317852244e-04,
                            -.218544851067999e-05, -.185406221071516e-05, .829671134095309e-06,
                            -.176659527368261e-06, .670785354340150e-08, .102618097842403e-07,
                            -.438203601845335e-08};
// The constant terms of the polynomials are kept outside the arrays so that hornerPlus can use a
// shortened array with the same constant. The constant for kD0 is -1/3, passed in at the calls.
constexpr double kD10 = -.185185185185185e-02;
constexpr double kD1[12] = {-.347222222222222e-02, .264550264550265e-02, -.990226337448560e-03,
                            .205761316872428e-03,  -.401877572016461e-06, -.180985503344900e-04,
                            .764916091608111e-05,  -.161209008945634e-05, .464712780280743e-08,
                            .137863344691572e-06,  -.575254560351770e-07, .119516285997781e-07};
constexpr double kD20 = .413359788359788e-02;
constexpr double kD2[10] = {-.268132716049383e-02, .771604938271605e-03, .200938786008230e-05,
                            -.107366532263652e-03, .529234488291201e-04, -.127606351886187e-04,
                            .342357873409614e-07,  .137219573090629e-05, -.629899213838006e-06,
                            .142806142060642e-06};
constexpr double kD30 = .649434156378601e-03;
constexpr double kD3[8] = {.229472093621399e-03,  -.469189494395256e-03, .267720632062839e-03,
                           -.756180167188398e-04, -.239650511386730e-06, .110826541153473e-04,
                           -.567495282699160e-05, .142309007324359e-05};
constexpr double kD40 = -.861888290916712e-03;
constexpr double kD4[6] = {.784039221720067e-03,  -.299072480303190e-03, -.146384525788434e-05,
                           .664149821546512e-04,  -.396836504717943e-04, .113757269706784e-04};
constexpr double kD50 = -.336798553366358e-03;
constexpr double kD5[4] = {-.697281375836586e-04, .277275324495939e-03, -.199325705161888e-03,
                           .679778047793721e-04};
constexpr double kD60 = .531307936463992e-03;
constexpr double kD6[2] = {-.592166437353694e-03, .270878209671804e-03};
constexpr double kD70 = .344367606892378e-03;

// c0 + c1 z + ... over the first n coefficients, then times z plus c00.
double hornerPlus(const double* d, int n, double z, double d00) {
  // Starts from the highest coefficient used, so n must be at least 1. With n = 2 the value is
  // (d[1] z + d[0]) z + d00.
  double s = d[n - 1];
  for (int i = n - 2; i >= 0; --i) s = s * z + d[i];
  return s * z + d00;
}
}  // namespace

// Computes P(a, x) in *ans and Q(a, x) in *qans. *ind selects the accuracy: 0 for the highest, 1
// for about six digits, other values for about three. *ans = 2 signals arguments without a result,
// and *qans is then not set. Small a goes to series or the fraction, moderate a to finite sums or
// the factor r, and large a to Temme's expansions.
void StatClass::gratio(double* a, double* x, double* ans, double* qans, int* ind) {
  const double alog10 = 2.30258509299405, rt2pin = .398942280401433,
               rtpi = 1.77245385090552, third = .333333333333333;
  // The four tables are indexed by accuracy level: the relative tolerance, the a from which
  // Temme's expansions take over, the width of the zone around x = a, and the x from which the
  // asymptotic series is used.
  const double acc0[3] = {5.0e-15, 5.0e-7, 5.0e-4};
  const double big[3] = {20.0, 14.0, 10.0};
  const double e00[3] = {.25e-3, .25e-1, .14};
  const double x00[3] = {31.0, 17.0, 9.7};
  const double e = kEps;
  double wk[20];

  if (*a < 0.0 || *x < 0.0 || (*a == 0.0 && *x == 0.0)) { *ans = 2.0; return; }
  if (*a * *x == 0.0) {
    if (*x <= *a) { *ans = 0.0; *qans = 1.0; } else { *ans = 1.0; *qans = 0.0; }
    return;
  }
  int iop = *ind + 1;
  if (iop != 1 && iop != 2) iop = 3;
  const double acc = fifdmax1(acc0[iop - 1], e);
  const double e0 = e00[iop - 1];
  const double x0 = x00[iop - 1];

  // The outcome for an underflowing or overflowing case: 0 or 1 by side.
  auto byside = [&]() {
    // At such extremes P is taken as a step from 0 to 1 at x = a.
    if (*x <= *a) { *ans = 0.0; *qans = 1.0; } else { *ans = 1.0; *qans = 0.0; }
  };
  double r = 0.0;

  // Where r = exp(-x) x^a / Gamma(a) is known: series, asymptotic or fraction.
  auto fromR = [&]() {
    if (r == 0.0) { byside(); return; }
    if (*x <= fifdmax1(*a, alog10)) {
      // Taylor series for P / r.
      double apn = *a + 1.0;
      double t = *x / apn;
      // The leading terms are stored in wk and added after the small ones. Summing from small to
      // large keeps the rounding error down.
      wk[0] = t;
      int n;
      for (n = 2; n <= 20; ++n) {
        apn += 1.0;
        t *= *x / apn;
        if (t <= 1.0e-3) break;
        wk[n - 1] = t;
      }
      // If no term fell to 1e-3 the loop ends with n = 21, and the last term is both in wk[19] and
      // in t. Setting n to 20 makes the summation below start at wk[18], so it is counted once.
      if (n > 20) n = 20;
      double sum = t;
      const double tol = 0.5 * acc;
      do {
        apn += 1.0;
        t *= *x / apn;
        sum += t;
      } while (t > tol);
      const int maxm = n - 1;
      for (int m = 1; m <= maxm; ++m) {
        n -= 1;
        sum += wk[n - 1];
      }
      *ans = r / *a * (1.0 + sum);
      *qans = 0.5 + (0.5 - *ans);
      return;
    }
    // The terms of this expansion first shrink and later grow unless a is an integer, so it is
    // used for large x, where the tolerance is met before they grow.
    if (*x >= x0) {
      // Asymptotic expansion.
      double amn = *a - 1.0;
      double t = amn / *x;
      wk[0] = t;
      int n;
      for (n = 2; n <= 20; ++n) {
        amn -= 1.0;
        t *= amn / *x;
        if (std::fabs(t) <= 1.0e-3) break;
        wk[n - 1] = t;
      }
      if (n > 20) n = 20;
      double sum = t;
      while (std::fabs(t) > acc) {
        amn -= 1.0;
        t *= amn / *x;
        sum += t;
      }
      const int maxm = n - 1;
      for (int m = 1; m <= maxm; ++m) {
        n -= 1;
        sum += wk[n - 1];
      }
      *qans = r / *x * (1.0 + sum);
      *ans = 0.5 + (0.5 - *qans);
      return;
    }
    // Continued fraction.
    const double tol = fifdmax1(5.0 * e, acc);
    double a2nm1 = 1.0, a2n = 1.0, b2nm1 = *x, b2n = *x + (1.0 - *a), c = 1.0, am0, an0;
    do {
      a2nm1 = *x * a2n + c * a2nm1;
      b2nm1 = *x * b2n + c * b2nm1;
      am0 = a2nm1 / b2nm1;
      c += 1.0;
      const double cma = c - *a;
      a2n = a2nm1 + cma * a2n;
      b2n = b2nm1 + cma * b2n;
      an0 = a2n / b2n;
    } while (std::fabs(an0 - am0) >= tol * an0);
    *qans = r * an0;
    *ans = 0.5 + (0.5 - *qans);
  };

  if (*a < 1.0) {
    if (*a == 0.5) {
      double rx = std::sqrt(*x);
      if (*x < 0.25) {
        *ans = erf1(&rx);
        *qans = 0.5 + (0.5 - *ans);
      } else {
        int k0 = 0;
        *qans = erfc1(&k0, &rx);
        *ans = 0.5 + (0.5 - *qans);
      }
      return;
    }
    if (*x < 1.1) {
      // Taylor series for P(a, x) / x^a.
      double an = 3.0, c = *x, sum = *x / (*a + 3.0), t;
      // Same series and same choice of tail as in grat1, with the tolerance taken from the
      // accuracy level.
      const double tol = 3.0 * acc / (*a + 1.0);
      do {
        an += 1.0;
        c = -(c * (*x / an));
        t = c / (*a + an);
        sum += t;
      } while (std::fabs(t) > tol);
      const double j = *a * *x * ((sum / 6.0 - 0.5 / (*a + 2.0)) * *x + 1.0 / (*a + 1.0));
      double z = *a * std::log(*x);
      const double h = gam1(a);
      const double g = 1.0 + h;
      bool direct;
      if (*x < 0.25) {
        direct = !(z > -.13394);
      } else {
        direct = !(*a < *x / 2.59);
      }
      if (direct) {
        const double w = std::exp(z);
        *ans = w * g * (0.5 + (0.5 - j));
        *qans = 0.5 + (0.5 - *ans);
        return;
      }
      const double l = rexp(&z);
      const double w = 0.5 + (0.5 + l);
      *qans = (w * j - l) * g - h;
      if (*qans < 0.0) { *ans = 1.0; *qans = 0.0; return; }
      *ans = 0.5 + (0.5 - *qans);
      return;
    }
    const double t1 = *a * std::log(*x) - *x;
    const double u = *a * std::exp(t1);
    if (u == 0.0) { *ans = 1.0; *qans = 0.0; return; }
    // 1 / Gamma(a) is a / Gamma(1 + a), and a is already in u. This gives the factor r without
    // Xgamm, which gratio calls for a from 1 up.
    r = u * (1.0 + gam1(a));
    // x >= 1.1 > a: continued fraction
    const double tol = fifdmax1(5.0 * e, acc);
    double a2nm1 = 1.0, a2n = 1.0, b2nm1 = *x, b2n = *x + (1.0 - *a), c = 1.0, am0, an0;
    do {
      a2nm1 = *x * a2n + c * a2nm1;
      b2nm1 = *x * b2n + c * b2nm1;
      am0 = a2nm1 / b2nm1;
      c += 1.0;
      const double cma = c - *a;
      a2n = a2nm1 + cma * a2n;
      b2n = b2nm1 + cma * b2n;
      an0 = a2n / b2n;
    } while (std::fabs(an0 - am0) >= tol * an0);
    *qans = r * an0;
    *ans = 0.5 + (0.5 - *qans);
    return;
  }

  if (*a < big[iop - 1]) {
    // The finite sum is used from x = a up to x0. It gives Q directly, which is the smaller tail
    // or close to it there.
    if (!(*a > *x || *x >= x0)) {
      const double twoa = *a + *a;
      const int m = static_cast<int>(fifidint(twoa));
      if (twoa == static_cast<double>(m)) {
        // Finite sums for Q when 2a is an integer.
        const int i = m / 2;
        double sum, t, c;
        int n;
        // For whole a, Q = exp(-x) times the sum of x^k / k! for k below a. With a = 3 and x = 4,
        // t runs through 1, 4 and 8 times exp(-4), and Q = 13 exp(-4), about 0.238.
        if (*a == static_cast<double>(i)) {
          sum = std::exp(-*x);
          t = sum;
          n = 1;
          c = 0.0;
        } else {
          // For half-integer a the sum starts from Q(1/2, x) = erfc(sqrt(x)). c starts at -0.5, so
          // the divisors become 0.5, 1.5 and so on.
          double rtx = std::sqrt(*x);
          int k0 = 0;
          sum = erfc1(&k0, &rtx);
          t = std::exp(-*x) / (rtpi * rtx);
          n = 0;
          c = -0.5;
        }
        while (n != i) {
          n += 1;
          c += 1.0;
          t = *x * t / c;
          sum += t;
        }
        *qans = sum;
        *ans = 0.5 + (0.5 - *qans);
        return;
      }
    }
    const double t1 = *a * std::log(*x) - *x;
    r = std::exp(t1) / Xgamm(a);
    fromR();
    return;
  }

  // a >= big: Temme's expansions.
  double l = *x / *a;
  if (l == 0.0) { *ans = 0.0; *qans = 1.0; return; }
  // s = 1 - x / a is the relative distance from the centre and z = l - 1 - ln(l). y = a z is then
  // the exponent of the leading factor; from 700 on it nearly underflows and the step result is
  // returned.
  const double s = 0.5 + (0.5 - l);
  double z = rlog(&l);
  if (z >= 700.0 / *a) {
    byside();
    return;
  }
  const double y = *a * z;
  const double rta = std::sqrt(*a);
  double c, w, t;
  if (std::fabs(s) <= e0 / rta) {
    // Temme expansion for l = 1.
    if (*a * e * e > 3.28e-3) { *ans = 2.0; return; }
    // y is tiny here, so 1 - y stands for exp(-y), and w is the matching short series for half the
    // scaled complementary error function.
    c = 0.5 + (0.5 - y);
    w = (0.5 - std::sqrt(y) * (0.5 + (0.5 - y / 3.0)) / rtpi) / c;
    const double u = 1.0 / *a;
    z = std::sqrt(z + z);
    // z becomes the signed root of 2 (l - 1 - ln l), negative below the centre. The polynomials
    // below are expansions in this signed variable, so losing the sign would break them.
    if (l < 1.0) z = -z;
    const double c0 = hornerPlus(kD0, 7, z, -third);
    const double c1 = hornerPlus(kD1, 6, z, kD10);
    const double c2 = hornerPlus(kD2, 5, z, kD20);
    const double c3 = hornerPlus(kD3, 4, z, kD30);
    const double c4 = hornerPlus(kD4, 2, z, kD40);
    const double c5 = hornerPlus(kD5, 2, z, kD50);
    const double c6 = kD6[0] * z + kD60;
    t = ((((((kD70 * u + c6) * u + c5) * u + c4) * u + c3) * u + c2) * u + c1) * u + c0;
  } else if (std::fabs(s) <= 0.4) {
    // General Temme expansion.
    if (std::fabs(s) <= 2.0 * e && *a * e * e > 3.28e-3) { *ans = 2.0; return; }
    c = std::exp(-y);
    double sy = std::sqrt(y);
    int k1 = 1;
    w = 0.5 * erfc1(&k1, &sy);
    const double u = 1.0 / *a;
    z = std::sqrt(z + z);
    if (l < 1.0) z = -z;
    // This close to the centre z is small and the shortened polynomials are enough; the other
    // branch uses the full tables.
    if (std::fabs(s) <= 1.0e-3) {
      const double c0 = hornerPlus(kD0, 7, z, -third);
      const double c1 = hornerPlus(kD1, 6, z, kD10);
      const double c2 = hornerPlus(kD2, 5, z, kD20);
      const double c3 = hornerPlus(kD3, 4, z, kD30);
      const double c4 = hornerPlus(kD4, 2, z, kD40);
      const double c5 = hornerPlus(kD5, 2, z, kD50);
      const double c6 = kD6[0] * z + kD60;
      t = ((((((kD70 * u + c6) * u + c5) * u + c4) * u + c3) * u + c2) * u + c1) * u + c0;
    } else {
      const double c0 = hornerPlus(kD0, 13, z, -third);
      const double c1 = hornerPlus(kD1, 12, z, kD10);
      const double c2 = hornerPlus(kD2, 10, z, kD20);
      const double c3 = hornerPlus(kD3, 8, z, kD30);
      const double c4 = hornerPlus(kD4, 6, z, kD40);
      const double c5 = hornerPlus(kD5, 4, z, kD50);
      const double c6 = hornerPlus(kD6, 2, z, kD60);
      t = ((((((kD70 * u + c6) * u + c5) * u + c4) * u + c3) * u + c2) * u + c1) * u + c0;
    }
  } else {
    // Too far from the centre for Temme's expansion. r is formed with Stirling's series for
    // Gamma(a), whose leading correction is -1 / (12 a), because Gamma(a) itself could overflow;
    // the general methods then finish the work.
    double tt = sq(1.0 / *a);
    double t1 = (((0.75 * tt - 1.0) * tt + 3.5) * tt - 105.0) / (*a * 1260.0);
    t1 -= y;
    r = rt2pin * rta * std::exp(t1);
    fromR();
    return;
  }
  // Below the centre P is the smaller tail and above it Q. That one is computed and the other
  // follows from it.
  if (l < 1.0) {
    *ans = c * (w - rt2pin * t / rta);
    *qans = 0.5 + (0.5 - *ans);
  } else {
    *qans = c * (w + rt2pin * t / rta);
    *ans = 0.5 + (0.5 - *qans);
  }
}

// ======================================================================
// Distribution functions
// ======================================================================

void StatClass::cumbet(double* x, double* y, double* a, double* b, double* cum,
                       double* ccum) {
  // The border tests come first because bratio reports x or y outside [0, 1] as an error, while a
  // distribution function is simply 0 or 1 there.
  if (*x <= 0.0) { *cum = 0.0; *ccum = 1.0; return; }
  if (*y <= 0.0) { *cum = 1.0; *ccum = 0.0; return; }
  int ierr = 0;
  bratio(a, b, x, y, cum, ccum, &ierr);
}

// F(f) = 1 - I_xx(dfd/2, dfn/2), xx = dfd / (dfd + dfn f); the smaller of xx
// and 1 - xx is computed directly.
void StatClass::cumf(double* f, double* dfn, double* dfd, double* cum, double* ccum) {
  if (*f <= 0.0) { *cum = 0.0; *ccum = 1.0; return; }
  const double prod = *dfn * *f;
  const double dsum = *dfd + prod;
  double xx = *dfd / dsum;
  double yy;
  // With dfn = 4, dfd = 10 and f = 1, xx = 10 / 14 exceeds 0.5, so yy = 4 / 14 is computed as a
  // quotient and xx as 1 - yy.
  if (xx > 0.5) {
    yy = prod / dsum;
    xx = 0.5 + (0.5 - yy);
  } else {
    yy = 0.5 + (0.5 - xx);
  }
  double a = *dfd * 0.5, b = *dfn * 0.5;
  int ierr = 0;
  // I_xx(dfd/2, dfn/2) is the upper tail, hence ccum comes before cum in the call.
  bratio(&a, &b, &xx, &yy, ccum, cum, &ierr);
}

// P(|T| > |t|) = I_xx(df/2, 1/2), xx = df / (df + t^2).
void StatClass::cumt(double* t, double* df, double* cum, double* ccum) {
  const double tt = *t * *t;
  double dfptt = *df + tt;
  double xx = *df / dfptt;
  double yy = tt / dfptt;
  double a = 0.5 * *df, half = 0.5;
  // tail is the probability beyond |t| on both sides and oma the rest. With tail = 0.1 and a
  // positive t, the upper tail is 0.05 and cum is 0.9 + 0.05 = 0.95.
  double tail, oma;
  cumbet(&xx, &yy, &a, &half, &tail, &oma);
  if (*t <= 0.0) {
    *cum = 0.5 * tail;
    *ccum = oma + *cum;
  } else {
    *ccum = 0.5 * tail;
    *cum = oma + *ccum;
  }
}

// Gamma distribution with shape a and unit scale. The level 0 passed to gratio asks for its
// highest accuracy.
void StatClass::cumgam(double* x, double* a, double* cum, double* ccum) {
  if (*x <= 0.0) { *cum = 0.0; *ccum = 1.0; return; }
  int k0 = 0;
  gratio(a, x, cum, ccum, &k0);
}

// A chi-square variable with df degrees of freedom is twice a gamma variable of shape df / 2, so
// both arguments are halved.
void StatClass::cumchi(double* x, double* df, double* cum, double* ccum) {
  double a = *df * 0.5;
  double xx = *x * 0.5;
  cumgam(&xx, &a, cum, ccum);
}

// Cody's normal integral: rational approximations on |x| <= 0.66291,
// 0.66291 < |x| <= sqrt(32) and beyond.
void StatClass::cumnor(double* arg, double* result, double* ccum) {
  // a and b serve the centre, c and d the middle range, p and q the tails. The last entries of a,
  // c and p are the leading coefficients, which is why the loops below start from them and then
  // run from index 0.
  const double a[5] = {2.2352520354606839287, 161.02823106855587881, 1067.6894854603709582,
                       18154.981253343561249, 0.065682337918207449113};
  const double b[4] = {47.20258190468824187, 976.09855173777669322, 10260.932208618978205,
                       45507.789335026729956};
  const double c[9] = {0.39894151208813466764, 8.8831497943883759412, 93.506656132177855979,
                       597.27027639480026226,  2494.5375852903726711, 6848.1904505362823326,
                       11602.651437647350124,  9842.7148383839780218, 1.0765576773720192317e-8};
  const double d[8] = {22.266688044328115691, 235.38790178262499861, 1519.377599407554805,
                       6485.558298266760755,  18615.571640885098091, 34900.952721145977266,
                       38912.003286093271411, 19685.429676859990727};
  const double p[6] = {0.21589853405795699,     0.1274011611602473639, 0.022235277870649807,
                       0.001421619193227893466, 2.9112874951168792e-5, 0.02307344176494017303};
  const double q[5] = {1.28426009614491121, 0.468238212480865118, 0.0659881378689285515,
                       0.00378239633202758244, 7.29751555083966205e-5};
  const double half = 0.5, sixten = 1.6, sqrpi = 0.39894228040143267794, thrsh = 0.66291,
               root32 = 5.656854248;
  const double eps = kEps * 0.5;
  const double x = *arg;
  const double y = std::fabs(x);
  double xnum, xden, xsq, del;
  if (std::isinf(x)) {
    // The tail formula would give inf - inf below.
    *result = x > 0.0 ? 1.0 : 0.0;
    *ccum = 1.0 - *result;
    return;
  }
  if (y <= thrsh) {
    xsq = 0.0;
    // For a negligible x the square is left at 0, which avoids an underflow and leaves just the
    // linear term.
    if (y > eps) xsq = x * x;
    xnum = a[4] * xsq;
    xden = xsq;
    for (int i = 0; i < 3; ++i) {
      xnum = (xnum + a[i]) * xsq;
      xden = (xden + b[i]) * xsq;
    }
    const double temp = x * (xnum + a[3]) / (xden + b[3]);
    *result = half + temp;
    *ccum = half - temp;
  } else if (y <= root32) {
    xnum = c[8] * y;
    xden = y;
    for (int i = 0; i < 7; ++i) {
      xnum = (xnum + c[i]) * y;
      xden = (xden + d[i]) * y;
    }
    *result = (xnum + c[7]) / (xden + d[7]);
    // exp(-y^2/2) split as exp(-xsq^2/2) exp(-(y - xsq)(y + xsq)/2).
    xsq = fifidint(y * sixten) / sixten;
    // xsq^2 + (y - xsq)(y + xsq) = y^2 holds for whatever xsq is chosen. For y = 2, xsq = 3 / 1.6
    // = 1.875 and del = 0.125 * 3.875, and the two parts 3.515625 and 0.484375 add up to 4. The
    // difference is formed without squaring y, whose rounding error the exponential would magnify.
    del = (y - xsq) * (y + xsq);
    *result = std::exp(-(xsq * xsq * half)) * std::exp(-(del * half)) * *result;
    *ccum = 1.0 - *result;
    // The fraction gives the tail beyond |x|. For negative x that is the lower tail as it stands;
    // for positive x the two results change places.
    if (x > 0.0) {
      const double t = *result;
      *result = *ccum;
      *ccum = t;
    }
  } else {
    xsq = 1.0 / (x * x);
    xnum = p[5] * xsq;
    xden = xsq;
    for (int i = 0; i < 4; ++i) {
      xnum = (xnum + p[i]) * xsq;
      xden = (xden + q[i]) * xsq;
    }
    *result = xsq * (xnum + p[4]) / (xden + q[4]);
    *result = (sqrpi - *result) / y;
    // The split uses x itself: for negative x, xsq is 0.
    xsq = fifidint(x * sixten) / sixten;
    del = (x - xsq) * (x + xsq);
    *result = std::exp(-(xsq * xsq * half)) * std::exp(-(del * half)) * *result;
    *ccum = 1.0 - *result;
    if (x > 0.0) {
      const double t = *result;
      *result = *ccum;
      *ccum = t;
    }
  }
  // No positive double lies below the smallest subnormal, so this turns a negative rounding
  // remainder into 0 and leaves true tails alone.
  if (*result < kTiny) *result = 0.0;
  if (*ccum < kTiny) *ccum = 0.0;
}

// Rough normal quantile for p strictly between 0 and 1, as a start for Newton's method. The
// fraction works on the smaller tail z, and the sign says on which side of the median p lies.
double StatClass::stvaln(double* p) {
  const double xden[5] = {0.993484626060e-1, 0.588581570495, 0.531103462366,
                          0.103537752850, 0.38560700634e-2};
  const double xnum[5] = {-0.322232431088, -1.000000000000, -0.342242088547,
                          -0.204231210245e-1, -0.453642210148e-4};
  double sign, z;
  if (*p <= 0.5) {
    sign = -1.0;
    z = *p;
  } else {
    sign = 1.0;
    z = 1.0 - *p;
  }
  double y = std::sqrt(-(2.0 * std::log(z)));
  int k5 = 5;
  const double r = y + devlpl(xnum, &k5, &y) / devlpl(xden, &k5, &y);
  return sign * r;
}

// Newton steps on the smaller tail from the rational start value.
double StatClass::dinvnr(double* p, double* q) {
  const int maxit = 100;
  const double eps = 1.0e-13, r2pi = 0.3989422804014326, nhalf = -0.5;
  // Works on the smaller of p and q and mirrors the result. For p = 0.975 and q = 0.025 it solves
  // for 0.025, finds -1.96 and returns 1.96; a p close to 1 would leave too few digits to work
  // with.
  const bool qporq = *p <= *q;
  double pp = qporq ? *p : *q;
  const double strtx = stvaln(&pp);
  double xcur = strtx;
  for (int i = 1; i <= maxit; ++i) {
    double cum, ccum;
    cumnor(&xcur, &cum, &ccum);
    // Newton step: the error in the probability divided by the normal density at xcur.
    const double dx = (cum - pp) / (r2pi * std::exp(nhalf * xcur * xcur));
    xcur -= dx;
    if (std::fabs(dx / xcur) < eps) return qporq ? xcur : -xcur;
  }
  // After 100 steps without the relative change falling below eps, the start value is returned.
  return qporq ? strtx : -strtx;
}

// Starting value for the t quantile: the normal quantile plus corrections in powers of 1 / df. For
// a quantile of 1.96 and df = 10 the first correction is 1.96 * (1 + 3.8416) / 40 = 0.237. Row i
// of coef holds a polynomial in x^2 of which ideg[i] coefficients are used.
double StatClass::dt1(double* p, double* q, double* df) {
  const double coef[4][5] = {{1.0, 1.0, 0.0, 0.0, 0.0},
                             {3.0, 16.0, 5.0, 0.0, 0.0},
                             {-15.0, 17.0, 19.0, 3.0, 0.0},
                             {-945.0, -1920.0, 1482.0, 776.0, 79.0}};
  const double denom[4] = {4.0, 96.0, 384.0, 92160.0};
  int ideg[4] = {2, 3, 4, 5};
  double x = std::fabs(dinvnr(p, q));
  double xx = x * x;
  double sum = x;
  double denpow = 1.0;
  for (int i = 0; i < 4; ++i) {
    const double term = devlpl(coef[i], &ideg[i], &xx) * x;
    denpow *= *df;
    sum += term / (denpow * denom[i]);
  }
  // The corrections were formed for |x|, so the sign of the lower half is put back here.
  return *p >= 0.5 ? sum : -sum;
}

// ======================================================================
// Reverse-communication solvers
// ======================================================================

void StatClass::dstinv(double* zsmall, double* zbig, double* zabsst, double* zrelst,
                       double* zstpmu, double* zabsto, double* zrelto) {
  // Stores the search limits, step rules and tolerances; no evaluation takes place. It must run
  // before the first dinvr of a search.
  E0000(1, nullptr, nullptr, nullptr, nullptr, nullptr, zabsst, zabsto, zbig, zrelst, zrelto,
        zsmall, zstpmu);
}

// The caller sets *status to 0 and *x to a start value. While *status comes back as 1 it must
// evaluate its function at *x, put the value in *fx and call again with the rest untouched. 0
// means *x is the answer; -1 means no zero was found, with *qleft and *qhi telling on which side
// the search ended and whether the function was too high there.
void StatClass::dinvr(int* status, double* x, double* fx, uint32_t* qleft, uint32_t* qhi) {
  E0000(0, status, x, fx, qleft, qhi, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr);
}

void StatClass::dstzr(double* zxlo, double* zxhi, double* zabstl, double* zreltl) {
  E0001(1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, zabstl, zreltl, zxhi,
        zxlo);
}

void StatClass::dzror(int* status, double* x, double* fx, double* xlo, double* xhi,
                      uint32_t* qleft, uint32_t* qhi) {
  // Follows the same dialogue as dinvr for a bracket set by dstzr. On success *xlo and *xhi hold
  // the final, narrowed bracket.
  E0001(0, status, x, fx, xlo, xhi, qleft, qhi, nullptr, nullptr, nullptr, nullptr);
}

// The inverter: step outward from the start value until the zero is
// bracketed, then hand the bracket to the zero finder. Resume points:
// 1 F(small), 2 F(big), 3 F(start), 4 upward step, 5 downward step,
// 6 inside the zero finder.
void StatClass::E0000(int IENTRY, int* status, double* x, double* fx, uint32_t* qleft,
                      uint32_t* qhi, double* zabsst, double* zabsto, double* zbig,
                      double* zrelst, double* zrelto, double* zsmall, double* zstpmu) {
  // The locals of the algorithm are kept in this record, since the function returns to the caller
  // for each evaluation and continues at s.resume on the next call.
  InverterState& s = invState_;
  if (IENTRY == 1) {
    s.small = *zsmall;
    s.big = *zbig;
    s.absstp = *zabsst;
    s.relstp = *zrelst;
    s.stpmul = *zstpmu;
    s.abstol = *zabsto;
    s.reltol = *zrelto;
    return;
  }
  if (IENTRY != 0) return;

  auto ask = [&](double at, int resume) {
    *x = at;
    // The resume point and status 1 go together: the next call has *fx for this point and enters
    // the matching case.
    s.resume = resume;
    *status = 1;
  };
  // Drive the zero finder; pass its requests on to the caller.
  auto runZeroFinder = [&]() {
    dzror(status, x, fx, &s.xlo, &s.xhi, &s.qdum1, &s.qdum2);
    if (*status == 1) {
      // Later calls then go straight to the zero finder until it has finished.
      s.resume = 6;
      return;
    }
    // Success even when the final bracket holds no change of sign.
    *x = s.xlo;
    *status = 0;
  };
  auto startZeroFinder = [&]() {
    // The zero finder takes its limits from the bracket found by stepping, and *status must be 0
    // for it to start afresh.
    dstzr(&s.xlb, &s.xub, &s.abstol, &s.reltol);
    *status = 0;
    runZeroFinder();
  };
  // One upward request from the current bracket.
  auto stepUp = [&]() { ask(s.xub, 4); };
  auto stepDown = [&]() { ask(s.xlb, 5); };

  if (*status <= 0) {
    s.qcond = !(s.small <= *x && *x <= s.big) ? 1u : 0u;
    // *x is about to be overwritten with the two limits, so the start value is set aside until
    // both have been evaluated.
    s.xsave = *x;
    ask(s.small, 1);
    return;
  }
  switch (s.resume) {
    case 1:
      s.fsmall = *fx;
      ask(s.big, 2);
      return;
    case 2: {
      s.fbig = *fx;
      // The values at the two limits decide whether the function is treated as rising or falling,
      // and the later sign tests depend on it.
      s.qincr = s.fbig > s.fsmall ? 1u : 0u;
      if (s.qincr) {
        // Both ends lie on the same side of 0, so a monotone function has no zero between them.
        // For a rising function that is positive at small the zero would be to the left, hence
        // *qleft = 1.
        if (s.fsmall > 0.0) { *status = -1; *qleft = 1; *qhi = 1; return; }
        if (s.fbig < 0.0) { *status = -1; *qleft = 0; *qhi = 0; return; }
      } else {
        if (s.fsmall < 0.0) { *status = -1; *qleft = 1; *qhi = 0; return; }
        if (s.fbig > 0.0) { *status = -1; *qleft = 0; *qhi = 1; return; }
      }
      *x = s.xsave;
      // From a start of 5 with both step settings at 0.5 and a multiplier of 5, the first step is
      // 2.5. Upward trials are then at 7.5, 20 and 82.5, so distant zeros are reached in few
      // evaluations.
      s.step = fifdmax1(s.absstp, s.relstp * std::fabs(*x));
      ask(*x, 3);
      return;
    }
    case 3: {
      s.yy = *fx;
      if (s.yy == 0.0) {
        *status = 0;
        s.qok = 1;
        return;
      }
      s.qok = 0;
      // Steps go up when the zero must lie above the start: a rising function still negative, or a
      // falling one still positive.
      s.qup = ((s.qincr && s.yy < 0.0) || (!s.qincr && s.yy > 0.0)) ? 1u : 0u;
      if (s.qup) {
        s.xlb = s.xsave;
        s.xub = fifdmin1(s.xlb + s.step, s.big);
        stepUp();
      } else {
        s.xub = s.xsave;
        s.xlb = fifdmax1(s.xub - s.step, s.small);
        stepDown();
      }
      return;
    }
    case 4: {
      s.yy = *fx;
      s.qbdd = ((s.qincr && s.yy >= 0.0) || (!s.qincr && s.yy <= 0.0)) ? 1u : 0u;
      s.qlim = s.xub >= s.big ? 1u : 0u;
      s.qcond = (s.qbdd || s.qlim) ? 1u : 0u;
      if (!s.qcond) {
        s.step = s.stpmul * s.step;
        // The old upper end becomes the lower one, so the bracket covers the latest step and not
        // the whole way from the start.
        s.xlb = s.xub;
        s.xub = fifdmin1(s.xlb + s.step, s.big);
        stepUp();
        return;
      }
      // The limit was reached without a change of sign. The search ends with *x at that limit.
      if (s.qlim && !s.qbdd) {
        *status = -1;
        *qleft = 0;
        *qhi = s.qincr ? 0u : 1u;
        *x = s.big;
        return;
      }
      startZeroFinder();
      return;
    }
    case 5: {
      s.yy = *fx;
      s.qbdd = ((s.qincr && s.yy <= 0.0) || (!s.qincr && s.yy >= 0.0)) ? 1u : 0u;
      s.qlim = s.xlb <= s.small ? 1u : 0u;
      s.qcond = (s.qbdd || s.qlim) ? 1u : 0u;
      if (!s.qcond) {
        s.step = s.stpmul * s.step;
        s.xub = s.xlb;
        s.xlb = fifdmax1(s.xub - s.step, s.small);
        stepDown();
        return;
      }
      if (s.qlim && !s.qbdd) {
        *status = -1;
        *qleft = 1;
        *qhi = s.qincr;
        *x = s.small;
        return;
      }
      startZeroFinder();
      return;
    }
    case 6:
      runZeroFinder();
      return;
    default:
      // No search in progress: start afresh.
      *status = 0;
      // With *status at 0 this call takes the starting branch and returns its first request; it
      // does not recurse further.
      E0000(0, status, x, fx, qleft, qhi, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
            nullptr);
      return;
  }
}

// The zero finder of Bus and Dekker: secant and inverse quadratic steps,
// a bisection forced after more than three others. Resume points:
// 1 F(xlo), 2 F(xhi), 3 F(new iterate).
void StatClass::E0001(int IENTRY, int* status, double* x, double* fx, double* xlo,
                      double* xhi, uint32_t* qleft, uint32_t* qhi, double* zabstl,
                      double* zreltl, double* zxhi, double* zxlo) {
  // b is the best point so far, a the one before it, c the far end of the bracket and d an older
  // point for the three-point formula. fa to fd are their function values and must move together
  // with them.
  ZeroFinderState& s = zeroState_;
  if (IENTRY == 1) {
    s.xxlo = *zxlo;
    s.xxhi = *zxhi;
    s.abstol = *zabstl;
    s.reltol = *zreltl;
    return;
  }
  if (IENTRY != 0) return;

  enum { kNewBracket, kReorder } stage;
  // The first two requests are the function values at the ends of the interval; *xlo serves as the
  // trial point for both.
  if (*status <= 0) {
    *xlo = s.xxlo;
    *xhi = s.xxhi;
    s.b = *x = *xlo;
    s.resume = 1;
    *status = 1;
    return;
  }
  switch (s.resume) {
    case 1:
      s.fb = *fx;
      *xlo = *xhi;
      s.a = *x = *xlo;
      s.resume = 2;
      *status = 1;
      return;
    case 2:
      // Without a change of sign the method has no bracket to work on. *qleft points to the end
      // whose value is nearer to 0.
      if (s.fb < 0.0 && *fx < 0.0) {
        *status = -1;
        *qleft = *fx < s.fb ? 1u : 0u;
        *qhi = 0;
        return;
      }
      if (s.fb > 0.0 && *fx > 0.0) {
        *status = -1;
        *qleft = *fx > s.fb ? 1u : 0u;
        *qhi = 1;
        return;
      }
      s.fa = *fx;
      s.first = 1;
      stage = kNewBracket;
      break;
    case 3:
      s.fb = *fx;
      // If the new value has the same sign as the one at c, the zero is no longer between them,
      // and c is moved back to the previous point a.
      if (s.fc * s.fb >= 0.0) {
        stage = kNewBracket;
      } else {
        // Counts steps since the last plain bisection or new bracket, so that a bracket which
        // shrinks too slowly is noticed.
        s.ext = (s.w == s.mb) ? 0 : s.ext + 1;
        stage = kReorder;
      }
      break;
    default:
      *status = 0;
      E0001(0, status, x, fx, xlo, xhi, qleft, qhi, nullptr, nullptr, nullptr, nullptr);
      return;
  }

  if (stage == kNewBracket) {
    s.c = s.a;
    s.fc = s.fa;
    s.ext = 0;
  }
  // Keep b the point with the smaller function value.
  if (std::fabs(s.fc) < std::fabs(s.fb)) {
    // The older point is saved as d before the exchange below overwrites a, so the three-point
    // formula still has it.
    if (s.c != s.a) {
      s.d = s.a;
      s.fd = s.fa;
    }
    s.a = s.b;
    s.fa = s.fb;
    *xlo = s.c;
    s.b = *xlo;
    s.fb = s.fc;
    s.c = s.a;
    s.fc = s.fa;
  }
  // Half the larger of the absolute and the relative tolerance at the current best point. Half is
  // enough because it is compared with half the bracket.
  s.tol = 0.5 * fifdmax1(s.abstol, s.reltol * std::fabs(*xlo));
  s.m = (s.c + s.b) * .5;
  s.mb = s.m - s.b;
  if (std::fabs(s.mb) <= s.tol) {
    *xhi = s.c;
    // The bracket is small enough. Success also requires that the values at its ends still have
    // opposite signs or that one is 0.
    s.qrzero = ((s.fc >= 0.0 && s.fb <= 0.0) || (s.fc < 0.0 && s.fb >= 0.0)) ? 1u : 0u;
    *status = s.qrzero ? 0 : -1;
    return;
  }
  if (s.ext > 3) {
    s.w = s.mb;
  } else {
    // Besides ending the search this serves as the smallest step, so it gets the direction towards
    // the midpoint.
    s.tol = fifdsign(s.tol, s.mb);
    s.p = (s.b - s.a) * s.fb;
    // On the first pass there are just two points, so p / q is a secant step. Later passes correct
    // it with the divided differences to d.
    if (s.first) {
      s.q = s.fa - s.fb;
      s.first = 0;
    } else {
      s.fdb = (s.fd - s.fb) / (s.d - s.b);
      s.fda = (s.fd - s.fa) / (s.d - s.a);
      s.p = s.fda * s.p;
      s.q = s.fdb * s.fa - s.fda * s.fb;
    }
    if (s.p < 0.0) {
      s.p = -s.p;
      s.q = -s.q;
    }
    // A last lengthened step before bisection is forced, in case the zero lies just beyond the
    // proposed point.
    if (s.ext == 3) s.p *= 2.0;
    // A step shorter than the tolerance is replaced by the tolerance, one that stays short of the
    // midpoint is taken, and anything longer becomes a bisection. Having p >= 0 lets these
    // comparisons avoid the division by q.
    if (s.p == 0.0 || s.p <= s.q * s.tol) {
      s.w = s.tol;
    } else if (s.p < s.mb * s.q) {
      s.w = s.p / s.q;
    } else {
      s.w = s.mb;
    }
  }
  // The history moves on before b does; in another order the old b would be lost.
  s.d = s.a;
  s.fd = s.fa;
  s.a = s.b;
  s.fa = s.fb;
  s.b += s.w;
  *xlo = s.b;
  *x = *xlo;
  s.resume = 3;
  *status = 1;
}

// ======================================================================
// Entry routines
// ======================================================================

namespace {
// |p + q - 1| beyond the tolerance: status 3, bound 0 or 1.
bool pqInconsistent(double p, double q, int* status, double* bound) {
  const double pq = p + q;
  // The negated comparison also refuses NaN. With p = 0.3 and q = 0.8 the bound becomes 1, since
  // the sum is not negative.
  if (!(std::fabs(pq - 0.5 - 0.5) <= kPqTol)) {
    *bound = pq < 0.0 ? 0.0 : 1.0;
    *status = 3;
    return true;
  }
  return false;
}

// p and q in range: p in [0, 1] (pOpen: (0, 1]) and q in (0, 1].
bool pqOutOfRange(double p, double q, bool pOpen, int* status, double* bound) {
  // pOpen excludes p = 0 for laws on the whole line, where it would mean an argument of minus
  // infinity. For F and chi-square p = 0 is allowed and belongs to the argument 0. The comparisons
  // with 0 are negated so that NaN fails them.
  if (pOpen ? !(p > 0.0) : !(p >= 0.0)) { *bound = 0.0; *status = -2; return true; }
  if (p > 1.0) { *bound = 1.0; *status = -2; return true; }
  if (!(q > 0.0)) { *bound = 0.0; *status = -3; return true; }
  if (q > 1.0) { *bound = 1.0; *status = -3; return true; }
  return false;
}

bool whichOutOfRange(int which, int largest, int* status, double* bound) {
  // *bound receives the limit that was broken: 1 for a which below the range, the largest choice
  // for one above it.
  if (which < 1 || which > largest) {
    *bound = which < 1 ? 1.0 : static_cast<double>(largest);
    *status = -1;
    return true;
  }
  return false;
}
}  // namespace

// *which names the unknown: 1 for p and q, 2 for f, 3 for dfn, 4 for dfd. *status is 0 on success,
// -k when argument k is bad, 3 when p and q do not add up to 1, and 1 or 2 when the search ended
// at its lower or upper limit. *bound then holds the limit concerned.
void StatClass::cdff(int* which, double* p, double* q, double* f, double* dfn, double* dfd,
                     int* status, double* bound) {
  *status = 0;
  *bound = 0.0;
  if (whichOutOfRange(*which, 4, status, bound)) return;
  if (*which != 1 && pqOutOfRange(*p, *q, false, status, bound)) return;
  if (*which != 2 && !(*f >= 0.0)) { *bound = 0.0; *status = -4; return; }
  if (*which != 3 && !(*dfn > 0.0)) { *bound = 0.0; *status = -5; return; }
  if (*which != 4 && !(*dfd > 0.0)) { *bound = 0.0; *status = -6; return; }
  if (*which != 1 && pqInconsistent(*p, *q, status, bound)) return;

  if (*which == 1) {
    cumf(f, dfn, dfd, p, q);
    *status = 0;
    return;
  }
  // The search compares whichever tail is smaller, as a difference to a number near 1 would hide
  // errors in the small tail.
  const bool qporq = *p <= *q;
  // target points at the caller's own variable. dinvr writes its trial values there, so cumf sees
  // them through f, dfn or dfd without further copying, and on success the answer is already in
  // place.
  double* target = (*which == 2) ? f : (*which == 3) ? dfn : dfd;
  // f is searched from 0 and the degrees of freedom from 1 upwards, so an answer below 1 is not
  // found and ends with a limit status.
  double lo = (*which == 2) ? 0.0 : 1.0;
  double hi = inf;
  double half = 0.5, five = 5.0;
  *target = 5.0;
  dstinv(&lo, &hi, &half, &half, &five, &atol, &tol);
  double fx = 0.0;
  uint32_t qleft = 0, qhi = 0;
  *status = 0;
  dinvr(status, target, &fx, &qleft, &qhi);
  while (*status == 1) {
    double cum, ccum;
    cumf(f, dfn, dfd, &cum, &ccum);
    fx = qporq ? cum - *p : ccum - *q;
    dinvr(status, target, &fx, &qleft, &qhi);
  }
  if (*status == -1) {
    if (qleft) {
      *status = 1;
      *bound = lo;
    } else {
      *status = 2;
      *bound = inf;
    }
  }
}

void StatClass::cdft(int* which, double* p, double* q, double* t, double* df, int* status,
                     double* bound) {
  const double maxdf = 1.0e10;
  *status = 0;
  *bound = 0.0;
  if (whichOutOfRange(*which, 3, status, bound)) return;
  if (*which != 1) {
    if (pqOutOfRange(*p, *q, true, status, bound)) return;
    if (pqInconsistent(*p, *q, status, bound)) return;
  }
  if (*which != 3 && !(*df > 0.0)) { *bound = 0.0; *status = -5; return; }

  if (*which == 1) {
    cumt(t, df, p, q);
    *status = 0;
    return;
  }
  const bool qporq = *p <= *q;
  double half = 0.5, five = 5.0;
  double lo, hi;
  double* target;
  // The t value starts from the dt1 approximation, which is usually near enough for the first
  // steps to bracket it. Degrees of freedom start at 5 and end at maxdf, beyond which the t law is
  // practically normal.
  if (*which == 2) {
    *t = dt1(p, q, df);
    lo = -inf;
    hi = inf;
    target = t;
  } else {
    *df = 5.0;
    lo = zero;
    hi = maxdf;
    target = df;
  }
  dstinv(&lo, &hi, &half, &half, &five, &atol, &tol);
  double fx = 0.0;
  uint32_t qleft = 0, qhi = 0;
  *status = 0;
  dinvr(status, target, &fx, &qleft, &qhi);
  while (*status == 1) {
    double cum, ccum;
    cumt(t, df, &cum, &ccum);
    fx = qporq ? cum - *p : ccum - *q;
    dinvr(status, target, &fx, &qleft, &qhi);
  }
  if (*status == -1) {
    if (qleft) {
      *status = 1;
      *bound = lo;
    } else {
      *status = 2;
      *bound = hi;
    }
  }
}

void StatClass::cdfchi(int* which, double* p, double* q, double* x, double* df, int* status,
                       double* bound) {
  *status = 0;
  *bound = 0.0;
  if (whichOutOfRange(*which, 3, status, bound)) return;
  if (*which != 1 && pqOutOfRange(*p, *q, false, status, bound)) return;
  if (*which != 2 && !(*x >= 0.0)) { *bound = 0.0; *status = -4; return; }
  if (*which != 3 && !(*df > 0.0)) { *bound = 0.0; *status = -5; return; }
  if (*which != 1 && pqInconsistent(*p, *q, status, bound)) return;

  if (*which == 1) {
    cumchi(x, df, p, q);
    *status = 0;
    return;
  }
  const bool qporq = *p <= *q;
  double half = 0.5, five = 5.0;
  // x may be 0, but df must stay positive for the gamma routines, so its lower limit is the member
  // zero, 1e-300.
  double lo = (*which == 2) ? 0.0 : zero;
  double hi = inf;
  double* target = (*which == 2) ? x : df;
  *target = 5.0;
  dstinv(&lo, &hi, &half, &half, &five, &atol, &tol);
  double fx = 0.0;
  uint32_t qleft = 0, qhi = 0;
  *status = 0;
  dinvr(status, target, &fx, &qleft, &qhi);
  while (*status == 1) {
    double cum, ccum;
    cumchi(x, df, &cum, &ccum);
    // fx is the signed error in the chosen tail. Its direction depends on the tail and on the
    // unknown, which dinvr finds out for itself from the two limits.
    fx = qporq ? cum - *p : ccum - *q;
    dinvr(status, target, &fx, &qleft, &qhi);
  }
  if (*status == -1) {
    if (qleft) {
      *status = 1;
      *bound = lo;
    } else {
      *status = 2;
      *bound = inf;
    }
  }
}

// The normal law needs no search: dinvnr gives the standard quantile z, and x = mean + sd z is
// solved for the unknown. With x = 130, mean = 100 and p = 0.975, z = 1.96 and sd is about 15.3.
void StatClass::cdfnor(int* which, double* p, double* q, double* x, double* mean, double* sd,
                       int* status, double* bound) {
  *status = 0;
  *bound = 0.0;
  if (whichOutOfRange(*which, 4, status, bound)) return;
  if (*which != 1) {
    if (pqOutOfRange(*p, *q, true, status, bound)) return;
    if (pqInconsistent(*p, *q, status, bound)) return;
  }
  if (*which != 4 && !(*sd > 0.0)) { *bound = 0.0; *status = -6; return; }

  if (*which == 1) {
    double z = (*x - *mean) / *sd;
    cumnor(&z, p, q);
    return;
  }
  const double z = dinvnr(p, q);
  if (*which == 2) {
    *x = *sd * z + *mean;
  } else if (*which == 3) {
    *mean = *x - *sd * z;
  } else {
    *sd = (*x - *mean) / z;
  }
}

// ln Gamma(x): for x <= 6 the rational approximation 5236 of Hart et al.
// after reduction into [2, 3]; above 6 Stirling's series (formula 5423),
// with x first raised to 12 where it is below.
double StatClass::alngam(double* x) {
  const double hln2pi = 0.91893853320467274178;
  const double coef[5] = {0.83333333333333023564e-1, -0.27777777768818808e-2,
                          0.79365006754279e-3, -0.594997310889e-3, 0.8065880899e-3};
  const double scoefd[4] = {0.62003838007126989331e2, 0.9822521104713994894e1,
                            -0.8906016659497461257e1, 0.1000000000000000000e1};
  const double scoefn[9] = {0.62003838007127258804e2, 0.36036772530024836321e2,
                            0.20782472531792126786e2, 0.6338067999387272343e1,
                            0.215994312846059073e1,   0.3980671310203570498,
                            0.1093115956710439502,    0.92381945590275995e-2,
                            0.29737866448101651e-2};
  // Undefined at and below 0 (and the reduction loop below would not end).
  if (!(*x > 0.0)) return std::numeric_limits<double>::quiet_NaN();
  if (*x <= 6.0) {
    double prod = 1.0;
    double xx = *x;
    if (*x > 3.0) {
      // x = 5.5 passes through 4.5, 3.5 and 2.5, which are multiplied into prod, so Gamma(5.5) =
      // prod * Gamma(2.5). Below 2 the loop divides instead: x = 0.5 gives prod = 1 / (0.5 * 1.5)
      // and xx = 2.5.
      while (xx > 3.0) {
        xx -= 1.0;
        prod *= xx;
      }
    }
    if (*x < 2.0) {
      while (xx < 2.0) {
        prod /= xx;
        xx += 1.0;
      }
    }
    double t = xx - 2.0;
    int k9 = 9, k4 = 4;
    const double r = devlpl(scoefn, &k9, &t) / devlpl(scoefd, &k4, &t);
    return std::log(r * prod);
  }
  double offset = hln2pi;
  // Number of whole steps that lift x to between 11 and 12, where five series terms suffice. x =
  // 6.5 gives n = 5 and xx = 11.5. Above 11 the difference is below 1 and fifidint returns 0.
  const double n = fifidint(12.0 - *x);
  double xx = *x;
  if (n > 0.0) {
    double prod = 1.0;
    for (int i = 1; i <= static_cast<int>(n); ++i) prod *= *x + static_cast<double>(i - 1);
    // Gamma(x + n) is prod times Gamma(x), so ln(prod) is taken off the value computed at the
    // lifted argument.
    offset -= std::log(prod);
    xx = *x + n;
  }
  double t = 1.0 / (xx * xx);
  int k5 = 5;
  double result = devlpl(coef, &k5, &t) / xx;
  result += offset + (xx - 0.5) * std::log(xx) - xx;
  return result;
}
