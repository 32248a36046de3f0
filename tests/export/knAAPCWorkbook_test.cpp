/*
 * Checks that the AAPC worksheet carries the same fields as the AAPC text export. One stored AAPC
 * is saved to an output file, which a handler reads back. That handler feeds the text export first
 * and then the workbook export, both with the same options. An external Python script turns the
 * finished workbook into plain text, so cell types and values can be compared exactly.
 */
#include "export/knAAPCWorkbook.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/KnMatrix.h"
#include "export/knAAPCExport.h"
#include "export/knWriteExcel.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "results/knTable.h"
#include "session/DataExportOptions.h"
#include "session/OutputDisplayOptions.h"
#include "session/knAAPCRanges.h"
#include "session/knSession.h"
#include "support/SessionOverData.h"
#include "support/TkTestSupport.h"

namespace {

class knAAPCWorkbookTest : public tktest::TempDir {};

// The AAPC rows of the text file, one field per cell: quoted fields lose
// their quotes, whole numbers become numbers (read back with openpyxl).
TEST_F(knAAPCWorkbookTest, TheSheetHoldsTheFieldsOfTheTextFile) {
  knSession s;
  tktest::UseTwoRowDataFile(s, PathOf("data.csv"));
  // With this interval method the export shows "." for the test statistic, although 3.5 is stored
  // below.
  s.SetInt(knSession::NV_CI_METHOD, knSession::CI_EMPIRICAL_QUANTILE);
  knAAPCRanges ranges;
  ranges.SetFullRange(true);
  s.SetAAPCRanges(ranges);
  knCalcData r;
  knTable t;
  kn::Matrix g(11, 3);
  // The first column runs from 2000 (i = 1) to 2010 (i = 11), the same years as the AAPC range
  // added below.
  for (int i = 1; i <= 11; ++i) g(i, 1) = 1999 + i;
  t.SetGraphMatrix(g);
  t.AddAAPC(2000, 2010, 1.25, 0.5, 2.0, true, 3.5, 0.001);
  t.GetAAPC(0).SetHasValidRange(true);
  r.AddModel(t);
  r.SetBestFit(0);
  const std::string output = PathOf("out.kno");
  tktest::WriteRecordsOutput(s, output, {r});
  knCalcHandler handler(output.c_str(), nullptr);
  OutputDisplayOptions& display = handler.GetOutputDisplayOptions();
  // The precisions set the digits seen in both outputs: 0.5 becomes 0.50 with two decimals, and
  // the years get none.
  display.SetInt(OutputDisplayOptions::OO_MODEL_AAPC_PREC, 2);
  display.SetInt(OutputDisplayOptions::OO_TREND_PVALUE_PREC, 3);
  display.SetInt(OutputDisplayOptions::OO_MODEL_SEGMENT_RANGE_PREC, 0);
  const DataExportOptions options(DataExportOptions::BEST_FIT_MODEL_ONLY, DataExportOptions::LINE_CRLF,
                                  DataExportOptions::MISSING_PERIOD, DataExportOptions::FIELD_COMMA,
                                  DataExportOptions::BYVAR_QUOTED_LABELS, DataExportOptions::EXPORT_TEXT_FILES, 0,
                                  false, false, false, false, false, false, 0, 0, false, true);
  const std::string text = PathOf("aapc.txt");
  Trendknot_MS_ExcelFuncs::WriteAAPCExport(handler, text.c_str(), options);
  // Pinning the text first gives the sheet a known reference: each field here should reappear as
  // one cell below.
  EXPECT_EQ(tktest::ReadFileBytes(text),
            "\"Trendknot Model\",\"AAPC Index\",\"Start Obs\",\"End Obs\",\"AAPC\",\"AAPC C.I. Low\",\"AAPC C.I. "
            "High\",\"Statistically Significant (0=No  1=Yes)\",\"Test Statistic\",\"P-Value\"\r\n"
            "\"0\",0,\"Full Range\",2000,2010,1.25,0.50,2.00,1,.,0.001\r\n");

  const std::string book = PathOf("aapc.xlsx");
  knWriteExcel workbook(handler.GetSession());
  ASSERT_TRUE(workbook.StartExcelFile(book));
  workbook.NewWorkSheet("AAPCs");
  Trendknot_MS_ExcelFuncs::WriteAAPCExportWithExcel(handler, "", options, workbook);
  // The workbook has to be finished before the script, a separate process, opens it.
  workbook.FinishExcelFile();
  const std::string command = "/usr/bin/python3 '" + tktest::DataPath("tools/workbook_readback.py") + "' '" + book +
                              "' > '" + PathOf("book.txt") + "'";
  // A failed script stops the test here, with the command shown, instead of comparing a missing or
  // partial listing.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  // Each line gives cell, type (s for text, n for number), number format and value. The quoted "0"
  // arrives as a number once its quotes are gone, while 1.25 and 0.50 stay text and so keep their
  // written decimals.
  EXPECT_EQ(tktest::ReadFileBytes(PathOf("book.txt")),
            "## AAPCs\n"
            "A1\ts\tGeneral\tTrendknot Model\n"
            "B1\ts\tGeneral\tAAPC Index\n"
            "C1\ts\tGeneral\tStart Obs\n"
            "D1\ts\tGeneral\tEnd Obs\n"
            "E1\ts\tGeneral\tAAPC\n"
            "F1\ts\tGeneral\tAAPC C.I. Low\n"
            "G1\ts\tGeneral\tAAPC C.I. High\n"
            "H1\ts\tGeneral\tStatistically Significant (0=No  1=Yes)\n"
            "I1\ts\tGeneral\tTest Statistic\n"
            "J1\ts\tGeneral\tP-Value\n"
            "A2\tn\tGeneral\t0\n"
            "B2\tn\tGeneral\t0\n"
            "C2\ts\tGeneral\tFull Range\n"
            "D2\tn\tGeneral\t2000\n"
            "E2\tn\tGeneral\t2010\n"
            "F2\ts\tGeneral\t1.25\n"
            "G2\ts\tGeneral\t0.50\n"
            "H2\ts\tGeneral\t2.00\n"
            "I2\tn\tGeneral\t1\n"
            "J2\ts\tGeneral\t.\n"
            "K2\ts\tGeneral\t0.001\n");
}

}  // namespace
