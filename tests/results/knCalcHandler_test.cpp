/*
 * These tests write whole output files through the handler, open them again and compare the
 * records, the cohort index and the numeric data. Writing follows a fixed order: output file,
 * session, room for cluster numbers in a cluster run, combinations, records, offsets, numeric
 * data. Calls made out of turn are refused and leave the state as it was. The session comes first
 * in the file, followed by the numeric data, while the offset table stands just before the
 * records; many tests compute positions from this to patch single values. The fixture holds the
 * shared steps for building sessions, writing a comparison run and reading a file to its end.
 */
#include "results/knCalcHandler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "core/KnMatrix.h"
#include "core/knProgressTracker.h"
#include "results/knCalcDataHandler.h"
#include "session/knSession.h"
#include "support/TkTestSupport.h"

namespace {

// Both strings stay empty when nothing was thrown, and the tests take an empty message to mean
// success.
struct Raised {
  std::string message;
  std::string source;
};

template <class F>
Raised RaisedBy(F f) {
  try {
    f();
  } catch (const KnException& e) {
    return {e.GetErrorMessage(), e.GetSource()};
  }
  return {"", ""};
}

const char kTooOld[] =
    "The session you are trying to read was saved with a version of Trendknot prior to 3.001. Trendknot cannot read "
    "this session.";
const char kAlreadyWritten[] = "This output file has already been written. You cannot add to it.";

KnVector<int32_t> Ints(std::initializer_list<int32_t> values) {
  KnVector<int32_t> v;
  for (int32_t x : values) v.AddElement(x);
  return v;
}

std::vector<int> Std(const KnVector<int32_t>& v) { return std::vector<int>(v.begin(), v.end()); }

// A small cohort record: models of minK, minK + 1, ... trendknots (one
// model of none by default) with a 3 x 4 graph each, best fit iBest, one F
// test, a label and a 2 x 2 variance-covariance matrix.
knCalcData MakeRecord(double dSSE, const char* label, double dPermPVal = 0.5, int minK = 0, int numModels = 1,
                      int16_t iBest = 0) {
  knCalcData r;
  for (int k = minK; k < minK + numModels; ++k) {
    knTable t;
    kn::Matrix g(3, 4);
    // Each cell gets its own value, so a swapped row or column shows up: with dSSE 1, row 2 and
    // column 3 hold 1 + 20 + 3 = 24.
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 4; ++j) g(i, j) = dSSE + 10 * i + j;
    t.SetGraphMatrix(g);
    t.SetSSE(dSSE);
    // The model at position k - minK gets k trendknots. Their locations are all the same, since
    // the tests using them look only at the count.
    for (int j = 0; j < k; ++j) t.AddTrendknot(2000.5, 2000.0, 2001.0, true);
    r.AddModel(t);
  }
  r.SetBestFit(iBest);
  knFTest test(0, 1);
  test.SetAlpha(0.05);
  test.SetPermPVal(dPermPVal);
  r.AddFTest(test);
  r.SetCohortLabel(KnVector<KnString>(1, 0, KnString(label)));
  knCalcData::DoubleRows v(2, 0, KnVector<double>(2, 0, 0.0));
  // The identity matrix is positive definite, so the record stays a good cohort. A matrix that
  // cannot be inverted would mark it bad, and a bad cohort is not reported as parallel.
  v[0][0] = v[1][1] = 1.0;
  kn::ColumnVector y(2);
  y = 0.0;
  r.SetVarianceCovarianceMatrix(v, y, false);
  return r;
}

class knCalcHandlerFile : public tktest::TempDir {
 protected:
  // A session on a two-column data file (independent and dependent
  // variable) with the given advanced analysis.
  knSession MakeSession(int32_t advanced, bool headings = true, const char* headingLine = "Year,Rate") {
    const std::string data = PathOf("data.csv");
    // The heading line is written in every case; the headings argument only sets whether the
    // session treats the first line as column headings.
    tktest::WriteFileBytes(data, std::string(headingLine) + "\n2000,1\n2001,2\n");
    knSession s;
    s.SetString(knSession::SV_INPUT_FILE, data.c_str());
    s.SetInt(knSession::NV_FIELD_DELIMITER, knSession::DELIM_COMMA);
    s.SetBool(knSession::NV_HAS_COLUMN_HEADERS, headings);
    // The variables are made from the data file, so the file name, delimiter and heading setting
    // come first, and the positions of the two variables are set once the variables exist.
    s.CreateVariblesFromDataFile();
    s.SetKNVarPosition(knSession::KV_INDEPENDENT, 1);
    s.SetKNVarPosition(knSession::KV_DEPENDENT, 2);
    // In these tests 0 is a plain run, 1 a comparison run and 2 a cluster run.
    s.SetInt(knSession::NV_ADVANCED_ANALYSIS, advanced);
    return s;
  }

  static knCombos Combos(int n) {
    knCombos c(1);
    for (int i = 0; i < n; ++i) c.AddCombination(Ints({i}));
    return c;
  }

  static void SetAllValid(knCalcHandler& h, int n) {
    KnVector<bool> flags;
    KnVector<KnString> labels;
    for (int i = 0; i < n; ++i) {
      // Despite the method's name, cohort 1 is marked as not valid and all others as valid. Tests
      // can then tell a list that was stored and read from one filled with true by default.
      flags.AddElement(i != 1);
      KnString label("cohort ");
      label << i;
      labels.AddElement(label);
    }
    h.SetValidCohorts(flags, labels);
  }

  std::string RecordBytes(const knCalcData& r) {
    const std::string path = PathOf("record.bin");
    KnIO_File out(path.c_str(), KnIO_File::ModeWrite);
    r.Write(&out);
    out.Close();
    return tktest::ReadFileBytes(path);
  }

  // Size of the session record as the handler writes it.
  int64_t SessionBytes(const knCalcHandler& h) {
    knSession copy(*h.GetSession());
    const std::string path = PathOf("session.bin");
    KnIO_File out(path.c_str(), KnIO_File::ModeWrite);
    copy.Write(&out);
    out.Close();
    return static_cast<int64_t>(tktest::ReadFileBytes(path).size());
  }

  // The run of a comparison analysis: 2 cohorts (L = 2) and their
  // comparison. Returns the records in file order.
  // Without records, three records of one model each; options changes the
  // session before it is written.
  std::vector<knCalcData> WriteComparisonRun(const std::string& path, int64_t* sessionBytes = nullptr,
                                             std::vector<knCalcData> records = {},
                                             const std::function<void(knSession&)>& options = {}) {
    knSession s = MakeSession(1);
    if (options) options(s);
    knCalcHandler w(&s);
    SetAllValid(w, 2);
    knCombos combos = Combos(2);
    // BuildCohortIndex adds the comparisons to combos, so it has to run before combos is handed to
    // the handler in the next step.
    w.BuildCohortIndex(2, &combos, true);
    w.SetCombos(combos);
    w.SetOutFile(path.c_str());
    w.WriteSession();
    w.WriteCombos();
    if (records.empty()) records = {MakeRecord(1.0, "a"), MakeRecord(2.0, "b"), MakeRecord(3.0, "a vs b", 0.2)};
    w.WriteCohortCalcData(&records[0]);
    w.WriteCohortCalcData(&records[1]);
    // The comparison writer takes no record and writes the handler's current one, which is
    // therefore assigned first.
    w.GetCurrentCalcData() = records[2];
    w.WriteComparisonCalcData();
    // The offsets can be written only after the records, because their positions are known only
    // then; the table they go into stands before the first record.
    w.WriteOffsets();
    w.WriteNumericData();
    EXPECT_EQ(w.GetState(), knCalcHandler::STATE_NUMERIC_DATA_WRITTEN);
    w.CloseOutFile();
    if (sessionBytes != nullptr) *sessionBytes = SessionBytes(w);
    return records;
  }

  // Opens the file and reads every record; returns the error, if any.
  static Raised OpenAndReadAll(const std::string& path) {
    return RaisedBy([&] {
      knCalcHandler h(path.c_str(), nullptr);
      // Damage can show when the file is opened or when a single record is read, so both steps run
      // inside RaisedBy.
      for (int i = 0; i < h.GetNumCalcData(); ++i) h.GetCalcData(i);
    });
  }

  static void PatchDouble(std::string& bytes, int64_t position, double value) {
    // Copying the bytes avoids writing through a double pointer at a position that need not be
    // aligned for one.
    std::memcpy(&bytes[static_cast<size_t>(position)], &value, 8);
  }
};

TEST_F(knCalcHandlerFile, ComparisonRunReadsBackEveryRecordAndTheNumericData) {
  const std::string path = PathOf("run.kno");
  // The time is taken in whole seconds before the run, so the stored start time can equal it but
  // not lie below it.
  const double before = static_cast<double>(std::time(nullptr));
  const std::vector<knCalcData> written = WriteComparisonRun(path);

  knProgressTracker tracker;
  knCalcHandler r(path.c_str(), &tracker);
  EXPECT_EQ(r.GetState(), knCalcHandler::STATE_READ);
  EXPECT_EQ(r.GetNumBaseCohorts(), 2);
  EXPECT_EQ(r.GetNumCalcData(), 3);
  // The records are compared through the bytes they write, which covers every saved field without
  // listing them.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(RecordBytes(r.GetCalcData(i)), RecordBytes(written[static_cast<size_t>(i)]));
  }
  // Numeric data: elapsed, start, 0.0, 5.4.
  EXPECT_GE(r.GetNumericData(knCalcHandler::ND_ELAPSED_SECONDS), 0.0);
  // The upper limit only guards against a nonsense value; the test assumes that the run takes
  // under a minute.
  EXPECT_LE(r.GetNumericData(knCalcHandler::ND_ELAPSED_SECONDS), 60.0);
  EXPECT_GE(r.GetNumericData(knCalcHandler::ND_START_TIME), before);
  EXPECT_EQ(r.GetNumericData(knCalcHandler::ND_RESERVED), 0.0);
  EXPECT_EQ(r.GetNumericData(knCalcHandler::ND_FILE_VERSION), 5.4);

  // Valid-cohort list and cohort index of the comparison run.
  EXPECT_TRUE(r.GetIsCohortOk(0));
  EXPECT_FALSE(r.GetIsCohortOk(1));
  EXPECT_EQ(r.GetNumBadCohorts(), 1);
  EXPECT_EQ(RaisedBy([&] { r.GetIsCohortOk(2); }).source, "GetIsCohortOk");
  EXPECT_EQ(r.GetLastNumByVarCats(), 2);
  // A list with three numbers holds the cohort, the cohort it is compared with and the number of
  // the comparison. Here cohort 1 is paired with cohort 0 in comparison 0. Entry -1 gives the
  // cohort alone.
  EXPECT_EQ(Std(r.GetComparisonCohortList(1, 1)), (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(Std(r.GetComparisonCohortList(1, -1)), (std::vector<int>{1}));

  // A comparison index gives both cohorts and then the comparison.
  const KnVector<knCalcData*>& v = r.GetCalcDataVector(2);
  ASSERT_EQ(v.GetNumElements(), 3u);
  EXPECT_EQ(v[0]->GetModel(0).GetSSE(), 1.0);
  EXPECT_EQ(v[1]->GetModel(0).GetSSE(), 2.0);
  EXPECT_EQ(v[2]->GetModel(0).GetSSE(), 3.0);
  EXPECT_EQ(r.GetCalcData_ModelGraphMatrixNRows(2, 1, 0), 3);

  bool g1, g2, g3, parallel;
  int b1, b2, b3;
  r.GetCalcData_GetComparisonInfo(0, 1, g1, g2, g3, parallel, b1, b2, b3);
  EXPECT_TRUE(g1 && g2 && g3);
  EXPECT_TRUE(parallel);  // PermPVal 0.2 > alpha 0.05
  EXPECT_EQ(b1, 0);

  // The one current record is returned each time.
  EXPECT_EQ(&r.GetCalcData(0), &r.GetCalcData(1));
  // GetCalcData counts base cohorts and comparisons together, 3 here, while GetComparisonCalcData
  // counts comparisons only, so its single valid index is 0.
  EXPECT_EQ(RaisedBy([&] { r.GetCalcData(3); }).message, "Attempt to access element 3 in vector of size 3.");
  EXPECT_EQ(RaisedBy([&] { r.GetComparisonCalcData(1); }).message,
            "Attempt to access element 1 in vector of size 1.");
}

TEST_F(knCalcHandlerFile, EachAccessReadsAFreshRecord) {
  // Regression: reading into the used record appended the stored
  // variance-covariance rows to the rows already there.
  const std::string path = PathOf("run.kno");
  WriteComparisonRun(path);
  knCalcHandler r(path.c_str(), nullptr);
  r.GetCalcData(0);
  r.GetCalcData(1);
  EXPECT_EQ(r.GetCalcData(0).GetVarCovarMatrix().GetNumElements(), 2u);
  // The record passed in already has two variance-covariance rows. Reading must replace them:
  // appending would give four.
  knCalcData mine = MakeRecord(9.0, "x");
  r.GetCohortCalcData(1, &mine);
  EXPECT_EQ(mine.GetVarCovarMatrix().GetNumElements(), 2u);
  EXPECT_EQ(mine.GetModel(0).GetSSE(), 2.0);
}

// A run with 1 to 3 trendknots: the best fits (numbers of trendknots) 1, 3
// and 2 are the models at positions 0, 2 and 1.
TEST_F(knCalcHandlerFile, ReadersFindTheFinalModelAboveAMinimumOfOneTrendknot) {
  const std::string path = PathOf("min1.kno");
  // The fifth argument of MakeRecord is the number of models and the last the best fit, so each
  // record has models of 1, 2 and 3 trendknots with a different one selected.
  WriteComparisonRun(path, nullptr,
                     {MakeRecord(1.0, "a", 0.5, 1, 3, 1), MakeRecord(2.0, "b", 0.5, 1, 3, 3),
                      MakeRecord(3.0, "a vs b", 0.2, 1, 3, 2)},
                     [](knSession& s) {
                       s.SetInt(knSession::NV_MIN_KNOTS, 1);
                       s.SetInt(knSession::NV_MAX_KNOTS, 3);
                       s.SetInt(knSession::NV_CI_METHOD, knSession::CI_EMPIRICAL_QUANTILE);
                       s.SetBool(knSession::NV_EMPQ_FINAL_MODEL_ONLY, true);
                     });
  knCalcHandler r(path.c_str(), nullptr);
  bool g1, g2, g3, parallel;
  int b1, b2, b3;
  r.GetCalcData_GetComparisonInfo(0, 1, g1, g2, g3, parallel, b1, b2, b3);
  // b2 is a position and not a trendknot count: the best fit of 3 minus the minimum of 1 gives 2.
  EXPECT_EQ(b1, 0);
  EXPECT_EQ(b2, 2);
  EXPECT_EQ(b3, 1);
  const int final[] = {0, 2, 1};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(r.GetUseEmpirical(i, j), j == final[i]) << "record " << i << " model " << j;
}

TEST_F(knCalcHandlerFile, CallsOutOfOrderAreRefusedWithTheStateErrors) {
  knSession s = MakeSession(0);
  knCalcHandler w(&s);
  knCalcData record = MakeRecord(1.0, "a");
  const char* kRecord = "You must call WriteCombos() before calling WriteCalcData().";
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* message;
  } fresh[] = {
      {"WriteSession", [&] { w.WriteSession(); }, "You must call SetOutFile() before calling WriteSession()."},
      {"WriteSpaceForClusterNumbers", [&] { w.WriteSpaceForClusterNumbers(); },
       "You must call WriteSpaceForClusterNumbers() before calling WriteCombos()."},
      {"WriteCombos", [&] { w.WriteCombos(); }, "You must call WriteSession() before calling WriteCombos()."},
      {"WriteClusterNumbers", [&] { w.WriteClusterNumbers(); },
       "You must call WriteCombos() before calling WriteClusterNumbers()."},
      {"WriteCohortCalcData()", [&] { w.WriteCohortCalcData(); }, kRecord},
      {"WriteCohortCalcData(record)", [&] { w.WriteCohortCalcData(&record); }, kRecord},
      {"WriteComparisonCalcData()", [&] { w.WriteComparisonCalcData(); }, kRecord},
      {"WriteOffsets", [&] { w.WriteOffsets(); }, "You must call WriteCombos() before calling WriteOffsets()."},
      {"WriteNumericData", [&] { w.WriteNumericData(); },
       "You must call WriteOffsets() before calling WriteNumericData()."},
      {"GetFileName", [&] { KnString n; w.GetFileName(n); },
       "You must call SetOutFile() before calling GetFileName()."},
  };
  // Each refused call must leave the state at STATE_NEW, which is also what lets the following
  // cases start from the same point on one handler.
  for (const Case& c : fresh) {
    SCOPED_TRACE(c.what);
    const Raised raised = RaisedBy(c.call);
    EXPECT_EQ(raised.message, c.message);
    EXPECT_EQ(raised.source, "State Error");
    EXPECT_EQ(w.GetState(), knCalcHandler::STATE_NEW);
  }

  const std::string path = PathOf("out.kno");
  // The refused null name does not count as set, since the next call succeeds.
  EXPECT_EQ(RaisedBy([&] { w.SetOutFile(nullptr); }).message, "Invalid file name received.");
  w.SetOutFile(path.c_str());
  EXPECT_EQ(RaisedBy([&] { w.SetOutFile(path.c_str()); }).message,
            "You cannot call SetOutFile() if the file name is already set.");
  w.WriteSession();
  // A repeated call gets the same text as one made too early, because each method accepts just the
  // state directly before it.
  EXPECT_EQ(RaisedBy([&] { w.WriteSession(); }).message, "You must call SetOutFile() before calling WriteSession().");
  w.WriteCombos();
  EXPECT_EQ(RaisedBy([&] { w.WriteCombos(); }).message, "You must call WriteSession() before calling WriteCombos().");
  // The combinations are already in the file at this point, so a later change could no longer
  // reach it.
  const Raised combos = RaisedBy([&] { w.SetCombos(knCombos()); });
  EXPECT_EQ(combos.message, "You cannot call SetCombos() after the combos have been written to the file");
  EXPECT_EQ(combos.source, "State Error");
  w.WriteCohortCalcData(&record);
  w.WriteOffsets();
  EXPECT_EQ(RaisedBy([&] { w.WriteOffsets(); }).message, "You must call WriteCombos() before calling WriteOffsets().");
  w.WriteNumericData();
  EXPECT_EQ(RaisedBy([&] { w.WriteNumericData(); }).message,
            "You must call WriteOffsets() before calling WriteNumericData().");
  KnString name;
  w.GetFileName(name);
  EXPECT_EQ(std::string(name.GetCString()), path);
}

TEST_F(knCalcHandlerFile, HandlerOpenedFromAFileRefusesWrites) {
  const std::string path = PathOf("run.kno");
  WriteComparisonRun(path);
  knCalcHandler r(path.c_str(), nullptr);
  knCalcData record;
  const std::function<void()> writes[] = {[&] { r.WriteSession(); }, [&] { r.WriteCombos(); },
                                          [&] { r.WriteCohortCalcData(&record); }, [&] { r.WriteOffsets(); },
                                          [&] { r.WriteNumericData(); }};
  for (const auto& write : writes) {
    // A handler opened for reading reports a different error from the one for calls out of order,
    // with the source Error and not State Error.
    const Raised raised = RaisedBy(write);
    EXPECT_EQ(raised.message, kAlreadyWritten);
    EXPECT_EQ(raised.source, "Error");
  }
  // Opening a file sets the file name, so a handler cannot be pointed at another output file
  // afterwards.
  EXPECT_EQ(RaisedBy([&] { r.SetOutFile(path.c_str()); }).message,
            "You cannot call SetOutFile() if the file name is already set.");
  EXPECT_EQ(RaisedBy([&] { r.SetCombos(knCombos()); }).message,
            "You cannot call SetCombos() after the combos have been written to the file");
  EXPECT_EQ(RaisedBy([&] { knCalcHandler bad("/nonexistent/x.kno", nullptr); }).message,
            "Invalid file name passed to constructor.");
}

TEST_F(knCalcHandlerFile, CancelledRunAndOldVersionsAreRefusedByTheVersionGate) {
  // A run cancelled after WriteCombos leaves the numeric data at zeros.
  knSession s = MakeSession(0);
  const std::string cancelled = PathOf("cancelled.kno");
  int64_t numericAt = 0;
  {
    knCalcHandler w(&s);
    w.SetOutFile(cancelled.c_str());
    w.WriteSession();
    w.WriteCombos();
    w.CloseOutFile();
    numericAt = SessionBytes(w);
  }
  const Raised raised = OpenAndReadAll(cancelled);
  EXPECT_EQ(raised.message, kTooOld);
  EXPECT_EQ(raised.source, "Error");

  // Version 3.000 is refused; 3.001 passes the gate (the rest of this file
  // is then not in the 3.001 layout).
  const std::string path = PathOf("run.kno");
  int64_t sessionBytes = 0;
  WriteComparisonRun(path, &sessionBytes);
  const std::string valid = tktest::ReadFileBytes(path);
  // The version counts to three decimals: 3.0004 is treated as 3.000 and refused.
  for (double version : {3.0, 3.0004, 3.001}) {
    SCOPED_TRACE(version);
    std::string bytes = valid;
    // The version is the last of the four values, so the 4-byte count and three 8-byte values come
    // before it: 28 bytes past the end of the session.
    PatchDouble(bytes, sessionBytes + 4 + 3 * 8, version);
    tktest::WriteFileBytes(PathOf("patched.kno"), bytes);
    const std::string message = OpenAndReadAll(PathOf("patched.kno")).message;
    if (version < 3.0005)
      EXPECT_EQ(message, kTooOld);
    else
      EXPECT_NE(message, kTooOld);
  }
  EXPECT_GT(numericAt, 0);
}

// Regression: a stored start time of 2.6e57 reached a cast to a 64-bit
// integer in the run summary export. Items that are no number, and a start
// time the calendar cannot show, are refused where they are read.
TEST_F(knCalcHandlerFile, NumericItemsOutsideTheirRangeAreRefused) {
  const std::string path = PathOf("run.kno");
  int64_t sessionBytes = 0;
  WriteComparisonRun(path, &sessionBytes);
  const struct {
    int item;
    double value;
    const char* refused;  // null: read
  } cases[] = {
      {knCalcHandler::ND_START_TIME, 2.62843e57, "the start time 2.62843e+57, outside 0 to 253402300799."},
      {knCalcHandler::ND_START_TIME, -1.0, "the start time -1, outside 0 to 253402300799."},
      {knCalcHandler::ND_START_TIME, 253402300799.0, nullptr},
      {knCalcHandler::ND_START_TIME, 0.0, nullptr},
      {knCalcHandler::ND_ELAPSED_SECONDS, std::nan(""), "the elapsed seconds nan"},
      {knCalcHandler::ND_ELAPSED_SECONDS, -5.0, nullptr},
      {knCalcHandler::ND_FILE_VERSION, HUGE_VAL, "the file version inf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    std::string bytes = tktest::ReadFileBytes(path);
    // The item constants serve directly as indexes into the four values after the 4-byte count.
    PatchDouble(bytes, sessionBytes + 4 + 8 * c.item, c.value);
    tktest::WriteFileBytes(PathOf("patched.kno"), bytes);
    const std::string message = OpenAndReadAll(PathOf("patched.kno")).message;
    if (c.refused == nullptr) {
      EXPECT_EQ(message, "");
    } else {
      EXPECT_EQ(message.find("This KNO is either corrupt or not compatible with this version of Trendknot.  "), 0u)
          << message;
      EXPECT_NE(message.find(std::string("The KNO read process found ") + c.refused), std::string::npos) << message;
    }
  }
}

TEST_F(knCalcHandlerFile, ReadNumericDataRequiresTheCountTheWriterWrites) {
  // Regression: the stored count was trusted and a count above 4 wrote past
  // the four numeric items.
  const std::string path = PathOf("run.kno");
  int64_t sessionBytes = 0;
  WriteComparisonRun(path, &sessionBytes);
  for (int32_t count : {5, 3, -1, 100000}) {
    SCOPED_TRACE(count);
    std::string bytes = tktest::ReadFileBytes(path);
    // The count stands in the first four bytes after the session. Only 4 is accepted, so one less,
    // one more, a negative and a huge count all have to fail.
    std::memcpy(&bytes[static_cast<size_t>(sessionBytes)], &count, 4);
    tktest::WriteFileBytes(PathOf("patched.kno"), bytes);
    const std::string message = OpenAndReadAll(PathOf("patched.kno")).message;
    EXPECT_EQ(message.find("This KNO is either corrupt or not compatible with this version of Trendknot.  "), 0u)
        << message;
  }
}

TEST_F(knCalcHandlerFile, TruncatedOrDamagedFilesGiveAClearErrorNeverACrash) {
  // Regression: reads past the end and impossible counts or offsets loaded a
  // damaged file as if it were valid.
  const std::string path = PathOf("run.kno");
  const std::vector<knCalcData> records = WriteComparisonRun(path);
  const std::string valid = tktest::ReadFileBytes(path);
  ASSERT_EQ(OpenAndReadAll(path).message, "");

  const std::string damaged = PathOf("damaged.kno");
  // Each shorter length is tried, down to an empty file, because a cut can fall inside any field.
  // The work grows with the square of the file size, so the run is kept small.
  for (size_t length = 0; length < valid.size(); ++length) {
    SCOPED_TRACE(length);
    tktest::WriteFileBytes(damaged, valid.substr(0, length));
    EXPECT_NE(OpenAndReadAll(damaged).message, "");
  }

  // The plain offset table: 3 Ints just before the first record.
  int64_t recordBytes = 0;
  for (const knCalcData& r : records) recordBytes += static_cast<int64_t>(RecordBytes(r).size());
  // The records are the last thing in the file, so the table is found from the end: the file size
  // less all record bytes and less 12 for three 4-byte offsets.
  const size_t table = valid.size() - static_cast<size_t>(recordBytes) - 12;
  for (size_t at = table; at < table + 12; ++at) {
    // The masks change the lowest bit, a middle bit, the highest bit and the whole byte. An offset
    // that is off by a single byte has to be noticed as well as one that points far outside the
    // file.
    for (unsigned mask : {0x01u, 0x10u, 0x80u, 0xFFu}) {
      SCOPED_TRACE(at);
      SCOPED_TRACE(mask);
      std::string bytes = valid;
      bytes[at] = static_cast<char>(bytes[at] ^ mask);
      tktest::WriteFileBytes(damaged, bytes);
      const std::string message = OpenAndReadAll(damaged).message;
      EXPECT_NE(message.find("corrupt"), std::string::npos) << message;
    }
  }
}

TEST_F(knCalcHandlerFile, ClusterRunReadsBackWithoutItsPads) {
  knSession s = MakeSession(2);
  // This reserves three record slots for each cohort. A cohort with fewer records has the rest of
  // its slots filled with pads, so that every cohort takes the same room in the offset table.
  s.SetInt(knSession::NV_NUM_CLUSTERS, 3);
  const std::string path = PathOf("cluster.kno");
  std::vector<std::string> written;
  {
    knCalcHandler w(&s);
    SetAllValid(w, 2);
    knCombos combos = Combos(2);
    w.BuildCohortIndex(1, &combos, false);
    w.SetCombos(combos);
    w.SetOutFile(path.c_str());
    w.WriteSession();
    // The room for the cluster numbers lies ahead of the combinations, so it is reserved here and
    // filled by WriteClusterNumbers once the numbers are known.
    w.WriteSpaceForClusterNumbers();
    w.WriteCombos();
    w.SetCohortClusterNumbers({-1, -1});
    for (int cohort = 0; cohort < 2; ++cohort) {
      knCalcDataHandler holder(cohort);
      // Cohort 0 files two records and cohort 1 files three, so only the first needs a pad. The
      // error sums 0, 1, 10, 11 and 12 keep all five apart.
      for (int k = 0; k < cohort + 2; ++k) {
        holder.AddCalcData(new knCalcData(MakeRecord(10.0 * cohort + k, "c")));
        written.push_back(RecordBytes(*holder.GetCalcData(k)));
      }
      w.WriteCohortCalcData(&holder);
    }
    // While writing, the handler counts slots with the pad: 2 + 1 + 3 = 6. After reading it counts
    // 5, the records alone.
    EXPECT_EQ(w.GetNumBaseCohorts(), 6);  // 2 + pad, 3
    w.SetCohortClusterNumbers({2, 3});
    w.WriteClusterNumbers();
    w.WriteOffsets();
    w.WriteNumericData();
    w.CloseOutFile();
  }
  knCalcHandler r(path.c_str(), nullptr);
  ASSERT_EQ(r.GetNumBaseCohorts(), 5);
  // The flat index runs over the records of cohort 0 and then cohort 1, without a gap where the
  // pad was.
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(RecordBytes(r.GetCalcData(i)), written[static_cast<size_t>(i)]);
  }
  EXPECT_EQ(r.GetCohortClusterNumbers(), (std::vector<int>{2, 3}));
  KnVector<bool> flags;
  KnVector<KnString> labels;
  // The stored list has one flag and label per cohort; this call repeats them for each record.
  // Cohort 0 stands at 0 and 1 and cohort 1 at 2, 3 and 4. GetValidCohortsCluster below gives the
  // list once per cohort.
  r.GetValidCohorts(flags, labels);
  EXPECT_EQ(flags.GetNumElements(), 5u);
  EXPECT_EQ(labels[4], KnString("cohort 1"));
  EXPECT_FALSE(r.GetIsCohortOk(2));  // cohort 1 repeated for its 3 clusters
  r.GetValidCohortsCluster(flags, labels);
  EXPECT_EQ(flags.GetNumElements(), 2u);
  EXPECT_EQ(r.GetBaseCohortNumberForClustering(3), 1);
  EXPECT_EQ(r.GetBaseCohortNumberForClustering(1), -1);
}

TEST_F(knCalcHandlerFile, ClusterRunWithoutByVariablesReadsItsCountedTable) {
  // Regression: with no combinations the cluster-number block had no slot
  // for the one cohort (its number overwrote the combinations), and the
  // reader took the offset table's count for the only offset.
  knSession s = MakeSession(2);
  // There is room for two records but the cohort files one, and the reader must report just that
  // one.
  s.SetInt(knSession::NV_NUM_CLUSTERS, 2);
  const std::string path = PathOf("cluster0.kno");
  {
    knCalcHandler w(&s);
    // One flag is set although no combinations are given: a run without by-variables still has one
    // cohort.
    SetAllValid(w, 1);
    w.SetOutFile(path.c_str());
    w.WriteSession();
    w.WriteSpaceForClusterNumbers();
    w.WriteCombos();
    knCalcDataHandler holder(0);
    holder.AddCalcData(new knCalcData(MakeRecord(5.0, "c")));
    w.WriteCohortCalcData(&holder);
    w.SetCohortClusterNumbers({1});
    w.WriteClusterNumbers();
    w.WriteOffsets();
    w.WriteNumericData();
  }
  knCalcHandler r(path.c_str(), nullptr);
  ASSERT_EQ(r.GetNumBaseCohorts(), 1);
  EXPECT_EQ(r.GetCalcData(0).GetModel(0).GetSSE(), 5.0);
}

TEST_F(knCalcHandlerFile, CustomGroupPadsAreDroppedOnReading) {
  // Two base cohorts of G = 2 groups each: 4 combinations, one slot each.
  knSession s = MakeSession(0);
  s.SetBool(knSession::NV_CUSTOM_GROUPS, true);
  // The number of adjustment formats gives the group count, here 2. Each cohort files one record
  // covering both groups, so its other slot becomes a pad.
  s.AddAdjustmentFormat(knAdjustVarFormat());
  s.AddAdjustmentFormat(knAdjustVarFormat());
  const std::string path = PathOf("custom.kno");
  {
    knCalcHandler w(&s);
    SetAllValid(w, 4);
    knCombos combos = Combos(4);
    w.BuildCohortIndex(1, &combos, false);
    w.SetCombos(combos);
    w.SetOutFile(path.c_str());
    w.WriteSession();
    w.WriteCombos();
    for (int cohort = 0; cohort < 2; ++cohort) {
      knCalcDataHandler holder(cohort);
      holder.AddCalcData(new knCalcData(MakeRecord(cohort + 1.0, "g")));
      w.WriteCohortCalcData(&holder);
    }
    // Two records and two pads make 4 while writing, which matches the 4 combinations. Reading
    // drops the pads and leaves 2.
    EXPECT_EQ(w.GetNumBaseCohorts(), 4);
    w.WriteOffsets();
    w.WriteNumericData();
  }
  knCalcHandler r(path.c_str(), nullptr);
  ASSERT_EQ(r.GetNumBaseCohorts(), 2);
  EXPECT_EQ(r.GetCalcData(1).GetModel(0).GetSSE(), 2.0);
}

TEST_F(knCalcHandlerFile, PlainRunChecksItsRecordCount) {
  // No by-variables: one slot, one record, 0 combinations against 1 offset.
  knSession s = MakeSession(0);
  const std::string path = PathOf("plain.kno");
  {
    knCalcHandler w(&s);
    SetAllValid(w, 1);
    w.SetOutFile(path.c_str());
    w.WriteSession();
    w.WriteCombos();
    // The call without an argument writes the handler's current record, so the record is put there
    // first.
    w.GetCurrentCalcData() = MakeRecord(4.0, "");
    w.GetCurrentCalcData().SetCohortLabel(KnVector<KnString>());
    w.WriteCohortCalcData();
    w.WriteOffsets();
    w.WriteNumericData();
  }
  knCalcHandler r(path.c_str(), nullptr);
  EXPECT_EQ(r.GetCalcData(0).GetModel(0).GetSSE(), 4.0);
  EXPECT_EQ(RaisedBy([&] { r.GetCalcData(1); }).message, "Attempt to access element 1 in vector of size 1.");
  // Unlabelled records of a run without by-variables are served as they are.
  EXPECT_EQ(r.GetCalcDataVector(0)[0]->GetCohortLabel().GetNumElements(), 0u);

  // Two combinations but one record: the offsets do not match.
  knCalcHandler w(&s);
  w.SetCombos(Combos(2));
  w.SetOutFile(PathOf("mismatch.kno").c_str());
  w.WriteSession();
  // The valid-cohort list may be set after the session is written, but it must be there before
  // WriteCombos, which stores it.
  SetAllValid(w, 2);
  w.WriteCombos();
  knCalcData record = MakeRecord(1.0, "a");
  w.WriteCohortCalcData(&record);
  const Raised raised = RaisedBy([&] { w.WriteOffsets(); });
  EXPECT_EQ(raised.message, "Number of by-variable value combinations does not match the number of CalcData Objects.");
  EXPECT_EQ(raised.source, "Error");
  // The refused call does not move the state on, so the handler still counts as being between the
  // combinations and the offsets.
  EXPECT_EQ(w.GetState(), knCalcHandler::STATE_COMBOS_WRITTEN);
}

TEST_F(knCalcHandlerFile, FilesUpToVersion3300HaveNoValidCohortBlock) {
  // A plain run of two cohorts; its last by-variable has 2 values.
  knSession s = MakeSession(0);
  const std::string path = PathOf("plain2.kno");
  int64_t sessionBytes = 0;
  int64_t recordBytes = 0;
  {
    knCalcHandler w(&s);
    SetAllValid(w, 2);
    // This run does not build a cohort index, so the number of values of the last by-variable is
    // set directly.
    w.SetLastNumByVarCats(2);
    w.SetCombos(Combos(2));
    w.SetOutFile(path.c_str());
    w.WriteSession();
    w.WriteCombos();
    for (int i = 0; i < 2; ++i) {
      knCalcData record = MakeRecord(i, "a");
      recordBytes += static_cast<int64_t>(RecordBytes(record).size());
      w.WriteCohortCalcData(&record);
    }
    w.WriteOffsets();
    w.WriteNumericData();
    w.CloseOutFile();
    sessionBytes = SessionBytes(w);
  }
  const std::string current = tktest::ReadFileBytes(path);
  const int64_t versionAt = sessionBytes + 4 + 3 * 8;
  // Two offsets of 4 bytes make a table of 8 bytes directly before the records.
  const size_t table = current.size() - static_cast<size_t>(recordBytes) - 8;

  // 3.301: the valid-cohort block, the last count and the offsets are read.
  std::string bytes = current;
  PatchDouble(bytes, versionAt, 3.301);
  tktest::WriteFileBytes(PathOf("v3301.kno"), bytes);
  {
    knCalcHandler r(PathOf("v3301.kno").c_str(), nullptr);
    EXPECT_FALSE(r.GetIsCohortOk(1));
    EXPECT_EQ(r.GetLastNumByVarCats(), 2);
    EXPECT_EQ(r.GetNumBaseCohorts(), 2);
  }

  // 3.300 (and 3.3004, the same "%5.3f" text): the old form, one offset per
  // combination right after the combinations; every cohort counts as
  // analysed and is its own only index entry. The old file lacks the
  // valid-cohort block (Long 2, 2 Bools, "cohort 0", "cohort 1") and the
  // last count, so its offsets are that much smaller.
  const size_t block = 4 + 2 + 9 + 9 + 4;
  std::string old = current.substr(0, table - block) + current.substr(table);
  for (int i = 0; i < 2; ++i) {
    int32_t offset = 0;
    std::memcpy(&offset, &old[table - block + 4 * static_cast<size_t>(i)], 4);
    // The records move 28 bytes towards the start when the block is cut out, so each stored offset
    // has to shrink by the same amount to point at its record again.
    offset -= static_cast<int32_t>(block);
    std::memcpy(&old[table - block + 4 * static_cast<size_t>(i)], &offset, 4);
  }
  for (double version : {3.3, 3.3004}) {
    SCOPED_TRACE(version);
    // The cut lies after the numeric data, so the position of the version found in the current
    // file also holds for the shortened one.
    PatchDouble(old, versionAt, version);
    tktest::WriteFileBytes(PathOf("v3300.kno"), old);
    knCalcHandler r(PathOf("v3300.kno").c_str(), nullptr);
    // The writer had marked cohort 1 as not valid, but that list is gone from this file, so the
    // reader falls back to treating every cohort as valid.
    EXPECT_TRUE(r.GetIsCohortOk(1));
    EXPECT_EQ(r.GetNumBadCohorts(), 0);
    EXPECT_EQ(r.GetLastNumByVarCats(), 0);
    ASSERT_EQ(r.GetNumBaseCohorts(), 2);
    EXPECT_EQ(r.GetNumCohortIndexEntries(1), 1);
    EXPECT_EQ(Std(r.GetComparisonCohortList(1, 0)), (std::vector<int>{1}));
  }
}

TEST_F(knCalcHandlerFile, CohortIndexPairsTheCohortsOfEachBlock) {
  knSession s = MakeSession(1);
  // The n cohorts fall into blocks of L, and pairs are formed only inside a block. With n 6 and L
  // 3 the blocks are 0 to 2 and 3 to 5. Cohort 4 is paired with 3 in comparison 3 and with 5 in
  // comparison 5. Its index therefore starts with itself alone, followed by {4, 3, 3} and {4, 5,
  // 5}.
  struct Case {
    int n, L;
    std::vector<std::vector<int>> comparisons;
    int cohort;
    std::vector<std::vector<int>> index;
  } cases[] = {
      {4, 2, {{0, 1}, {2, 3}}, 3, {{3}, {3, 2, 1}}},
      {3, 3, {{0, 1}, {0, 2}, {1, 2}}, 2, {{2}, {2, 0, 1}, {2, 1, 2}}},
      {6, 3, {{0, 1}, {0, 2}, {1, 2}, {3, 4}, {3, 5}, {4, 5}}, 4, {{4}, {4, 3, 3}, {4, 5, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.L);
    knCalcHandler h(&s);
    SetAllValid(h, c.n);
    knCombos combos = Combos(c.n);
    h.BuildCohortIndex(c.L, &combos, false);
    ASSERT_EQ(combos.GetNumComparisons(), static_cast<int32_t>(c.comparisons.size()));
    for (size_t k = 0; k < c.comparisons.size(); ++k)
      EXPECT_EQ(Std(combos.GetComparison(static_cast<int32_t>(k))), c.comparisons[k]);
    ASSERT_EQ(h.GetNumCohortIndexEntries(c.cohort), static_cast<int32_t>(c.index.size()));
    for (size_t e = 0; e < c.index.size(); ++e)
      EXPECT_EQ(Std(h.GetComparisonCohortList(c.cohort, static_cast<int>(e))), c.index[e]);
  }
}

TEST_F(knCalcHandlerFile, ComparisonRunWithoutLastByVariableValuesIsRefused) {
  // Regression: a comparison run with L = 0 divided by zero.
  knSession s = MakeSession(1);
  knCalcHandler h(&s);
  SetAllValid(h, 2);
  knCombos combos = Combos(2);
  const Raised raised = RaisedBy([&] { h.BuildCohortIndex(0, &combos, false); });
  EXPECT_NE(raised.message.find("at least one value of the last by-variable"), std::string::npos) << raised.message;
}

TEST_F(knCalcHandlerFile, FilledTablesMustFitTheSpaceReservedForThem) {
  // Regression: a filled table longer than its reserved space overwrote the
  // first record.
  knSession s = MakeSession(2);
  // One cluster and one combination reserve one slot in the offset table and one in the block of
  // cluster numbers.
  s.SetInt(knSession::NV_NUM_CLUSTERS, 1);
  knCalcHandler w(&s);
  SetAllValid(w, 1);
  w.SetCombos(Combos(1));
  w.SetOutFile(PathOf("overflow.kno").c_str());
  w.WriteSession();
  w.WriteSpaceForClusterNumbers();
  w.WriteCombos();
  knCalcDataHandler holder(0);
  holder.AddCalcData(new knCalcData(MakeRecord(1.0, "a")));
  // The second record gives the cohort two offsets for its single slot. The excess is not refused
  // here but when the table is written.
  holder.AddCalcData(new knCalcData(MakeRecord(2.0, "b")));
  w.WriteCohortCalcData(&holder);
  EXPECT_EQ(RaisedBy([&] { w.WriteOffsets(); }).message,
            "There are 2 record offsets but room for only 1 in the offset table of the output file.");
  w.SetCohortClusterNumbers({2, 2});
  EXPECT_EQ(RaisedBy([&] { w.WriteClusterNumbers(); }).message,
            "There are 2 cohort cluster numbers but room for only 1 in the output file.");
  // Neither refused call advances the state.
  EXPECT_EQ(w.GetState(), knCalcHandler::STATE_COMBOS_WRITTEN);
}

TEST_F(knCalcHandlerFile, FewerClusterNumbersThanCohortsAreRefused) {
  // Regression: a block shorter than its reserved space left -1 slots that
  // the reader took for the start of the combinations, so the file could not
  // be opened although writing reported success.
  knSession s = MakeSession(2);
  s.SetInt(knSession::NV_NUM_CLUSTERS, 1);
  const std::string path = PathOf("short.kno");
  {
    knCalcHandler w(&s);
    SetAllValid(w, 2);
    knCombos combos = Combos(2);
    w.BuildCohortIndex(1, &combos, false);
    w.SetCombos(combos);
    w.SetOutFile(path.c_str());
    w.WriteSession();
    w.WriteSpaceForClusterNumbers();
    w.WriteCombos();
    for (int cohort = 0; cohort < 2; ++cohort) {
      knCalcDataHandler holder(cohort);
      holder.AddCalcData(new knCalcData(MakeRecord(cohort, "c")));
      w.WriteCohortCalcData(&holder);
    }
    // The block needs exactly one number per cohort, so one number for two cohorts is too few.
    w.SetCohortClusterNumbers({1});
    EXPECT_EQ(RaisedBy([&] { w.WriteClusterNumbers(); }).message,
              "There are 1 cohort cluster numbers but the output file holds 2 cohorts; one number per cohort is "
              "needed.");
    EXPECT_EQ(w.GetState(), knCalcHandler::STATE_COMBOS_WRITTEN);
    // The refusal left the state unchanged, so the same handler can carry on once it has the right
    // count, and the finished file opens normally.
    w.SetCohortClusterNumbers({1, 1});
    w.WriteClusterNumbers();
    w.WriteOffsets();
    w.WriteNumericData();
  }
  knCalcHandler r(path.c_str(), nullptr);
  EXPECT_EQ(r.GetNumBaseCohorts(), 2);
  EXPECT_EQ(r.GetCalcData(1).GetModel(0).GetSSE(), 1.0);
}

TEST_F(knCalcHandlerFile, PositionsPastFourByteOffsetsStopTheWriter) {
  // Regression: a file position past 2147483647 was stored silently wrong.
  knSession s = MakeSession(0);
  knCalcHandler w(&s);
  SetAllValid(w, 1);
  w.SetOutFile(PathOf("big.kno").c_str());
  w.WriteSession();
  w.WriteCombos();
  // Moving the file position avoids writing gigabytes of data. The next record would start at
  // 3000000000, above 2147483647, the largest value a signed 4-byte offset can hold.
  w.GetPointerToFile()->Seek64(int64_t{3000000000});
  knCalcData record = MakeRecord(1.0, "a");
  const std::string message = RaisedBy([&] { w.WriteCohortCalcData(&record); }).message;
  EXPECT_NE(message.find("positions past 2147483647 bytes cannot be stored"), std::string::npos) << message;
  // The refused record must not be counted, or the offset table would list a record that was not
  // written.
  EXPECT_EQ(w.GetNumBaseCohorts(), 0);
}

TEST_F(knCalcHandlerFile, ValidCohortLabelsMustMatchTheFlags) {
  knSession s = MakeSession(0);
  knCalcHandler w(&s);
  // The setter accepts lists of different lengths; the mismatch is reported by WriteCombos, where
  // the list is stored, and the state stays at STATE_SESSION_WRITTEN.
  w.SetValidCohorts(KnVector<bool>(2, 0, true), KnVector<KnString>(1, 0, KnString("only one")));
  w.SetOutFile(PathOf("labels.kno").c_str());
  w.WriteSession();
  EXPECT_EQ(RaisedBy([&] { w.WriteCombos(); }).message,
            "The valid-cohort list holds 2 flags but 1 labels; they must match.");
  EXPECT_EQ(w.GetState(), knCalcHandler::STATE_SESSION_WRITTEN);
}

TEST_F(knCalcHandlerFile, GraphTitlesComeFromTheSessionAndAreFixedOnOpening) {
  {
    knSession s = MakeSession(0);
    s.SetBool(knSession::NV_DEPVAR_CALCULATED, true);
    s.SetInt(knSession::NV_DEPVAR_TYPE, 4);
    const knCalcHandler w(&s);
    EXPECT_EQ(w.GetGraphDisplayOptions().GetString(GraphDisplayOptions::GS_X_AXIS_TITLE), KnString("Year"));
    EXPECT_EQ(w.GetGraphDisplayOptions().GetString(GraphDisplayOptions::GS_Y_AXIS_TITLE),
              KnString("Age-Adjusted Rate"));
    s.SetInt(knSession::NV_DEPVAR_TYPE, 9);
    // The handler picks up the changed type because the titles are set when it is constructed from
    // the session.
    const knCalcHandler other(&s);
    EXPECT_EQ(other.GetGraphDisplayOptions().GetString(GraphDisplayOptions::GS_Y_AXIS_TITLE),
              KnString("temp response var name"));
  }
  // The cast picks the constructor that takes a session, since a bare nullptr would not say which
  // kind of pointer is meant.
  EXPECT_EQ(RaisedBy([] { knCalcHandler h(static_cast<const knSession*>(nullptr)); }).message,
            "Cannot create a knCalcHandler without a valid session pointer.");

  struct Case {
    bool headings;
    const char* headingLine;
    const char* title;
  } cases[] = {{false, "Year,Rate", "Crude Rate"}, {true, "Year,Column B", "Column B"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    knSession s = MakeSession(0, c.headings, c.headingLine);
    s.SetInt(knSession::NV_DEPVAR_TYPE, 1);
    const std::string path = PathOf("titles.kno");
    {
      knCalcHandler w(&s);
      SetAllValid(w, 1);
      w.SetOutFile(path.c_str());
      w.WriteSession();
      w.WriteCombos();
      knCalcData record = MakeRecord(1.0, "a");
      w.WriteCohortCalcData(&record);
      w.WriteOffsets();
      w.WriteNumericData();
    }
    const knCalcHandler r(path.c_str(), nullptr);
    EXPECT_EQ(r.GetGraphDisplayOptions().GetString(GraphDisplayOptions::GS_Y_AXIS_TITLE), KnString(c.title));
  }
}

}  // namespace

namespace {

// A record of the stored output file: one model with a 2 x 3 graph and a
// 2 x 2 covariance matrix, one F test, a label and the variance-covariance
// rows.
knCalcData MakeStoredRecord(double dSSE, const char* label) {
  knCalcData r = MakeRecord(dSSE, label);
  knTable& t = r.GetModel(0);
  // A 2 x 3 graph replaces the 3 x 4 one from MakeRecord. With unequal row and column counts,
  // values read back in the wrong order would not match.
  kn::Matrix g(2, 3);
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 3; ++j) g(i, j) = dSSE + 10 * i + j;
  t.SetGraphMatrix(g);
  kn::Matrix c(2, 2);
  // This entry grows with dSSE, which tells the three records' matrices apart, while the others
  // are the same in each. The matrix is symmetric, as a covariance matrix must be.
  c(1, 1) = 4.0 * dSSE;
  c(1, 2) = c(2, 1) = -1.5;
  c(2, 2) = 9.0;
  t.SetCovarMatrix(c);
  return r;
}

}  // namespace

// tests/data/results/comparison_run.kno: a comparison run of two cohorts
// written by the handler before the matrix library changed (see the README
// there). It must read back field by field, and each record must write the
// same bytes as the record built here.
TEST_F(knCalcHandlerFile, StoredOutputFileReadsBackFieldByField) {
  knCalcHandler r(tktest::DataPath("results/comparison_run.kno").c_str(), nullptr);
  ASSERT_EQ(r.GetNumCalcData(), 3);
  EXPECT_EQ(r.GetNumBaseCohorts(), 2);
  EXPECT_EQ(r.GetNumericData(knCalcHandler::ND_FILE_VERSION), 5.4);
  EXPECT_TRUE(r.GetIsCohortOk(0));
  // The stored run has cohort 1 marked as not valid, the same pattern that SetAllValid gives.
  EXPECT_FALSE(r.GetIsCohortOk(1));
  const char* labels[3] = {"a", "b", "a vs b"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const double sse = i + 1.0;
    // d refers to the handler's one reused record, so it holds this record's data only until the
    // next GetCalcData call.
    const knCalcData& d = r.GetCalcData(i);
    ASSERT_EQ(d.GetNumModels(), 1);
    const knTable& t = d.GetModel(0);
    EXPECT_EQ(t.GetSSE(), sse);
    const auto& g = t.GetGraphMatrix();
    ASSERT_EQ(g.Nrows(), 2);
    ASSERT_EQ(g.Ncols(), 3);
    for (int row = 1; row <= 2; ++row)
      for (int col = 1; col <= 3; ++col) EXPECT_EQ(g(row, col), sse + 10 * row + col);
    const auto& c = t.GetCovarMatrix();
    ASSERT_EQ(c.Nrows(), 2);
    ASSERT_EQ(c.Ncols(), 2);
    EXPECT_EQ(c(1, 1), 4.0 * sse);
    EXPECT_EQ(c(1, 2), -1.5);
    EXPECT_EQ(c(2, 1), -1.5);
    EXPECT_EQ(c(2, 2), 9.0);
    ASSERT_EQ(d.GetCohortLabel().GetNumElements(), 1u);
    EXPECT_STREQ(d.GetCohortLabel()[0].GetCString(), labels[i]);
    EXPECT_EQ(d.GetVarCovarMatrix().GetNumElements(), 2u);
    // Comparing bytes with a record built now covers the saved fields that are not checked one by
    // one above. All three records use the default p-value of MakeRecord, the comparison included.
    EXPECT_EQ(RecordBytes(d), RecordBytes(MakeStoredRecord(sse, labels[i])));
  }
}

namespace {

// The cluster labels of cohorts filed by concurrent pool tasks, in any
// order, stand in cohort-index order (issue 21: they were appended without a
// lock, in finishing order).
TEST_F(knCalcHandlerFile, ClusterCohortLabelsStandInCohortOrderWhateverOrderTasksFileThem) {
  knSession s = MakeSession(2);
  knCalcHandler handler(&s);
  // A cohort files one label per cluster, and each label names both numbers, so a label in the
  // wrong place can be recognised.
  auto labelsOf = [](int cohort, int clusters) {
    KnVector<KnVector<KnString>> labels;
    for (int c = 0; c < clusters; ++c) {
      KnString part;
      part << "cohort " << cohort << " cluster " << c;
      labels.AddElement(KnVector<KnString>(1, 0, part));
    }
    return labels;
  };
  const int order[] = {3, 0, 2, 1};
  std::vector<std::thread> tasks;
  // The cohort number is captured by value because the loop variable changes while the threads
  // run. The handler is shared, and its method has to cope with simultaneous calls.
  for (int cohort : order) tasks.emplace_back([&, cohort] { handler.AddClusterCohortLabels(cohort, labelsOf(cohort, cohort + 1)); });
  // All threads must be joined before the labels are read, since reading takes a plain reference
  // into the handler.
  for (std::thread& t : tasks) t.join();
  const knCombos& combos = handler.GetCombos();
  ASSERT_EQ(combos.GetNumClusterCohortLabels(), 1 + 2 + 3 + 4);
  knCombos copy = combos;
  // The labels form one flat list: cohort c starts after the 1 + 2 + ... + c labels of the cohorts
  // before it. Cohort 2, cluster 1 is therefore at 1 + 2 + 1 = 4.
  int i = 0;
  for (int cohort = 0; cohort < 4; ++cohort)
    for (int c = 0; c <= cohort; ++c) {
      KnString joined;
      copy.GetLabelParts(i++, handler.GetSession(), false, joined);
      KnString expected;
      expected << "cohort " << cohort << " cluster " << c;
      EXPECT_EQ(joined, expected);
    }
}

}  // namespace
