#pragma once
// knCalculateRates: directly age-adjusted rates of groups of adjustment
// categories (typically age groups), year by year, for clustering runs and
// runs with custom groups.
//
// For a set G of categories in one year, with count c_v, population p_v and
// standard population s_v of category v, N = NV_RATES_PER_N and
// S = sum_{v in G} s_v:
//   rate     = sum_v (s_v / S) (c_v / p_v) N
//   variance = sum_v (s_v / S)^2 c_v / p_v^2,   SE = sqrt(variance) N
// A category whose population is not positive adds nothing to the rate or
// the variance (its count and populations still go into the sums). When S is
// not positive the rate and its SE are missing (-1e30) and a cohort error
// text is kept (GetCohortErrorText): the rate would divide by zero.
//
// Ownership: borrows the session (must outlive the object).
// Thread safety: one thread at a time; a pool task makes its own object.

#include <cstdint>
#include <vector>

#include "core/KnMatrix.h"
#include "core/KnString.h"
#include "core/KnVector.h"
#include "session/knAdjustVarFormat.h"
#include "session/knClusterFormat.h"

class knSession;

class knCalculateRates {
 public:
  // The missing value of every computed number.
  static constexpr double kMissing = -1e30;

  using ValueList = std::vector<double>;
  // One value list per adjustment category of one year.
  using YearRows = std::vector<ValueList>;
  // One entry per year.
  using RateRows = std::vector<YearRows>;
  // Group record: 0 summed count, 1 summed population, 2 summed standard
  // population, 3 age-adjusted rate, 4 its standard error.
  using GroupRecord = std::vector<double>;

  knCalculateRates() = default;
  explicit knCalculateRates(const knSession* pSession) : m_pSession(pSession) {}

  // For each year and each group of the first cluster format (its values are
  // the 0-based category rows of the year), the group record; replaces the
  // results by year and the cohort error text. The positions name the count,
  // population and standard population in each row.
  void ComputeAgeAdjRates_Clustering(RateRows rows, int32_t countPos, int32_t popPos, int32_t stdPopPos,
                                     KnVector<knClusterFormat> clusterFormats);
  // Element y: the group records of year y, in group order.
  const std::vector<std::vector<GroupRecord>>& GetResultsByYear() const { return m_vResultsByYear; }
  // Empty when every rate could be computed; otherwise one text per problem,
  // each beginning with two spaces (to append to the cohort's error text).
  const KnString& GetCohortErrorText() const { return m_sCohortError; }

  // Appends, for each group g = 0..G-1 and year y = 0..Y-1, a copy of input
  // record y * G + g with element 0 replaced by y: year-major in, group-major
  // out.
  void ReOrderForClustering(std::vector<ValueList>& out, const std::vector<ValueList>& in, int32_t years,
                            int32_t groups);

  // The rates of the chosen clusters of a clustering run. rateRows: per year,
  // per category, a value list with the count, population and standard
  // population at elements 1, 2 and 3. clusters: the member groups (1-based)
  // of each cluster; group g covers the categories groupFormats[g-1].values.
  // A cluster sums exactly the categories of its member groups; its weights
  // s_v / S come from the first year's rows. Fills merged, resized to
  // (clusters x years) x 6, row (k, y) = {y, rate, SE, count sum, population
  // sum, standard-population sum}, and rowNames with the cluster index k
  // (0-based) of each row. Replaces the cohort error text.
  void ComputeRatesForClusters(const RateRows& rateRows, const std::vector<std::vector<int32_t>>& clusters,
                               const KnVector<knAdjustVarFormat>& groupFormats, kn::Matrix& merged, int16_t years,
                               KnVector<KnString>& rowNames);

  // Weight 1 / v of one point of a cluster's fit, by error-variance option h
  // (NV_HETEROSCEDASTICITY): 1 Poisson, v = the rate (the response, or
  // exp(response) for a log-linear model); 2 standard error, v = SE^2; any
  // other option v = 1. For a log-linear model v is divided by the squared
  // rate. Option 0 (constant variance) gives weight 1. A variance that is
  // not positive raises a KnException.
  static double GetClusterFitWeight(int32_t heteroscedasticity, double response, double standardError,
                                    bool logModel);

 private:
  int32_t RatesPerN() const;

  const knSession* m_pSession = nullptr;                  // borrowed; source of NV_RATES_PER_N
  std::vector<std::vector<GroupRecord>> m_vResultsByYear;  // per year, per group
  std::vector<GroupRecord> m_vWorking;                     // the current year's group records
  KnVector<knClusterFormat> m_vGroupDefinitions;           // the cluster formats of the last computation
  KnString m_sCohortError;
};
