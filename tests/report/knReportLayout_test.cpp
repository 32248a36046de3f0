/*
 * Builds the CohortBase report from made-up feeds, writes it as a PDF and checks the result from
 * outside with pdfinfo, pdftotext and pdfimages. A test fills the fixture's feeds and parameters
 * first, then saves or renders, then reads the PDF back, because the reading helpers work on
 * whichever file was written last. Page texts and expected texts both have their runs of blanks
 * reduced to one, so checks depend on words and their order and not on column spacing.
 */
#include "report/knReportLayout.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPageRanges>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/KnException.h"
#include "report/ReportTestFeeds.h"
#include "report/knReportPdfFile.h"
#include "support/TkTestSupport.h"

namespace {

using namespace ReportFeeds;
using ReportDefinitions::CohortBase;

// Collects only the standard output of the command. The exit status is dropped, so a tool that
// cannot run gives empty or short text instead of an error of its own; a failing check that
// expects text may therefore mean that the tool is not installed.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  // fread does not end the buffer with a zero byte, so each chunk is appended with its length; a
  // count of 0 means end of output and stops the loop.
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// A graph picture as the graph renderer makes them: 765 x 431 PNG bytes.
Bytes GraphPng() {
  // The size matters: the graph picture test looks for exactly 765 and 431 in the pdfimages
  // listing.
  QImage image(765, 431, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setPen(QPen(Qt::blue, 3));
  painter.drawLine(40, 400, 380, 150);
  painter.drawLine(380, 150, 740, 60);
  painter.setPen(QPen(Qt::black, 1));
  // With a pen one pixel wide the outline covers one pixel more than the given width and height,
  // so 764 x 430 reaches pixel columns 0 to 764 and rows 0 to 430, the whole border of the image.
  painter.drawRect(0, 0, 764, 430);
  // The painter has to finish before the image is encoded, because it is still attached to the
  // image until then.
  painter.end();
  QByteArray png;
  QBuffer buffer(&png);
  // QImage::save needs a device that is open for writing; the encoded bytes land in png through
  // the buffer.
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return Bytes(png.begin(), png.end());
}

// The defaults describe a good cohort 0 with one trendknot and ten data rows, so tests that only
// need some ordinary entry pass {}.
struct EntrySpec {
  int cohort = 0;
  int model = 1;
  std::string label = "Both Sexes";
  bool good = true;
  std::string footnote;
  int data_rows = 10;
  // Values that belong to this entry alone. They travel with its header entry, apart from the
  // report-wide parameters_ of the fixture.
  EntryParameters parameters;
};

// Fills every section's feeds for one header entry, as the report window does.
void AddEntry(ReportDataSources& s, const EntrySpec& e) {
  // Every feed call below passes the same c, k, -1, -1, 1. A row added with other values would not
  // carry the key of this header entry.
  const int c = e.cohort, k = e.model;
  // For k = 1 a good entry reads "Number of Trendknots:  1 (Final Selected Model)"; a bad one
  // reads NA whatever k is. The double blank is harmless to checks made through Contains, which
  // squashes it.
  const std::string model_label =
      e.good ? "Number of Trendknots:  " + std::to_string(k) + " (Final Selected Model)" : "Number of Trendknots:  NA";
  s.cohort_entries.AddCohortID(c, k, Text((e.good ? "" : "** ") + e.label), Text(model_label), Text(e.footnote),
                               e.good, -1, -1, 1, Text(""), e.parameters);
  s.graph_images.AddImage(c, k, -1, -1, 1, GraphPng(), Text(""), Text(" "));
  // The index is appended to "12.5", which gives each row a rate text of its own: row 0 has 12.50,
  // row 9 has 12.59 and, with 120 rows, row 119 has 12.5119. The long table test counts the first
  // and last of these. Row 5, x value 1995, is the one that carries the "^" mark.
  for (int i = 0; i < e.data_rows; ++i) {
    const std::string x = std::to_string(1990 + i);
    s.data_point_texts.AddDataPoint(c, k, -1, -1, 1, Text(e.label), Text(" "), Text(""), Text(" "), Text(x),
                                    Text("12.5" + std::to_string(i)), Text("0.41"), Text("12.61"),
                                    Text(i == 5 ? "^" : ""), Text("-1.2*"), Text(""), Text(""), Text(""), Text(""),
                                    Text(""), Text(""), Text(""), Text(""), Text(""), Text(""));
  }
  const Text cohort(e.label);
  s.model_statistics.AddModelStatisticItem(c, k, -1, -1, 1, cohort, Text(std::to_string(k)), Text("33"), Text("5"),
                                           Text("28"), Text("0.0213"), Text("0.00076"), Text("0.0"));
  // One row per trendknot, so an entry with model 0 adds nothing to either trendknot feed.
  for (int j = 1; j <= k; ++j) {
    s.model_est_trendknots.AddEstKNItem(c, k, -1, -1, 1, cohort, Text(std::to_string(j)), Text("2001"),
                                        Text("1998"), Text("2004"));
    s.trend_trendknots.AddEstKNItem(c, k, -1, -1, 1, cohort, Text(std::to_string(j)), Text("2001"), Text("1998"),
                                    Text("2004"));
  }
  for (const char* parameter : {"Intercept 1", "Slope 1", "Slope 2"}) {
    s.standard_parameterization.AddStndParamItem(c, k, -1, -1, 1, cohort, Text(parameter), Text("2.51"),
                                                 Text("0.01"), Text("251.0"), Text("< 0.001"));
    s.general_parameterization.AddGenParamItem(c, k, -1, -1, 1, cohort, Text(parameter), Text("-41.2"),
                                               Text("2.2"), Text("-18.7"), Text("< 0.001"));
  }
  for (const char* parameter : {"Intercept 1", "Slope 1", "Slope 2", "Intercept 2"}) {
    // The matrix feeds take twenty values per row, as many as the widest matrix test asks for with
    // ten intercept and ten slope columns. Only positions 0, 1, 10 and 11 are filled here; the
    // others stay empty texts.
    std::vector<Text> v(20, Text(""));
    v[0] = Text("1.0");
    v[1] = Text("0.52");
    v[10] = Text("-0.33");
    v[11] = Text("0.71");
    s.correlation_matrix.AddCorrMatrixBetaItem(c, k, -1, -1, 1, cohort, Text(parameter), v[0], v[1], v[2], v[3], v[4],
                                               v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14], v[15],
                                               v[16], v[17], v[18], v[19]);
    s.covariance_matrix.AddCovarMatrixBetaItem(c, k, -1, -1, 1, cohort, Text(parameter), v[0], v[1], v[2], v[3],
                                               v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14],
                                               v[15], v[16], v[17], v[18], v[19]);
  }
  // This loop starts at 0 and so adds k + 1 rows, since k trendknots split a trend into k + 1
  // segments: one trendknot gives segments 1 and 2, and no trendknots still gives one.
  for (int j = 0; j <= k; ++j)
    s.apc.AddTrendAPCItem(c, k, -1, -1, 1, cohort, Text(std::to_string(j + 1)), Text("1990"), Text("2001"),
                          Text("-1.2*"), Text("-1.5"), Text("-0.9"), Text("-8.1"), Text("< 0.001"),
                          Text("* Indicates APC significance"), Text("Test Statistic (t)"), Text("Prob > |t|"));
  s.aapc.AddTrendAAPCItem(c, k, -1, -1, 1, cohort, Text("Full Range"), Text("1990"), Text("2022"), Text("-0.8*"),
                          Text("-1.0"), Text("-0.6"), Text("-7.7"), Text("< 0.001"), Text("* AAPC footnote"),
                          Text("Test Statistic ~"), Text("P-Value ~"));
  s.permutation_tests.AddPermTestNumKNItem(c, k, -1, -1, 1, cohort, Text("1"), Text("0"), Text("3"), Text("2"),
                                           Text("27"), Text("4499"), Text("0.0002"), Text("0.0167"),
                                           Text("^ Final Selected Model footnote"));
  s.model_selection_methods.AddModelSelectionMethodItem(c, k, -1, -1, 1, cohort, Text("Permutation Test"), Text(""),
                                                        Text(""), Text(""), Text("28"), Text(""), Text(""),
                                                        Text(""), Text(""));
  // The BIC row is added beside the permutation row for every entry. Which of the two tables
  // appears is up to the report parameters, and that is what the section tests check.
  s.bic_tests.AddBICTestNumKNItem(c, k, -1, -1, 1, cohort, Text("1"), Text("0"), Text("33"), Text("2"), Text("31"),
                                  Text("0.5"), Text("-5.1"), Text("-4.9"), Text(""), Text(""), Text(""),
                                  Text("BIC footnote"), Text("BIC"));
}

// Drops a blank that follows another blank, so "Trendknots:  1" becomes "Trendknots: 1". Line
// breaks are kept, which means a text that the PDF spreads over two lines does not match a
// one-line expectation.
std::string Squash(const std::string& text) {
  std::string out;
  for (char ch : text)
    if (!(ch == ' ' && !out.empty() && out.back() == ' ')) out += ch;
  return out;
}

// Holds the inputs of one report and the path of the PDF made from them. Save sets path_, and
// PdfPages, PageText and AllText read it, so they are meaningful only after a save or after a test
// has set path_ and rendered by itself.
class knReportLayoutTest : public tktest::TempDir {
 protected:
  // Saves the report and returns its page count.
  int Save(const std::string& name) {
    path_ = PathOf(name);
    knReportLayout::Options options;
    // A fixed date keeps the page header the same on each run, so tests can look for it literally.
    options.date_text = "12/27/2026";
    const int pages = knReportPdfFile::Save(CohortBase(), sources_, parameters_, path_, options);
    // When TK_REPORT_KEEP_DIR is set, the PDF is also copied there under the test's file name, for
    // looking at by eye. A name that is saved repeatedly, such as case.pdf, leaves only its last
    // copy.
    if (const char* keep = std::getenv("TK_REPORT_KEEP_DIR"))
      Shell("cp '" + path_ + "' '" + std::string(keep) + "/" + name + "'");
    return pages;
  }
  // Takes the number after "Pages:" in the pdfinfo output; the 6 is the length of that word with
  // its colon, and atoi skips the blanks that follow. Returns -1 when the line is absent, which no
  // real page count equals.
  int PdfPages() {
    const std::string info = Shell("pdfinfo '" + path_ + "'");
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
  }
  // Runs of blanks become one space (pdftotext's layout spreads them).
  std::string PageText(int page) {
    // The same number as first and last page limits the output to one page, counted from 1 within
    // the file. The closing "-" sends the text to standard output, where Shell picks it up.
    return Squash(Shell("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + path_ +
               "' -"));
  }
  std::string AllText() { return Squash(Shell("pdftotext -layout '" + path_ + "' -")); }

  ReportDataSources sources_;
  // Starts from the set in which the sections are switched on; tests overwrite single values
  // before they save.
  std::map<std::string, std::string> parameters_ = tktest::AllSectionsParameters();
  std::string path_;
};

// Blanks in the expected text are squashed as in the page texts.
bool Contains(const std::string& text, const std::string& part) {
  // Only the expected part is squashed here, so text must already be. PageText and AllText return
  // it that way; raw tool output is wrapped in Squash by the caller.
  return text.find(Squash(part)) != std::string::npos;
}

// Counts matches that do not overlap, since each search resumes behind the previous hit. The part
// must not be empty, because the search would then never move on.
int Count(const std::string& text, const std::string& part) {
  int n = 0;
  const std::string squashed = Squash(part);
  for (size_t at = text.find(squashed); at != std::string::npos; at = text.find(squashed, at + squashed.size())) ++n;
  return n;
}

TEST_F(knReportLayoutTest, SessionBlockComesFirstAndTheCohortsStartOnTheNextPage) {
  sources_.session_info.AddSessionInfo(tktest::SessionItem({"Sex", "Race"}));
  AddEntry(sources_, {});
  const int pages = Save("session.pdf");
  EXPECT_EQ(PdfPages(), pages);
  // 792 x 612 points at 72 points per inch is 11 x 8.5 inches, letter paper in landscape.
  EXPECT_TRUE(Contains(Squash(Shell("pdfinfo '" + path_ + "'")), "Page size: 792 x 612 pts (letter)"));
  const std::string first = PageText(1);
  EXPECT_TRUE(Contains(first, "Session Parameters"));
  EXPECT_TRUE(Contains(first, "Input File Name:"));
  EXPECT_TRUE(Contains(first, "Sex // Race"));
  // The footer is the page number, " of " and the page count.
  EXPECT_TRUE(Contains(first, "1 of " + std::to_string(pages)));
  EXPECT_FALSE(Contains(first, "Page 1 of"));
  EXPECT_TRUE(Contains(first, "Trendknot - 5.4.0"));
  EXPECT_TRUE(Contains(first, "12/27/2026"));
  EXPECT_TRUE(Contains(first, "Job Submitted:  12/27/2026 09:00:00"));
  // The entry heading must be absent from page 1 and present on page 2; together the two checks
  // prove the page break between session block and cohorts.
  EXPECT_FALSE(Contains(first, "Number of Trendknots:  1"));
  // Hidden by their conditions: no delay variable (null), a method that is the
  // permutation test shows its options.
  EXPECT_FALSE(Contains(first, "Delay Variable:"));
  EXPECT_TRUE(Contains(first, "Permutation Test Options:"));
  EXPECT_TRUE(Contains(PageText(2), "Number of Trendknots:  1 (Final Selected Model)"));
  EXPECT_FALSE(Contains(AllText(), "Dummy Title 2"));
}

TEST_F(knReportLayoutTest, SessionPrintWithoutEntriesHoldsTheSessionBlockOnly) {
  sources_.session_info.AddSessionInfo(tktest::SessionItem({}));
  parameters_["sJobSubmitted"] = " ";
  // No entry was added, so the session block must not be followed by an empty cohort page.
  EXPECT_EQ(Save("session_only.pdf"), 1);
  const std::string text = PageText(1);
  EXPECT_TRUE(Contains(text, "No by variables"));
  EXPECT_TRUE(Contains(text, "1 of 1"));
}

TEST_F(knReportLayoutTest, LongTitleIsCutBeforeItReachesTheVersionAndDate) {
  sources_.session_info.AddSessionInfo(tktest::SessionItem({}));
  std::string title = "Trendknot Output - ";
  // Twelve times 23 characters plus the prefix makes a title of about 300 characters, far wider
  // than the page. Its start must survive and its end, "end.kno", must be cut, while version and
  // date stay readable.
  for (int i = 0; i < 12; ++i) title += "/home/analyst/projects/";
  parameters_["Report_Title"] = title + "end.kno";
  Save("long_title.pdf");
  const std::string text = PageText(1);
  EXPECT_TRUE(Contains(text, "Trendknot Output - /home/analyst/projects/"));
  EXPECT_FALSE(Contains(text, "end.kno"));
  EXPECT_TRUE(Contains(text, "Trendknot - 5.4.0"));
  EXPECT_TRUE(Contains(text, "12/27/2026"));
}

TEST_F(knReportLayoutTest, LongTableRepeatsItsHeadingsAndThePagesSayTheSectionContinues) {
  EntrySpec spec;
  spec.data_rows = 120;
  AddEntry(sources_, spec);
  const int pages = Save("long_table.pdf");
  // Asserted and not just expected, because the text of pages 2 and 3 is read next.
  ASSERT_GE(pages, 3);
  EXPECT_EQ(PdfPages(), pages);
  const std::string first = PageText(1);
  const std::string second = PageText(2);
  const std::string third = PageText(3);
  EXPECT_TRUE(Contains(first, "1 of " + std::to_string(pages)));
  EXPECT_TRUE(Contains(second, "2 of " + std::to_string(pages)));
  // The table's headings on every page it covers, its title once.
  for (const std::string* page : {&first, &second, &third}) {
    EXPECT_TRUE(Contains(*page, "KN Location"));
    EXPECT_TRUE(Contains(*page, "Observed Rate"));
  }
  EXPECT_EQ(Count(AllText(), "Observed and Modeled Data Points"), 1);
  // The heading is on page 1; later pages carry the continuation text.
  EXPECT_FALSE(Contains(first, "continued..."));
  EXPECT_TRUE(Contains(second, "Both Sexes, Number of Trendknots:  1 (Final Selected Model) continued..."));
  // Every data row is there, once.
  const std::string all = AllText();
  // Row 0 and row 119 stand for the whole table: a row lost or drawn twice at either end changes
  // these counts.
  EXPECT_EQ(Count(all, "12.50"), 1);
  EXPECT_EQ(Count(all, "12.5119"), 1);
}

TEST_F(knReportLayoutTest, PageRangeOfTheDeviceDrawsOnlyThosePages) {
  EntrySpec spec;
  spec.data_rows = 120;
  AddEntry(sources_, spec);
  // This test goes around Save to reach the writer's page range, so it has to set path_ itself for
  // the reading helpers.
  path_ = PathOf("range.pdf");
  int pages = 0;
  {
    // The inner block destroys the writer before the PDF is read, so that the file is complete and
    // closed by then.
    QPdfWriter writer(QString::fromStdString(path_));
    knReportLayout::ApplyPageSetup(CohortBase(), writer);
    QPageRanges ranges;
    ranges.addPage(2);
    writer.setPageRanges(ranges);
    knReportLayout::Options options;
    options.date_text = "12/27/2026";
    pages = knReportLayout::Render(CohortBase(), sources_, parameters_, writer, options);
  }
  // Render still returns the page count of the full report, while the file holds a single page.
  // That page is the first in the file, yet its footer keeps its number in the report, "2 of" the
  // full count.
  ASSERT_GE(pages, 3);
  EXPECT_EQ(PdfPages(), 1);
  EXPECT_TRUE(Contains(PageText(1), "2 of " + std::to_string(pages)));
}

TEST_F(knReportLayoutTest, EverySectionOfAnEntryIsDrawnInOrder) {
  AddEntry(sources_, {});
  Save("all_sections.pdf");
  const std::string all = AllText();
  const char* order[] = {"Observed and Modeled Data Points",
                         "Model Statistics",
                         "Estimated Trendknots",
                         "Standard Parameterization",
                         "General Parameterization",
                         "Correlation Matrix",
                         "Covariance Matrix",
                         "Annual Percent Change (APC)",
                         "Average Annual Percent Change (AAPC)",
                         "Model Selection Method",
                         "Test for Number of Trendknots"};
  size_t at = 0;
  for (const char* title : order) {
    const size_t next = all.find(title, at);
    EXPECT_NE(next, std::string::npos) << title << " missing or out of order";
    // The position moves only when a title is found, so one missing title is reported by itself
    // and the later ones are still searched from the last good place.
    if (next != std::string::npos) at = next;
  }
  // The permutation-test run hides the BIC tables; the comparison twins never show.
  EXPECT_EQ(Count(all, "Test for Number of Trendknots"), 1);
  EXPECT_FALSE(Contains(all, "Jump Model"));
  EXPECT_EQ(Count(all, "Correlation Matrix"), 1);
  // One graph picture.
  EXPECT_EQ(Count(Shell("pdfimages -list '" + path_ + "'"), "\n"), 2 + 1);  // two heading lines
}

TEST_F(knReportLayoutTest, HideConditionsFollowTheirParameters) {
  // changes are laid over the default parameters, model is the number of trendknots of the entry,
  // and shown says whether text must appear anywhere in the PDF.
  struct Case {
    const char* name;
    std::map<std::string, std::string> changes;
    int model;
    const char* text;
    bool shown;
  };
  // Do not read the flags by their names: "true" for bShowDataTab removes the data table, while
  // "true" for bShowColumn2 or bShowBIC3Col brings columns in. Where possible a case has a
  // counterpart with the opposite result, so that a text that is always or never drawn cannot
  // satisfy both.
  const Case cases[] = {
      {"BIC3 shown for data-driven selection", {{"bShowBIC", "false"}, {"bShowBIC3Col", "true"}}, 1, "BIC3", true},
      {"BIC3 hidden otherwise", {{"bShowBIC", "false"}, {"bShowBIC3Col", "false"}}, 1, "BIC3", false},
      {"two intercept columns", {{"iNumInterceptCols", "2"}}, 1, "Intercept 2", true},
      {"no third intercept column", {{"iNumInterceptCols", "2"}}, 1, "Intercept 3", false},
      {"zero trendknots hide the trendknot tables", {}, 0, "Estimated Trendknots", false},
      {"one trendknot shows them", {}, 1, "Estimated Trendknots", true},
      {"standard errors hidden", {{"bShowSE", "true"}}, 1, "Standard Error", true},  // the parameter tables keep theirs
      {"slope heading for a linear model", {{"bLogTrans", "false"}}, 1, "Slope", true},
      {"APC heading for a log-linear model", {}, 1, "APC", true},
      {"no data table", {{"bShowDataTab", "true"}}, 1, "Observed and Modeled Data Points", false},
      {"no graph", {{"bShowGraph", "true"}}, 1, "Observed and Modeled Data Points", true},
      {"group 2 of the data table", {{"bShowColumn2", "true"}}, 1, "Modeled Rate 2", true},
      {"no group 2 by default", {}, 1, "Modeled Rate 2", false},
      {"cohort row labels", {{"bShowCohortRowLabel", "true"}}, 1, "Cohort X Value", true},
  };
  for (const Case& c : cases) {
    // Names the case in a failure message, as the check below is the same line for the whole
    // table.
    SCOPED_TRACE(c.name);
    // The fixture is built once per test and not once per case, so feeds and parameters are reset
    // here; otherwise entries and changes of earlier cases would pile up.
    sources_ = ReportDataSources();
    parameters_ = tktest::AllSectionsParameters();
    for (const auto& [name, value] : c.changes) parameters_[name] = value;
    EntrySpec spec;
    spec.model = c.model;
    AddEntry(sources_, spec);
    Save("case.pdf");
    EXPECT_EQ(Contains(AllText(), c.text), c.shown);
  }
}

TEST_F(knReportLayoutTest, WidestMatrixKeepsAllItsColumns) {
  // The feeds stay as they are and most of these columns are empty, so the test relies on the
  // headings alone.
  parameters_["iNumInterceptCols"] = "10";
  parameters_["iNumSlopeCols"] = "10";
  AddEntry(sources_, {});
  Save("wide_matrix.pdf");
  const std::string all = AllText();
  // The headings wrap ("Intercept" over "10"): ten of each kind side by side,
  // in the correlation and the covariance table.
  std::string ten_intercepts, ten_slopes;
  for (int k = 0; k < 10; ++k) {
    ten_intercepts += (k ? " " : "") + std::string("Intercept");
    ten_slopes += (k ? " " : "") + std::string("Slope");
  }
  // Squash keeps line breaks, so this matches only if the twenty heading words stand on one text
  // line, which means no column was dropped or moved to another row. The count of 2 is one for
  // each matrix.
  EXPECT_EQ(Count(all, ten_intercepts + " " + ten_slopes), 2);
}

TEST_F(knReportLayoutTest, ComparisonTwinsShowOnlyWithoutTheConstantComparisonFlag) {
  AddEntry(sources_, {});
  // AddEntry never uses this label, so a hit can come only from the two comparison feeds. Their
  // rows use 0, 1, -1, -1, 1, the key of the default entry.
  const Text twin("Twin cohort");
  sources_.model_selection_methods_comparison.AddModelSelectionMethodItem(
      0, 1, -1, -1, 1, twin, Text("BIC"), Text(""), Text(""), Text(""), Text(""), Text(""), Text(""), Text(""), Text(""));
  sources_.permutation_tests_comparison.AddPermTestNumKNCompItem(0, 1, -1, -1, 1, twin, Text("1"), Text("0"),
                                                                 Text("3"), Text("2"), Text("27"), Text("4499"),
                                                                 Text("0.2"), Text("0.05"), Text(""));
  // The report window always passes "true".
  Save("twins_hidden.pdf");
  EXPECT_FALSE(Contains(AllText(), "Twin cohort"));
  // Only the flag changes between the two saves. path_ now points to the second file, where the
  // label must appear once for each of the two comparison feeds.
  parameters_["bComparisonRun"] = "false";
  Save("twins_shown.pdf");
  EXPECT_EQ(Count(AllText(), "Twin cohort"), 2);
}

TEST_F(knReportLayoutTest, PrinterIsAPageDeviceLikeAnyOther) {
  AddEntry(sources_, {});
  path_ = PathOf("printer.pdf");
  QPrinter printer(QPrinter::HighResolution);
  // With PDF output the printer writes to a file and needs no printing device, so the test can run
  // on a machine without one.
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(path_));
  knReportLayout::ApplyPageSetup(CohortBase(), printer);
  // Called without options, hence no check of the date here. The PDF is read while printer is
  // still in scope, so Render must have ended its painting by the time it returns.
  const int pages = knReportLayout::Render(CohortBase(), sources_, parameters_, printer);
  EXPECT_GE(pages, 2);
  EXPECT_EQ(PdfPages(), pages);
  EXPECT_TRUE(Contains(PageText(1), "1 of " + std::to_string(pages)));
  EXPECT_TRUE(Contains(Squash(Shell("pdfinfo '" + path_ + "'")), "Page size: 792 x 612 pts (letter)"));
}

TEST_F(knReportLayoutTest, GraphPictureFitsThePageWithoutBeingEnlarged) {
  AddEntry(sources_, {});
  Save("graph.pdf");
  // pdfimages lists the picture at its own pixel size.
  const std::string list = Squash(Shell("pdfimages -list '" + path_ + "'"));
  // The listing shows type, width and height in padded columns; squashing makes them "image 765
  // 431". Another size would mean that the picture was resampled before it was embedded.
  EXPECT_TRUE(Contains(list, "image 765 431")) << list;
  // Kept lossless: no JPEG of a line drawing.
  EXPECT_FALSE(Contains(list, "jpeg")) << list;
}

TEST_F(knReportLayoutTest, BadCohortWithoutGraphOrDataShowsItsFootnoteUnderTheHeading) {
  // "true" takes the graph and the data table away, which leaves the footnote without the sections
  // it would otherwise accompany.
  parameters_["bShowGraph"] = "true";
  parameters_["bShowDataTab"] = "true";
  EntrySpec spec;
  spec.good = false;
  spec.footnote = "Cohort has too few observations.";
  AddEntry(sources_, spec);
  Save("bad.pdf");
  const std::string text = PageText(1);
  // Written with a single blank because find is called directly on the squashed page text, without
  // the squashing that Contains does.
  const size_t heading = text.find("Number of Trendknots: NA");
  const size_t footnote = text.find("Cohort has too few observations.");
  const size_t next = text.find("Model Statistics");
  ASSERT_NE(heading, std::string::npos);
  ASSERT_NE(footnote, std::string::npos);
  EXPECT_LT(heading, footnote);
  EXPECT_LT(footnote, next);
}

// Regression: the trend-table hide flags, the data columns and the matrix
// width were report-wide, taken from the last printed cohort, so a last
// cohort with 0 trendknots or bad data hid the tables of every cohort. Each
// entry now carries its own.
TEST_F(knReportLayoutTest, EachEntryUsesItsOwnTrendFlagsAndMatrixWidth) {
  // Report-wide values as the last (bad) cohort left them.
  parameters_["bTrendsAPC"] = "true";
  parameters_["iNumInterceptCols"] = "0";
  parameters_["iNumSlopeCols"] = "0";
  EntrySpec good;
  good.cohort = 0;
  good.label = "Males";
  // The entry's own values contradict the report-wide ones set above, so the APC table and the
  // second matrix columns can appear only if the entry's values win.
  good.parameters = {{"bTrendsAPC", "false"}, {"iNumInterceptCols", "2"}, {"iNumSlopeCols", "2"}};
  EntrySpec bad;
  bad.cohort = 1;
  bad.label = "Females";
  bad.good = false;
  bad.parameters = {{"bTrendsAPC", "true"}, {"iNumInterceptCols", "0"}, {"iNumSlopeCols", "0"}};
  AddEntry(sources_, good);
  AddEntry(sources_, bad);
  Save("per_entry.pdf");
  const std::string all = AllText();
  // One table, that of Males, as Females hides its own. The AAPC title does not add to the count,
  // because "(AAPC)" does not contain "(APC)".
  EXPECT_EQ(Count(all, "Annual Percent Change (APC)"), 1);
  EXPECT_TRUE(Contains(all, "Intercept 2"));
  EXPECT_TRUE(Contains(all, "Slope 2"));
  // Sections in entry order.
  EXPECT_LT(all.find("Males"), all.find("** Females"));
}

TEST_F(knReportLayoutTest, MissingParameterIsRefused) {
  // A parameter without a value must stop the save with an exception instead of falling back to a
  // default.
  parameters_.erase("bShowGraph");
  AddEntry(sources_, {});
  try {
    Save("missing.pdf");
    // Reached only if Save returns normally, which would otherwise let the test pass without any
    // check.
    FAIL() << "no exception";
  } catch (const KnException& e) {
    // The message has to name both the report and the parameter, so that the caller can tell which
    // value was left out.
    EXPECT_TRUE(Contains(e.GetErrorMessage(), "The report CohortBase has no value for its parameter bShowGraph."))
        << e.GetErrorMessage();
  }
}

}  // namespace
