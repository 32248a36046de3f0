#pragma once
// StatClass: cumulative distribution functions of the F, Student t,
// chi-square and normal distributions, their inverses (a quantile or a
// parameter found by search), and ln Gamma.
//
// Methods: the incomplete beta ratio of Didonato & Morris (ACM TOMS 708),
// the incomplete gamma ratio of Didonato & Morris (ACM TOMS 654), Cody's
// normal integral (ACM TOMS 715), and for every search a reverse-
// communication inverter that brackets the answer by growing steps and then
// closes in with a Bus and Dekker zero finder.
//
// The solvers' position between calls lives in this object (zeroState_ and
// invState_), not in static data. Status conventions of cdff, cdft, cdfchi
// and cdfnor: 0 success; -I the I-th argument (which counted as the first)
// is out of range and *bound holds the broken limit; 1 / 2 the answer lies
// below / above the searched range and *bound is that end; 3 p + q differs
// from 1 and *bound is 0 (p + q < 0) or 1. Nothing throws, prints or
// allocates.
//
// Thread safety: an object serves one thread at a time (a search writes the
// solver records). The static routines touch no object and may run on any
// number of threads; the class has no mutable static data.

#include <cstdint>

class StatClass {
 public:
  StatClass();

  // ---- Entry routines -------------------------------------------------
  // F distribution; which: 1 p,q from f; 2 f; 3 dfn; 4 dfd.
  void cdff(int* which, double* p, double* q, double* f, double* dfn, double* dfd,
            int* status, double* bound);
  // Student t; which: 1 p,q from t; 2 t; 3 df.
  void cdft(int* which, double* p, double* q, double* t, double* df, int* status,
            double* bound);
  // Chi-square; which: 1 p,q from x; 2 x; 3 df.
  void cdfchi(int* which, double* p, double* q, double* x, double* df, int* status,
              double* bound);
  // Normal; which: 1 p,q from x; 2 x; 3 mean; 4 sd. Needs no object.
  static void cdfnor(int* which, double* p, double* q, double* x, double* mean,
                     double* sd, int* status, double* bound);
  // ln Gamma(x) for x > 0; NaN for x <= 0 or NaN. Needs no object.
  static double alngam(double* x);

  // ---- Reverse-communication solvers ----------------------------------
  // Inverter: dstinv stores the settings; dinvr runs one step. Start with
  // *status = 0 and *x the start value; while *status comes back 1,
  // evaluate at *x, store the value in *fx and call again. Ends with 0 and
  // the answer in *x, or -1 with *qleft (failed at small) and *qhi (the
  // function is above zero there).
  void dstinv(double* zsmall, double* zbig, double* zabsst, double* zrelst,
              double* zstpmu, double* zabsto, double* zrelto);
  void dinvr(int* status, double* x, double* fx, uint32_t* qleft, uint32_t* qhi);
  // Zero finder on [xlo, xhi]: same protocol; ends with the answer in *xlo.
  void dstzr(double* zxlo, double* zxhi, double* zabstl, double* zreltl);
  void dzror(int* status, double* x, double* fx, double* xlo, double* xhi,
             uint32_t* qleft, uint32_t* qhi);

  // The two state machines behind the entries; entry 0 steps, entry 1
  // stores the settings, any other value does nothing.
  virtual void E0000(int IENTRY, int* status, double* x, double* fx, uint32_t* qleft,
                     uint32_t* qhi, double* zabsst, double* zabsto, double* zbig,
                     double* zrelst, double* zrelto, double* zsmall, double* zstpmu);
  virtual void E0001(int IENTRY, int* status, double* x, double* fx, double* xlo,
                     double* xhi, uint32_t* qleft, uint32_t* qhi, double* zabstl,
                     double* zreltl, double* zxhi, double* zxlo);

  // ---- Distribution functions (lower tail cum, upper tail ccum) ---------
  static void cumf(double* f, double* dfn, double* dfd, double* cum, double* ccum);
  static void cumt(double* t, double* df, double* cum, double* ccum);
  static void cumbet(double* x, double* y, double* a, double* b, double* cum,
                     double* ccum);
  static void cumchi(double* x, double* df, double* cum, double* ccum);
  static void cumgam(double* x, double* a, double* cum, double* ccum);
  static void cumnor(double* arg, double* result, double* ccum);
  // Standard normal quantile of (p, q), q = 1 - p.
  static double dinvnr(double* p, double* q);
  // Start value of the normal quantile search (rational approximation).
  static double stvaln(double* p);
  // Start value of the t quantile (Abramowitz & Stegun 26.7.5).
  static double dt1(double* p, double* q, double* df);

  // ---- Incomplete beta ratio (TOMS 708) --------------------------------
  // *w = I_x(a, b), *w1 = 1 - I_x(a, b); *ierr 0 on success.
  static void bratio(double* a, double* b, double* x, double* y, double* w, double* w1,
                     int* ierr);
  static double apser(double* a, double* b, double* x, double* eps);
  static double basym(double* a, double* b, double* lambda, double* eps);
  static double bfrac(double* a, double* b, double* x, double* y, double* lambda,
                      double* eps);
  static void bgrat(double* a, double* b, double* x, double* y, double* w, double* eps,
                    int* ierr);
  static double bpser(double* a, double* b, double* x, double* eps);
  static double brcomp(double* a, double* b, double* x, double* y);
  static double brcmp1(int* mu, double* a, double* b, double* x, double* y);
  static double bup(double* a, double* b, double* x, double* y, int* n, double* eps);
  static double fpser(double* a, double* b, double* x, double* eps);
  static double betaln(double* a0, double* b0);
  static double algdiv(double* a, double* b);
  static double bcorr(double* a0, double* b0);

  // ---- Incomplete gamma ratio (TOMS 654) -------------------------------
  // *ans = P(a, x), *qans = Q(a, x); *ind selects the accuracy (0 best);
  // *ans = 2 or 3 flags an error.
  static void gratio(double* a, double* x, double* ans, double* qans, int* ind);
  static void grat1(double* a, double* x, double* r, double* p, double* q, double* eps);

  // ---- Elementary and special functions --------------------------------
  static double alnrel(double* a);              // ln(1 + a)
  static double erf1(double* x);                // erf(x)
  static double erfc1(int* ind, double* x);     // erfc(x), times exp(x^2) if *ind != 0
  static double esum(int* mu, double* x);       // exp(mu + x)
  static double exparg(int* l);                 // largest (0) / smallest (else) exp argument
  static double gam1(double* a);                // 1/Gamma(a + 1) - 1
  static double gamln(double* a);               // ln Gamma(a), a > 0
  static double gamln1(double* a);              // ln Gamma(1 + a), -0.2 <= a <= 1.25
  static double gsumln(double* a, double* b);   // ln Gamma(a + b), 1 <= a, b <= 2
  static double Xgamm(double* a);               // Gamma(a)
  static double psi(double* xx);                // digamma
  static double rexp(double* x);                // exp(x) - 1
  static double rlog(double* x);                // x - 1 - ln x
  static double rlog1(double* x);               // x - ln(1 + x)
  static double devlpl(const double a[], int* n, double* x);  // sum a[i] x^i
  static double fifdmin1(double a, double b);
  static double fifdmax1(double a, double b);
  static double fifdsign(double mag, double sign);
  static double fifidint(double a);             // truncation, 0 below 1

 private:
  // Zero finder position (dstzr / dzror).
  struct ZeroFinderState {
    double a, b, c, d;      // b best estimate, a previous, c brackets with b, d before a
    double abstol;
    double fa, fb, fc, fd;
    double fda, fdb;        // divided differences through d
    double m, mb;           // midpoint of b and c, and m - b
    double p, q;            // interpolation step numerator, denominator
    double reltol;
    double tol;             // tolerance of the current step
    double w;               // step last taken
    double xxhi, xxlo;      // interval given to dstzr
    int32_t ext;            // steps since the last bisection
    int32_t resume;         // 1..3
    uint32_t first;         // next interpolation is the first
    uint32_t qrzero;        // final bracket holds a change of sign
  };
  // Inverter position (dstinv / dinvr).
  struct InverterState {
    double absstp, relstp, stpmul;
    double abstol, reltol;
    double big, small;
    double fbig, fsmall;
    double step;
    double xhi, xlo;        // interval from the zero finder; xlo is the answer
    double xlb, xub;        // current bracket
    double xsave;           // start value
    double yy;              // last function value
    int32_t resume;         // 1..6
    uint32_t qbdd, qcond, qdum1, qdum2, qincr, qlim, qok, qup;
  };

  ZeroFinderState zeroState_;
  InverterState invState_;

 public:
  // Search constants, set by the constructor.
  double tol;    // relative tolerance of every search
  double atol;   // absolute tolerance of every search
  double zero;   // lower bound of a positive parameter
  double inf;    // upper bound; failure bound of unbounded searches
  double one;    // upper bound of probability searches
  double tent4;  // upper bound of noncentrality searches
};
