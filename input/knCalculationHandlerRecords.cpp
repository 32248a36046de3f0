// knCalculationHandler: the regression data of one cohort from the reader's
// records, and the rates of custom age groups.

#include <cmath>
#include <vector>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnFormat.h"
#include "engine/clustering/knCalculateRates.h"
#include "engine/clustering/knClusterCompression.h"
#include "engine/calculator/knCalculator.h"
#include "input/knCalculationHandler.h"
#include "input/knCohortIndex.h"
#include "input/knFormatLookup.h"
#include "input/knInputFields.h"
#include "input/knReadData.h"
#include "session/knClusterFormat.h"
#include "session/knSession.h"

namespace {

const char* const kClass = "knCalculationHandler";
// Stands for a response or standard error with no value. It is an ordinary finite negative number,
// so comparisons such as y < 0.0 and v <= 0.0 are true for it, and it goes into the y and s
// matrices as it is.
constexpr double kMissing = -1e30;

// Drops every space character, inner ones too, so "1 990" becomes "1990"; tabs and other white
// space stay.
KnString WithoutSpaces(const KnString& text) {
  std::string out;
  for (char c : std::string(text.GetCString()))
    if (c != ' ') out += c;
  return KnString(out);
}

// Never returns, so a check that calls it needs no return or else branch after it.
[[noreturn]] void Notify(const KnString& text, const char* source) {
  KnException::GenerateNotification(text.GetCString(), source);
}

}  // namespace

// Finds the columns from the session, checks them against the first record, then turns each record
// into one row of x, y, weight and standard error. The rows collect in local vectors, so a raise
// part-way leaves the calculator's matrices as they were. bZeroAdded is only ever set to true
// here; the caller must clear it first.
void knCalculationHandler::ProcessCohortRecords(int32_t iCohort, knCalculator& calculator, bool& bZeroAdded) {
  KnWithCallpath("ProcessCohortRecords()", kClass, [&] {
    const knSession& s = *pSession_;
    const knInputFieldRules rules(s);
    const knCohortIndex kind(s, iCohort);
    const int32_t d = s.GetInt(knSession::NV_DELAY_MODE);
    const int32_t T = s.GetInt(knSession::NV_DEPVAR_TYPE);
    const int32_t h = s.GetInt(knSession::NV_HETEROSCEDASTICITY);
    const bool calculated = s.GetBool(knSession::NV_DEPVAR_CALCULATED);
    const bool logModel = s.GetBool(knSession::NV_LOG_MODEL);
    const double shift = s.GetDouble(knSession::NV_SHIFT_DATA_POINTS);
    double perN = s.GetInt(knSession::NV_RATES_PER_N);

    // Response and standard-error slots by the delay kind.
    int32_t responseSlot = knSession::KV_DEPENDENT;
    int32_t seSlot = knSession::KV_STANDARD_ERROR;
    // In these two modes one session describes two kinds of cohort, and the cohort index decides
    // which columns hold the response. A cohort that is not of the delay kind keeps the ordinary
    // standard-error slot.
    if (d == 1 || d == 2) {
      if (kind.IsDelayKind()) {
        responseSlot = T == knSession::DV_COUNT ? knSession::KV_DELAY_COUNT : knSession::KV_DELAY;
        seSlot = knSession::KV_DELAY_SE;
      } else {
        responseSlot = T == knSession::DV_COUNT ? knSession::KV_COUNT : knSession::KV_DEPENDENT;
      }
    }
    // Column positions count from 1, and 0 or less means that the record has no such column.
    const int32_t responseColumn = s.GetKNVarPosition(responseSlot);
    const int32_t seColumn = s.GetKNVarPosition(seSlot);
    const int32_t indepColumn = s.GetKNVarPosition(knSession::KV_INDEPENDENT);
    const int32_t popColumn = s.GetKNVarPosition(knSession::KV_POPULATION);
    const int32_t K = NumCustomGroups();
    // With custom groups the reader counts K entries for each cohort index, so the first entry of
    // the cohort is asked for: with K = 3, cohort 2 asks for entry 6.
    const bool included =
        pReader_->IsCohortIncluded(s.GetBool(knSession::NV_CUSTOM_GROUPS) ? iCohort * K : iCohort);

    // The records are those of the cohort the reader stands on, not looked up by iCohort, so the
    // caller must have read that cohort first and must keep the reader there until this method
    // ends.
    const knInputRecords& records = pReader_->GetCohortRecords();
    // Must come before the first record is used for its field count.
    if (records.GetNumElements() == 0) KnException::Generate("Cohort has no data records.", "knCalculator");
    const int32_t firstFields = static_cast<int32_t>(records[0].GetNumElements());
    // Tested even when the response is later taken from the end of the record. Only the first
    // record is tested here; shorter ones further down are caught in the loop.
    if (responseColumn <= 0 || responseColumn > firstFields) {
      KnString text;
      text << "Invalid position for the response variable.  Position is:  " << responseColumn;
      KnException::Generate(text.GetCString(), "knCalculator");
    }
    if (indepColumn <= 0 || indepColumn > firstFields) {
      KnString text;
      text << "Invalid position for independent variable.  Position is:  " << indepColumn;
      KnException::Generate(text.GetCString(), "knCalculator");
    }

    const knVariable& indepVariable = s.GetKNVar(knSession::KV_INDEPENDENT);
    const KnFormat* indepFormat = indepVariable.HasFormat() ? indepVariable.GetFormat() : nullptr;
    // Response text: the response column, except for rates the run computes
    // (second field from the end), crude rates under the Poisson-rate model
    // excepted.
    const bool responseFromColumn = !calculated || (T == knSession::DV_CRUDE_RATE && h == 4);
    // The cases where a zero would break the fit: under h 1 and 4 the variance comes from the
    // response and would be 0, and a log model would take log(0). With h == 2 nothing is added, so
    // a zero response raises under a log model.
    const bool addHalf = (T == knSession::DV_COUNT || calculated) && (h == 1 || h == 4 || (h == 0 && logModel));

    std::vector<double> vx, vy, vw, vs;
    numObs_ = 0;
    for (uint32_t r = 0; r < records.GetNumElements(); ++r) {
      const knInputRecord& record = records[r];
      const int32_t fields = static_cast<int32_t>(record.GetNumElements());
      auto field = [&](int32_t column) { return record[static_cast<uint32_t>(column - 1)]; };
      auto isMissing = [&](const KnString& text) {
        const KnString t = knTrimmed(text);
        return t.GetIsEmpty() || t == rules.GetMissing().c_str();
      };

      // The independent value, through its format when it has one.
      KnString indepText = indepColumn <= fields ? knTrimmed(field(indepColumn)) : KnString();
      double x = 0.0;
      if (indepFormat != nullptr && !indepText.GetIsEmpty()) {
        KnString value = indepText;
        if (value.Find(".") >= 0 || value.Find(",") >= 0) value = rules.NormaliseNumber(value);
        value = WithoutSpaces(value);
        // The lookup compares the value's text, hence the number clean-up and the removal of
        // spaces before it.
        const int32_t line = knFindFormatLineByValue(*indepFormat, value);
        if (line < 0)
          KnException::GenerateNotificationf(
              "%s is not a valid value for the Independent variable.\nYou must redefine the Independent variable "
              "format.",
              "knCalculator", value.GetCString());
        // The label, not the raw field, supplies x: a field "3" whose label is "1995" gives x =
        // 1995.
        const KnString label = indepFormat->GetLabel(line);
        // A line marked for deletion leaves before it is counted and before its response is looked
        // at, so a bad response on it cannot raise.
        if (label.EndsWith(knSession::DELETE_LINE_FLAG)) continue;
        rules.IsNumber(knTrimmed(label), x);
      } else if (!indepText.GetIsEmpty()) {
        rules.IsNumber(indepText, x);
      }

      // The observation (the dependent value).
      ++numObs_;
      if (indepText.GetIsEmpty()) {
        KnString text;
        text << "\"" << indepText << "\" is an invalid code for the Independent variable.  Cohort index:  " << iCohort;
        Notify(text, "knCalculator");
      }
      // Added after the format lookup, so labels are shifted as well: 1990 with a shift of 0.5
      // becomes 1990.5.
      x += shift;

      // The response, from its column or computed from the count columns.
      KnString responseText;
      if (responseFromColumn) {
        if (responseColumn > fields) {
          KnString text;
          text << "Invalid position for response variable.  Cohort Index = " << iCohort;
          KnException::Generate(text.GetCString(), kClass);
        }
        responseText = field(responseColumn);
      } else if (fields >= 2) {
        // A calculated record ends with the rate and then its standard error: with 10 fields the
        // rate is at index 8 and the error, read below, at index 9.
        responseText = record[static_cast<uint32_t>(fields - 2)];
      }
      double y = kMissing;
      if (!isMissing(responseText)) {
        double value = 0.0;
        if (rules.IsNumber(knTrimmed(responseText), value)) y = value;
        // A cohort left out of the analysis does not raise on a negative response; the value just
        // counts as missing.
        if (!included && y < 0.0) y = kMissing;
      }
      if (included && y == 0.0 && addHalf) {
        y = 0.5;
        bZeroAdded = true;
      }

      // Weight and standard error.
      double w = 1.0;
      double se = kMissing;
      const bool seColumnExists = seColumn > 0;
      // Under h == 0 no standard error is read, and the s matrix then holds the missing mark.
      const bool readSE = h != 0 && (calculated || seColumnExists);
      if (readSE) {
        KnString seText;
        if (!calculated) {
          if (seColumn > fields) {
            KnString text;
            text << "Invalid position for standard error variable.  Cohort Index = " << iCohort;
            KnException::Generate(text.GetCString(), kClass);
          }
          seText = field(seColumn);
        } else if (fields >= 1) {
          seText = record[static_cast<uint32_t>(fields - 1)];
        }
        double value = 0.0;
        if (!isMissing(seText) && rules.IsNumber(knTrimmed(seText), value)) se = value;
      }
      // Excluded cohorts skip the variance, the log and their checks, so their responses stay on
      // the original scale.
      if (!included) {
        w = readSE ? 0.0 : 1.0;
      } else {
        // The variance by the heteroscedasticity option h.
        double v = 1.0;
        if (h == 1 || h == 4) {
          v = y;
          double P = 1.0;
          if (h == 4 && popColumn > 0 && popColumn <= fields) {
            double value = 0.0;
            rules.IsNumber(knTrimmed(field(popColumn)), value);
            P = value;
            if (P <= 0.0) {
              KnString text;
              text << "Error in data file.  Population <= 0.  Cohort Index = " << iCohort;
              Notify(text, kClass);
            }
            // s = sqrt(y) / P R, v = y 10^10 / P^2, y = y / P R
            se = std::sqrt(y) / P * perN;
            v = y * 1e10 / (P * P);
            y = y / P * perN;
          }
        } else if (h == 2) {
          v = se * se;
        }
        // On the log scale for a log-linear model (variance by the delta
        // method).
        if (logModel) {
          if (y <= 0.0 && h != 0) {
            KnString text;
            text << "Illegal value for dependent variable.  Dependent value = " << y << "  Cohort index:  " << iCohort;
            Notify(text, kClass);
          }
          // Uses the response before its log, so it must precede the next step. A count of 25 with
          // variance 25 gives 25 / 625 = 0.04 and thus a weight of 25. The standard error kept for
          // the s matrix is not converted.
          v = v / (y * y);
          y = std::log(y);
        }
        // The weight is the reciprocal variance.
        if (h != 0) {
          // Protects the division below. A standard error of 0 ends here, as does a missing or
          // negative response whose variance is the response itself.
          if (v <= 0.0) {
            KnString text;
            text << "Illegal value for weight.  The value for variance or the value for the response value in the "
                    "data file is <= 0.  Cohort Index = "
                 << iCohort;
            Notify(text, kClass);
          }
          w = 1.0 / v;
        }
      }

      // The independent values must not decrease.
      if (!vx.empty() && x < vx.back()) {
        KnString text;
        text << "Error in Data File:  Trendknot encountered a problem with your Independent Variable.  Possible "
                "causes include your Independent Variable not being sorted or By-Variable(s) not properly "
                "defined.  Cohort Index = "
             << iCohort;
        Notify(text, "ProcessCohortRecords()");
      }
      // The row joins the cohort.
      vx.push_back(x);
      vy.push_back(y);
      vw.push_back(w);
      vs.push_back(se);
    }

    // The matrices hold exactly the rows filled.
    const int32_t n = static_cast<int32_t>(vx.size());
    // The first column is all ones for the intercept, the second holds x.
    auto X = std::make_unique<kn::Matrix>(n, 2);
    auto Y = std::make_unique<kn::Matrix>(n, 1);
    auto W = std::make_unique<kn::ColumnVector>(n);
    auto S = std::make_unique<kn::Matrix>(n, 1);
    for (int32_t i = 1; i <= n; ++i) {
      const size_t k = static_cast<size_t>(i - 1);
      (*X)(i, 1) = 1.0;
      (*X)(i, 2) = vx[k];
      (*Y)(i, 1) = vy[k];
      (*W)(i) = vw[k];
      (*S)(i, 1) = vs[k];
    }
    // The hand-over comes last, so the calculator gets all four matrices of the same cohort, with
    // equal row counts.
    calculator.gpmX = std::move(X);
    calculator.gpmY = std::move(Y);
    calculator.gpcvWgt = std::move(W);
    calculator.gpmSE = std::move(S);
    numObs_ = static_cast<int16_t>(n);
  });
}

// For each independent value and custom group g (members m of g):
//   S_g = sum_m p_m; rate_g = sum_m (c_m / P_m R) (p_m / S_g);
//   se_g = R sqrt(sum_m c_m / P_m^2 (p_m / S_g)^2);
// a member with P_m <= 0 adds nothing, and S_g <= 0 makes every weight 0.
std::vector<std::vector<knCalculationHandler::GroupRate>> knCalculationHandler::ProcessAgeGroupCohortData(
    const std::vector<std::vector<double>>& counts, const std::vector<std::vector<double>>& populations,
    const std::vector<std::vector<double>>& stdPopulations, const KnVector<knAdjustVarFormat>& groups,
    double ratesPerN) {
  std::vector<std::vector<GroupRate>> out;
  for (size_t year = 0; year < counts.size(); ++year) {
    std::vector<GroupRate> rates;
    for (uint32_t g = 0; g < groups.GetNumElements(); ++g) {
      const KnVector<int32_t>& members = groups[g].values;
      // Members outside the year's categories are ignored in both sums below. Only the counts are
      // measured, so the populations and standard populations of a year must be at least as long.
      auto valid = [&](int32_t m) { return m >= 0 && static_cast<size_t>(m) < counts[year].size(); };
      double S = 0.0;
      // A member without population still counts in S, so the other weights then add up to less
      // than 1: standard populations 30 and 70 with the second population 0 leave a single weight
      // of 0.3.
      for (uint32_t j = 0; j < members.GetNumElements(); ++j)
        if (valid(members[j])) S += stdPopulations[year][static_cast<size_t>(members[j])];
      double rate = 0.0;
      double variance = 0.0;
      for (uint32_t j = 0; j < members.GetNumElements(); ++j) {
        if (!valid(members[j])) continue;
        const size_t m = static_cast<size_t>(members[j]);
        const double P = populations[year][m];
        if (P <= 0.0) continue;
        const double weight = S > 0.0 ? stdPopulations[year][m] / S : 0.0;
        // Counts 10 and 20, populations 1000 and 4000, standard populations 1 and 3 and R = 100000
        // give weights 0.25 and 0.75 and a rate of 1000 * 0.25 + 500 * 0.75 = 625.
        rate += counts[year][m] / P * ratesPerN * weight;
        variance += counts[year][m] / (P * P) * weight * weight;
      }
      // The variance was summed without R, so R is applied once after the root; the example above
      // gives about 115.2.
      rates.push_back({rate, std::sqrt(variance) * ratesPerN});
    }
    out.push_back(std::move(rates));
  }
  return out;
}

// ---- clustering data path ------------------------------------------------------------

KnVector<knAdjustVarFormat> knCalculationHandler::CompressData(
    const std::vector<std::vector<std::vector<double>>>& rateRows,
    std::vector<std::vector<std::vector<double>>>& groupResults, KnString& errorText) const {
  // Sums each year's categories by the adjustment definitions in use, lets the compression merge
  // the definitions on those sums, then computes the merged groups' rates from the original rows.
  // The helpers are local, so the handler itself keeps nothing of the result.
  return KnWithCallpath("CompressData()", kClass, [&] {
    knClusterCompression compression(pSession_.get());
    const KnVector<knAdjustVarFormat> definitions = compression.GetDefinitionsInUse();
    knClusterCompression::YearGroupCounts sums(rateRows.size());
    for (size_t y = 0; y < rateRows.size(); ++y) {
      const auto& year = rateRows[y];
      sums[y].resize(definitions.GetNumElements());
      for (uint32_t d = 0; d < definitions.GetNumElements(); ++d) {
        const knAdjustVarFormat& definition = definitions.GetElement(d);
        knClusterCompression::Counts& sum = sums[y][d];
        for (uint32_t v = 0; v < definition.values.GetNumElements(); ++v) {
          const int32_t category = definition.values[v];
          // Definitions name categories by index, so one that does not fit this year's rows raises
          // instead of reading outside them.
          if (category < 0 || static_cast<size_t>(category) >= year.size())
            KnException::Generatef("The adjustment group %s names category %d, but year %d has %d categories.",
                                   kClass, definition.label.GetCString(), static_cast<int>(category),
                                   static_cast<int>(y + 1), static_cast<int>(year.size()));
          const std::vector<double>& row = year[static_cast<size_t>(category)];
          // A missing value keeps the sum missing.
          auto add = [](double& into, double value) {
            // This is the compression class's own missing mark, not the constant at the top.
            // Adding to it as a number could give a value that passes for a real sum.
            into = (into == knClusterCompression::kMissing || value == knClusterCompression::kMissing)
                       ? knClusterCompression::kMissing
                       : into + value;
          };
          add(sum.dCount, row[1]);
          add(sum.dPopulation, row[2]);
          add(sum.dStdPopulation, row[3]);
        }
      }
    }
    // One call sees the sums of all years and returns one list of groups, so every year is merged
    // in the same way.
    const KnVector<knAdjustVarFormat> groups = compression.CompressAgeGroups(sums, definitions);
    knClusterFormat merged;
    merged.formats = groups;
    KnVector<knClusterFormat> formats;
    formats.AddElement(merged);
    knCalculateRates rates(pSession_.get());
    // The numbers are the places of count, population and standard population within a category
    // row. The merged groups go in as a list with a single format.
    rates.ComputeAgeAdjRates_Clustering(rateRows, 1, 2, 3, formats);
    groupResults = rates.GetResultsByYear();
    // The groups are returned even when this text is set, so the caller must look at it before
    // using the results.
    errorText = rates.GetCohortErrorText();
    return groups;
  });
}

void knCalculationHandler::ProcessClusterCohortData(const std::vector<std::vector<std::vector<double>>>& groupResults,
                                                    int32_t groups, ClusterData& data) {
  KnWithCallpath("ProcessClusterCohortData()", kClass, [&] {
    const int32_t years = static_cast<int32_t>(groupResults.size());
    if (years < 1 || groups < 1) KnException::Generate("The cohort has no data for the clustering.", kClass);
    // Year-major rows {group, rate, SE, count, population, standard population}.
    std::vector<knCalculateRates::ValueList> yearMajor;
    for (const auto& year : groupResults) {
      // The reordering takes one group count for all years, so a year with more or fewer groups
      // would put rows under the wrong group.
      if (static_cast<int32_t>(year.size()) != groups)
        KnException::Generatef("A year has the rates of %d groups instead of %d.", kClass,
                               static_cast<int>(year.size()), static_cast<int>(groups));
      for (int32_t g = 0; g < groups; ++g) {
        const knCalculateRates::GroupRecord& r = year[static_cast<size_t>(g)];
        // A group record holds count, population, standard population, rate and error, so rate and
        // error move to the front here.
        yearMajor.push_back({static_cast<double>(g), r[3], r[4], r[0], r[1], r[2]});
      }
    }
    std::vector<knCalculateRates::ValueList> groupMajor;
    // Two years and two groups in the order y1g0, y1g1, y2g0, y2g1 become y1g0, y2g0, y1g1, y2g1,
    // so each group's years stand together.
    knCalculateRates().ReOrderForClustering(groupMajor, yearMajor, years, groups);
    data.matrix.ReSize(static_cast<int>(groupMajor.size()), 6);
    data.rowNames.clear();
    for (size_t i = 0; i < groupMajor.size(); ++i) {
      for (int c = 0; c < 6; ++c) data.matrix(static_cast<int>(i) + 1, c + 1) = groupMajor[i][static_cast<size_t>(c)];
      KnString name;
      // Each group fills as many consecutive rows as there are years, so the integer division
      // gives the group: with 10 years, row 25 (from 0) belongs to group 2.
      name << static_cast<int32_t>(i / static_cast<size_t>(years));
      data.rowNames.push_back(name);
    }
    // Checked before the narrowing below; the matrix and the row names are already filled when
    // this raises.
    if (years > INT16_MAX) KnException::Generate("The cohort has too many independent values.", kClass);
    data.years = static_cast<int16_t>(years);
  });
}
