/*
 * Turns rows of counts, populations and standard populations into directly standardized rates with
 * standard errors, and rates into regression weights. ComputeAgeAdjRates_Clustering works on the
 * single groups and keeps its results in the object; ComputeRatesForClusters pools the groups of
 * each chosen cluster and writes to the caller's matrix. Both read the rate scale from the
 * session, fetch values through the checked helpers rowAt and valueAt, and reset the cohort error
 * text at the start, so that text must be read before the next computation. ReOrderForClustering
 * and GetClusterFitWeight use none of this state.
 */
#include "engine/clustering/knCalculateRates.h"

#include <cmath>
#include <set>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "session/knSession.h"

namespace {

constexpr const char* kClass = "knCalculateRates";

// The sign is tested before the cast, since a negative category would turn into a huge size_t. The
// year serves the message only.
const knCalculateRates::ValueList& rowAt(const knCalculateRates::YearRows& rows, int32_t category, size_t year) {
  if (category < 0 || static_cast<size_t>(category) >= rows.size())
    KnException::Generatef("Adjustment category %d is outside the %d category rows of year %d.", kClass,
                           static_cast<int>(category), static_cast<int>(rows.size()), static_cast<int>(year));
  return rows[static_cast<size_t>(category)];
}

double valueAt(const knCalculateRates::ValueList& row, int32_t position) {
  if (position < 0 || static_cast<size_t>(position) >= row.size())
    KnException::Generatef("Position %d is outside a rate row of %d values.", kClass, static_cast<int>(position),
                           static_cast<int>(row.size()));
  return row[static_cast<size_t>(position)];
}

// The sums of one set of categories in one year.
struct Sums {
  double count = 0.0;
  double population = 0.0;
  double stdPopulation = 0.0;
  double rate = 0.0;
  // Kept without the factor N; the callers take the square root first and then multiply by N to
  // get the standard error on the rate's scale.
  double variance = 0.0;
};

}  // namespace

int32_t knCalculateRates::RatesPerN() const {
  if (m_pSession == nullptr) KnException::Generate("The rate calculator has no session.", kClass);
  return m_pSession->GetInt(knSession::NV_RATES_PER_N);
}

void knCalculateRates::ComputeAgeAdjRates_Clustering(RateRows rows, int32_t countPos, int32_t popPos,
                                                     int32_t stdPopPos, KnVector<knClusterFormat> clusterFormats) {
  KnWithCallpath("ComputeAgeAdjRates_Clustering()", kClass, [&] {
    const double N = RatesPerN();
    m_vResultsByYear.clear();
    m_sCohortError = "";
    m_vGroupDefinitions = clusterFormats;
    // Only the first format is used, and this reference points into the by-value parameter, which
    // lives until the method ends.
    const knClusterFormat& groups = clusterFormats.GetElement(0);
    const int32_t G = groups.GetNumFormats();
    // One flag per group, kept across years, so a group is named in the error text only for the
    // first year in which its standard population fails.
    std::vector<bool> reported(static_cast<size_t>(G), false);
    for (size_t y = 0; y < rows.size(); ++y) {
      m_vWorking.assign(static_cast<size_t>(G), GroupRecord(5, 0.0));
      for (int32_t g = 0; g < G; ++g) {
        const knAdjustVarFormat& group = groups.formats.GetElement(static_cast<uint32_t>(g));
        const uint32_t k = group.values.GetNumElements();
        double S = 0.0;
        // The whole sum is needed before the next loop, because each category's weight divides by
        // it. It includes categories that are later skipped for lack of population, so the weights
        // used can add up to less than 1.
        for (uint32_t v = 0; v < k; ++v) S += valueAt(rowAt(rows[y], group.values[v], y), stdPopPos);
        Sums sums;
        for (uint32_t v = 0; v < k; ++v) {
          const ValueList& row = rowAt(rows[y], group.values[v], y);
          const double c = valueAt(row, countPos);
          const double p = valueAt(row, popPos);
          const double s = valueAt(row, stdPopPos);
          // With N = 100000 and two categories, s = 300 and 100, c = 10 and 20, p = 1000 each: S =
          // 400, the weights are 0.75 and 0.25, and the rate is 750 + 500 = 1250. The variance is
          // 5.625e-6 + 1.25e-6 = 6.875e-6, which gives a standard error of about 262.
          if (S > 0.0 && p > 0.0) {
            sums.rate += (s / S) * (c / p * N);
            sums.variance += c / (p * p) * ((s / S) * (s / S));
          }
          sums.count += c;
          sums.population += p;
          sums.stdPopulation += s;
        }
        GroupRecord& record = m_vWorking[static_cast<size_t>(g)];
        record[0] = sums.count;
        record[1] = sums.population;
        record[2] = sums.stdPopulation;
        if (S > 0.0) {
          record[3] = sums.rate;
          record[4] = std::sqrt(sums.variance) * N;
        } else {
          record[3] = kMissing;
          record[4] = kMissing;
          if (!reported[static_cast<size_t>(g)]) {
            reported[static_cast<size_t>(g)] = true;
            // The year in the text is the 1-based position in rows, not a calendar year.
            m_sCohortError << "  The standard population of age group " << group.label
                           << " is not positive in year " << static_cast<int32_t>(y + 1)
                           << ": its age-adjusted rate cannot be computed.";
          }
        }
      }
      m_vResultsByYear.push_back(m_vWorking);
    }
  });
}

void knCalculateRates::ReOrderForClustering(std::vector<ValueList>& out, const std::vector<ValueList>& in,
                                            int32_t years, int32_t groups) {
  KnWithCallpath("ReOrderForClustering()", kClass, [&] {
    // The product is formed in 64 bits so that it cannot overflow. The signs are tested
    // separately, since two negative arguments would give a positive product.
    const int64_t needed = static_cast<int64_t>(years) * groups;
    if (years < 0 || groups < 0 || needed > static_cast<int64_t>(in.size()))
      KnException::Generatef("%d years of %d groups need more than the %d records given.", kClass,
                             static_cast<int>(years), static_cast<int>(groups), static_cast<int>(in.size()));
    for (int32_t g = 0; g < groups; ++g) {
      for (int32_t y = 0; y < years; ++y) {
        // With 3 groups, year 2 of group 1 is input record 2 * 3 + 1 = 7. The record is copied, so
        // overwriting its element 0 leaves the input as it was.
        ValueList record = in[static_cast<size_t>(y) * static_cast<size_t>(groups) + static_cast<size_t>(g)];
        if (record.empty())
          KnException::Generatef("Record %d is empty.", kClass, static_cast<int>(y * groups + g));
        record[0] = y;
        out.push_back(std::move(record));
      }
    }
  });
}

void knCalculateRates::ComputeRatesForClusters(const RateRows& rateRows,
                                               const std::vector<std::vector<int32_t>>& clusters,
                                               const KnVector<knAdjustVarFormat>& groupFormats, kn::Matrix& merged,
                                               int16_t years, KnVector<KnString>& rowNames) {
  KnWithCallpath("ComputeRatesForClusters()", kClass, [&] {
    const double N = RatesPerN();
    m_sCohortError = "";
    // At least one year is required because the weights are read from rateRows[0]; extra years of
    // rows are ignored.
    if (years < 1 || static_cast<size_t>(years) > rateRows.size())
      KnException::Generatef("The rates of %d years were asked for, but %d years of rows were given.", kClass,
                             static_cast<int>(years), static_cast<int>(rateRows.size()));
    const int32_t K = static_cast<int32_t>(clusters.size());
    merged.ReSize(K * years, 6);
    rowNames.RemoveAllElements();
    for (int32_t k = 0; k < K; ++k) {
      // Exactly the categories of the member groups, ascending: an unordered
      // cluster {1, 3} must not take in the categories of group 2.
      std::set<int32_t> categories;
      for (int32_t g : clusters[static_cast<size_t>(k)]) {
        if (g < 1 || g > static_cast<int32_t>(groupFormats.GetNumElements()))
          KnException::Generatef("Cluster %d names group %d, but there are %d groups.", kClass,
                                 static_cast<int>(k + 1), static_cast<int>(g),
                                 static_cast<int>(groupFormats.GetNumElements()));
        const knAdjustVarFormat& group = groupFormats.GetElement(static_cast<uint32_t>(g - 1));
        // The set also drops duplicates: a category listed by two member groups is counted once in
        // the sums.
        for (uint32_t v = 0; v < group.values.GetNumElements(); ++v) categories.insert(group.values[v]);
      }
      // Weights s_v / S from the first year's rows.
      double S = 0.0;
      for (int32_t v : categories) S += valueAt(rowAt(rateRows[0], v, 0), 3);
      for (int32_t y = 0; y < years; ++y) {
        Sums sums;
        for (int32_t v : categories) {
          const ValueList& row = rowAt(rateRows[static_cast<size_t>(y)], v, static_cast<size_t>(y));
          const double c = valueAt(row, 1);
          const double p = valueAt(row, 2);
          const double s = valueAt(row, 3);
          if (S > 0.0 && p > 0.0) {
            // The rate weight of a category is the same in every year here, whereas
            // ComputeAgeAdjRates_Clustering takes it from each year's own rows.
            const double weight = valueAt(rowAt(rateRows[0], v, 0), 3) / S;
            sums.rate += (c / p * N) * weight;
            sums.variance += (s / S) * (s / S) * c / (p * p);
          }
          sums.count += c;
          sums.population += p;
          sums.stdPopulation += s;
        }
        // Matrix rows count from 1 and the years of a cluster lie together: with 10 years, cluster
        // 2 in year 3 goes to row 2 * 10 + 3 + 1 = 24. The caller finds its standard errors by the
        // same layout.
        const int32_t r = k * years + y + 1;
        merged(r, 1) = y;
        merged(r, 2) = S > 0.0 ? sums.rate : kMissing;
        merged(r, 3) = S > 0.0 ? std::sqrt(sums.variance) * N : kMissing;
        merged(r, 4) = sums.count;
        merged(r, 5) = sums.population;
        merged(r, 6) = sums.stdPopulation;
        KnString name;
        // All rows of a cluster share one name, its 0-based index, and names are added in the same
        // order as the matrix rows.
        name << k;
        rowNames.AddElement(name);
      }
      // Tested after the year loop, so a cluster gives one text however many years it has; its
      // rows are still filled, with the rate and error missing. The negated form also catches a
      // NaN sum.
      if (!(S > 0.0))
        m_sCohortError << "  The standard population of cluster " << (k + 1)
                       << " is not positive: its age-adjusted rates cannot be computed.";
    }
  });
}

double knCalculateRates::GetClusterFitWeight(int32_t heteroscedasticity, double response, double standardError,
                                             bool logModel) {
  // Returns before the log scaling below, so constant variance means weight 1 for log-linear
  // models too.
  if (heteroscedasticity == 0) return 1.0;
  const double rate = logModel ? std::exp(response) : response;
  double v = 1.0;
  if (heteroscedasticity == 1) {
    v = rate;
  } else if (heteroscedasticity == 2) {
    v = standardError * standardError;
  }
  // The variance of log(rate) is approximately the variance of the rate over its square. For a
  // rate of 50, option 1 gives 50 / 2500 = 0.02 and so weight 50; option 2 with standard error 5
  // gives 25 / 2500 = 0.01 and so weight 100.
  if (logModel) v /= rate * rate;
  // The negated comparison rejects NaN as well as zero and negatives. A very negative log response
  // makes exp return 0, and option 1 then divides 0 by 0.
  if (!(v > 0.0) || !std::isfinite(v))
    KnException::Generatef("The variance of a cluster rate of %g with standard error %g is not positive, so the "
                           "point cannot be weighted.",
                           kClass, rate, standardError);
  return 1.0 / v;
}
