/*
 * Checks what knReadData delivers to a run once the session is set up: the records of each cohort,
 * calculated rate fields, codes for text by-values, the variance-covariance table and the reading
 * progress. The cohort tests follow the order of a run: VerifyDelayRateCalc finds the cohorts,
 * ResetDataFile goes back to the start, and each ReadData then loads the next cohort and advances
 * the caller's index. The tests that need no verification pass a null writer.
 */
#include "input/knReadData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "InputFixture.h"
#include "core/KnException.h"
#include "core/KnFormat.h"
#include "results/knCalcHandler.h"

namespace {

using knReadDataTest = tkinput::InputTest;

// Gives a std::string, so that EXPECT_EQ compares the characters and not two pointers.
std::string Text(const KnString& s) { return s.GetCString(); }

// Jump and comparability ratio (t = 3) with delay and non-delay data and two
// by-groups: 2 x 2 x 2 cohorts.
TEST_F(knReadDataTest, JumpAndDelayCohortsRereadTheirByGroup) {
  // Columns: by, year, rate, its standard error, delay rate, its standard error. The values differ
  // between by-groups and between the two kinds of rate, so a record shows which by-group and
  // column it came from.
  knSession& session = MakeSession("d.csv",
                                   "1,2000,10,1,20,2\n1,2001,11,1,21,2\n1,2002,12,1,22,2\n"
                                   "2,2000,30,3,40,4\n2,2001,31,3,41,4\n2,2002,32,3,42,4\n",
                                   {{knSession::KV_INDEPENDENT, 2}, {knSession::KV_DEPENDENT, 3},
                                    {knSession::KV_STANDARD_ERROR, 4}, {knSession::KV_DELAY, 5},
                                    {knSession::KV_DELAY_SE, 6}},
                                   {1});
  session.SetInt(knSession::NV_JUMP_CR_MODEL, knSession::JC_JUMP_CR);
  session.SetInt(knSession::NV_DELAY_MODE, knSession::DELAY_AND_NON_DELAY);
  session.SetInt(knSession::NV_DELAY_DATA, 1);
  session.SetInt(knSession::NV_DEPVAR_TYPE, knSession::DV_CRUDE_RATE);
  session.SetInt(knSession::NV_MAX_KNOTS, 0);
  session.SetInt(knSession::NV_MIN_OBS_END, 0);
  session.SetInt(knSession::NV_MIN_OBS_BETWEEN, 0);
  session.SetDouble(knSession::NV_JUMP_LOCATION, 2001.0);
  session.SetDouble(knSession::NV_COMPARABILITY_RATIO, 2.0);
  session.SetDouble(knSession::NV_CR_VARIANCE, 0.0);
  session.AddByVarJump();
  session.AddByVarDelay();
  knCalcHandler writer(&session);
  knReadData reader(&session, &writer);
  KnString message;
  EXPECT_TRUE(reader.VerifyDelayRateCalc(message));
  ASSERT_EQ(reader.GetNumCohorts(), 8);
  EXPECT_EQ(writer.GetCombos().GetNumCombinations(), 8);

  reader.ResetDataFile();
  // ReadData raises the index before it returns, so a start at -1 makes the first cohort 0 and the
  // sixth 5. The by-group varies slowest: cohorts 0 to 3 reread the lines of by-group 1, cohorts 4
  // to 7 those of by-group 2.
  int32_t index = -1;
  for (int i = 0; i < 6; ++i) reader.ReadData(index);
  EXPECT_EQ(index, 5);
  const knInputRecords& records = reader.GetCohortRecords();
  ASSERT_EQ(records.GetNumElements(), 3u);
  // By-group 2, delay kind, comparability-ratio cohort: the delay rate and its
  // standard error are doubled (C = 2, V = 0) up to the jump location.
  EXPECT_EQ(Text(records[0][0]), "2");
  // 40 x 2 = 80 and 4 x 2 = 8 for 2000. The year 2001 equals the jump location and is still
  // scaled, 41 x 2 = 82, while 2002 lies behind it and keeps its text from the file.
  EXPECT_DOUBLE_EQ(std::stod(Text(records[0][4])), 80.0);
  EXPECT_DOUBLE_EQ(std::stod(Text(records[0][5])), 8.0);
  EXPECT_DOUBLE_EQ(std::stod(Text(records[1][4])), 82.0);
  EXPECT_EQ(Text(records[2][4]), "42");
  // The cohort after it starts by-group 2 again (non-delay jump cohort).
  reader.ReadData(index);
  // The non-delay rate is back to the file's 30, so the scaling of the previous cohort does not
  // carry over.
  EXPECT_EQ(index, 6);
  EXPECT_EQ(Text(reader.GetCohortRecords()[0][2]), "30");
}

TEST_F(knReadDataTest, CalculatedCrudeRateFields) {
  knSession& session = MakeSession("c.csv", "A,2000,5,1000\n",
                                   {{knSession::KV_INDEPENDENT, 2}, {knSession::KV_COUNT, 3},
                                    {knSession::KV_POPULATION, 4}, {knSession::KV_DEPENDENT, 3}},
                                   {1});
  // The rate and its standard error are computed from count and population and appended behind the
  // four fields of the file, as fields 4 and 5 counted from 0. This happens with constant variance
  // too.
  session.SetBool(knSession::NV_DEPVAR_CALCULATED, true);
  session.SetInt(knSession::NV_DEPVAR_TYPE, knSession::DV_CRUDE_RATE);
  session.SetInt(knSession::NV_HETEROSCEDASTICITY, knSession::HETER_CONSTANT);
  session.SetInt(knSession::NV_RATES_PER_N, 100000);
  session.SetInt(knSession::NV_MAX_KNOTS, 0);
  session.SetInt(knSession::NV_MIN_OBS_END, 0);
  session.SetInt(knSession::NV_MIN_OBS_BETWEEN, 0);
  knCalcHandler writer(&session);
  knReadData reader(&session, &writer);
  KnString message;
  // The result is not checked, since this test is about the fields of the single record that is
  // read afterwards.
  reader.VerifyDelayRateCalc(message);
  reader.ResetDataFile();
  int32_t index = -1;
  reader.ReadData(index);
  const knInputRecord& record = reader.GetCohortRecords()[0];
  ASSERT_EQ(record.GetNumElements(), 6u);
  // 5 / 1000 x 100,000 and sqrt(5) / 1000 x 100,000 = 223.60679774997...
  EXPECT_EQ(Text(record[4]), "      500.0000000000");
  EXPECT_EQ(Text(record[5]), "      223.6067977500");
}

TEST_F(knReadDataTest, TextByValuesGetCodesInOrderOfAppearance) {
  knSession& session = MakeSession("t.csv", "M,2000\n", {{knSession::KV_INDEPENDENT, 2}}, {1});
  knReadData reader(&session, nullptr);
  KnVector<int32_t> codes;
  for (const char* value : {"M", "F", "M"}) {
    knInputRecord fields;
    fields.AddElement(KnString(value));
    fields.AddElement(KnString("2000"));
    // One code comes back for each by-variable; element 0 belongs to the only one defined so far.
    // A repeated text must get its first code again: M, F, M gives 0, 1, 0.
    codes.AddElement(reader.GetByCodes(fields)[0]);
  }
  EXPECT_EQ(codes[0], 0);
  EXPECT_EQ(codes[1], 1);
  EXPECT_EQ(codes[2], 0);
  KnString whole;
  // The reader also records each new text in the by-variable's format, which lets a code be turned
  // back into its label.
  session.GetByVar(0).GetFormat()->GetWholeFormat(whole);
  EXPECT_EQ(Text(whole), "0=M\n1=F\n");
  knInputRecord shortLine;
  shortLine.AddElement(KnString(""));
  // A second by-variable needs a second field, which this one-field record lacks.
  session.AddByVar(session.GetVar(1));
  EXPECT_THROW(reader.GetByCodes(shortLine), KnException);
}

// Regression (issue 18): the matrix reader split space-delimited rows into
// one number and read a non-numeric field as 0.0.
TEST_F(knReadDataTest, Issue18MatrixFileSplitsOnBlanksAndRefusesText) {
  knSession& session = MakeSession("m.csv", "A,2000,1\n", {{knSession::KV_INDEPENDENT, 2}}, {1});
  // A run of blanks, or a tab next to a blank, separates two cells only once, and the empty line
  // adds no row: the table is 2 x 2.
  tktest::WriteFileBytes(PathOf("vcv.txt"), "1.0   0.5\n\n0.5\t 2.0\n");
  session.SetString(knSession::SV_VCV_FILE, PathOf("vcv.txt").c_str());
  session.SetInt(knSession::NV_VCV_DELIMITER, knSession::DELIM_SPACE);
  session.SetInt(knSession::NV_HETEROSCEDASTICITY, knSession::HETER_VCV_MATRIX);
  // The constructor loads the matrix, so the file name, delimiter and variance option must be set
  // in the session before it runs.
  knReadData reader(&session, nullptr);
  const KnVector<KnVector<double>>& table = reader.GetVarianceCovarianceTable();
  ASSERT_EQ(table.GetNumElements(), 2u);
  ASSERT_EQ(table[1].GetNumElements(), 2u);
  EXPECT_DOUBLE_EQ(table[0][1], 0.5);
  EXPECT_DOUBLE_EQ(table[1][1], 2.0);

  tktest::WriteFileBytes(PathOf("vcv.txt"), "1.0 0.5\n0.5 abc\n");
  try {
    // Overwriting the file needs a new reader to take effect. The message counts rows and columns
    // from 1, so the cell "abc" is row 2, column 2.
    knReadData bad(&session, nullptr);
    FAIL() << "a non-numeric cell must be reported";
  } catch (const KnException& e) {
    EXPECT_NE(std::string(e.GetErrorMessage()).find("row 2, column 2"), std::string::npos) << e.GetErrorMessage();
  }
  // A matrix file that does not exist also makes the constructor throw.
  session.SetString(knSession::SV_VCV_FILE, PathOf("none.txt").c_str());
  EXPECT_THROW(knReadData(&session, nullptr), KnException);
}

TEST_F(knReadDataTest, ProgressStepAndEmptyFile) {
  // The file holds 1001 bytes: 1000 digits and the line end. Q is this size divided by the length
  // of the line passed in, 1001 / 100 = 10 in whole numbers.
  knSession& session = MakeSession("p.csv", std::string(1000, '1') + "\n", {{knSession::KV_INDEPENDENT, 1}}, {});
  knReadData reader(&session, nullptr);
  reader.OpenInputFile(false);
  EXPECT_EQ(reader.GetPercentageFileReadComplete(KnString(std::string(100, 'x'))), 10);  // Q = 10: 10 % a line
  // The percentage adds up over the calls, and one short line is too little to move it on from 10.
  EXPECT_EQ(reader.GetPercentageFileReadComplete(KnString("x")), 10);                   // Q = 1001: 10 lines a %
  reader.CloseInputFile();
  tktest::WriteFileBytes(path_, "");
  try {
    reader.GetPercentageFileReadComplete(KnString("x"));
    FAIL();
  } catch (const KnException& e) {
    // An empty file leaves no size to take a share of; it is reported by an exception of level
    // Warning.
    EXPECT_EQ(e.GetLevel(), KnException::Warning);
  }
}

}  // namespace
