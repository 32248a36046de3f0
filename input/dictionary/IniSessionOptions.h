#pragma once
// IniSessionOptions: applies the [Session Options] section of an INI
// dictionary to the session built from it, so that a user who writes
// "model selection method=bic" gets a BIC run. Each key with a non-empty
// value sets the matching session option through one table (INI words and
// numbers onto the session's option codes); a key left out, or written with
// an empty value, keeps the session's default.
//
// Values are read the way the dictionary reader reads them: words lowercased
// before they are compared, numbers as atoi/atof read them. A word the
// reader refuses has already stopped the dictionary; a word the reader
// ignores is ignored here too. "rates per n" left out or empty gives
// 100000, as the reader's default. "dependent variable type": "count",
// "crude rate", "proportion", "percent" and "age-adjusted rate" are their
// types, any other word "Other"; left out, given responses keep the type
// their column's heading names (else "Other"), and a calculated run
// computes age-adjusted rates when a column is typed "standard population"
// (else crude rates), as it does for "other". "het error variable location" gives the
// column of the standard errors (standard-error model) or of the populations
// (Poisson-rate model). "excluded data points" lists x values as the data
// writes them, separated by commas, semicolons or blanks: they are left out
// of every fit and shown beside it (refused for rates the run calculates).
// Key not applied: "datafile name" (the data file is the one of
// [Datafile Options]).
//
// Errors: an unknown "model" word raises "Error in ini file: <file>.  <word>
// is not a valid value for variable 'Model'." (source "XSExportDict").
// Thread safety: stateless; the session needs to be the caller's alone.

class XSExportDict;
class knSession;

class IniSessionOptions {
 public:
  // Does nothing unless the dictionary was read as an INI dictionary.
  static void Apply(const XSExportDict& dict, knSession& session);

  // The column roles that an INI dictionary names ("Var<i>Type"), for a
  // session built from it with the dictionary's own positions (by-variables
  // and independent column): the dependent variable (also the rate of
  // given responses, and the count of a count or "Other" run, or of a
  // calculated run, without a column typed "count"), the count, the
  // population and the standard population, each where the session has no
  // column for the role yet (the standard errors come from "het error
  // variable location", which Apply has taken). A calculated run without a
  // dependent variable has the count column as its dependent variable; a
  // calculated age-adjusted run takes as its adjustment variable the last
  // column after the independent one that has no role. Without a "het error" option the
  // error model is constant variance, unless the rates are calculated
  // (their standard errors are then computed). A calculated run without a
  // count, a population or (age-adjusted rates) a standard population
  // column raises "The INI dictionary <file> has no <role> column for its
  // calculated rates: give that column the line "Var<i>Type=<role>" in
  // [Variables] (i its number)..." (source "XSExportDict"). Does nothing
  // unless the dictionary was read as an INI dictionary.
  static void ApplyColumnRoles(const XSExportDict& dict, knSession& session);
};
