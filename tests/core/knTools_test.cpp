/*
 * Checks the exact text that the debug helpers send to the debug sink, or return as a string. The
 * fixture puts a capture function into the sink before a test and removes it afterwards; each
 * message arrives as one string, so the tests can also tell how the output is split into messages.
 * The number of decimals depends on the helper, with 20 for matrices and the plain column vector
 * and 9 for row vectors and the vertical, wrapped and string forms. The sink and the debug flag
 * are shared by the whole process, so tests have to put them back.
 */
#include "core/knTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/KnDebugSink.h"
#include "core/KnMatrix.h"

namespace {

// Collects every message sent to the debug sink while the test runs.
class KnToolsTrace : public ::testing::Test {
 protected:
  void SetUp() override {
    // The capture holds a pointer to this fixture and may run on several threads at once, hence
    // the lock and the removal in TearDown before the fixture is destroyed.
    KnDebugSinkSetCapture([this](const std::string& text) {
      std::lock_guard<std::mutex> lock(mutex_);
      sent_.push_back(text);
    });
  }
  void TearDown() override { KnDebugSinkSetCapture({}); }

  // Returns a copy made under the lock, so the caller can walk through it without holding the
  // mutex.
  std::vector<std::string> Sent() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
  }

  std::mutex mutex_;
  std::vector<std::string> sent_;
};

kn::Matrix TwoByTwo() {
  kn::Matrix m(2, 2);
  m(1, 1) = 1;
  m(1, 2) = 2;
  m(2, 1) = 3;
  m(2, 2) = 4;
  return m;
}

kn::ColumnVector Column(const std::vector<double>& values) {
  kn::ColumnVector v(static_cast<int>(values.size()));
  for (size_t i = 0; i < values.size(); ++i) v(static_cast<int>(i) + 1) = values[i];
  return v;
}

// lead + "HH:MM:SS" + ") " + equalsSigns "=" + " \n"
bool IsBanner(const std::string& text, const std::string& lead, size_t equalsSigns) {
  const std::string tail = ") " + std::string(equalsSigns, '=') + " \n";
  // Checked first, because it makes the offsets used below valid. For "Fit - Start (" with 59
  // equals signs the length is 13 + 8 + 63 = 84.
  if (text.size() != lead.size() + 8 + tail.size()) return false;
  if (text.compare(0, lead.size(), lead) != 0 || text.compare(lead.size() + 8, tail.size(), tail) != 0) return false;
  const std::string clock = text.substr(lead.size(), 8);
  for (size_t i = 0; i < 8; ++i) {
    // Positions 2 and 5 of "HH:MM:SS" must be colons and the other six digits, so the stoi calls
    // below cannot throw.
    const bool colon = i == 2 || i == 5;
    if (colon ? clock[i] != ':' : !std::isdigit(static_cast<unsigned char>(clock[i]))) return false;
  }
  // Seconds up to 60 are accepted, since C's broken-down time allows a leap second.
  return std::stoi(clock.substr(0, 2)) < 24 && std::stoi(clock.substr(3, 2)) < 60 && std::stoi(clock.substr(6, 2)) < 61;
}

const char* const kOne20 = "1.00000000000000000000";

TEST_F(KnToolsTrace, MatrixSendsHeaderLoneLineFeedAndOneTextPerRow) {
  Debug_Matrix("M", "", TwoByTwo(), true);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"M [2, 2]", "\n",
                                              "1.00000000000000000000\t2.00000000000000000000\t\n",
                                              "3.00000000000000000000\t4.00000000000000000000\t\n"}));
}

TEST_F(KnToolsTrace, MatrixWithCommasAndPrefixAndNoTitle) {
  Debug_Matrix("", "> ", TwoByTwo(), false);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"> 1.00000000000000000000, 2.00000000000000000000, \n",
                                              "> 3.00000000000000000000, 4.00000000000000000000, \n"}));
}

TEST_F(KnToolsTrace, LongRowsAreSentInPiecesOf2000Values) {
  struct Case {
    int columns;
    std::vector<size_t> valuesPerText;  // values in each text sent for the row
  };
  // A row is sent as soon as 2000 values have gathered, and what remains follows with the end of
  // the row. A row of exactly 2000 values thus sends a second text with no values, and 4000 sends
  // three. Every piece repeats the prefix and ends in a line feed.
  const std::vector<Case> cases = {{2000, {2000, 0}}, {2001, {2000, 1}}, {4000, {2000, 2000, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    sent_.clear();
    kn::Matrix m(1, c.columns);
    m = 1.0;
    Debug_Matrix("", "p", m, true);
    const std::vector<std::string> texts = Sent();
    ASSERT_EQ(texts.size(), c.valuesPerText.size());
    for (size_t k = 0; k < texts.size(); ++k) {
      std::string expected = "p";
      for (size_t i = 0; i < c.valuesPerText[k]; ++i) expected += std::string(kOne20) + "\t";
      EXPECT_EQ(texts[k], expected + "\n") << "text " << k;
    }
  }
}

TEST_F(KnToolsTrace, EmptyMatrices) {
  // Rows without columns still send one text each, holding the prefix and a line feed. A matrix
  // without rows sends only its header, and nothing at all when the title is empty too.
  kn::Matrix noColumns(2, 0);
  Debug_Matrix("Z", "p", noColumns, true);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"Z [2, 0]", "\n", "p\n", "p\n"}));
  sent_.clear();
  kn::Matrix none;
  Debug_Matrix("E", "p", none, true);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"E [0, 0]", "\n"}));
  sent_.clear();
  Debug_Matrix("", "p", none, true);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(KnToolsTrace, SymmetricMatrixIsWrittenAsTheFullSquare) {
  kn::SymmetricMatrix s(2);
  s(1, 1) = 1;
  // Only the lower triangle is set; the output must show this 2 at (1, 2) as well.
  s(2, 1) = 2;
  s(2, 2) = 3;
  Debug_Matrix("S", "", s, false);
  const std::vector<std::string> texts = Sent();
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[2], "1.00000000000000000000, 2.00000000000000000000, \n");
  EXPECT_EQ(texts[3], "2.00000000000000000000, 3.00000000000000000000, \n");
}

TEST_F(KnToolsTrace, DiagonalIsOneText) {
  Debug_Matrix_Diagonal("D", "d:", TwoByTwo(), true);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"D [2, 2]", "\n", "d:1.00000000000000000000\t4.00000000000000000000\t\n"}));
}

TEST_F(KnToolsTrace, VectorForms) {
  kn::RowVector row(2);
  row(1) = 1.5;
  row(2) = -2;
  Debug_RowVector("r", row, false);
  Debug_RowVector("", row, true);
  Debug_ColumnVector("c", Column({1.5}), true);
  Debug_ColumnVectorVert("v", Column({1, 2}), true);
  Debug_ColumnVectorVert("", Column({1}), false);
  // The separator also follows the title and the last value of a row. In the vertical form it
  // stands before each value instead, so an untitled vector starts with ", ", and the first value
  // shares the title's line.
  EXPECT_EQ(Sent(), (std::vector<std::string>{
                        "r [2], 1.500000000, -2.000000000, \n",
                        "1.500000000\t-2.000000000\t\n",
                        "c [1]\t1.50000000000000000000\t\n",
                        "v [2]\t1.000000000\n\t2.000000000\n",
                        ", 1.000000000\n",
                    }));
}

TEST_F(KnToolsTrace, WrappedColumnVectorBreaksAfterEvery30thValue) {
  // Sixty is a multiple of 30, so the break after the last value meets the closing line feed. That
  // gives three line feeds in all, the last two adjacent.
  Debug_ColumnVectorWrapped("w", Column(std::vector<double>(60, 0.0)), true);
  const std::vector<std::string> texts = Sent();
  ASSERT_EQ(texts.size(), 1u);
  const std::string& t = texts[0];
  EXPECT_EQ(t.rfind("w [60]\t", 0), 0u);
  EXPECT_EQ(t.substr(t.size() - 2), "\n\n");
  EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), 3);
  // The first break comes after the title's 7 characters and 30 values of 12 characters each, at
  // index 367.
  EXPECT_EQ(t.find('\n'), std::string("w [60]\t").size() + 30 * std::string("0.000000000\t").size());
}

TEST_F(KnToolsTrace, TextFormsSendNothing) {
  EXPECT_EQ(Get_Debug_ColumnVectorString(Column({}), true), "");
  // The plain string forms put separators just between values, while the titled form also leaves
  // one at the end. Neither adds a line feed.
  EXPECT_EQ(Get_Debug_ColumnVectorString(Column({0.05, 2}), false), "0.050000000, 2.000000000");
  EXPECT_EQ(Get_Debug_DoubleVectorString({0.05, 2}, true), "0.050000000\t2.000000000");
  EXPECT_EQ(Get_Debug_DoubleVectorString({}, true), "");
  EXPECT_EQ(Get_Debug_ColumnVectorTitled("t", Column({1}), false), "t [1], 1.000000000, ");
  EXPECT_EQ(Get_Debug_ColumnVectorTitled("", Column({1, 2}), true), "1.000000000\t2.000000000\t");
  EXPECT_TRUE(Sent().empty());
}

// Expected texts from Python 3: '%.20f' % x and '%.9f' % x.
TEST_F(KnToolsTrace, NumbersAreCorrectlyRoundedFixedNotation) {
  struct Case {
    double value;
    const char* wide;    // 20 decimals
    const char* narrow;  // 9 decimals
  };
  // Twenty decimals expose the stored binary value, as 0.1 shows. The smallest positive double,
  // 5e-324, still prints as zeros, and a negative value that rounds to zero keeps its minus sign.
  const std::vector<Case> cases = {
      {0.1, "0.10000000000000000555", "0.100000000"},
      {1.0 / 3.0, "0.33333333333333331483", "0.333333333"},
      {-2.675, "-2.67499999999999982236", "-2.675000000"},
      {1e22, "10000000000000000000000.00000000000000000000", "10000000000000000000000.000000000"},
      {123456.7890123456789, "123456.78901234567456413060", "123456.789012346"},
      {-0.0000000004, "-0.00000000040000000000", "-0.000000000"},
      {5e-324, "0.00000000000000000000", "0.000000000"},
      {2.5e-10, "0.00000000025000000000", "0.000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wide);
    sent_.clear();
    Debug_ColumnVector("", Column({c.value}), true);
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0], std::string(c.wide) + "\t\n");
    EXPECT_EQ(Get_Debug_DoubleVectorString({c.value}, true), c.narrow);
  }
}

TEST_F(KnToolsTrace, BannersAndLines) {
  Debug_Start("Fit");
  Debug_End("Fit");
  Debug_Line("hello");
  const std::vector<std::string> texts = Sent();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_TRUE(IsBanner(texts[0], "Fit - Start (", 59)) << texts[0];
  EXPECT_TRUE(IsBanner(texts[1], "Fit - End (", 62)) << texts[1];
  EXPECT_EQ(texts[2], "hello\n");
}

// The first check needs the flag still at its initial value, so a test that changes it must leave
// it true.
TEST(KnTools, DebugFlagStartsTrueAndKeepsTheLastValueSet) {
  EXPECT_TRUE(GetDebugFlag());
  SetDebugFlag(false);
  EXPECT_FALSE(GetDebugFlag());
  SetDebugFlag(true);
  EXPECT_TRUE(GetDebugFlag());
}

TEST_F(KnToolsTrace, NothingIsSentWhenTheSinkIsOff) {
  KnDebugSinkSetCapture({});
  // The sink can be on even without a capture, through the environment variable, and then this
  // test does not apply.
  if (KnDebugSinkEnabled()) GTEST_SKIP() << "TRENDKNOT_DEBUG=1 is set";
  Debug_Matrix("M", "", TwoByTwo(), true);  // must not fail without a listener
  Debug_Line("x");
  EXPECT_TRUE(Sent().empty());
}

// Adds nothing to the fixture, but gives the threaded test a suite name of its own that a test
// filter can select.
class KnToolsThreads : public KnToolsTrace {};

TEST_F(KnToolsThreads, EightThreadsSendWholeMessages) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t] {
      kn::ColumnVector v(3);
      v = static_cast<double>(t);
      for (int k = 0; k < 50; ++k) {
        Debug_ColumnVectorVert("t" + std::to_string(t), v, true);
        // Switching the flag while other threads send must not drop messages, as the count of 400
        // below confirms.
        SetDebugFlag(k % 2 == 0);
      }
    });
  for (std::thread& th : threads) th.join();
  // The last round of each thread has k = 49, which sets the flag to false, so it is put back for
  // the other tests.
  SetDebugFlag(true);
  const std::vector<std::string> texts = Sent();
  ASSERT_EQ(texts.size(), 400u);
  std::set<std::string> distinct(texts.begin(), texts.end());
  // A thread sends the same text 50 times, so 8 threads give 8 distinct texts. A message torn or
  // mixed with another would appear as a ninth, or have a number of line feeds other than its
  // three, one per value.
  EXPECT_EQ(distinct.size(), 8u);
  for (const std::string& text : distinct) EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
}

}  // namespace
