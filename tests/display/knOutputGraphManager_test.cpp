/*
 * Opens a session over small hand-built models, draws them into an in-memory chart and compares
 * the chart's series, titles, legend texts, colours and axes with values worked out by hand. In
 * the fixture's tests the session is opened first, options are set on the fixture's handler next,
 * and drawing comes last. Draw can be repeated after an option change, and the checks then read
 * the redrawn chart. The static helpers for palette lookup, axis bounds, markers and font scaling
 * are also called directly, without going through a drawing.
 */
#include "display/knOutputGraphManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/KnException.h"
#include "session/ExcludedDataPointValue.h"
#include "session/GraphDisplayOptions.h"
#include "support/knGraphFixture.h"

namespace {

using GM = knOutputGraphManager;
using GDO = GraphDisplayOptions;
using tktest::GraphModel;
using tktest::GraphRows;
using tktest::GraphRecord;
using tktest::GraphSegment;
// The -1 values must be written out, since elements left out of the list would be zero, which is a
// valid index.
const int kNoSlots[6] = {-1, -1, -1, -1, -1, -1};
// A const array may go without an initialiser here because std::string has its own default
// constructor; the six elements are empty strings.
const std::string kNoNames[6];

// Shared chart and manager for the drawing tests. The manager is handed the address of chart_, and
// because chart_ is declared first it is destroyed after the manager.
class knOutputGraphManagerTest : public tktest::GraphOutputTest {
 protected:
  // Chart and calculation handler are attached before CreateBaseGraph, which sets up the series
  // and titles that GenerateGraph then fills. The trendknots argument picks the model: 2 gives the
  // title "All: 2 Trendknots". The default of -1 serves a test that looks at the number and kind
  // of series only.
  void Draw(int trendknots = -1, int cohort = 0) {
    manager_.SetGraph(&chart_);
    manager_.SetCalcHandler(handler_.get());
    manager_.CreateBaseGraph();
    manager_.GenerateGraph(false, cohort, 1, 0, -1, trendknots, kNoSlots, kNoNames, "All", false);
  }
  // Returns a reference, so a change is made on the handler itself and shows in the following
  // Draw.
  GDO& Options() { return handler_->GetGraphDisplayOptions(); }

  // Two trendknots at 1990 and 2000 over 1985..2005.
  knCalcData TwoKnots() {
    // Holds the fits with zero, one and two trendknots, so a test can ask for any of them through
    // Draw. A segment lists its two ends, the APC and the limits of its interval. In the last
    // model the intervals 1.0..3.0 and 0.1..0.9 exclude zero and earn a star in the legend, while
    // -20..5 contains zero and does not.
    return GraphRecord({GraphModel(GraphRows(1985, 2005), {}, {{1985, 2005, 1.0, 0.5, 1.5}}),
                        GraphModel(GraphRows(1985, 2005), {1995},
                                   {{1985, 1995, 1.0, 0.5, 1.5}, {1995, 2005, 1, 0.5, 1.5}}),
                        GraphModel(GraphRows(1985, 2005), {1990, 2000},
                                   {{1985, 1990, 2.5, 1.0, 3.0}, {1990, 2000, -12.25, -20, 5},
                                    {2000, 2005, 0.5, 0.1, 0.9}})},
                       2);
  }

  knChart chart_;
  GM manager_;
};

TEST(knOutputGraphManagerPalette, HoldsTheHundredAndSevenNamedColoursInOrder) {
  const auto& p = GM::Palette();
  ASSERT_EQ(p.size(), 107u);
  EXPECT_STREQ(p[0].name, "Blue");
  EXPECT_STREQ(p[46].name, "DarkRed");
  EXPECT_EQ(p[46].argb, knChartColors::DarkRed);
  EXPECT_STREQ(p[106].name, "SteelBlue");
  // The lookup takes the full ARGB value, alpha byte included, and answers -1 for a colour that is
  // not in the palette. Index 106 is used again further down as a custom colour.
  EXPECT_EQ(GM::PaletteIndexOf(0xFF4682B4), 106);
  EXPECT_EQ(GM::PaletteIndexOf(0xFF123456), -1);
  EXPECT_EQ(GM::Markers().size(), 9u);
}

// K = 4: one model has one observed and five line series; a pairwise
// comparison two such sets, the second observed series at 6.
TEST_F(knOutputGraphManagerTest, BuildsKPlusTwoSeriesPerSet) {
  knSession s = Session(4);
  Open(s, {TwoKnots()});
  Draw();
  // The count follows from the session's maximum of four trendknots, not from the model: five
  // possible segments and the observed points make six. Line series without a segment remain in
  // the chart.
  ASSERT_EQ(chart_.series.size(), 6u);
  EXPECT_FALSE(chart_.series[0].isLine);
  for (int i = 1; i < 6; ++i) EXPECT_TRUE(chart_.series[size_t(i)].isLine);

  // The session is switched to a comparison and given a handler, chart and manager of its own.
  // Only CreateBaseGraph runs, which shows that series, titles and the AAPC legend exist before
  // any data is drawn.
  s.SetInt(knSession::NV_ADVANCED_ANALYSIS, 1);
  knCalcHandler comparison(&s);
  knChart c2;
  GM m2;
  m2.SetGraph(&c2);
  m2.SetCalcHandler(&comparison);
  m2.CreateBaseGraph();
  ASSERT_EQ(c2.series.size(), 12u);
  EXPECT_FALSE(c2.series[6].isLine);
  EXPECT_EQ(c2.series[6].legendText, "Observed");
  ASSERT_NE(c2.FindTitle("Title1"), nullptr);
  ASSERT_NE(c2.FindTitle("Title3"), nullptr);
  ASSERT_NE(c2.FindLegend("LegendAAPC"), nullptr);
}

// Trendknots at 1990 and 2000 split the fit into line series 1, 2 and 3; the
// trendknot rows are in both neighbouring series.
TEST_F(knOutputGraphManagerTest, SplitsTheFitAtTheTrendknots) {
  Open(Session(4), {TwoKnots()});
  Options().SetRegBool(GDO::GR_TRENDKNOT_LABELS, true);
  // With a precision of 0 the trendknot labels checked below read "1990" and not a decimal number.
  Options().SetInt(GDO::GO_X_PRECISION, 0);
  Draw(2);
  auto xs = [&](int i) {
    std::vector<double> v;
    for (const auto& p : chart_.series[size_t(i)].points) v.push_back(p.x);
    return v;
  };
  EXPECT_EQ(chart_.series[0].points.size(), 21u);
  // The three line series hold 6 + 11 + 6 = 23 points for 21 rows, because the rows at 1990 and
  // 2000 are counted twice. Without the shared rows the drawn line would have gaps at the
  // trendknots.
  const std::vector<double> s1 = xs(1), s2 = xs(2), s3 = xs(3);
  ASSERT_EQ(s1.size(), 6u);
  EXPECT_EQ(s1.front(), 1985);
  EXPECT_EQ(s1.back(), 1990);
  ASSERT_EQ(s2.size(), 11u);
  EXPECT_EQ(s2.front(), 1990);
  EXPECT_EQ(s2.back(), 2000);
  ASSERT_EQ(s3.size(), 6u);
  EXPECT_EQ(s3.front(), 2000);
  EXPECT_EQ(s3.back(), 2005);
  EXPECT_TRUE(xs(4).empty());
  // A trendknot's label sits on the first point of the series that starts there, so the copy of
  // the point that ends the series before needs none. Series 1 starts at the first data row, which
  // is no trendknot, and has an empty label.
  EXPECT_EQ(chart_.series[2].points.front().label, "Trendknot 1:  1990");
  EXPECT_EQ(chart_.series[3].points.front().label, "Trendknot 2:  2000");
  EXPECT_EQ(chart_.series[1].points.front().label, "");
  // The fitted value is drawn, not the observed one.
  EXPECT_DOUBLE_EQ(chart_.series[2].points.front().y, 1.55);
}

// Legend: "APC 1 = ..." per segment, "*" right after a significant value,
// decimal points aligned; the footnote is the APC footnote and the final
// selected model.
TEST_F(knOutputGraphManagerTest, LabelsEachSegmentWithItsAPC) {
  Open(Session(4), {TwoKnots()});
  Options().SetRegInt(GDO::GR_LEGEND_PRECISION, 2);
  Options().SetRegBool(GDO::GR_SHOW_APC_RANGES, false);
  Draw(2);
  // The numbers are padded on the left to the widest one. "-12.25" takes six characters, so "2.50"
  // gets two blanks in front; the star comes after the number and does not count towards the
  // width.
  EXPECT_EQ(chart_.series[1].legendText, "APC 1 =   2.50*");
  EXPECT_EQ(chart_.series[2].legendText, "APC 2 = -12.25");
  EXPECT_EQ(chart_.series[3].legendText, "APC 3 =   0.50*");
  EXPECT_TRUE(chart_.series[3].inLegend);
  // Series 4 is a line series without a segment in this model, so it must not leave an entry in
  // the legend.
  EXPECT_FALSE(chart_.series[4].inLegend);
  EXPECT_EQ(chart_.FindTitle("Title1")->text, "All: 2 Trendknots");
  const std::string foot = chart_.FindTitle("Title3")->text;
  // Searching backwards from position 0 can match at the very start only, which makes this a test
  // for a prefix.
  EXPECT_EQ(foot.rfind("* Indicates that the Annual Percent Change (APC) is significantly", 0), 0u) << foot;
  EXPECT_NE(foot.find("\r\nFinal Selected Model: 2 Trendknots."), std::string::npos) << foot;

  // One segment: no number. Linear model: "Slope".
  Draw(0);
  // Redrawing with the model of zero trendknots replaces the earlier texts. With a single number
  // there is nothing to align, so the padding goes too.
  EXPECT_EQ(chart_.series[1].legendText, "APC = 1.00*");
  // With the segment ranges.
  Options().SetRegBool(GDO::GR_SHOW_APC_RANGES, true);
  Options().SetRegInt(GDO::GR_APC_SEGMENT_PRECISION, 0);
  Draw(2);
  // The segment's range takes the place of its number, and two blanks remain before the equals
  // sign.
  EXPECT_EQ(chart_.series[2].legendText, "1990-2000 APC  = -12.25");
}

TEST_F(knOutputGraphManagerTest, LinearModelsLabelSlopes) {
  knSession s = Session(4);
  // The model type has to be set before Open receives the session, since the legend word and the
  // footnote both depend on it.
  s.SetBool(knSession::NV_LOG_MODEL, false);
  // The APC and its limits are left at zero here, and the slope comes after them. The star goes
  // with the last value of a segment: 0.01 gets one, 0.2 does not.
  Open(s, {GraphRecord({GraphModel(GraphRows(1985, 2005), {}, {{1985, 2005, 0, 0, 0, 0.1, 0.01}}),
                        GraphModel(GraphRows(1985, 2005), {1995},
                                    {{1985, 1995, 0, 0, 0, 0.125, 0.01}, {1995, 2005, 0, 0, 0, -0.5, 0.2}})},
                       1)});
  Options().SetRegInt(GDO::GR_LEGEND_PRECISION, 3);
  Options().SetRegBool(GDO::GR_SHOW_APC_RANGES, false);
  Draw(1);
  // Same alignment as for the APC: "-0.500" is six characters wide, so "0.125" gets one blank in
  // front.
  EXPECT_EQ(chart_.series[1].legendText, "Slope 1 =  0.125*");
  EXPECT_EQ(chart_.series[2].legendText, "Slope 2 = -0.500");
  EXPECT_EQ(chart_.FindTitle("Title3")->text.rfind("* Indicates that the Slope is significantly", 0), 0u);
}

// A model with more segments than the session's maximum trendknots allow
// (an output whose settings disagree with its records) keeps drawing into
// the set's last line series instead of running past the series.
TEST_F(knOutputGraphManagerTest, MoreSegmentsThanLineSeriesStayInTheLastOne) {
  // A maximum of one trendknot gives one observed and two line series, but the model has three
  // segments. The segments 1990..2000 and 2000..2005 therefore both go to series 2, which ends at
  // 2005.
  Open(Session(1), {TwoKnots()});
  ASSERT_NO_THROW(Draw(2));
  ASSERT_EQ(chart_.series.size(), 3u);
  EXPECT_EQ(chart_.series[1].points.back().x, 1990);
  EXPECT_EQ(chart_.series[2].points.front().x, 1990);
  EXPECT_EQ(chart_.series[2].points.back().x, 2005);
}

// An excluded point: a green marker, no fitted value drawn at its x, and
// the footnote names it.
TEST_F(knOutputGraphManagerTest, ExcludedPointsAreFlaggedAndLeftOutOfTheFit) {
  knSession s = Session(4);
  s.SetBool(knSession::NV_HAS_EXCLUDED_POINTS, true);
  s.SetString(knSession::SV_PROGRAM_VERSION, "5.4.0");
  ExcludedDataPointValue p;
  // The excluded point is given as text and has to be matched to the numeric row for 1995.
  p.xValue = "1995";
  p.yValue = "2";
  s.AddExcludedDataPointValueVector(KnVector<ExcludedDataPointValue>(1, 0, p));
  Open(s, {TwoKnots()});
  Draw(2);
  const std::vector<knChartPoint>& obs = chart_.series[0].points;
  ASSERT_EQ(obs.size(), 21u);
  // Row 10 is 1995, counted from 1985 at row 0. Its neighbour is checked as well, so a colour set
  // on the whole series would not pass.
  EXPECT_TRUE(obs[10].hasMarkerColor);
  EXPECT_EQ(obs[10].markerColor, knChartColors::Green);
  EXPECT_FALSE(obs[9].hasMarkerColor);
  for (const knChartPoint& q : chart_.series[2].points) EXPECT_NE(q.x, 1995);
  // The middle segment has 11 rows from 1990 to 2000, less the excluded one. The observed series
  // still keeps all 21.
  EXPECT_EQ(chart_.series[2].points.size(), 10u);
  // The "#" after the title is the mark that the footnote explains, so the two have to appear
  // together.
  EXPECT_EQ(chart_.FindTitle("Title1")->text, "All: 2 Trendknots#");
  EXPECT_NE(chart_.FindTitle("Title3")->text.find("# The following Observed Y Value was excluded from the model fitting:"),
            std::string::npos)
      << chart_.FindTitle("Title3")->text;
}

// Eleven segments need ten trendknots, one more than the graph supports, and drawing has to stop
// with an exception rather than leave a partial graph unreported.
TEST_F(knOutputGraphManagerTest, ElevenSegmentsCannotBeGraphed) {
  std::vector<GraphSegment> segments;
  std::vector<double> knots;
  for (int i = 0; i < 11; ++i) {
    segments.push_back({1980.0 + 2 * i, 1982.0 + 2 * i, 1, 0.5, 1.5});
    // The start of the first segment is the start of the data and no trendknot, so i = 0 is passed
    // over. That leaves the ten inner boundaries 1982, 1984 .. 2000.
    if (i) knots.push_back(1980.0 + 2 * i);
  }
  knSession s = Session(10);
  // The record holds the ten-trendknot model alone, so the minimum is raised to equal the maximum.
  s.SetInt(knSession::NV_MIN_KNOTS, 10);
  Open(s, {GraphRecord({GraphModel(GraphRows(1980, 2002), knots, segments)}, 10)});
  // Caught by hand because the message and the source are both checked, which a plain check for
  // the exception type would not do.
  try {
    Draw(10);
    FAIL() << "no exception";
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetErrorMessage(), "Graph can only support up to 9 trendknots.");
    EXPECT_STREQ(e.GetSource(), "knFrmOutput");
  }
}

// Colour modes: 0 DarkRed observed and the 16-colour cycle, 1 all Black,
// 2 DarkRed observed and the single colour.
TEST_F(knOutputGraphManagerTest, ColoursFollowTheColourMode) {
  Open(Session(4), {TwoKnots()});
  Options().SetRegInt(GDO::GR_COLOR, GDO::COLOR_PALETTE);
  Draw(2);
  EXPECT_EQ(chart_.series[0].color, knChartColors::DarkRed);
  EXPECT_EQ(chart_.series[1].color, 0xFF0000FFu);  // Blue
  EXPECT_EQ(chart_.series[2].color, 0xFF006400u);  // DarkGreen
  Options().SetRegInt(GDO::GR_COLOR, GDO::BLACK_AND_WHITE);
  Draw(2);
  for (const knChartSeries& s : chart_.series) EXPECT_EQ(s.color, knChartColors::Black);
  Options().SetRegInt(GDO::GR_COLOR, GDO::SINGLE_COLOR);
  // The option holds a signed 32-bit number, and 0xFF4682B4 is above its positive range. The cast
  // keeps the bits, so the series colours below can be compared with the unsigned value.
  Options().SetRegInt(GDO::GR_SINGLE_COLOR, static_cast<int32_t>(0xFF4682B4));
  Draw(2);
  EXPECT_EQ(chart_.series[0].color, knChartColors::DarkRed);
  // Starts at 1 because the observed series keeps its own colour in this mode. Line series without
  // a segment are coloured as well.
  for (size_t i = 1; i < chart_.series.size(); ++i) EXPECT_EQ(chart_.series[i].color, 0xFF4682B4u);
}

TEST_F(knOutputGraphManagerTest, SymbolZeroHidesTheObservedPoints) {
  Open(Session(4), {TwoKnots()});
  Options().SetRegInt(GDO::GR_SYMBOL, 0);
  Draw(2);
  EXPECT_FALSE(chart_.series[0].enabled);
  EXPECT_FALSE(chart_.series[0].inLegend);
  // Entry 0 is a filler that lets the symbol value serve as the index; the loop starts at 1, since
  // 0 hides the points instead of choosing a marker.
  const knMarker expected[10] = {knMarker::None,  knMarker::Square, knMarker::Circle, knMarker::Diamond,
                                 knMarker::Triangle, knMarker::Cross, knMarker::Star4, knMarker::Star5,
                                 knMarker::Star6, knMarker::Star10};
  for (int v = 1; v <= 9; ++v) {
    knChartSeries s;
    // Starting from a disabled series shows that choosing a marker also brings the points back
    // after symbol 0 had hidden them.
    s.enabled = false;
    GM::SetObservedLineSymbolMarker(s, v);
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.marker, expected[v]) << v;
  }
}

// Y data 0.0345 .. 0.0789 (mode 0): the axis starts at or below the lowest
// point; negative data likewise (the minimum was rounded up before).
TEST_F(knOutputGraphManagerTest, TheYAxisMinimumDoesNotClipTheData) {
  // The second pass runs from -0.0345 up to 0.0099, so it covers data on both sides of zero as
  // well as a negative minimum.
  for (double base : {0.0345, -0.0345}) {
    std::vector<std::vector<double>> rows;
    for (int i = 0; i <= 4; ++i) {
      const double y = base + i * 0.0111;
      rows.push_back({2000.0 + i, y, y, 0.01});
    }
    Open(Session(4), {GraphRecord({GraphModel(rows, {}, {{2000, 2004, 1, 0.5, 1.5}})}, 0)});
    Options().SetInt(GDO::GO_Y_SCALE, 0);
    Options().SetInt(GDO::GO_Y_PRECISION, -1);
    Draw(0);
    EXPECT_LE(chart_.axisY.minimum, base) << base;
    EXPECT_GE(chart_.axisY.maximum, base + 4 * 0.0111) << base;
    if (base > 0) {
      EXPECT_EQ(chart_.axisY.labelFormat, "#,##0.00#");
    }
  }
  // A manual scale keeps its minimum: -0.0345 was lifted to -0.034.
  Options().SetInt(GDO::GO_Y_SCALE, 2);
  // Works on the session left open by the last pass of the loop, whose lowest point equals this
  // manual minimum.
  Options().SetDouble(GDO::GO_Y_MIN, -0.0345);
  Options().SetDouble(GDO::GO_Y_MAX, 0.1);
  Options().SetDouble(GDO::GO_Y_STEP, 0.01);
  Draw(0);
  EXPECT_DOUBLE_EQ(chart_.axisY.minimum, -0.035);
  // Rounding goes down to a thousandth, towards minus infinity and not towards zero: -34.5
  // thousandths become -35 and 34.5 become 34. A value already on a thousandth, such as 0.02,
  // stays as it is.
  EXPECT_DOUBLE_EQ(GM::RoundAxisMinimum(-0.0345), -0.035);
  EXPECT_DOUBLE_EQ(GM::RoundAxisMinimum(0.0345), 0.034);
  EXPECT_DOUBLE_EQ(GM::RoundAxisMinimum(0.02), 0.02);
}

// A log axis reaches below 1 for rates under 1 (it used to start at 1 or
// above unless the scale was manual).
TEST_F(knOutputGraphManagerTest, TheLogAxisReachesBelowOne) {
  double lo = 0, hi = 0;
  // The lower end goes down and the upper end goes up to a power of ten, so 0.0345..0.0789 becomes
  // 0.01..1 and 57..570 becomes 10..1000.
  GM::LogAxisRange(0.0345, 0.0789, lo, hi);
  EXPECT_DOUBLE_EQ(lo, 0.01);
  EXPECT_DOUBLE_EQ(hi, 1.0);
  GM::LogAxisRange(3.2, 57, lo, hi);
  EXPECT_DOUBLE_EQ(lo, 1.0);
  EXPECT_DOUBLE_EQ(hi, 100.0);
  GM::LogAxisRange(57, 570, lo, hi);
  EXPECT_DOUBLE_EQ(lo, 10.0);
  EXPECT_DOUBLE_EQ(hi, 1000.0);
  // A logarithm needs a positive start, so a minimum of -1 is replaced by a small positive number.
  GM::LogAxisRange(-1, 5, lo, hi);
  EXPECT_DOUBLE_EQ(lo, 0.00001);

  std::vector<std::vector<double>> rows;
  for (int i = 0; i <= 4; ++i) rows.push_back({2000.0 + i, 0.2 + 0.1 * i, 0.2 + 0.1 * i, 0.01});
  Open(Session(4), {GraphRecord({GraphModel(rows, {}, {{2000, 2004, 1, 0.5, 1.5}})}, 0)});
  Options().SetBool(GDO::GO_LOG_Y_AXIS, true);
  Draw(0);
  EXPECT_TRUE(chart_.axisY.log);
  EXPECT_LE(chart_.axisY.minimum, 0.2);
  EXPECT_GE(chart_.axisY.maximum, 0.6);
}

TEST(knOutputGraphManagerAxes, XAxisEndsAreWidenedAroundTheData) {
  double lo = 1985, hi = 2005;
  // Both arguments are changed in place. The spare unit at either side keeps the first and last
  // points off the edges of the plot.
  GM::BoundXAxisMinMax(lo, hi);
  EXPECT_EQ(lo, 1984);
  EXPECT_EQ(hi, 2006);
}

// 1000 x 800 keeps the base sizes; 2000 x 1500 adds 14 points to every font
// and doubles marker sizes and widths.
TEST(knOutputGraphManagerFonts, LargeRenderingsScaleFontsAndWidths) {
  knChart c;
  c.Title("Title1").font.size = GM::FONT_TITLE_0_BASE_SIZE;
  c.Legend("Legend1").font.size = 8;
  knChartSeries s;
  s.markerSize = 5;
  s.lineWidth = 2;
  c.series.push_back(s);
  GraphDisplayOptions o;
  // Copied before the larger size is set, so both charts start from the same base sizes.
  knChart small = c;
  small.width = 1000;
  small.height = 800;
  GM::UpdateSpecificFontSizes(small, o);
  EXPECT_DOUBLE_EQ(small.FindTitle("Title1")->font.size, 9.75);
  EXPECT_DOUBLE_EQ(small.series[0].markerSize, 5);
  c.width = 2000;
  c.height = 1500;
  GM::UpdateSpecificFontSizes(c, o);
  EXPECT_DOUBLE_EQ(c.FindTitle("Title1")->font.size, 9.75 + 14);
  EXPECT_DOUBLE_EQ(c.FindLegend("Legend1")->font.size, 8 + 14);
  EXPECT_DOUBLE_EQ(c.axisX.titleFont.size, 10 + 14);
  EXPECT_DOUBLE_EQ(c.axisY.labelFont.size, 10 + 14);
  EXPECT_DOUBLE_EQ(c.series[0].font.size, 8 + 14);
  EXPECT_DOUBLE_EQ(c.series[0].markerSize, 10);
  // The factor 2 is the width ratio 2000 / 1000; the height ratio 1500 / 800 would give 1.875.
  EXPECT_DOUBLE_EQ(c.series[0].lineWidth, 4);
  EXPECT_DOUBLE_EQ(c.axisX.lineWidth, 2);
  EXPECT_DOUBLE_EQ(c.areaBorderWidth, 2);

  // The export's copy at another size scales the copy only.
  const knChart copy = GM::ResizedCopy(small, 2000, 1500, o);
  EXPECT_EQ(copy.width, 2000);
  EXPECT_DOUBLE_EQ(copy.FindTitle("Title1")->font.size, 9.75 + 14);
  EXPECT_DOUBLE_EQ(small.FindTitle("Title1")->font.size, 9.75);
  EXPECT_EQ(small.width, 1000);
}

// Multiple models: one block per entry; custom colours one per entry, -1
// keeps the colour.
TEST_F(knOutputGraphManagerTest, MultipleModelsTakeOneColourPerEntry) {
  Open(Session(2), {TwoKnots(), TwoKnots()});
  manager_.SetGraph(&chart_);
  manager_.SetCalcHandler(handler_.get());
  // The entries have to be added before GenerateGraph, which is asked for two of them and is
  // called here without CreateBaseGraph. The second argument agrees with the number of trendknots
  // in the entry's text.
  manager_.AddMultiViewCohort(0, 1, "Group 0", "Group 0", "1 Trendknot", "Group 0", 0, 0);
  manager_.AddMultiViewCohort(1, 2, "Group 1", "Group 1", "2 Trendknots", "Group 1", 1, 0);
  manager_.GenerateGraph(true, 0, 2, 0, -1, -1, kNoSlots, kNoNames, "", false);
  // A maximum of two trendknots gives four series per entry, one observed and three lines, so the
  // second entry starts at series 4.
  ASSERT_EQ(chart_.series.size(), 8u);
  EXPECT_EQ(chart_.series[4].legendText, "Group 1 - 2 Trendknots");
  EXPECT_EQ(chart_.FindTitle("Title1")->text, "Multiple Trendknot Models");
  const uint32_t before = chart_.series[5].color;
  // The colours are applied to the chart as already drawn, without another GenerateGraph. Index
  // 106 colours series 0 to 3, the observed one included, while -1 leaves the second entry's
  // series alone.
  manager_.SetCustomGraphColors({106, -1}, 2);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(chart_.series[size_t(i)].color, 0xFF4682B4u);
  EXPECT_EQ(chart_.series[5].color, before);
}

}  // namespace
