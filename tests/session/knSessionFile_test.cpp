/*
 * Pins down the binary session record by writing sessions, patching their bytes or building
 * records by hand, and reading the result back. Hand-built records start from RecordHead, and a
 * test appends the sections its version adds, in file order. FullSession supplies filled lists for
 * round trips, which ExpectSameStoredContent compares. Damaged bytes go to disk through Put, and
 * MessageOf gives the text of the exception raised on opening them, empty when there was none.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/KnException.h"
#include "core/KnFormat.h"
#include "core/KnIO_File.h"
#include "core/KnIO_FileTools.h"
#include "session/knSession.h"
#include "support/KnMessageOf.h"
#include "support/RecordBytes.h"
#include "support/SaveChecks.h"
#include "support/TkTestSupport.h"

namespace {

using tktest::Bytes;

// Sections 1 to 6 of a record of that version: numNumeric zero options,
// the 16 strings (string 2 the version), no variables or by-variables and 12
// empty roles.
Bytes RecordHead(const char* version, int16_t numNumeric = 75) {
  // CStr stores a four-byte length that counts the ending zero, then the text and that zero, so an
  // empty string takes five bytes.
  Bytes r;
  r.CStr("TrendKnotSession");
  r.I16(numNumeric);
  for (int16_t i = 0; i < numNumeric; ++i) r.F64(0.0);
  r.I16(16);
  for (int i = 0; i < 16; ++i) r.CStr(i == 2 ? version : (i == 7 ? "Annual" : ""));
  r.I16(0);
  r.I16(0);
  r.I16(12);
  for (int i = 0; i < 12; ++i) r.I32(0);
  return r;
}

// Writes the full-range flag and three zero list counts. The buffer is returned so that further
// appends can be chained.
Bytes& EmptyAAPCRanges(Bytes& r) { return r.I16(0).I32(0).I32(0).I32(0); }
// Two empty label lists, an empty suffix and a cleared flag, the shape a session without group
// labels has in the record.
Bytes& EmptyGroupLabels(Bytes& r) { return r.I32(0).I32(0).Str("").Bool(false); }

using tktest::MessageOf;

// Compared as a whole, so the two spaces after the colon matter.
const char kNotASession[] = "Error:  This file is not a valid Trendknot file.";

// Compares every stored member of two sessions.
void ExpectSameStoredContent(const knSession& a, const knSession& b) {
  for (int32_t id = 0; id < knSession::NUM_NUMERIC_OPTIONS; ++id) {
    SCOPED_TRACE(id);
    // The record holds numeric options as doubles, but a session reads each through the getter of
    // its type: 1 is bool, 2 double and 3 int. Ids of another type are skipped.
    switch (knSession::GetOptionType(id)) {
      case 1: EXPECT_EQ(a.GetBool(id), b.GetBool(id)); break;
      case 2: EXPECT_EQ(a.GetDouble(id), b.GetDouble(id)); break;
      case 3: EXPECT_EQ(a.GetInt(id), b.GetInt(id)); break;
      default: break;
    }
  }
  for (int32_t id = 0; id < knSession::NUM_STRING_OPTIONS; ++id) {
    // Each session gets its own buffer, so the second call cannot overwrite the text the first one
    // returned.
    KnString sa, sb;
    EXPECT_STREQ(a.GetString(id, sa), b.GetString(id, sb)) << "string " << id;
  }
  // The counts are asserted before the loops because the loops index both sessions by the first
  // one's count. A failed ASSERT leaves this helper only; the calling test goes on.
  ASSERT_EQ(a.GetNumVars(), b.GetNumVars());
  for (int16_t i = 0; i < a.GetNumVars(); ++i) EXPECT_TRUE(a.GetVar(i) == b.GetVar(i)) << "variable " << i;
  ASSERT_EQ(a.GetNumByVars(), b.GetNumByVars());
  for (int16_t i = 0; i < a.GetNumByVars(); ++i) EXPECT_EQ(a.GetByVar(i).GetPosition(), b.GetByVar(i).GetPosition());
  for (int32_t role = 0; role < knSession::NUM_ROLES; ++role) EXPECT_EQ(a.GetKNVarPosition(role), b.GetKNVarPosition(role));
  const knAAPCRanges& ra = a.GetAAPCRanges();
  const knAAPCRanges& rb = b.GetAAPCRanges();
  EXPECT_EQ(ra.GetFullRange(), rb.GetFullRange());
  EXPECT_EQ(ra.GetLastObsVector().GetNumElements(), rb.GetLastObsVector().GetNumElements());
  EXPECT_EQ(ra.GetStartRangeVector().GetNumElements(), rb.GetStartRangeVector().GetNumElements());
  ASSERT_EQ(a.GetNumAdjustmentFormats(), b.GetNumAdjustmentFormats());
  for (int32_t i = 0; i < a.GetNumAdjustmentFormats(); ++i) {
    const knAdjustVarFormat fa = a.GetAdjustmentFormat(i);
    const knAdjustVarFormat fb = b.GetAdjustmentFormat(i);
    EXPECT_EQ(fa.label, fb.label);
    ASSERT_EQ(fa.values.GetNumElements(), fb.values.GetNumElements());
    for (uint32_t v = 0; v < fa.values.GetNumElements(); ++v) EXPECT_EQ(fa.values[v], fb.values[v]);
    ASSERT_EQ(fa.valueLabels.GetNumElements(), fb.valueLabels.GetNumElements());
  }
  const KnVector<knClusterFormat> ca = a.GetUserDefinedCohortClusterFormats();
  const KnVector<knClusterFormat> cb = b.GetUserDefinedCohortClusterFormats();
  ASSERT_EQ(ca.GetNumElements(), cb.GetNumElements());
  for (uint32_t i = 0; i < ca.GetNumElements(); ++i) {
    EXPECT_TRUE(ca[i] == cb[i]);
    // The index and name are compared on their own, so the result does not depend on what the
    // equality operator covers.
    EXPECT_EQ(ca[i].cohortIndex, cb[i].cohortIndex);
    EXPECT_EQ(ca[i].name, cb[i].name);
  }
  ASSERT_EQ(a.GetUserSelectedUseCohortSize(), b.GetUserSelectedUseCohortSize());
  for (int32_t i = 0; i < a.GetUserSelectedUseCohortSize(); ++i) {
    EXPECT_EQ(a.GetUserSelectedUseCohort(i), b.GetUserSelectedUseCohort(i));
  }
  const knAdjGroupLabels la = a.GetAdjGroupLabels();
  const knAdjGroupLabels lb = b.GetAdjGroupLabels();
  EXPECT_EQ(la.GetNumStartGroupLabels(), lb.GetNumStartGroupLabels());
  EXPECT_EQ(la.GetNumEndGroupLabels(), lb.GetNumEndGroupLabels());
  EXPECT_EQ(la.GetSuffixLabel(), lb.GetSuffixLabel());
  EXPECT_EQ(la.GetHasAdjustGroupLabels(), lb.GetHasAdjustGroupLabels());
  ASSERT_EQ(a.GetSelectedNodesVectorSize(), b.GetSelectedNodesVectorSize());
  for (int32_t i = 0; i < a.GetSelectedNodesVectorSize(); ++i) {
    const KnVector<KnString> pa = a.GetSelectedNodesVector(i);
    const KnVector<KnString> pb = b.GetSelectedNodesVector(i);
    ASSERT_EQ(pa.GetNumElements(), pb.GetNumElements());
    for (uint32_t j = 0; j < pa.GetNumElements(); ++j) EXPECT_EQ(pa[j], pb[j]);
  }
  const auto ga = a.GetEntireExcludedDataPointValueVector();
  const auto gb = b.GetEntireExcludedDataPointValueVector();
  ASSERT_EQ(ga.GetNumElements(), gb.GetNumElements());
  for (uint32_t i = 0; i < ga.GetNumElements(); ++i) {
    ASSERT_EQ(ga[i].GetNumElements(), gb[i].GetNumElements());
    for (uint32_t j = 0; j < ga[i].GetNumElements(); ++j) {
      EXPECT_EQ(ga[i][j].xValue, gb[i][j].xValue);
      EXPECT_EQ(ga[i][j].yValue, gb[i][j].yValue);
      EXPECT_EQ(ga[i][j].thirdValue, gb[i][j].thirdValue);
    }
  }
  ASSERT_EQ(a.GetExcludedDataPointsVectorSize(), b.GetExcludedDataPointsVectorSize());
  for (int32_t i = 0; i < a.GetExcludedDataPointsVectorSize(); ++i) {
    EXPECT_EQ(a.GetExcludedDataPoint(i), b.GetExcludedDataPoint(i));
  }
}

class knSessionFile : public tktest::TempDir {
 protected:
  // Returns the bytes written and leaves the file in place, so a test can also open it again by
  // name.
  std::string WriteSession(knSession& s, const std::string& name = "s.kns") {
    const std::string path = PathOf(name);
    s.Write(path.c_str());
    return tktest::ReadFileBytes(path);
  }
  // Calls without a name reuse in.kns and replace what the previous call wrote, so a record must
  // be read before the next one is put.
  std::string Put(const std::string& bytes, const std::string& name = "in.kns") {
    const std::string path = PathOf(name);
    tktest::WriteFileBytes(path, bytes);
    return path;
  }
  // A session read from the bytes through Read(KnIO_File*) into s.
  void ReadInto(knSession& s, const std::string& bytes) {
    const std::string path = Put(bytes);
    // Reads into an existing session instead of constructing one, which lets a test see what a
    // read empties, keeps or leaves untouched.
    KnIO_File file(path.c_str(), KnIO_File::ModeRead);
    s.Read(&file);
  }

  // A session with every section of the record non-empty: variables with
  // and without formats, by-variables, roles, AAPC ranges, adjustment and
  // cluster formats, use flags, labels, node paths and excluded points.
  knSession FullSession() {
    // Variables enter a session from a data file.
    const std::string data = PathOf("data.csv");
    // The header gives four variables: Year, Sex, Rate and SE. GetVar counts them from 0 while
    // role positions count from 1, so GetVar(1) is Sex and the dependent role at position 3 is
    // Rate.
    tktest::WriteFileBytes(data, "Year,Sex,Rate,SE\n2000,1,5.5,0.1\n2001,1,5.6,0.1\n");
    knSession s;
    s.SetString(knSession::SV_INPUT_FILE, data.c_str());
    s.SetInt(knSession::NV_FIELD_DELIMITER, knSession::DELIM_COMMA);
    s.SetBool(knSession::NV_HAS_COLUMN_HEADERS, true);
    s.CreateVariblesFromDataFile();
    KnFormat sexFormat;
    sexFormat.AddLine("1", "Male", -1);
    sexFormat.AddLine("2", "Female", -1);
    s.GetVar(1).SetFormat(&sexFormat);
    s.SetKNVarPosition(knSession::KV_INDEPENDENT, 1);
    s.SetKNVarPosition(knSession::KV_DEPENDENT, 3);
    s.SetKNVarPosition(knSession::KV_STANDARD_ERROR, 4);
    s.AddByVar(s.GetVar(1));
    s.SetString(knSession::SV_SESSION_NOTE, "a note");
    s.SetInt(knSession::NV_NUM_PERMUTATIONS, 999);
    s.SetDouble(knSession::NV_AUTOCORR_PHI, 0.125);

    knAAPCRanges ranges;
    ranges.SetFullRange(true);
    KnVector<int32_t> last;
    last.AddElement(5);
    ranges.SetLastObsVector(last);
    KnVector<double> starts, ends;
    starts.AddElement(2000.0);
    ends.AddElement(2005.5);
    ranges.SetStartRange(starts);
    ranges.SetEndRange(ends);
    s.SetAAPCRanges(ranges);

    // The old form stores just a first and a last value. That is enough for 3 to 6, but it would
    // turn 1, 4, 7 into a run of seven values, so the second format shows whether the new form was
    // read.
    knAdjustVarFormat contiguous;
    contiguous.label = "Ages 3-6";
    for (int32_t v : {3, 4, 5, 6}) contiguous.values.AddElement(v);
    knAdjustVarFormat gaps;
    gaps.label = "Ages 1, 4, 7";
    for (int32_t v : {1, 4, 7}) gaps.values.AddElement(v);
    gaps.valueLabels.AddElement("one");
    s.AddAdjustmentFormat(contiguous);
    s.AddAdjustmentFormat(gaps);

    knClusterFormat cluster;
    cluster.cohortIndex = 2;
    cluster.name = "compressed";
    cluster.AddFormat(contiguous);
    s.AddUserDefinedCohortClusterFormat(cluster);

    // One flag of each kind, so that swapped or uniformly filled flags do not compare equal.
    s.PushBackUserSelectedCohortVector(true);
    s.PushBackUserSelectedCohortVector(false);

    knAdjGroupLabels labels;
    labels.PushBackStartGroupLabel("00");
    labels.PushBackEndGroupLabel("04");
    labels.SetSuffixLabel(" years");
    labels.SetHasAdjustGroupLabels(true);
    s.SetAdjustmentGroupLabels(labels);

    KnVector<KnString> nodePath;
    nodePath.AddElement("Male");
    nodePath.AddElement("White");
    s.AddSelectedNodesVector(nodePath);

    // Excluded points are kept in two separate lists: groups of full points, filled here, and
    // plain x values, filled by PushBackExcludedDataPoint below. Both need content for the round
    // trip to cover them.
    ExcludedDataPointValue point;
    point.xValue = "2001";
    point.yValue = "5.6";
    point.thirdValue = "0.1";
    KnVector<ExcludedDataPointValue> group;
    group.AddElement(point);
    s.AddExcludedDataPointValueVector(group);
    s.PushBackExcludedDataPoint("2001");
    return s;
  }
};

TEST_F(knSessionFile, FreshSessionWritesAnEightHundredTwentyByteRecordThatReadsBack) {
  knSession s;
  const std::string bytes = WriteSession(s);
  ASSERT_EQ(bytes.size(), 820u);
  // The name takes 21 bytes: a four-byte length of 17, 16 letters and the ending zero. The
  // explicit size keeps the zeros inside the literal, which would otherwise end the string early.
  EXPECT_EQ(bytes.substr(0, 21), std::string("\x11\0\0\0TrendKnotSession\0", 21));
  // Numeric count 75 right after the name, then the string count 16.
  EXPECT_EQ(bytes.substr(21, 2), std::string("\x4b\0", 2));
  // Seventy-five options of 8 bytes put the string count at offset 21 + 2 + 600 = 623.
  EXPECT_EQ(bytes.substr(21 + 2 + 75 * 8, 2), std::string("\x10\0", 2));
  KnString version;
  EXPECT_STREQ(s.GetString(knSession::SV_FILE_VERSION, version), "5.400");

  knSession back(PathOf("s.kns").c_str(), nullptr);
  ExpectSameStoredContent(s, back);
  EXPECT_STREQ(back.GetString(knSession::SV_FILE_VERSION, version), "5.400");
  for (int32_t role = 0; role < knSession::NUM_ROLES; ++role) EXPECT_EQ(back.GetKNVarPosition(role), 0);
}

TEST_F(knSessionFile, FullSessionAndTemplateRoundTripEveryStoredSection) {
  // Session and template extensions must both keep the full content.
  for (const char* name : {"full.kns", "full.knt"}) {
    SCOPED_TRACE(name);
    knSession s = FullSession();
    WriteSession(s, name);
    knSession back(PathOf(name).c_str(), nullptr);
    ExpectSameStoredContent(s, back);
    EXPECT_STREQ(back.GetVar(1).GetName(), "Sex");
    ASSERT_TRUE(back.GetVar(1).HasFormat());
    KnString label;
    // The numeric value 2 has to find the format line that was added under the text 2.
    EXPECT_STREQ(back.GetVar(1).GetLabel(2, label), "Female");
    // The new form restores the values the old form can only give as a range.
    const knAdjustVarFormat gaps = back.GetAdjustmentFormat(1);
    ASSERT_EQ(gaps.values.GetNumElements(), 3u);
    EXPECT_EQ(gaps.values[1], 4);
    EXPECT_EQ(back.GetAdjustmentFormat(0).values.GetNumElements(), 4u);
    EXPECT_EQ(back.GetAAPCRanges().GetEndRangeVector()[0], 2005.5);
  }
}

TEST_F(knSessionFile, RecordInsideALargerFileReadsExactlyItsOwnBytes) {
  const std::string path = PathOf("output.kno");
  knSession s = FullSession();
  {
    KnIO_File file(path.c_str(), KnIO_File::ModeWrite);
    // The two numbers fence the record in. A read that took one byte too many or too few would get
    // something other than 5678 afterwards.
    file.WriteInt(1234);
    s.Write(&file);
    file.WriteInt(5678);
    file.Close();
  }
  KnIO_File file(path.c_str(), KnIO_File::ModeRead);
  EXPECT_EQ(file.ReadInt(), 1234);
  knSession back;
  // Reading starts at the file's current position, here just after the first number, and not at
  // the start of the file.
  back.Read(&file);
  EXPECT_EQ(file.ReadInt(), 5678);
  ExpectSameStoredContent(s, back);
}

TEST_F(knSessionFile, FilesThatAreNotSessionsAreRefusedWithTheInvalidFileMessage) {
  // Same length as the real name and wrong in the last letter alone, so the comparison has to
  // reach the end and respect case.
  Bytes wrongCase;
  wrongCase.CStr("TrendKnotSessioN");
  Bytes wrongLength;
  // Raw adds neither a length nor an ending zero, so this is the right text under a length of 16
  // where 17 is required.
  wrongLength.I32(16).Raw("TrendKnotSession", 16);
  // In the text file the first four bytes, Year, stand where the length belongs and give a number
  // above one billion, which has to be refused as a wrong name.
  const struct {
    const char* label;
    std::string bytes;
  } cases[] = {
      {"last letter upper case", wrongCase.b},
      {"length 16", wrongLength.b},
      {"two bytes", std::string("\x11\0", 2)},
      {"empty file", std::string()},
      {"text file", std::string("Year,Rate\n2000,1.5\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = Put(c.bytes);
    EXPECT_EQ(MessageOf([&] { knSession s(path.c_str(), nullptr); }), kNotASession);
  }
}

TEST_F(knSessionFile, RefusedNameLeavesTheSessionUntouched) {
  knSession s;
  s.SetInt(knSession::NV_NUM_PERMUTATIONS, 17);
  Bytes wrong;
  // A wrong length is enough for refusal, and it comes before any option is read, so the 17 set
  // above must survive.
  wrong.I32(16);
  EXPECT_EQ(MessageOf([&] { ReadInto(s, wrong.b); }), kNotASession);
  EXPECT_EQ(s.GetInt(knSession::NV_NUM_PERMUTATIONS), 17);
}

TEST_F(knSessionFile, NewerRecordVersionIsRefusedWhileFivePointFourIsAccepted) {
  // The record ends after the roles, yet the version message is expected: the version is judged
  // before the absent later sections could be reported.
  Bytes newer = RecordHead("5.401");
  const std::string path = Put(newer.b);
  EXPECT_EQ(MessageOf([&] { knSession s(path.c_str(), nullptr); }),
            "Trendknot cannot open this file.  The file you are trying to open was created by a more recent version "
            "of Trendknot (Version = 5.401).  In order to open this file you will need to upgrade your version of "
            "Trendknot.");
  for (const char* version : {"5.4", "5.400"}) {
    SCOPED_TRACE(version);
    knSession fresh;
    std::string bytes = WriteSession(fresh);
    // Swap the version text "5.400" (string 2) for the case's text.
    Bytes replaced = RecordHead(version);
    // The written record is always cut at the length of a head with 5.400. The head put in its
    // place is two bytes shorter when the version is 5.4, so its own size would cut at the wrong
    // spot.
    const size_t headSize = RecordHead("5.400").b.size();
    replaced.b += bytes.substr(headSize);
    // Strings 7 in the head differ from a fresh session only in the version.
    EXPECT_EQ(MessageOf([&] { knSession s(Put(replaced.b).c_str(), nullptr); }), "");
  }
}

// Below 4.05 (AAPC_RANGES_ADDED) the record ends with the role positions;
// 4.1 lies above that threshold and so holds the AAPC ranges, but not yet
// the adjustment formats of 4.12.
TEST_F(knSessionFile, RecordsBelowFourPointZeroFiveStopAfterTheRolePositions) {
  // The lists are filled before the read, because in an empty session an emptied list and a kept
  // one would look the same.
  knSession s;
  knAdjustVarFormat format;
  format.values.AddElement(1);
  s.AddAdjustmentFormat(format);
  knAAPCRanges ranges;
  ranges.SetFullRange(true);
  s.SetAAPCRanges(ranges);
  s.PushBackUserSelectedCohortVector(false);
  ReadInto(s, RecordHead("4.040").b);
  EXPECT_EQ(s.GetNumAdjustmentFormats(), 0);        // emptied below 4.12
  EXPECT_TRUE(s.GetAAPCRanges().GetFullRange());    // not read, kept
  EXPECT_EQ(s.GetUserSelectedUseCohortSize(), 1);   // not read, kept

  // Nothing follows the ranges, so a reader that looked for adjustment formats at this version
  // would run past the end and raise an exception.
  Bytes v41 = RecordHead("4.100");
  v41.I16(1).I32(1).I32(7).I32(0).I32(0);  // AAPC ranges: full range, last 7
  knSession fresh(Put(v41.b).c_str(), nullptr);
  EXPECT_TRUE(fresh.GetAAPCRanges().GetFullRange());
  ASSERT_EQ(fresh.GetAAPCRanges().GetLastObsVector().GetNumElements(), 1u);
  EXPECT_EQ(fresh.GetNumAdjustmentFormats(), 0);
}

TEST_F(knSessionFile, UseFlagCountIsShortBeforeFourPointEightAndIntAfter) {
  // An old-form format is a first value, a last value and a label, so 3 and 6 come back as the
  // four values 3, 4, 5, 6. The use flags follow with a two-byte count.
  Bytes v45 = RecordHead("4.500");
  EmptyAAPCRanges(v45);
  v45.I16(1).I16(3).I16(6).Str("Ages");  // one old-form adjustment format
  v45.I16(2).Bool(true).Bool(false);
  knSession a(Put(v45.b).c_str(), nullptr);
  ASSERT_EQ(a.GetUserSelectedUseCohortSize(), 2);
  EXPECT_TRUE(a.GetUserSelectedUseCohort(0));
  EXPECT_FALSE(a.GetUserSelectedUseCohort(1));
  ASSERT_EQ(a.GetNumAdjustmentFormats(), 1);
  const knAdjustVarFormat format = a.GetAdjustmentFormat(0);
  EXPECT_EQ(format.label, "Ages");
  ASSERT_EQ(format.values.GetNumElements(), 4u);
  EXPECT_EQ(format.values[0], 3);
  EXPECT_EQ(format.values[3], 6);

  Bytes v49 = RecordHead("4.900");
  EmptyAAPCRanges(v49);
  // The adjustment format count is still two bytes at this version, while the use flag count after
  // it has grown to four. Reading either at the other width would shift what follows.
  v49.I16(0);
  v49.I32(3).Bool(false).Bool(true).Bool(true);
  knSession b(Put(v49.b).c_str(), nullptr);
  ASSERT_EQ(b.GetUserSelectedUseCohortSize(), 3);
  EXPECT_EQ(b.GetNumSelectedCohorts(), 2);
  EXPECT_EQ(b.GetNumExcludedCohorts(), 1);
}

TEST_F(knSessionFile, VersionFiveRecordTurnsOldExcludedPointsIntoOneGroupEach) {
  Bytes r = RecordHead("5.000");
  EmptyAAPCRanges(r);
  r.I16(0);       // old-form formats
  r.I32(0);       // cluster formats
  r.I32(0);       // use flags
  EmptyGroupLabels(r);
  r.I32(3);       // old-form excluded points: y, x, third
  r.Str("1.5").Str("2000").Str("0.1");
  r.Str("1.6").Str("2001").Str("0.2");
  r.Str("1.7").Str("2002").Str("0.3");
  r.I32(0);       // node paths
  knSession s(Put(r.b).c_str(), nullptr);
  const auto groups = s.GetEntireExcludedDataPointValueVector();
  ASSERT_EQ(groups.GetNumElements(), 3u);
  for (uint32_t i = 0; i < 3; ++i) ASSERT_EQ(groups[i].GetNumElements(), 1u);
  // The second stored point was written as 1.6, 2001, 0.2, so a reader that took x first would
  // swap the two values here.
  EXPECT_EQ(groups[1][0].xValue, "2001");
  EXPECT_EQ(groups[1][0].yValue, "1.6");
  EXPECT_EQ(groups[1][0].thirdValue, "0.2");
  // The stored text is 2000, so a match for 2000.0 means that points are compared as numbers and
  // not letter by letter.
  EXPECT_TRUE(s.GetPointIsExcluded("2000.0"));
}

TEST_F(knSessionFile, NewFormOfVersionFivePointZeroThreeReplacesTheOldRange) {
  Bytes r = RecordHead("5.030");
  EmptyAAPCRanges(r);
  r.I16(1).I16(1).I16(7).Str("Ages");  // old form: 1 .. 7
  r.I32(0);
  r.I32(0);
  EmptyGroupLabels(r);
  r.I32(0);                               // old-form excluded points (5.03 < 5.031)
  // The fields are one format, three values, the values themselves, one value label and its text.
  // The format's name is not repeated, so Ages appears in the old form alone.
  r.I32(1).I32(3).I32(1).I32(4).I32(7).I32(1).Str("one");  // new form: 1, 4, 7
  r.I32(0);                               // node paths
  knSession s(Put(r.b).c_str(), nullptr);
  ASSERT_EQ(s.GetNumAdjustmentFormats(), 1);
  const knAdjustVarFormat format = s.GetAdjustmentFormat(0);
  // Had the old range been kept, there would be seven values, 1 to 7, instead of three.
  ASSERT_EQ(format.values.GetNumElements(), 3u);
  EXPECT_EQ(format.values[0], 1);
  EXPECT_EQ(format.values[1], 4);
  EXPECT_EQ(format.values[2], 7);
  ASSERT_EQ(format.valueLabels.GetNumElements(), 1u);
}

TEST_F(knSessionFile, OlderWriterWithSeventyOptionsLeavesTheRestAtTheirDefaults) {
  knSession s(Put(RecordHead("4.040", 70).b).c_str(), nullptr);
  EXPECT_EQ(s.GetInt(knSession::NV_NUM_EXCLUDED_POINTS), 0);
  // The record holds nothing but zeros for its 70 options, so -1 and -9999 can only be defaults
  // the read left in place.
  EXPECT_EQ(s.GetInt(knSession::NV_OLD_EXCLUDE_LAST), -1);
  EXPECT_EQ(s.GetInt(knSession::NV_OLD_EXCLUDE_LAST2), -1);
  EXPECT_EQ(s.GetInt(knSession::NV_LAST_INCLUDED_INDEX), -9999);
  EXPECT_EQ(s.GetInt(knSession::NV_FIRST_INCLUDED_INDEX), -9999);
  EXPECT_EQ(s.GetInt(knSession::NV_NUM_PERMUTATIONS), 0);  // stored as 0.0
}

TEST_F(knSessionFile, StoredFractionsReadTruncatedTowardZero) {
  knSession fresh;
  std::string bytes = WriteSession(fresh);
  // An option's double lies after the 21 bytes of the name and the two-byte count, at 8 bytes per
  // id; id 2, for example, starts at 39.
  auto patch = [&bytes](int id, double value) { std::memcpy(&bytes[21 + 2 + 8 * id], &value, 8); };
  patch(knSession::NV_NUM_PERMUTATIONS, 2.9);
  patch(knSession::NV_PERM_SEED, -2.9);
  patch(knSession::NV_LOG_MODEL, 0.5);
  patch(knSession::NV_HAS_COLUMN_HEADERS, 0.5);
  knSession s(Put(bytes).c_str(), nullptr);
  EXPECT_EQ(s.GetInt(knSession::NV_NUM_PERMUTATIONS), 2);
  EXPECT_EQ(s.GetInt(knSession::NV_PERM_SEED), -2);
  // A bool option is not cut to an integer first: 0.5 would become 0 and read as false, but any
  // value other than zero has to read as true.
  EXPECT_TRUE(s.GetBool(knSession::NV_HAS_COLUMN_HEADERS));
}

// Regression: a stored option outside what the program can write was trusted
// deep inside (2147483647 leading lines to skip hung the session window).
TEST_F(knSessionFile, OptionOutsideItsRangeIsRefusedNamingTheOption) {
  knSession session;
  const std::string fresh = WriteSession(session);
  const double nan = std::nan("");
  // Most rows sit on or next to a limit: 32767 is read and 32768 refused, -32768 is read. NaN
  // compares neither below a minimum nor above a maximum, so a plain range test would let it
  // through. An option stored as a double may be as large as 1e300.
  const struct {
    int id;
    double value;
    const char* refused;  // null: read back
  } cases[] = {
      {knSession::NV_NUM_TREND_LINES, 2147483647.0, "NV_NUM_TREND_LINES is 2147483647, outside 0 to 32767"},
      {knSession::NV_NUM_TREND_LINES, 32767.0, nullptr},
      {knSession::NV_NUM_TREND_LINES, -1.0, "NV_NUM_TREND_LINES is -1, outside 0 to 32767"},
      {knSession::NV_MIN_KNOTS, -2147483648.0, "NV_MIN_KNOTS is -2147483648, outside -32768 to 32767"},
      {knSession::NV_MIN_KNOTS, -32768.0, nullptr},
      {knSession::NV_MAX_KNOTS, 32768.0, "NV_MAX_KNOTS is 32768, outside -32768 to 32767"},
      {knSession::NV_FIELD_DELIMITER, 4.0, "NV_FIELD_DELIMITER is 4, outside 0 to 3"},
      {knSession::NV_MODEL_SELECTION, 6.5, nullptr},
      {knSession::NV_PERM_SEED, 1e10, "NV_PERM_SEED is 10000000000, not a 32-bit integer"},
      {knSession::NV_PERM_SEED, -2147483648.0, nullptr},
      {knSession::NV_AUTOCORR_PHI, nan, "NV_AUTOCORR_PHI is nan, not a number"},
      {knSession::NV_SHIFT_DATA_POINTS, 1e300, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    std::string bytes = fresh;
    // Only the eight bytes of one option change, so a refusal can be traced to that option.
    std::memcpy(&bytes[21 + 2 + 8 * c.id], &c.value, 8);
    const std::string path = Put(bytes);
    const std::string message = MessageOf([&] { knSession s(path.c_str(), nullptr); });
    if (c.refused == nullptr) {
      EXPECT_EQ(message, "");
    } else {
      EXPECT_NE(message.find("Corrupt file '" + path + "': option " + c.refused), std::string::npos) << message;
    }
  }
}

// Regression: reads past the end used to give zeros, so a cut-off session
// loaded "successfully" with its later lists lost.
TEST_F(knSessionFile, TruncatedSessionRaisesAClearErrorAtEveryLength) {
  knSession s = FullSession();
  const std::string bytes = WriteSession(s);
  // A fresh record has 820 bytes. A longer one confirms that the lists hold data, so that cuts
  // also fall inside their entries.
  ASSERT_GT(bytes.size(), 820u);
  for (size_t length = 0; length < bytes.size(); ++length) {
    SCOPED_TRACE(length);
    const std::string path = Put(bytes.substr(0, length));
    const std::string message = MessageOf([&] { knSession back(path.c_str(), nullptr); });
    // Up to 20 bytes the name itself is incomplete, so the file does not count as a session. From
    // 21 on it is recognised as one, and the error has to speak of damage and give the path.
    if (length < 21) {
      EXPECT_EQ(message, kNotASession);
    } else {
      EXPECT_NE(message.find("Corrupt file"), std::string::npos) << message;
      EXPECT_NE(message.find(path), std::string::npos) << message;
    }
  }
}

// Regression: a damaged count drove a huge allocation.
TEST_F(knSessionFile, ImpossibleCountRaisesCorruptFile) {
  knSession fresh;
  std::string bytes = WriteSession(fresh);
  // The strings take 93 bytes: 2 for their count, 16 times 5 for lengths and ending zeros, 5 for
  // 5.400 and 6 for Annual. That puts the variable count at offset 716.
  const size_t variableCount = 21 + 2 + 75 * 8 + 93;
  // Confirms that the offset lands on a zero count; after a change of layout the cases below would
  // otherwise damage some other field.
  ASSERT_EQ(bytes.substr(variableCount, 2), std::string("\0\0", 2));
  // Values are stored low byte first: 30000 is 0x7530, hence 30 75. It is a valid short, but that
  // many variables cannot fit in the rest of the file. The last eight bytes of a fresh record are
  // the counts of excluded groups and excluded x values.
  const struct {
    const char* label;
    size_t offset;
    std::string value;
  } cases[] = {
      {"variables 30000", variableCount, std::string("\x30\x75", 2)},
      {"variables -1", variableCount, std::string("\xff\xff", 2)},
      {"excluded x values 2^31-1", bytes.size() - 4, std::string("\xff\xff\xff\x7f", 4)},
      {"excluded groups -5", bytes.size() - 8, std::string("\xfb\xff\xff\xff", 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string damaged = bytes;
    // The replacement has the size of the field it covers, so nothing after it moves.
    damaged.replace(c.offset, c.value.size(), c.value);
    const std::string message = MessageOf([&] { knSession s(Put(damaged).c_str(), nullptr); });
    EXPECT_NE(message.find("Corrupt file"), std::string::npos) << message;
  }
}

TEST_F(knSessionFile, FileTypeByExtensionAndByContent) {
  knSession fresh;
  WriteSession(fresh, "session.dat");
  Put("Year,Rate\n", "plain.kns");
  // The test creates just session.dat and plain.kns, so the rows for templates, spreadsheets, text
  // and dictionaries are decided by extension without a file, in either letter case. Content
  // decides the rest: a session is found under .dat, while text under .kns stays unknown, as does
  // a missing file.
  const struct {
    std::string name;
    knSession::FileTypeEnum expected;
  } cases[] = {
      {PathOf("any.knt"), knSession::FILE_TEMPLATE},
      {PathOf("ANY.KNT"), knSession::FILE_TEMPLATE},
      {PathOf("book.XLSX"), knSession::FILE_SPREADSHEET},
      {PathOf("book.xls"), knSession::FILE_SPREADSHEET},
      {PathOf("data.txt.gz"), knSession::FILE_TEXT},
      {PathOf("data.CSV"), knSession::FILE_TEXT},
      {PathOf("data.txt"), knSession::FILE_TEXT},
      {PathOf("quarnel.dic"), knSession::FILE_DICTIONARY},
      {PathOf("session.dat"), knSession::FILE_SESSION},
      {PathOf("plain.kns"), knSession::FILE_UNKNOWN},
      {PathOf("missing.kns"), knSession::FILE_UNKNOWN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(knSession::GetFileType(KnString(c.name.c_str())), c.expected);
  }
}

TEST_F(knSessionFile, SavingReplacesAnExistingFileWhole) {
  const std::string path = PathOf("s.kns");
  // The old file is longer than the new record, so writing over it in place would leave 4180 old
  // bytes at the end.
  tktest::WriteFileBytes(path, std::string(5000, 'x'));
  knSession s;
  s.Write(path.c_str());
  EXPECT_EQ(tktest::ReadFileBytes(path).size(), 820u);
  // Nothing but the target is left in the folder.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1);
  // A save that cannot create its file must raise an exception and not return as if it had worked.
  EXPECT_NE(MessageOf([&] { s.Write(PathOf("no/such/folder/s.kns").c_str()); }), "");
}

// Regression: lists with a Short count were written with the length cut to
// 16 bits, leaving a file that did not read back.
TEST_F(knSessionFile, ListTooLongForItsShortCountIsRefusedAndTheOldFileKept) {
  const std::string path = PathOf("s.kns");
  knSession small;
  small.Write(path.c_str());
  const std::string before = tktest::ReadFileBytes(path);

  std::string header;
  // Builds 32768 column names, one more than the largest short, 32767.
  for (int i = 0; i < 32768; ++i) header += (i == 0 ? "" : ",") + std::to_string(i);
  tktest::WriteFileBytes(PathOf("wide.csv"), header + "\n");
  knSession wide;
  wide.SetString(knSession::SV_INPUT_FILE, PathOf("wide.csv").c_str());
  wide.SetInt(knSession::NV_FIELD_DELIMITER, knSession::DELIM_COMMA);
  wide.CreateVariblesFromDataFile();
  // The session itself can hold this many variables; the limit lies in the record's two-byte
  // count, where 32768 would read back as -32768.
  ASSERT_EQ(wide.GetNumVars(), 32768);
  const std::string message = MessageOf([&] { wide.Write(path.c_str()); });
  EXPECT_NE(message.find("32768 variables"), std::string::npos) << message;
  // The refusal must come before the target is touched, so the earlier save is still there byte
  // for byte.
  EXPECT_EQ(tktest::ReadFileBytes(path), before);
}

// A session cannot be made again: the file and its folder are flushed to
// the device; a link under its name is replaced, its target left alone.
TEST_F(knSessionFile, SaveIsFlushedToTheDeviceAndReplacesALink) {
  const std::string path = PathOf("s.kns");
  // The save path is now a link to notes.txt; writing through it would overwrite that file instead
  // of creating a session.
  tktest::PlantLink(path, PathOf("notes.txt"));
  knSession s;
  {
    // Counting is confined to this block so that it covers the save alone: one flush for the file
    // and one for its folder.
    tktest::CountedSyncs syncs;
    s.Write(path.c_str());
    EXPECT_EQ(syncs.Syncs(), 2);
  }
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  tktest::ExpectPlantedTargetUntouched(PathOf("notes.txt"));
  knSession back;
  // This form of Read reports success as 0, and shows that a real session now stands where the
  // link was.
  EXPECT_EQ(back.Read(path.c_str(), nullptr), 0);
}

}  // namespace
