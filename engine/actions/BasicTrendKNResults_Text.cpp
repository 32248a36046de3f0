// Text renderings of a basic fit for diagnostics: the whole record, the
// difference blocks of the special AAPC methods and the table cells of the
// fit's estimates.

#include <cmath>
#include <cstdio>
#include <string>

#include "engine/actions/BasicTrendKNResults.h"
#include "engine/regmodel/EngineMemberGuard.h"

namespace {
constexpr const char* kClass = "BasicTrendKNResults";

// text padded with blanks and cut to width characters.
std::string Cell(const std::string& text, size_t width) {
  std::string s = text;
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s.substr(0, width);
}

// Goes through KnString's own operator, so a number in a cell gets the same format as one streamed
// straight into the output.
template <class T>
std::string Str(T value) {
  KnString s;
  s << value;
  return s.GetCString();
}

// Scientific form with six digits after the point. The longest finite double takes 13 characters,
// such as -1.797693e+308, so a value and its comma fit the 20-character cells of SpecialLine.
std::string Sci(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%e", value);
  return buffer;
}

// "\n" label (55 characters) "   :   " value
template <class T>
void Labelled(KnString& out, const char* label, T value) {
  out << "\n" << Cell(label, 55).c_str() << "   :   " << value;
}

// With exponentiate set, each entry is printed as e^v while the vector itself stays unchanged. An
// empty vector adds nothing, so the caller's line then ends after its heading.
void List(KnString& out, const kn::ColumnVector& v, bool exponentiate = false) {
  for (int32_t i = 1; i <= v.Nrows(); ++i) {
    if (i > 1) out << ", ";
    out << (exponentiate ? std::exp(v(i)) : v(i));
  }
}

// Values joined by "," (the nine-entry statistics vectors).
void CommaList(KnString& out, const kn::ColumnVector& v) {
  for (int32_t i = 1; i <= v.Nrows(); ++i) {
    if (i > 1) out << ",";
    out << v(i);
  }
}

// Flattens the groups into one list: groups count from 0, the entries of a group from 1. A flag
// rather than the index decides on the separator, because the comma must also stand between the
// last entry of one group and the first of the next, and an empty group must not leave one behind.
void GroupList(KnString& out, const OneDimensionArray<kn::ColumnVector>& a, bool exponentiate) {
  bool first = true;
  for (int32_t g = 0; g < a.Size.Dimension1; ++g)
    for (int32_t i = 1; i <= a[g].Nrows(); ++i) {
      if (!first) out << ", ";
      first = false;
      out << (exponentiate ? std::exp(a[g](i)) : a[g](i));
    }
}

// Rows of an APC or AAPC table: cells of 14 characters joined by ",".
void TableRows(KnString& out, const kn::Matrix& m) {
  for (int32_t r = 1; r <= m.Nrows(); ++r) {
    out << "\n   -------- : ";
    for (int32_t c = 1; c <= m.Ncols(); ++c) {
      if (c > 1) out << ",";
      out << Cell(Str(m(r, c)), 14).c_str();
    }
  }
}

// One line of 20-character cells: each value and a comma, the last without.
template <class F>
void SpecialLine(KnString& out, int32_t cols, F value) {
  // The comma joins the text before padding, so it sits against the value and the blanks follow
  // it. Adding it after Cell would push each later column one character to the right.
  for (int32_t j = 1; j <= cols; ++j) out << Cell(value(j) + (j < cols ? "," : ""), 20).c_str();
  out << "\n";
}

// Headings in the column order of mSpecialAAPC. They carry their own commas because the header is
// built with Cell directly and not with SpecialLine. The number of value columns comes from the
// matrix, so a change to its columns has to be repeated here.
const char* const kSpecialNames[11] = {"TBeg,",       "TEnd,",       "Trend,",       "dSETrend,",
                                       "dDF,",        "AAPCValue,",  "AAPCLower,",   "AAPCUpper,",
                                       "AAPCNotZero,", "statistic,", "p-value"};

}  // namespace

// Replaces whatever out held and then appends block after block. Of the values printed, logFlag
// changes just the predicted Y; the estimates, errors and tables appear as stored.
void BasicTrendKNResults::formOutPutString(KnString& out, int32_t logFlag) {
  RunEngineMember(kClass, "formOutPutString", [&] {
    out = "\n--- Results of Basic TrendKnot Model ---";
    Labelled(out, "   -----The number of TrendKnots", lKNNum);
    Labelled(out, "   -----The number of fixed columns of X (lMBETA)", lMBETA);
    Labelled(out, "   -----The least square error", dRSS);
    Labelled(out, "   -----Exact fit or not?", bPerfectFit);
    Labelled(out, "   -----BIC value if applicable", dBIC);
    Labelled(out, "   -----Degree of Freedom", dDegreeFreedom);
    Labelled(out, "   -----Number of parameters", lNumParam);
    Labelled(out, "   -----Mean square error", dMSE);
    Labelled(out, "   -----dPhi", dPhi);

    out << "\n   -----Parameters of the Model --- \n   -------- : ";
    List(out, cvBetaDelta);
    out << "\n   -----TrendKnots of the Model --- \n   -------- : ";
    List(out, cvTau);

    out << "\n   -----CI of trendknots        --- \n   -------- : ";
    // Column j belongs to trendknot j. Row 2 of mLimitsCI holds the lower limit and row 1 the
    // upper, hence the reversed row order here; formFitResultLines reads the rows the same way.
    for (int32_t j = 1; j <= cvTau.Nrows(); ++j) {
      if (j > 1) out << ", ";
      out << "(KN Index: " << j << ", LCI: " << mLimitsCI(2, j) << ", UCI: " << mLimitsCI(1, j) << ")";
    }

    out << "\n   -----Jump point of trendknots        --- \n   -------- : ";
    out << "Is it jump model?: " << (actionOptions.lJumpModel != 0 ? "Yes" : "No")
        << "        --- \n   -------- : ";
    out << "The jump Point: " << actionOptions.dJumpPoint << "        --- \n   -------- : ";
    const char* tail = " and SE, (t, pvalue), (LowerCI(Z), UpperCI(Z)), IndicatorOfNotZero (1:NotZero, 0:Zero),dDF, dAlpha: (";
    // Nine entries match the caption: estimate, SE, t, p-value, two limits, indicator, degrees of
    // freedom and alpha. A vector of another length has its block left out.
    if (cvJumpGammaInfo.Nrows() == 9) {
      out << "Gamma" << tail;
      CommaList(out, cvJumpGammaInfo);
      out << ")";
    }
    if (cvJumpInterceptInfo.Nrows() == 9) {
      out << "cvJumpInterceptInfo" << tail;
      CommaList(out, cvJumpInterceptInfo);
      out << ")";
    }
    // The ratio has its own caption because its indicator refers to one, not to zero.
    if (cvJumpCompRatio.Nrows() == 9) {
      out << "cvJumpCompRatio and SE, (t, pvalue), (LowerCI(Z), UpperCI(Z)), IndicatorOfNotOne (1:NotOne, "
             "0:One),dDF, dAlpha: (";
      CommaList(out, cvJumpCompRatio);
      out << ")";
    }

    out << "\n   -----Predicted Y of the Model --- \n   -------- : ";
    // With logFlag 1 the predictions are taken back from the log scale by e^y. The errors below
    // stay on the scale of the model.
    GroupList(out, capcvPredY, logFlag == 1);
    out << "\n   -----Errors of the Model --- \n   -------- : ";
    GroupList(out, capcvErrors, false);

    Labelled(out, "   -----dAlpha", dAlpha);
    Labelled(out, "   -----dKNSigLevel", dKNSigLevel);
    Labelled(out, "   -----dAPCSigLevel", dAPCSigLevel);
    Labelled(out, "   -----dAAPCSigLevel", dAAPCSigLevel);

    out << "\n   ----- X values in the observation:  --- lNumObs=" << cvObsX.Nrows() << "\n   -------- : ";
    List(out, cvObsX);
    out << "\n   ----- Grid values in the observation:  --- lNumGrids=" << cvGridX.Nrows() << "\n   -------- : ";
    List(out, cvGridX);
    out << "\n   ----- Degree of freedon used in APC and parameter calculations:  ---dDF="
        << paramResults.dDegreeFreedom;

    out << "\n   ----- APC:  --- lNumAPCs=" << mAPC.Nrows()
        << "\n   -------- : TBeg,         TEnd,          Slope,         dSE,           APCValue,      APCLower,      "
           "APCUpper,      APCNotZero";
    TableRows(out, mAPC);
    out << "\n   ----- AAPC:  --- lNumAAPCs=" << mAAPC.Nrows()
        << "\n   -------- : TBeg,         TEnd,          Slope,         dSE,           AAPCValue,      AAPCLower,      "
           "AAPCUpper,      AAPCNotZero";
    TableRows(out, mAAPC);

    const int32_t rows = mSpecialAAPC.Nrows();
    const int32_t cols = mSpecialAAPC.Ncols();
    out << "\n   ----- Special AAPCs:  --- lNumSpecialAAPCs=" << rows << "\n";
    KnString header;
    for (const char* name : kSpecialNames) header << Cell(name, 20).c_str();
    header << "\n";
    out << header;
    // The table stacks one block of R rows per method. With 30 rows and 10 methods R is 3, so rows
    // 1, 4 and 7 open methods 1, 2 and 3. Without methods R is 0, which skips the modulo below and
    // leaves the difference blocks with just their headers.
    const int32_t R = lNumSpecialAAPCMethods > 0 ? rows / lNumSpecialAAPCMethods : 0;
    for (int32_t i = 1; i <= rows; ++i) {
      if (R > 0 && (i - 1) % R == 0) out << " --- AAPC Method=" << (i - 1) / R + 1 << " --- \n";
      SpecialLine(out, cols, [&](int32_t j) { return Str(mSpecialAAPC(i, j)); });
    }
    // Method numbers count from 1, and a nonzero R requires the table to hold blocks up to method
    // 9 here.
    const int32_t pairs[4][2] = {{2, 9}, {9, 7}, {2, 7}, {4, 7}};
    for (const auto& pr : pairs) {
      out << "\n   ----- Special AAPCs:  --- Difference between Method " << pr[0] << " and Method " << pr[1]
          << "\n";
      out << header;
      for (int32_t i = 1; i <= R; ++i)
        SpecialLine(out, cols, [&](int32_t j) {
          // Row i of method m is (m - 1) R + i. With R = 3, the first line of the pair 2 and 9 is
          // row 4 minus row 25. The subtraction runs over all columns, including the range ends,
          // which give zero where both methods used the same range.
          return Sci(mSpecialAAPC((pr[0] - 1) * R + i, j) - mSpecialAAPC((pr[1] - 1) * R + i, j));
        });
    }
    out << getStringCompAAPCValues(lNumSpecialAAPCMethods, mSpecialAAPC, header, 5);
    out << getStringCompAAPCValues(lNumSpecialAAPCMethods, mSpecialAAPC, header, 6);

    out << "Interval information: --- \n";
    for (int32_t i = 0; i < castrIntervalLabels.Size.Dimension1; ++i)
      out << " ---- Interval Index:" << i << castrIntervalLabels[i] << " --- \n";
  });
}

// Compares one method with method 10, row by row, and returns the block as text. The table must be
// stacked by method in equal blocks, with at least ten of them when it has rows to compare.
KnString BasicTrendKNResults::getStringCompAAPCValues(int32_t numberOfMethods, kn::Matrix& specialTable,
                                                      KnString& header, int32_t method) {
  return RunEngineMember(kClass, "getStringCompAAPCValues", [&] {
    const int32_t R = numberOfMethods > 0 ? specialTable.Nrows() / numberOfMethods : 0;
    KnString out("\n   ----- Special AAPCs:  --- Difference between Method ");
    out << method << " and Method " << 10 << "\n";
    out << header;
    for (int32_t i = 1; i <= R; ++i)
      SpecialLine(out, specialTable.Ncols(), [&](int32_t j) {
        // 9 R + i is row i of the tenth block. For method 5 and R = 3, the first line is row 13
        // minus row 28.
        return Sci(specialTable((method - 1) * R + i, j) - specialTable(9 * R + i, j));
      });
    return out;
  });
}

// Builds one line per curve or trendknot, whichever are more, each starting as a copy of prefix.
// Cells without a value for that line keep the prefix's content, so prefix must already reach
// index 30.
void BasicTrendKNResults::formFitResultLines(const OneDimensionArray<KnString>& prefix,
                                             OneDimensionArray<OneDimensionArray<KnString> >& lines) {
  RunEngineMember(kClass, "formFitResultLines", [&] {
    const int32_t curves = lMBETA - 1;
    // With lMBETA = 2 and three trendknots there is one curve but three rows; rows 2 and 3 then
    // carry no curve cells.
    const int32_t rows = curves > lKNNum ? curves : lKNNum;
    lines._release_AllocatedStorage();
    lines._allocate_Storage_To_Pointer(OneDimensionSize(rows));
    auto text = [](auto value) {
      KnString s;
      s << value;
      return s;
    };
    for (int32_t r = 1; r <= rows; ++r) {
      OneDimensionArray<KnString>& row = lines[r - 1];
      row = prefix;
      row[17] = text(paramResults.dDegreeFreedom);
      // The comparison is false for infinity and for not-a-number, so in both cases the cell keeps
      // what prefix gave it.
      if (dBIC < INFINITY) row[18] = text(dBIC);
      // Row 1 of the standard parameters differs by curve and is read from the curve's own matrix,
      // while the cells further down read the matrix of the first curve.
      if (r <= curves) {
        const kn::Matrix& stdp = paramResults.capmStandardPara[r - 1];
        row[19] = text(r);
        row[20] = text(stdp(1, 1));
        row[21] = text(stdp(1, 2));
      }
      // Row 2 is reported once, on the first line, and not repeated for the other curves.
      if (r == 1) {
        const kn::Matrix& stdp = paramResults.capmStandardPara[0];
        row[22] = text(stdp(2, 1));
        row[23] = text(stdp(2, 2));
      }
      // The trendknot rows follow the first two rows of the matrix, so trendknot 1 reads row 3 and
      // trendknot r needs at least r + 2 rows.
      if (r <= lKNNum) {
        const kn::Matrix& stdp = paramResults.capmStandardPara[0];
        row[24] = text(r);
        row[25] = text(cvTau(r));
        row[26] = text(mLimitsCI(2, r));
        row[27] = text(mLimitsCI(1, r));
        row[28] = text(stdp(r + 2, 1));
        row[29] = text(stdp(r + 2, 2));
      }
      row[30] = text(dRSS);
    }
  });
}
