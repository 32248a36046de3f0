/*
 * Checks how a knTable holds a model's results in memory and how it stores them as a packed binary
 * record. The in-memory tests go through setters, list appends, copies and matrix access. The
 * record tests build bytes by hand or take them from Write, pass them through a temporary file
 * into Read, and compare both the resulting members and the number of bytes consumed. Damaged
 * records are made by overwriting a count at a computed offset, so those tests depend on the exact
 * field sizes and order of the layout. Errors are matched by message text, source and call path,
 * which makes that wording part of what is tested.
 */
#include "results/knTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "core/KnMatrix.h"
#include "support/TkTestSupport.h"

namespace {

// ExpectCorrupt appends the offending count and a fixed ending to this prefix and compares the
// whole message, so the run of four spaces and the trailing space matter.
constexpr const char* kCorrupt =
    "This KNO is either corrupt or not compatible with this version of Trendknot.    The KNO read process is "
    "trying to read in ";

// Little-endian record bytes built by hand.
class Bytes {
 public:
  Bytes& Short(int16_t v) { return Raw(&v, 2); }
  Bytes& Int(int32_t v) { return Raw(&v, 4); }
  Bytes& Double(double v) { return Raw(&v, 8); }
  Bytes& Bool(bool v) {
    // A flag takes one byte in the record, which is why the sizes computed in the tests below are
    // odd: 33 for a Beta and 41 for an Est with its test values.
    s_.push_back(v ? '\1' : '\0');
    return *this;
  }
  // knEstValue; withTest from version 4.05 on.
  Bytes& Est(double lower, double upper, double value, bool ci, bool withTest, double p = 0.0, double t = 0.0) {
    // The record stores the limits before the value, and the p-value before the test statistic.
    // AddAAPC takes the last two the other way round, so the arguments cannot simply be copied
    // across.
    Double(lower).Double(upper).Double(value).Bool(ci);
    if (withTest) Double(p).Double(t);
    return *this;
  }
  Bytes& Beta(double b, double pz, double se, double z, bool valid) {
    return Double(b).Double(pz).Double(se).Double(z).Bool(valid);
  }
  Bytes& Segment(double slope, bool withTest) {
    // The first coefficient is a fixed intercept and only the slope varies, so a test can tell
    // segments apart by slope. With test values a segment takes 33 + 33 + 41 + 16 = 123 bytes;
    // without them the estimate loses 16 bytes and the segment takes 107.
    Beta(-10.0, 0.001, 1.0, -10.0, true);
    Beta(slope, 0.02, 0.004, 2.5, true);
    Est(0.2, 1.8, 1.0, true, withTest, 0.02, 2.5);
    return Double(1990.0).Double(2000.0);
  }
  const std::string& str() const { return s_; }

 private:
  // Copies the value as it lies in memory, so the result is little-endian only on a little-endian
  // host. Fields are appended without padding, matching a record that is read field by field.
  Bytes& Raw(const void* p, size_t n) {
    s_.append(static_cast<const char*>(p), n);
    return *this;
  }
  std::string s_;
};

class knTableTest : public tktest::TempDir {
 protected:
  std::string WriteModel(const knTable& t, const char* name = "t.bin") {
    KnIO_File out(PathOf(name).c_str(), KnIO_File::ModeWrite);
    t.Write(&out);
    // The file is closed before it is read back, so that buffered output has reached the disk.
    out.Close();
    return tktest::ReadFileBytes(PathOf(name));
  }
  // Reads bytes as a record of version F into t; returns the bytes consumed.
  uint32_t ReadModel(const std::string& bytes, double F, knTable& t) {
    tktest::WriteFileBytes(PathOf("in.bin"), bytes);
    KnIO_File in(PathOf("in.bin").c_str(), KnIO_File::ModeRead);
    t.Read(&in, F);
    // Callers compare this position with the size of the input. Equality shows that the reader
    // took each field at its right width, since a field skipped or read twice would leave the
    // position short or raise an error.
    return in.Tell();
  }
  // The count is text rather than a number because the reported value may be negative or larger
  // than 32 bits. A read that succeeds is recorded as a failure, and an exception of another type
  // is not caught here.
  void ExpectCorrupt(const std::string& bytes, double F, const std::string& count) {
    knTable t;
    try {
      ReadModel(bytes, F, t);
      ADD_FAILURE() << "no exception";
    } catch (const KnException& e) {
      EXPECT_EQ(std::string(e.GetErrorMessage()), kCorrupt + count + " items, which the file does not hold.");
      EXPECT_STREQ(e.GetSource(), "knTable::Read(KnIO_File *pIO, double dFileVersion)");
      EXPECT_NE(std::strstr(e.GetCallpath(), "Read() of knTable"), nullptr);
    }
  }
};

// A model with every saved member filled.
knTable MakeModel() {
  knTable t;
  t.SetBIC(-3.5);
  t.SetCMSE(0.25);
  t.SetSSE(12.0);
  t.SetUDF(17.0);
  t.SetJumpLocation(1995.0);
  t.SetComparabilityRatio(1.1);
  t.SetJumpIsSig(1.0);
  t.SetBIC3(-2.0);
  // Types 2 to 4 are set here; types 0 and 1 are already covered by SetBIC and SetBIC3, which
  // write to the same table.
  t.SetBICValue(2, -2.5);
  t.SetBICValue(3, -2.75);
  t.SetBICValue(4, -2.875);
  t.SetDF(18);
  t.SetGInv(1);
  t.SetNObs(22);
  t.SetNParm(4);
  t.AddTrendknot(1995.0, 1993.0, 1997.0, true);
  knLineSegment s;
  s.SetIntercept(-20.0, 2.0, -10.0, 1e-6, true);
  s.SetSlope(0.01, 0.002, 5.0, 0.0004, true);
  s.SetAPC(1.005, 0.6, 1.4, true, 4.8, 0.0002);
  s.SetRange(1990.0, 1995.0);
  t.AddLineSegment(s);
  // The same object is reused, so the second segment keeps the intercept and APC of the first and
  // differs in range and slope. The parallel segment added below equals this second one.
  s.SetRange(1995.0, 2011.0);
  s.SetSlope(-0.02, 0.003, -6.0, 0.0001, true);
  t.AddLineSegment(s);
  KnVector<knLineSegment> parallel;
  parallel.AddElement(s);
  t.SetParallelLineSegments(parallel);
  t.AddSlopeDiff(-0.03, 0.004, -7.5, 1e-5, true);
  kn::Matrix g(3, 4);
  g.Fill({1990, 5.0, 5.1, 0.2, 1991, 5.2, -9999.0, 0.2, 1992, 5.4, 5.35, 0.3});
  t.SetGraphMatrix(g);
  kn::Matrix c(2, 2);
  c.Fill({4.0, 2.0, 2.0, 9.0});
  t.SetCovarMatrix(c);
  // The upper limit of 1e50 is turned into infinity by AddAAPC, so the round trip also has to
  // carry an infinite value through the file.
  t.AddAAPC(1990.0, 2011.0, 0.8, 0.2, 1e50, true, 2.2, 0.03);
  t.GetAAPC(0).SetSigLevel(0.05);
  t.GetAAPC(0).SetHasValidRange(true);
  return t;
}

// Compares only what the record stores, leaving out context such as the dump flag and the resample
// count. Doubles are compared exactly, because a copy or a binary round trip must not change a bit
// of their value. A failed ASSERT leaves this helper but not the calling test.
void ExpectSavedMembersEqual(const knTable& a, const knTable& b) {
  // List sizes are asserted before the loops because indexed access past the end of a list raises
  // an exception, which would hide the real mismatch.
  ASSERT_EQ(a.GetStats().GetNumElements(), b.GetStats().GetNumElements());
  for (uint32_t i = 0; i < a.GetStats().GetNumElements(); ++i) EXPECT_EQ(a.GetStats()[i], b.GetStats()[i]) << i;
  ASSERT_EQ(a.GetCounts().GetNumElements(), b.GetCounts().GetNumElements());
  for (uint32_t i = 0; i < a.GetCounts().GetNumElements(); ++i) EXPECT_EQ(a.GetCounts()[i], b.GetCounts()[i]) << i;
  ASSERT_EQ(a.GetNumTrendknots(), b.GetNumTrendknots());
  for (uint32_t i = 0; i < a.GetNumTrendknots(); ++i) EXPECT_EQ(a.GetTrendknot(i), b.GetTrendknot(i));
  ASSERT_EQ(a.GetNumLineSegments(), b.GetNumLineSegments());
  for (uint32_t i = 0; i < a.GetNumLineSegments(); ++i) EXPECT_EQ(a.GetLineSegment(i), b.GetLineSegment(i));
  ASSERT_EQ(a.GetNumParallelLineSegments(), b.GetNumParallelLineSegments());
  for (uint32_t i = 0; i < a.GetNumParallelLineSegments(); ++i)
    EXPECT_EQ(a.GetParallelLineSegment(i), b.GetParallelLineSegment(i));
  ASSERT_EQ(a.GetNumSlopeDiffs(), b.GetNumSlopeDiffs());
  for (uint32_t i = 0; i < a.GetNumSlopeDiffs(); ++i) EXPECT_EQ(a.GetSlopeDiff(i), b.GetSlopeDiff(i));
  ASSERT_EQ(a.GetNumAAPCs(), b.GetNumAAPCs());
  for (uint32_t i = 0; i < a.GetNumAAPCs(); ++i) EXPECT_EQ(a.GetAAPC(static_cast<int>(i)), b.GetAAPC(static_cast<int>(i)));
  const kn::Matrix* pairs[2][2] = {{&a.GetGraphMatrix(), &b.GetGraphMatrix()},
                                       {&a.GetCovarMatrix(), &b.GetCovarMatrix()}};
  for (auto& p : pairs) {
    ASSERT_EQ(p[0]->Nrows(), p[1]->Nrows());
    ASSERT_EQ(p[0]->Ncols(), p[1]->Ncols());
    // Matrix indices start at 1, unlike those of the lists above.
    for (int r = 1; r <= p[0]->Nrows(); ++r)
      for (int c = 1; c <= p[0]->Ncols(); ++c) EXPECT_EQ((*p[0])(r, c), (*p[1])(r, c));
  }
  EXPECT_EQ(a.GetPassedMADWD(), b.GetPassedMADWD());
  EXPECT_EQ(a.GetReservedFlag(), b.GetReservedFlag());
}

TEST_F(knTableTest, NewModelHasZeroStatisticsAndEmptyLists) {
  const knTable t;
  ASSERT_EQ(t.GetStats().GetNumElements(), 23u);
  for (double d : t.GetStats()) EXPECT_EQ(d, 0.0);
  ASSERT_EQ(t.GetCounts().GetNumElements(), 4u);
  for (int16_t n : t.GetCounts()) EXPECT_EQ(n, 0);
  EXPECT_TRUE(t.GetPassedMADWD());
  EXPECT_FALSE(t.GetReservedFlag());
  EXPECT_FALSE(t.GetDumpFlag());
  EXPECT_EQ(t.GetNumTrendknots(), 0u);
  EXPECT_EQ(t.GetNumLineSegments(), 0u);
  EXPECT_EQ(t.GetNumSlopeDiffs(), 0u);
  EXPECT_EQ(t.GetNumAAPCs(), 0u);
  EXPECT_EQ(t.GetCovarMatrix().Nrows(), 0);
  EXPECT_EQ(t.GetGraphMatrix().Nrows(), 0);
}

TEST_F(knTableTest, StatisticAccessorsShareOneTable) {
  knTable t;
  // The flag is stored as a double among the statistics and counts as set at 1.0; a value just
  // below, 0.999999, must not be rounded up to true.
  t.SetJumpIsSig(0.999999);
  EXPECT_FALSE(t.GetJumpIsSig());
  t.SetJumpIsSig(1.0);
  EXPECT_TRUE(t.GetJumpIsSig());
  t.SetComparabilityIsSig(1.0);
  EXPECT_TRUE(t.GetComparabilityIsSig());
  EXPECT_EQ(t.GetStats()[18], 1.0);

  // Position in the statistics table for each BIC type. Type 0 is the first entry and types 1 to 4
  // are the last four, 19 to 22, so the types are not contiguous. These positions are also the
  // stored order, so moving one would change the meaning of existing records.
  const int ids[5] = {0, 19, 20, 21, 22};
  for (int type = 0; type < 5; ++type) {
    SCOPED_TRACE(type);
    t.SetBICValue(type, 100.0 + type);
    EXPECT_EQ(t.GetStats()[static_cast<uint32_t>(ids[type])], 100.0 + type);
    EXPECT_EQ(t.GetBICValue(type), 100.0 + type);
  }
  EXPECT_EQ(t.GetBIC(), 100.0);
  EXPECT_EQ(t.GetBIC3(), 101.0);
}

TEST_F(knTableTest, BICTypeOutsideTheListRaises) {
  knTable t;
  // The values just outside the valid range 0 to 4. Getter and setter each name themselves in the
  // message, so the two texts are checked separately.
  for (int type : {-1, 5}) {
    SCOPED_TRACE(type);
    try {
      t.GetBICValue(type);
      ADD_FAILURE() << "no exception";
    } catch (const KnException& e) {
      EXPECT_STREQ(e.GetErrorMessage(), "BIC type sent to GetBICValue() function not in the list.");
      EXPECT_STREQ(e.GetSource(), "knTable");
      EXPECT_NE(std::strstr(e.GetCallpath(), "GetBICValue(BICType eType)"), nullptr);
    }
    try {
      t.SetBICValue(type, 1.0);
      ADD_FAILURE() << "no exception";
    } catch (const KnException& e) {
      EXPECT_STREQ(e.GetErrorMessage(), "BIC type sent to SetBICValue() function not in the list.");
      EXPECT_NE(std::strstr(e.GetCallpath(), "SetBICValue(BICType eType, double dNewBICValue)"), nullptr);
    }
  }
}

TEST_F(knTableTest, AddAAPCSetsTheRangeAndClampsTheUpperLimit) {
  knTable t;
  t.AddAAPC(1990.0, 2000.0, 1.2, 0.5, 1e50, true, 2.0, 0.04);
  ASSERT_EQ(t.GetNumAAPCs(), 1u);
  const knAAPCValue& a = t.GetAAPC(0);
  EXPECT_TRUE(a.IsRangeSet());
  // Adding an AAPC marks its range as set but not as valid; the valid flag has to be switched on
  // separately, as MakeModel does.
  EXPECT_FALSE(a.HasValidRange());
  EXPECT_EQ(a.GetAAPC().GetUpper(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(a.GetAAPC().GetTestStat(), 2.0);
  EXPECT_EQ(a.GetAAPC().GetPValue(), 0.04);
  EXPECT_EQ(t.GetAAPCs().GetNumElements(), 1u);
}

TEST_F(knTableTest, GetAAPCOutsideTheListRaises) {
  knTable t;
  t.AddAAPC(1990.0, 2000.0, 1.2, 0.5, 2.0, true, 2.0, 0.04);
  t.Clear_AAPC_CIs();
  EXPECT_EQ(t.GetNumAAPCs(), 0u);
  // The list was filled and then cleared, so index 0 must fail as well. The index is signed, and
  // -1 has to be refused rather than converted to a huge unsigned position.
  for (int index : {0, -1}) {
    try {
      t.GetAAPC(index);
      ADD_FAILURE() << "no exception";
    } catch (const KnException& e) {
      EXPECT_STREQ(e.GetErrorMessage(), "Invalid AAPC range requested.");
      EXPECT_STREQ(e.GetSource(), "knTable::GetAAPC(int iIndex)");
      EXPECT_NE(std::strstr(e.GetCallpath(), "GetAAPC()"), nullptr);
    }
  }
}

TEST_F(knTableTest, ListsAppendInOrderAndIndexAccessIsChecked) {
  knTable t;
  t.AddTrendknot(1995.0, 1993.0, 1997.0, true);
  // A trendknot added without test values reports 9999.0 for both. One read from a record too old
  // to hold them reports -1e30 instead, so code that looks for absent values meets two different
  // markers.
  EXPECT_EQ(t.GetTrendknot(0).GetPValue(), 9999.0);
  EXPECT_EQ(t.GetTrendknot(0).GetTestStat(), 9999.0);
  t.GetTrendknotToChange(0).SetCI(1992.0, 1998.0, true);
  EXPECT_EQ(t.GetTrendknot(0).GetLower(), 1992.0);
  EXPECT_THROW(t.GetTrendknot(1), KnException);
  EXPECT_THROW(t.GetLineSegment(0), KnException);
  EXPECT_THROW(t.GetSlopeDiff(0), KnException);

  knLineSegment a, b;
  a.SetRange(1, 2);
  b.SetRange(2, 3);
  KnVector<knLineSegment> list;
  list.AddElement(a);
  list.AddElement(b);
  t.AddLineSegment(b);
  t.SetLineSegments(list);
  // SetLineSegments appends despite its name: b was already in the list, and a and b follow it,
  // giving starts of 2, 1 and 2.
  ASSERT_EQ(t.GetNumLineSegments(), 3u);
  EXPECT_EQ(t.GetLineSegment(0).GetRange().GetStart(), 2.0);
  EXPECT_EQ(t.GetLineSegment(1).GetRange().GetStart(), 1.0);
  t.AddSlopeDiff(0.5, 0.1, 5.0, 0.01, true);
  EXPECT_EQ(t.GetSlopeDiff(0), knBetaCoefficient(0.5, 0.1, 5.0, 0.01, true));
}

TEST_F(knTableTest, CorrelationMatrixFromCovariance) {
  knTable t;
  kn::Matrix c(2, 2);
  c.Fill({4.0, 2.0, 2.0, 9.0});
  t.SetCovarMatrix(c);
  kn::Matrix r;
  t.GetCorrMatrix(r);
  ASSERT_EQ(r.Nrows(), 2);
  ASSERT_EQ(r.Ncols(), 2);
  EXPECT_EQ(r(1, 1), 1.0);
  EXPECT_EQ(r(2, 2), 1.0);
  // The covariance 2 divided by the standard deviations 2 and 3 gives 2 / (2 * 3) = 1/3.
  EXPECT_REL_NEAR(r(1, 2), 1.0 / 3.0, 1e-15);
  EXPECT_REL_NEAR(r(2, 1), 1.0 / 3.0, 1e-15);

  // A zero variance gives a non-finite element, as the formula says.
  c(2, 2) = 0.0;
  t.SetCovarMatrix(c);
  t.GetCorrMatrix(r);
  EXPECT_FALSE(std::isfinite(r(1, 2)));
}

// The context is not written to the record, so the round-trip test cannot notice a member
// forgotten in the copy constructor or the assignment. Each new member needs a check here, for
// both ways of copying.
TEST_F(knTableTest, CopyTakesEveryMemberIncludingTheContext) {
  knTable t = MakeModel();
  t.SetDumpFlag(true);
  t.GetDumpText(1) = "dump";
  t.GetModelWord(2) = "Grid";
  t.SetGridCounts(2, 3, 4);
  t.SetAutocorr(0.3, 1);
  t.SetNumResamples(500);
  t.GetContextArray(0).initialize(2, nullptr);
  kn::Matrix e(1, 1);
  e = 7.0;
  t.SetTwoGroupEmpQMatrices(e, e, e, e);
  knTable copy(t);
  knTable assigned;
  assigned = t;
  for (const knTable* c : {&copy, &assigned}) {
    ExpectSavedMembersEqual(*c, t);
    EXPECT_TRUE(c->GetDumpFlag());
    EXPECT_STREQ(c->GetDumpText(1).GetCString(), "dump");
    EXPECT_STREQ(c->GetModelWord(2).GetCString(), "Grid");
    EXPECT_EQ(c->GetGridCount(2), 4);
    EXPECT_EQ(c->GetAutocorrValue(), 0.3);
    EXPECT_EQ(c->GetNumResamples(), 500);
    EXPECT_EQ(c->GetContextArray(0).Size.Dimension1, 2);
    EXPECT_EQ(c->GetTwoGroupEmpQMatrix(3)(1, 1), 7.0);
  }
  // Self-assignment must leave the lists intact; an assignment that cleared its target first would
  // lose them.
  assigned = assigned;
  ExpectSavedMembersEqual(assigned, t);
}

TEST_F(knTableTest, RoundTripAtCurrentVersionKeepsSavedMembersAndResetsContext) {
  knTable t = MakeModel();
  t.SetDumpFlag(true);
  t.SetNumResamples(500);
  const std::string bytes = WriteModel(t);
  knTable back;
  EXPECT_EQ(ReadModel(bytes, 5.4, back), bytes.size());
  ExpectSavedMembersEqual(back, t);
  EXPECT_EQ(back.GetAAPC(0).GetAAPC().GetUpper(), std::numeric_limits<double>::infinity());
  EXPECT_FALSE(back.GetDumpFlag());
  EXPECT_EQ(back.GetNumResamples(), 0);

  // The stored layout begins with the counted statistics and counts.
  Bytes head;
  head.Short(23);
  for (double d : t.GetStats()) head.Double(d);
  // The four counts follow their own number in the order DF, GInv, NObs, NParm. The last Short
  // already belongs to the next part: it is the number of trendknots, 1.
  head.Short(4).Short(18).Short(1).Short(22).Short(4).Short(1);
  EXPECT_EQ(bytes.substr(0, head.str().size()), head.str());
}

// One row of the version table. Each flag says whether a record of that version contains a certain
// part, so the test can build the matching bytes and choose the expected values from the same row.
struct OldLayout {
  const char* name;
  double version;
  bool newStats, withTest, parallel, aapcs, flags;
};

TEST_F(knTableTest, ReadsEveryOlderLayout) {
  const OldLayout layouts[] = {
      {"V3_0", 3.0, false, false, false, false, false},  {"V3_1", 3.1, true, false, false, false, false},
      // Equal to 3.1 in three decimals: the counted form.
      {"V3_0999999", 3.0999999, true, false, false, false, false},
      {"V3_41", 3.41, true, false, true, false, false},  {"V4_7", 4.7, true, true, true, true, false},
      {"V4_702", 4.702, true, true, true, true, true},
  };
  for (const OldLayout& L : layouts) {
    SCOPED_TRACE(L.name);
    Bytes b;
    if (L.newStats) {
      // The counted form announces how many statistics follow, here 3 of the 23, and how many
      // counts. The older form below has exactly three statistics and four counts with no number
      // in front.
      b.Short(3).Double(-1.5).Double(0.5).Double(8.0);
      b.Short(4).Short(10).Short(0).Short(14).Short(4);
    } else {
      b.Double(-1.5).Double(0.5).Double(8.0);
      b.Short(10).Short(0).Short(14).Short(4);
    }
    b.Short(1).Est(1993.0, 1997.0, 1995.0, true, L.withTest, 0.2, 1.3);
    b.Short(2).Segment(0.01, L.withTest).Segment(-0.02, L.withTest);
    if (L.parallel) b.Short(1).Segment(0.03, L.withTest);
    b.Short(1).Beta(-0.03, 0.001, 0.004, -7.5, true);
    // A matrix is stored as columns, then rows, so this is one row of two elements, 1990 and 5.
    b.Int(2).Int(1).Double(1990.0).Double(5.0);
    b.Int(1).Int(1).Double(0.25);
    if (L.aapcs) {
      // AAPCs came in after the test values did, so their estimate has both whatever the row says.
      b.Short(1).Est(0.2, 1.2, 0.7, true, true, 0.01, 2.6).Double(1990.0).Double(2000.0);
      b.Short(1).Short(1).Double(0.05);
    }
    if (L.flags) b.Bool(false).Bool(true);

    knTable t;
    t.SetBIC3(7.0);  // an older record carries no BIC3: it reads as 0
    ASSERT_EQ(ReadModel(b.str(), L.version, t), b.str().size());
    EXPECT_EQ(t.GetStats().GetNumElements(), 23u);
    EXPECT_EQ(t.GetBIC(), -1.5);
    EXPECT_EQ(t.GetSSE(), 8.0);
    // In the counted form, statistics missing from the record are set to 0. The fixed form assigns
    // only its three, so the 7.0 set beforehand stays.
    EXPECT_EQ(t.GetBIC3(), L.newStats ? 0.0 : 7.0);
    EXPECT_EQ(t.GetNObs(), 14);
    ASSERT_EQ(t.GetNumTrendknots(), 1u);
    EXPECT_EQ(t.GetTrendknot(0).GetValue(), 1995.0);
    EXPECT_EQ(t.GetTrendknot(0).GetPValue(), L.withTest ? 0.2 : -1e30);
    EXPECT_EQ(t.GetTrendknot(0).GetTestStat(), L.withTest ? 1.3 : -1e30);
    ASSERT_EQ(t.GetNumLineSegments(), 2u);
    EXPECT_EQ(t.GetLineSegment(1).GetSlope().GetBHat(), -0.02);
    EXPECT_EQ(t.GetNumParallelLineSegments(), L.parallel ? 1u : 0u);
    EXPECT_EQ(t.GetNumSlopeDiffs(), 1u);
    EXPECT_EQ(t.GetGraphMatrix().Nrows(), 1);
    EXPECT_EQ(t.GetGraphMatrix().Ncols(), 2);
    EXPECT_EQ(t.GetGraphMatrix()(1, 2), 5.0);
    EXPECT_EQ(t.GetCovarMatrix()(1, 1), 0.25);
    ASSERT_EQ(t.GetNumAAPCs(), L.aapcs ? 1u : 0u);
    if (L.aapcs) {
      EXPECT_EQ(t.GetAAPC(0).GetAAPC().GetValue(), 0.7);
      EXPECT_TRUE(t.GetAAPC(0).HasValidRange());
      EXPECT_EQ(t.GetAAPC(0).GetSigLevel(), 0.05);
    }
    // Without the two flags the table keeps its defaults, true and false. The record stores the
    // opposite of each, so a flag that was not read would show.
    EXPECT_EQ(t.GetPassedMADWD(), !L.flags);
    EXPECT_EQ(t.GetReservedFlag(), L.flags);
  }
}

TEST_F(knTableTest, ShortStatisticsRecordFillsTheRestWithZeros) {
  knTable source = MakeModel();
  std::string bytes = WriteModel(source);
  // Keep 19 of the 23 statistics.
  Bytes head;
  head.Short(19);
  // Keeps the first 19 * 8 = 152 bytes of statistics, then continues at 2 + 184 = 186, where the
  // counts begin. The four dropped values are BIC types 1 to 4.
  bytes = head.str() + bytes.substr(2, 19 * 8) + bytes.substr(2 + 23 * 8);
  // The target starts out filled, so the zeros expected below must come from the read and not from
  // a new table.
  knTable t = MakeModel();
  ASSERT_EQ(ReadModel(bytes, 5.4, t), bytes.size());
  EXPECT_EQ(t.GetStats().GetNumElements(), 23u);
  EXPECT_EQ(t.GetBIC(), -3.5);
  for (int type = 1; type <= 4; ++type) EXPECT_EQ(t.GetBICValue(type), 0.0) << type;
}

TEST_F(knTableTest, StatisticsCountAboveOneHundredIsCorrupt) {
  // Everything after the statistics of an empty model, to be put behind statistics blocks of other
  // lengths.
  const std::string rest = WriteModel(knTable()).substr(2 + 23 * 8);
  Bytes ok;
  ok.Short(100);
  for (int i = 0; i < 100; ++i) ok.Double(i);
  knTable t;
  ASSERT_EQ(ReadModel(ok.str() + rest, 5.4, t), ok.str().size() + rest.size());
  EXPECT_EQ(t.GetStats().GetNumElements(), 100u);
  EXPECT_EQ(t.GetStats()[99], 99.0);

  Bytes bad;
  // All 101 values are really present, so the refusal comes from the upper limit of 100 and not
  // from a lack of bytes.
  bad.Short(101);
  for (int i = 0; i < 101; ++i) bad.Double(i);
  ExpectCorrupt(bad.str() + rest, 5.4, "101");
  Bytes negative;
  negative.Short(-1);
  ExpectCorrupt(negative.str() + rest, 5.4, "-1");
}

// A count that the rest of the file cannot hold, or a negative one, used to
// load garbage or allocate without bound; each is now a corrupt record.
TEST_F(knTableTest, ImpossibleCountsAreReportedAsCorrupt) {
  const std::string valid = WriteModel(MakeModel());
  const size_t countsAt = 2 + 23 * 8;   // Short nC
  const size_t knotsAt = countsAt + 2 + 4 * 2;  // Short nK
  struct Case {
    const char* name;
    size_t at;
    std::string value;
    const char* count;
  };
  // Each replacement has the width of the field it overwrites, two bytes for a Short and four for
  // an Int, so the fields behind it stay in place.
  Bytes s30000, sMinus1, sMinus5, iMinus2, iHuge;
  s30000.Short(30000);
  sMinus1.Short(-1);
  sMinus5.Short(-5);
  iMinus2.Int(-2);
  iHuge.Int(0x7fffffff);
  // Trendknot (41), two segments (123 each), one parallel segment, one
  // slope difference (33), each list after its Short count.
  const size_t graphAt = knotsAt + 2 + 41 + 2 + 2 * 123 + 2 + 123 + 2 + 33;
  // For the rows case the columns remain 4, and the reported count is the number of elements, 4 *
  // 2147483647 = 8589934588. That does not fit in 32 bits, so the product has to be formed in a
  // wider type before it is compared with the file. 30000 trendknots would need 30000 * 41 =
  // 1230000 bytes.
  const Case cases[] = {
      {"NegativeCountOfCounts", countsAt, sMinus5.str(), "-5"},
      {"TrendknotsBeyondTheFile", knotsAt, s30000.str(), "30000"},
      {"NegativeTrendknots", knotsAt, sMinus1.str(), "-1"},
      {"NegativeGraphColumns", graphAt, iMinus2.str(), "-2"},
      {"GraphRowsBeyondTheFile", graphAt + 4, iHuge.str(), "8589934588"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = valid;
    bytes.replace(c.at, c.value.size(), c.value);
    ExpectCorrupt(bytes, 5.4, c.count);
  }
}

TEST_F(knTableTest, TruncatedRecordRaisesAtEveryLength) {
  const std::string valid = WriteModel(MakeModel());
  for (size_t n = 0; n < valid.size(); ++n) {
    SCOPED_TRACE(n);
    knTable t;
    try {
      ReadModel(valid.substr(0, n), 5.4, t);
      ADD_FAILURE() << "no exception";
    } catch (const KnException& e) {
      // Either the file's short-read error or the corrupt-output text.
      EXPECT_NE(std::strstr(e.GetErrorMessage(), "orrupt"), nullptr) << e.GetErrorMessage();
    }
  }
}

TEST_F(knTableTest, EmptyGraphMatrixKeepsItsColumns) {
  knTable t;
  t.SetGraphMatrix(kn::Matrix(0, 4));
  const std::string bytes = WriteModel(t);
  Bytes graph;
  // A graph of 4 columns and 0 rows, followed by an empty covariance. No elements lie between
  // them, so the four numbers are adjacent in the file.
  graph.Int(4).Int(0).Int(0).Int(0);
  EXPECT_NE(bytes.find(graph.str()), std::string::npos);
  knTable back;
  ASSERT_EQ(ReadModel(bytes, 5.4, back), bytes.size());
  EXPECT_EQ(back.GetGraphMatrix().Nrows(), 0);
  EXPECT_EQ(back.GetGraphMatrix().Ncols(), 4);
}

TEST_F(knTableTest, NullFileRaises) {
  knTable t;
  // Reading and writing must both refuse a null file with the same message, before using it.
  for (bool reading : {false, true}) {
    try {
      if (reading)
        t.Read(nullptr, 5.4);
      else
        t.Write(nullptr);
      ADD_FAILURE() << "no exception";
    } catch (const KnException& e) {
      EXPECT_STREQ(e.GetErrorMessage(), "Invalid KnIO_File.");
      EXPECT_STREQ(e.GetSource(), "knTable");
    }
  }
}

// A list longer than a Short can count would be written with a wrapped
// count and give an unreadable record; it is refused instead.
TEST_F(knTableTest, WriteRefusesAListTooLongForItsStoredCount) {
  knTable t;
  // 32768 is one more than a signed Short can hold; stored, it would wrap to -32768, which the
  // reader refuses as a negative count.
  for (int i = 0; i < 32768; ++i) t.AddSlopeDiff(0.0, 0.0, 0.0, 0.0, false);
  KnIO_File out(PathOf("big.bin").c_str(), KnIO_File::ModeWrite);
  EXPECT_THROW(t.Write(&out), KnException);
  out.Close();
  // An empty file shows that the lengths are checked before the first byte is written, so a
  // refused model leaves no partial record behind.
  EXPECT_EQ(tktest::ReadFileBytes(PathOf("big.bin")).size(), 0u);
}

}  // namespace

namespace {

// The record of a model with a 2 x 3 graph matrix and a 2 x 2 covariance,
// byte by byte: each matrix as its column count, its row count, then its
// elements row by row.
std::string GoldenTwoByThreeRecord() {
  Bytes b;
  b.Short(23);
  for (int i = 0; i < 23; ++i) b.Double(i == 2 ? 12.5 : 0.0);
  b.Short(4).Short(0).Short(0).Short(0).Short(0);
  // The numbers of trendknots, line segments, parallel segments and slope differences, all zero,
  // so the graph matrix follows at once.
  b.Short(0).Short(0).Short(0).Short(0);
  b.Int(3).Int(2).Double(11).Double(12).Double(13).Double(21).Double(22).Double(23);
  b.Int(2).Int(2).Double(4.0).Double(-1.5).Double(-1.5).Double(9.0);
  // No AAPCs, then the MADWD flag and the reserved flag at their default values.
  b.Short(0).Bool(true).Bool(false);
  return b.str();
}

}  // namespace

TEST_F(knTableTest, GoldenTwoByThreeRecordReadsAndWritesTheSameBytes) {
  const std::string golden = GoldenTwoByThreeRecord();
  knTable t;
  ASSERT_EQ(ReadModel(golden, 5.4, t), golden.size());
  EXPECT_EQ(t.GetSSE(), 12.5);
  const auto& g = t.GetGraphMatrix();
  ASSERT_EQ(g.Nrows(), 2);
  ASSERT_EQ(g.Ncols(), 3);
  for (int r = 1; r <= 2; ++r)
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(g(r, c), 10.0 * r + c) << r << "," << c;
  const auto& cov = t.GetCovarMatrix();
  ASSERT_EQ(cov.Nrows(), 2);
  ASSERT_EQ(cov.Ncols(), 2);
  EXPECT_EQ(cov(1, 1), 4.0);
  EXPECT_EQ(cov(1, 2), -1.5);
  EXPECT_EQ(cov(2, 1), -1.5);
  EXPECT_EQ(cov(2, 2), 9.0);
  EXPECT_TRUE(t.GetPassedMADWD());
  EXPECT_FALSE(t.GetReservedFlag());
  // Writing back what was read pins the writer to the same layout. A reader and writer changed
  // together in the same way would still pass a round trip, but not this comparison with fixed
  // bytes.
  EXPECT_EQ(WriteModel(t), golden);
}

// Damaged matrix shapes found by fuzzing the reader, each in a record of a
// few hundred bytes: every one is refused as corrupt before anything is
// allocated or looped over.
TEST_F(knTableTest, DamagedMatrixShapesAreCorrupt) {
  const std::string golden = GoldenTwoByThreeRecord();
  // The statistics, the four counts and the four empty lists, each with its Short, put the graph
  // at 2 + 184 + 2 + 8 + 8 = 204. Its two dimensions and six elements take 8 + 48 bytes, so the
  // covariance begins at 260.
  const size_t graphAt = 2 + 23 * 8 + 2 + 4 * 2 + 4 * 2;
  const size_t covarAt = graphAt + 8 + 6 * 8;
  struct Case {
    const char* name;
    size_t at;
    int32_t cols, rows;
    const char* count;
  };
  // With one dimension zero the number of elements is 0, which fits in any file, so checking the
  // product alone would let these shapes through. The dimension that is not zero must be checked
  // too, and it is the count reported. An empty matrix with a few columns remains valid, as the 0
  // x 4 graph above shows.
  const Case cases[] = {
      {"GraphOfNoColumnsAndAThousandMillionRows", graphAt, 0, 1000000000, "1000000000"},
      {"GraphOfNoColumnsAndTheLargestRowCount", graphAt, 0, 2147483647, "2147483647"},
      {"GraphOfNoRowsAnd385875968Columns", graphAt, 385875968, 0, "385875968"},
      {"GraphOfNoRowsAnd2To30Columns", graphAt, 1 << 30, 0, "1073741824"},
      {"CovarianceTwoByOne", covarAt, 1, 2, "2"},
      {"CovarianceOfNoColumnsAndThreeRows", covarAt, 0, 3, "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes shape;
    shape.Int(c.cols).Int(c.rows);
    std::string bytes = golden;
    bytes.replace(c.at, 8, shape.str());
    ExpectCorrupt(bytes, 5.4, c.count);
  }
  // Set in memory, a covariance that is not square gives the index error,
  // never a crash or a foreign exception.
  knTable t;
  // Two rows and one column: the correlation needs the variance at (2, 2), which does not exist,
  // and the matrix's own index check raises the error.
  kn::Matrix c(2, 1);
  c = 1.0;
  t.SetCovarMatrix(c);
  kn::Matrix corr;
  try {
    t.GetCorrMatrix(corr);
    ADD_FAILURE() << "no exception";
  } catch (const KnException& e) {
    EXPECT_STREQ(e.GetErrorMessage(), "Matrix element: index (2, 2) is outside the 2 x 1 matrix.");
  }
}
