#pragma once
// One-call access to the F, Student t and normal distributions: a quantile
// and a tail probability of each, from plain numbers.
//
// Every function returns -1e30 (kDistributionFailure) when an argument is
// out of range (a not-a-number argument included) or the underlying
// StatClass routine reports anything but success; none prints or logs.
// StatClass raises nothing, so an exception can only be a foreign one (out
// of memory, or thrown by a solver override): it passes unchanged.
// Quantiles come from a search and carry about eight significant digits;
// tail probabilities are evaluated directly.
//
// Thread safety: any number of threads may call these at once; each F or t
// call makes its own StatClass on its stack (unless given one), and the
// normal functions use no object. Nothing is locked and nothing is allocated.

class StatClass;

// The value returned for every failure.
inline constexpr double kDistributionFailure = -1e30;

// The f with P(F <= f) = p, F with df1 numerator and df2 denominator degrees
// of freedom. Accepts 0 < p < 1, df1 > 0, df2 > 0.
double getFQuantile(double p, int df1, int df2);
// The same search on the caller's solver object.
double getFQuantile(StatClass& stat, double p, int df1, int df2);

// The upper tail P(F > f). Accepts f >= 0 (the tail is 1 at 0), df1 > 0,
// df2 > 0.
double getFUpperTailProb(double f, int df1, int df2);

// The x with P(X <= x) = p, X normal(mean, sd). Accepts 0 < p < 1, sd > 0;
// mean is not checked.
double getNormalQuantile(double p, double mean, double sd);

// The lower tail P(X <= x), X normal(mean, sd). Accepts x >= 0 (x itself,
// not x - mean, is compared with 0) and sd > 0; mean is not checked.
// Callers pass |z| with mean 0, sd 1 and take 1 minus the result as the
// upper tail.
double getNormalCDF(double x, double mean, double sd);

// The t with P(T <= t) = p, T Student t with df degrees of freedom (df need
// not be a whole number). Accepts 0 < p < 1, df > 0.
double getTQuantile(double p, double df);
// The same search on the caller's solver object.
double getTQuantile(StatClass& stat, double p, double df);

// The lower tail P(T <= t). Accepts t >= 0 (the tail is 0.5 at 0), df > 0.
double getTCDF(double t, double df);
