/*
 * Checks the distribution functions, the special functions beneath them and the root searches
 * against reference values, and pins down the status and bound reported for refused input. The
 * distribution routines take all arguments by pointer; which selects the unknown, and the routine
 * writes the answer into that argument. The searches run by reverse communication: a setup call
 * stores the limits, then the caller evaluates the function whenever status is 1 and calls again.
 * Progress of a search is kept in the object, which is why reuse, copying and one object per
 * thread have tests of their own.
 */
#include "stats/StatClass.h"

#include "support/ReferenceFile.h"
#include "support/TkTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---------------------------------------------------------------------
// Reference table: tests/data/stats/distribution_reference.txt (scipy; see
// the README there). Each row: kind a b c expected reltol.
// ---------------------------------------------------------------------
struct RefRow {
  // Selects the routine and the direction in Evaluate; the meaning of a, b and c depends on it.
  // For fu they are f, dfn and dfd, while for lg only a is used.
  std::string kind;
  double a, b, c, expected, tol;
  std::string line;  // file:line
};

// The five numbers of a line fill a, b, c, expected and tol in that order, and Where() is kept so
// that a failing row can be found in the table.
std::vector<RefRow> LoadReference() {
  std::vector<RefRow> rows;
  for (const tktest::RefLine& l : tktest::ReadRefLines(std::string(TK_TEST_DATA_DIR) + "/distribution_reference.txt"))
    rows.push_back({l.Tag(), l.Number(1), l.Number(2), l.Number(3), l.Number(4), l.Number(5), l.Where()});
  return rows;
}

// The routine's value for one row; F and t quantiles and tails go through
// the distribution routines with status 0 required.
double Evaluate(StatClass& s, const RefRow& r, int* status) {
  *status = 0;
  double bound = 0.0;
  if (r.kind == "fu" || r.kind == "fq") {
    // fu asks for the upper tail q at a given f, fq for the f at a given p.
    int which = r.kind == "fu" ? 1 : 2;
    // The first column goes into both p and f because only one of them is input: mode 1 ignores p
    // and q, and mode 2 overwrites f. Computing q as 1 - p keeps the pair within the tolerance
    // that mode 2 checks.
    double p = r.a, q = 1.0 - r.a, f = r.a, dfn = r.b, dfd = r.c;
    s.cdff(&which, &p, &q, &f, &dfn, &dfd, status, &bound);
    return which == 1 ? q : f;
  }
  if (r.kind == "tc" || r.kind == "tq") {
    // Unlike fu, tc returns the lower tail p.
    int which = r.kind == "tc" ? 1 : 2;
    double p = r.a, q = 1.0 - r.a, t = r.a, df = r.b;
    s.cdft(&which, &p, &q, &t, &df, status, &bound);
    return which == 1 ? p : t;
  }
  if (r.kind == "cu" || r.kind == "cl" || r.kind == "cq") {
    // cu and cl make the same call and differ only in which tail is returned; cq solves for x.
    int which = r.kind == "cq" ? 2 : 1;
    double p = r.a, q = 1.0 - r.a, x = r.a, df = r.b;
    s.cdfchi(&which, &p, &q, &x, &df, status, &bound);
    if (r.kind == "cq") return x;
    return r.kind == "cu" ? q : p;
  }
  if (r.kind == "nc" || r.kind == "nl" || r.kind == "nq") {
    int which = r.kind == "nq" ? 2 : 1;
    double p = r.a, q = 1.0 - r.a, x = r.a, mean = r.b, sd = r.c;
    StatClass::cdfnor(&which, &p, &q, &x, &mean, &sd, status, &bound);
    return which == 1 ? p : x;
  }
  if (r.kind == "lg") {
    double x = r.a;
    return StatClass::alngam(&x);
  }
  // A misspelt kind in the table must fail the test and not be skipped; the 0.0 only satisfies the
  // return type.
  ADD_FAILURE() << "unknown kind " << r.kind;
  return 0.0;
}

TEST(StatClass, MatchesIndependentReferenceAcrossTheModelRanges) {
  const std::vector<RefRow> rows = LoadReference();
  // Without a minimum count, a table that is empty or cut short would pass, as the loop would have
  // little or nothing to check.
  ASSERT_GE(rows.size(), 1000u);
  StatClass s;  // one object for every row: reuse must not disturb results
  int perKind[16] = {0};
  // The position of a kind is its index in perKind, and the checks after the loop use indexes 0 to
  // 3 for fu, fq, tc and tq. A new kind therefore belongs at the end, with the loop limit of 11
  // raised to match.
  const char* kinds[] = {"fu", "fq", "tc", "tq", "cu", "cl", "cq", "nc", "nl", "nq", "lg"};
  for (const RefRow& r : rows) {
    SCOPED_TRACE(r.line);
    int status = -99;
    const double got = Evaluate(s, r, &status);
    EXPECT_EQ(status, 0);
    EXPECT_REL_NEAR(got, r.expected, r.tol);
    for (int k = 0; k < 11; ++k)
      if (r.kind == kinds[k]) ++perKind[k];
  }
  // Quantiles and tails of F and t each have 100 or more points.
  EXPECT_GE(perKind[0], 100);
  EXPECT_GE(perKind[1], 100);
  EXPECT_GE(perKind[2], 100);
  EXPECT_GE(perKind[3], 100);
}

TEST(StatClass, LogGammaHasItsKnownValues) {
  // Gamma(1) and Gamma(2) are both 1, so their logarithm is 0. A relative tolerance means nothing
  // around zero, hence the absolute one for these two.
  double one = 1.0, two = 2.0, half = 0.5;
  EXPECT_NEAR(StatClass::alngam(&one), 0.0, 1e-14);
  EXPECT_NEAR(StatClass::alngam(&two), 0.0, 1e-14);
  // ln sqrt(pi)
  EXPECT_REL_NEAR(StatClass::alngam(&half), 0.5 * std::log(3.14159265358979323846), 1e-12);
}

TEST(StatClass, LogGammaOfZeroOrBelowIsNotANumberAndReturns) {
  // The reduction loop below 2 would never end for a huge negative value.
  for (double x : {0.0, -1.0, -1e300, std::nan("")}) {
    SCOPED_TRACE(x);
    EXPECT_TRUE(std::isnan(StatClass::alngam(&x)));
  }
}

// Special functions checked against scipy.special (values pasted, 1e-13).
TEST(StatClass, SpecialFunctionsMatchScipy) {
  struct Case { const char* name; double x; double expected; };
  const Case cases[] = {
      {"psi", 0.25, -4.2274535333762655},
      {"psi", 1.0, -0.5772156649015329},
      {"psi", 2.7, 0.7967831689911411},
      {"psi", 40.0, 3.6763273740348428},
      {"Xgamm", 3.5, 3.323350970447843},
      {"Xgamm", 0.3, 2.991568987687591},
      {"Xgamm", 19.5, 2.772432298633372e+16},
      {"erf1", 0.3, 0.3286267594591274},
      {"erf1", 2.0, 0.9953222650189527},
      {"erf1", -5.0, -0.9999999999984626},
      {"erfc1", 0.3, 0.6713732405408726},
      {"erfc1", 3.0, 2.2090496998585445e-05},
      {"erfc1", 5.0, 1.5374597944280347e-12},
      {"erfc1", -1.0, 1.8427007929497148},
      {"gamln", 0.7, 0.2608672465316665},
      {"gamln", 7.3, 7.147892523022249},
      {"gamln", 123.4, 469.3360974421906},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.x));
    double x = c.x;
    // With 0 here erfc1 gives the plain complement: erfc(0.3) = 0.67137 is 1 - erf(0.3) = 1 -
    // 0.32863.
    int k0 = 0;
    // No expected value is 0, so a name that matches none of the branches below fails the
    // comparison.
    double got = 0.0;
    // Converted to std::string so that == compares the text and not the pointers.
    const std::string n = c.name;
    if (n == "psi") got = StatClass::psi(&x);
    if (n == "Xgamm") got = StatClass::Xgamm(&x);
    if (n == "erf1") got = StatClass::erf1(&x);
    if (n == "erfc1") got = StatClass::erfc1(&k0, &x);
    if (n == "gamln") got = StatClass::gamln(&x);
    EXPECT_REL_NEAR(got, c.expected, 1e-13);
  }
}

TEST(StatClass, IncompleteRatiosMatchScipyOnEachAlgorithmBranch) {
  // (a, b, x) chosen to reach the series, continued fraction, recurrences
  // and asymptotic expansions of the beta ratio; values scipy.special.betainc.
  struct Beta { double a, b, x, expected; };
  // For whole a and b the ratio is a binomial tail and can be checked by hand: a = 3, b = 4, x =
  // 0.4 is the chance of 3 or more successes in 6 trials, 1 - (0.046656 + 0.186624 + 0.31104) =
  // 0.45568.
  const Beta betas[] = {
      {0.5, 0.5, 0.2, 0.29516723530086664},     // bpser
      {0.7, 30.0, 0.05, 0.8709401553001783},   // bgrat region (b0 > 15)
      {3.0, 4.0, 0.4, 0.4556800000000001},     // recurrence, then series
      {25.0, 30.0, 0.5, 0.751691282341033},   // recurrence, then series (swapped)
      {60.0, 50.0, 0.55, 0.5357647085693978},  // bfrac
      // basym; exact value from the terminating series of I_x(500, 520) in
      // 500-digit decimals (scipy is 1.3e-12 off here).
      {500.0, 520.0, 0.49, 0.49516715085780397},
  };
  for (const Beta& c : betas) {
    SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b) + " " + std::to_string(c.x));
    double a = c.a, b = c.b, x = c.x, y = 1.0 - c.x, w = 0, w1 = 0;
    // Starts at -1 so that the 0 expected below must have been written by bratio.
    int ierr = -1;
    StatClass::bratio(&a, &b, &x, &y, &w, &w1, &ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_REL_NEAR(w, c.expected, 1e-12);
    EXPECT_REL_NEAR(w1, 1.0 - c.expected, 1e-12);
  }
  // Gamma ratio: a < 1, integer and half-integer finite sums, Temme;
  // values scipy.special.gammainc.
  struct Gam { double a, x, expected; };
  // For whole a the lower ratio is one minus a finite sum: a = 4, x = 3 gives 1 - exp(-3) * (1 + 3
  // + 4.5 + 4.5) = 0.35277.
  const Gam gams[] = {
      {0.3, 0.2, 0.6575067242697217}, {0.3, 3.0, 0.9935096273009015},
      {4.0, 3.0, 0.35276811121776874}, {4.5, 6.0, 0.7866906949165835},
      {7.3, 2.0, 0.0029985857761823977}, {500.0, 350.0, 2.8903599395611956e-14},
      {500.0, 500.5, 0.5148610812319485},
  };
  for (const Gam& c : gams) {
    SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.x));
    double a = c.a, x = c.x, p = 0, q = 0;
    int ind = 0;
    StatClass::gratio(&a, &x, &p, &q, &ind);
    // The tolerance has to be relative: an absolute 1e-12 would accept even 0 for the row that
    // expects 2.9e-14.
    EXPECT_REL_NEAR(p, c.expected, 1e-12);
  }
}

// ---------------------------------------------------------------------
// Status and bound of the distribution routines.
// ---------------------------------------------------------------------
struct StatusCase {
  const char* name;
  int which;
  // value holds f or t. The cdft rows use only df1, as t has a single degrees-of-freedom argument,
  // and set df2 to 0.
  double p, q, value, df1, df2;
  int status;
  double bound;
};

TEST(StatClass, CdffReportsStatusAndBound) {
  // A negative status is minus the position of the refused argument (which, p, q, f, dfn, dfd),
  // and bound is the limit it broke. Status 3 means p + q is not 1: a difference of 1e-15 is
  // refused either way, while 4e-16 passes. Status 1 or 2 means the answer lies below or above the
  // searched range, whose end is then the bound.
  const StatusCase cases[] = {
      {"which 0", 0, 0.5, 0.5, 1.0, 2.0, 3.0, -1, 1.0},
      {"which 5", 5, 0.5, 0.5, 1.0, 2.0, 3.0, -1, 4.0},
      {"p below 0", 2, -0.1, 0.5, 1.0, 2.0, 3.0, -2, 0.0},
      {"p above 1", 2, 1.1, 0.5, 1.0, 2.0, 3.0, -2, 1.0},
      {"q of 0", 2, 0.5, 0.0, 1.0, 2.0, 3.0, -3, 0.0},
      {"q above 1", 2, 0.5, 1.1, 1.0, 2.0, 3.0, -3, 1.0},
      {"f below 0", 1, 0.0, 0.0, -1.0, 2.0, 3.0, -4, 0.0},
      {"dfn of 0", 1, 0.0, 0.0, 1.0, 0.0, 3.0, -5, 0.0},
      {"dfd of 0", 1, 0.0, 0.0, 1.0, 2.0, 0.0, -6, 0.0},
      {"p + q above 1", 2, 0.5, 0.5 + 1e-15, 1.0, 2.0, 3.0, 3, 1.0},
      {"p + q below 1", 2, 0.5, 0.5 - 1e-15, 1.0, 2.0, 3.0, 3, 1.0},
      {"p + q within tolerance", 2, 0.5, 0.5 + 4e-16, 1.0, 2.0, 3.0, 0, 0.0},
      {"mode 1 ignores p and q", 1, -7.0, 9.0, 1.0, 2.0, 3.0, 0, 0.0},
      // P(F(dfn, 10) <= 1) = 0.9 needs dfn below 1, the lowest searched.
      {"dfn answer below 1", 3, 0.9, 0.1, 1.0, 1.0, 10.0, 1, 1.0},
      // P(F(1, 1) > f) = 1e-200 needs f far beyond 1e300.
      {"f answer above 1e300", 2, 1.0, 1e-200, 0.0, 1.0, 1.0, 2, 1e300},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.name);
    StatClass s;
    // The -99 in status and bound is a value no row expects, so an output left unwritten shows up.
    int which = c.which, status = -99;
    double p = c.p, q = c.q, f = c.value, dfn = c.df1, dfd = c.df2, bound = -99.0;
    s.cdff(&which, &p, &q, &f, &dfn, &dfd, &status, &bound);
    EXPECT_EQ(status, c.status);
    // Exact comparison works because a bound is a fixed limit and not a computed result.
    EXPECT_EQ(bound, c.bound);
  }
}

TEST(StatClass, CdftReportsStatusAndBound) {
  // Here which ends at 3, one less than for cdff. A p of 0 is refused, although cdff accepts it:
  // the t quantile would be minus infinity, whereas the F quantile is 0.
  const StatusCase cases[] = {
      {"which 0", 0, 0.5, 0.5, 1.0, 2.0, 0, -1, 1.0},
      {"which 4", 4, 0.5, 0.5, 1.0, 2.0, 0, -1, 3.0},
      {"p of 0", 2, 0.0, 1.0, 1.0, 2.0, 0, -2, 0.0},
      {"p above 1", 2, 1.1, 0.5, 1.0, 2.0, 0, -2, 1.0},
      {"q of 0", 2, 0.5, 0.0, 1.0, 2.0, 0, -3, 0.0},
      {"q above 1", 2, 0.5, 1.1, 1.0, 2.0, 0, -3, 1.0},
      {"p + q above 1", 2, 0.5, 0.5 + 1e-15, 1.0, 2.0, 0, 3, 1.0},
      {"df of 0", 1, 0.0, 0.0, 1.0, 0.0, 0, -5, 0.0},
      {"mode 1 ignores p and q", 1, 5.0, 5.0, 1.0, 2.0, 0, 0, 0.0},
      // t = 0.1 with p = 0.6 needs df beyond 1e10.
      {"df answer above 1e10", 3, 0.6, 0.4, 0.1, 5.0, 0, 2, 1e10},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.name);
    StatClass s;
    int which = c.which, status = -99;
    double p = c.p, q = c.q, t = c.value, df = c.df1, bound = -99.0;
    // In the last row no df can succeed: the probability below t = 0.1 grows with df only towards
    // the normal value of about 0.54, short of 0.6, so the search runs into its upper end.
    s.cdft(&which, &p, &q, &t, &df, &status, &bound);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(bound, c.bound);
  }
}

TEST(StatClass, CdfnorAndCdfchiReportStatusAndBound) {
  // Shared by the three blocks. Each block expects a status and a bound that differ from those
  // before it, so a value left over from an earlier call cannot pass.
  int status = -99;
  double bound = -99.0;
  {
    int which = 1;
    // p and q are left unset because mode 1 takes no input from them; sd is the sixth argument,
    // hence status -6.
    double p, q, x = 1.0, mean = 0.0, sd = 0.0;
    StatClass::cdfnor(&which, &p, &q, &x, &mean, &sd, &status, &bound);
    EXPECT_EQ(status, -6);
    EXPECT_EQ(bound, 0.0);
  }
  {
    int which = 5;
    double p = 0.5, q = 0.5, x = 1.0, mean = 0.0, sd = 1.0;
    StatClass::cdfnor(&which, &p, &q, &x, &mean, &sd, &status, &bound);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(bound, 4.0);
  }
  {
    StatClass s;
    int which = 1;
    double p, q, x = -1.0, df = 3.0;
    s.cdfchi(&which, &p, &q, &x, &df, &status, &bound);
    EXPECT_EQ(status, -4);
    EXPECT_EQ(bound, 0.0);
  }
}

TEST(StatClass, EdgeValuesOfTheFAndTRoutines) {
  StatClass s;
  int status = -99;
  double bound = -99.0;
  {  // F at 0: p = 0, q = 1
    int which = 1;
    // p and q start at -1, which is no probability, so the exact 0 and 1 must come from the
    // routine.
    double p = -1, q = -1, f = 0.0, dfn = 3.0, dfd = 7.0;
    s.cdff(&which, &p, &q, &f, &dfn, &dfd, &status, &bound);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(p, 0.0);
    EXPECT_EQ(q, 1.0);
  }
  {  // F quantile at p = 0 is close to 0
    int which = 2;
    double p = 0.0, q = 1.0, f = 0.0, dfn = 3.0, dfd = 7.0;
    s.cdff(&which, &p, &q, &f, &dfn, &dfd, &status, &bound);
    EXPECT_EQ(status, 0);
    EXPECT_GE(f, 0.0);
    // The quantile comes from a search that ends within a tolerance, so a small positive value is
    // accepted in place of an exact 0.
    EXPECT_LT(f, 1e-7);
  }
  {  // t at 0: both tails one half
    int which = 1;
    double p = -1, q = -1, t = 0.0, df = 4.0;
    s.cdft(&which, &p, &q, &t, &df, &status, &bound);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(p, 0.5);
    EXPECT_EQ(q, 0.5);
  }
  {  // mode 3 of cdff: dfd from p, f and dfn (p from scipy: F(3, 12) at 2)
    // 4 solves for dfd and 3 would solve for dfn. The dfd of 0 passed in would be refused as input
    // in mode 1, but here it is the unknown.
    int which = 4;
    double p = 0.8321684435541826, q = 1.0 - p, f = 2.0, dfn = 3.0, dfd = 0.0;
    s.cdff(&which, &p, &q, &f, &dfn, &dfd, &status, &bound);
    EXPECT_EQ(status, 0);
    EXPECT_REL_NEAR(dfd, 12.0, 1e-6);
  }
  {  // mode 3 of cdft: df from p and t (p from scipy: t(7) at 1.5)
    // df is the unknown for 3, so its starting 0 is not refused either.
    int which = 3;
    double p = 0.911350756505015, q = 1.0 - p, t = 1.5, df = 0.0;
    s.cdft(&which, &p, &q, &t, &df, &status, &bound);
    EXPECT_EQ(status, 0);
    EXPECT_REL_NEAR(df, 7.0, 1e-6);
  }
}

TEST(StatClass, NormalRoutineSolvesForEachOfItsParameters) {
  // x = 13, mean 10, sd 2: z = 1.5, p = Phi(1.5) (scipy).
  const double p0 = 0.9331927987311419;
  int status = -99;
  double bound;
  // p and q stay the same through all three calls, and each call gets a wrong value in the
  // argument it solves for, so the right one must come from the routine.
  double p = p0, q = 1.0 - p0, x = 0.0, mean = 10.0, sd = 2.0;
  int which = 2;
  StatClass::cdfnor(&which, &p, &q, &x, &mean, &sd, &status, &bound);
  EXPECT_EQ(status, 0);
  EXPECT_REL_NEAR(x, 13.0, 1e-12);
  which = 3;
  // x is set back to the exact 13, leaving only mean unknown: 13 - 1.5 * 2 = 10.
  x = 13.0;
  mean = 0.0;
  StatClass::cdfnor(&which, &p, &q, &x, &mean, &sd, &status, &bound);
  EXPECT_REL_NEAR(mean, 10.0, 1e-12);
  // Uses the mean found by the call before: sd = (13 - 10) / 1.5 = 2. Moving this step ahead of
  // the previous one would feed it a mean of 0.
  which = 4;
  sd = 0.0;
  StatClass::cdfnor(&which, &p, &q, &x, &mean, &sd, &status, &bound);
  EXPECT_REL_NEAR(sd, 2.0, 1e-12);
}

// ---------------------------------------------------------------------
// Reverse-communication solvers
// ---------------------------------------------------------------------

// Runs the inverter on fn over [small, big] from start; records each x asked.
template <typename Fn>
int RunInverter(StatClass& s, Fn fn, double small, double big, double start, double* answer,
                std::vector<double>* asked, uint32_t* qleft = nullptr, uint32_t* qhi = nullptr) {
  double absstp = 0.5, relstp = 0.5, stpmul = 5.0, abstol = 1e-50, reltol = 1e-8;
  // Stores the range, step sizes and tolerances in the object and has to come before the first
  // dinvr call of a search.
  s.dstinv(&small, &big, &absstp, &relstp, &stpmul, &abstol, &reltol);
  // 0 starts a new search. dinvr answers 1 to ask for the function value at x, and any other
  // status ends the loop: 0 for a zero found, -1 for failure.
  int status = 0;
  double x = start, fx = 0.0;
  // The flags start at 9 so that a flag never written is not mistaken for a 0 or 1.
  uint32_t ql = 9, qh = 9;
  s.dinvr(&status, &x, &fx, &ql, &qh);
  while (status == 1) {
    asked->push_back(x);
    fx = fn(x);
    s.dinvr(&status, &x, &fx, &ql, &qh);
  }
  *answer = x;
  if (qleft) *qleft = ql;
  if (qhi) *qhi = qh;
  return status;
}

TEST(StatClass, InverterEndsAtAStartValueThatIsTheZero) {
  StatClass s;
  std::vector<double> asked;
  double answer;
  const int status = RunInverter(s, [](double x) { return x - 5.0; }, 0.0, 100.0, 5.0, &answer, &asked);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(answer, 5.0);
  // Both ends are evaluated first, to establish that the sign changes, and only then the start
  // value, which is already the zero here.
  EXPECT_EQ(asked, (std::vector<double>{0.0, 100.0, 5.0}));
}

TEST(StatClass, InverterFailsWhenBothEndsHaveOneSign) {
  // qhi is 1 when the function is positive at both ends, and qleft is 1 when the lower end is
  // nearer to zero. For 200 - x the ends give 200 and 100: positive, and nearer at the upper end,
  // so qleft = 0 and qhi = 1.
  struct Case { const char* name; double offset, slope; uint32_t qleft, qhi; };
  const Case cases[] = {
      {"increasing, above zero", 1.0, 1.0, 1, 1},
      {"increasing, below zero", -200.0, 1.0, 0, 0},
      {"decreasing, below zero", -1.0, -1.0, 1, 0},
      {"decreasing, above zero", 200.0, -1.0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StatClass s;
    std::vector<double> asked;
    double answer;
    uint32_t ql, qh;
    const int status = RunInverter(
        s, [&](double x) { return c.offset + c.slope * x; }, 0.0, 100.0, 5.0, &answer, &asked,
        &ql, &qh);
    EXPECT_EQ(status, -1);
    // Two evaluations, one at each end: the search gives up before it asks for the start value.
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(ql, c.qleft);
    EXPECT_EQ(qh, c.qhi);
  }
}

TEST(StatClass, InverterStepsOutwardByGrowingSteps) {
  StatClass s;
  std::vector<double> asked;
  double answer;
  const int status =
      RunInverter(s, [](double x) { return x - 5000.0; }, 0.0, 1e6, 5.0, &answer, &asked);
  EXPECT_EQ(status, 0);
  EXPECT_REL_NEAR(answer, 5000.0, 1e-8);
  // An assertion, because the loop below reads nine elements.
  ASSERT_GE(asked.size(), 9u);
  // After the two ends and the start, the first step is the larger of absstp = 0.5 and relstp * 5
  // = 2.5, and each later one is 5 times as long: 2.5, 12.5, 62.5, 312.5, 1562.5, 7812.5. The last
  // goes from 1957.5 to 9770 and so passes the zero at 5000.
  const double expected[] = {0.0, 1e6, 5.0, 7.5, 20.0, 82.5, 395.0, 1957.5, 9770.0};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(asked[i], expected[i]) << i;
}

TEST(StatClass, InverterFindsZerosBracketedOnlyByTheBoundOrFromAStartOutsideTheBounds) {
  struct Case { const char* name; double zero, small, big, start; };
  const Case cases[] = {
      // Steps from 5 reach 1957.5, then the bound 2000; the zero 1999 lies between.
      {"zero bracketed only by the bound", 1999.0, 0.0, 2000.0, 5.0},
      {"start outside the bounds", 3.0, 0.0, 10.0, 50.0},
  };
  // In the first case the step after 1957.5 would reach 9770, so it has to be cut off at 2000 for
  // the zero to be bracketed. In the second the start 50 lies above the upper bound 10, and the
  // zero at 3 must still be found.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StatClass s;
    std::vector<double> asked;
    double answer;
    const int status =
        RunInverter(s, [&](double x) { return x - c.zero; }, c.small, c.big, c.start, &answer, &asked);
    EXPECT_EQ(status, 0);
    EXPECT_REL_NEAR(answer, c.zero, 1e-8);
  }
}

TEST(StatClass, ZeroFinderRefusesAnIntervalWithoutChangeOfSign) {
  StatClass s;
  double lo = 1.0, hi = 2.0, abstol = 1e-50, reltol = 1e-8;
  // dstzr hands over the interval and tolerances and has to precede dzror, as dstinv does for
  // dinvr.
  s.dstzr(&lo, &hi, &abstol, &reltol);
  int status = 0;
  double x = 0, fx = 0, xlo = 0, xhi = 0;
  uint32_t ql = 9, qh = 9;
  int evaluations = 0;
  s.dzror(&status, &x, &fx, &xlo, &xhi, &ql, &qh);
  while (status == 1) {
    ++evaluations;
    // x * x + 1 has no real zero: it gives 2 at the lower end and 5 at the upper, both positive,
    // so the finder refuses after these two evaluations and sets qh to 1.
    fx = x * x + 1.0;
    s.dzror(&status, &x, &fx, &xlo, &xhi, &ql, &qh);
  }
  EXPECT_EQ(status, -1);
  EXPECT_EQ(evaluations, 2);
  EXPECT_EQ(qh, 1u);
  EXPECT_EQ(ql, 1u);  // the value at the lower end (2) is nearer to zero
}

TEST(StatClass, ZeroFinderConvergesToEightDigits) {
  StatClass s;
  // The function is 1 at 0 and about -3.99 at 3, so the interval has the change of sign dzror
  // requires.
  double lo = 0.0, hi = 3.0, abstol = 1e-50, reltol = 1e-8;
  s.dstzr(&lo, &hi, &abstol, &reltol);
  int status = 0;
  double x = 0, fx = 0, xlo = 0, xhi = 0;
  uint32_t ql, qh;
  s.dzror(&status, &x, &fx, &xlo, &xhi, &ql, &qh);
  while (status == 1) {
    fx = std::cos(x) - x;  // zero at 0.7390851332151607
    s.dzror(&status, &x, &fx, &xlo, &xhi, &ql, &qh);
  }
  EXPECT_EQ(status, 0);
  // xlo is one end of the final interval, so that end itself must lie within the tolerance of the
  // zero.
  EXPECT_REL_NEAR(xlo, 0.7390851332151607, 1e-8);
}

TEST(StatClass, CopyCarriesASearchInProgress) {
  StatClass s;
  double small = 0.0, big = 100.0, absstp = 0.5, relstp = 0.5, stpmul = 5.0, abstol = 1e-50,
         reltol = 1e-8;
  s.dstinv(&small, &big, &absstp, &relstp, &stpmul, &abstol, &reltol);
  int status = 0;
  double x = 5.0, fx = 0.0;
  uint32_t ql, qh;
  s.dinvr(&status, &x, &fx, &ql, &qh);
  fx = x - 42.0;
  s.dinvr(&status, &x, &fx, &ql, &qh);  // now asks for F(big)
  // Taken in mid-search: the value at 0 has been handed in and the one at 100 is still owed. The
  // loop calls only the copy, so it succeeds only if the stored limits and progress were copied
  // too; status, x and fx belong to the caller.
  StatClass copy = s;
  while (status == 1) {
    fx = x - 42.0;
    copy.dinvr(&status, &x, &fx, &ql, &qh);
  }
  EXPECT_EQ(status, 0);
  EXPECT_REL_NEAR(x, 42.0, 1e-8);
}

// ---------------------------------------------------------------------
// Threads
// ---------------------------------------------------------------------
TEST(StatClassThreads, EightObjectsOnEightThreadsGiveTheOneThreadValues) {
  struct Query { double p, df1, df2; };
  std::vector<Query> queries;
  // p runs from 0.6 at i = 1 to about 0.976 at i = 40, with dfn = i and dfd = 3i + 2.
  for (int i = 1; i <= 40; ++i) queries.push_back({1.0 - 1.0 / (i + 1.5), double(i), double(3 * i + 2)});
  auto compute = [&](std::vector<double>* out) {
    StatClass s;
    for (const Query& qy : queries) {
      int which = 2, status;
      double p = qy.p, q = 1.0 - qy.p, f = 0, dfn = qy.df1, dfd = qy.df2, bound;
      s.cdff(&which, &p, &q, &f, &dfn, &dfd, &status, &bound);
      out->push_back(f);
      which = 2;
      // Dividing 3i + 2 by 3 never gives a whole number, so the t quantiles are taken at
      // fractional degrees of freedom, such as 5/3 for the first query.
      double t = 0, df = qy.df2 / 3.0;
      s.cdft(&which, &p, &q, &t, &df, &status, &bound);
      out->push_back(t);
      which = 2;
      double x = 0;
      s.cdfchi(&which, &p, &q, &x, &dfn, &status, &bound);
      out->push_back(x);
    }
  };
  std::vector<double> single;
  compute(&single);
  // Sized before the threads start, so the addresses handed to them stay valid and each thread
  // writes to a vector of its own.
  std::vector<std::vector<double>> results(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) threads.emplace_back(compute, &results[t]);
  for (std::thread& th : threads) th.join();
  // Exact equality is intended: the same calls on separate objects must give the same bits, and
  // state shared between objects could break that. The join above has to come first, as it makes
  // the results complete and readable here.
  for (int t = 0; t < 8; ++t) EXPECT_EQ(results[t], single) << "thread " << t;
}

}  // namespace
