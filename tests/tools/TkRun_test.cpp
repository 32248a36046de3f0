#include "tools/TkRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fstream>
#include <functional>
#include <iomanip>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "results/knCalcData.h"
#include "tools/OutputFileDump.h"
#include "results/knCalcHandler.h"
#include "results/knEstValue.h"
#include "results/knLineSegment.h"
#include "results/knTable.h"
#include "session/knSession.h"
#include "core/KnVersion.h"
#include "support/ReferenceFile.h"
#include "support/SaveChecks.h"
#include "support/SessionOverData.h"
#include "support/SmallDevice.h"
#include "support/TkTestSupport.h"

namespace {

class TkRunTest : public tktest::TempDir {
 protected:
  // The bundled sample with extra [Session Options] lines.
  std::string SampleDictionary(const std::string& name, const std::string& options) {
    const std::string samples = tktest::DataPath("../../samples");
    tktest::WriteFileBytes(PathOf("sample.txt"), tktest::ReadFileBytes(samples + "/sample.txt"));
    const std::string path = PathOf(name);
    tktest::WriteFileBytes(path, tktest::ReadFileBytes(samples + "/sample.ini") + options);
    return path;
  }

  // The sample under another name, its first column (Sex: 1 or 2) written
  // as sex gives it, without the [Format=...] sections of its dictionary.
  std::string UnformattedSample(const std::string& name, const std::function<std::string(int)>& sex,
                                const std::string& options) {
    const std::string samples = tktest::DataPath("../../samples");
    std::istringstream in(tktest::ReadFileBytes(samples + "/sample.txt"));
    std::string line, data;
    std::getline(in, line);
    data += line + "\n";
    while (std::getline(in, line)) data += sex(line[0] - '0') + line.substr(1) + "\n";
    tktest::WriteFileBytes(PathOf(name + ".txt"), data);
    std::istringstream dict(tktest::ReadFileBytes(samples + "/sample.ini"));
    std::string ini;
    bool inFormat = false;
    while (std::getline(dict, line)) {
      if (!line.empty() && line[0] == '[') inFormat = line.rfind("[Format=", 0) == 0;
      if (inFormat) continue;
      ini += (line == "Datafile name=sample.txt" ? "Datafile name=" + name + ".txt" : line) + "\n";
    }
    const std::string path = PathOf(name + ".ini");
    tktest::WriteFileBytes(path, ini + options);
    return path;
  }

  // tk-run on the dictionary, then the lines of tk-dump's sections.
  std::vector<std::string> RunAndDump(const std::string& ini) {
    const std::string out = ini.substr(0, ini.size() - 4) + ".kno";
    std::ostringstream err;
    EXPECT_EQ(TkRun::Main({ini, "-o", out, "--quiet", "--threads", "3"}, err), TkRun::kExitOk) << err.str();
    std::ostringstream dump;
    OutputFileDump::Write(out.c_str(), dump);
    std::vector<std::string> lines;
    std::istringstream in(dump.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::set<std::string> Files() const {
    std::set<std::string> names;
    if (DIR* d = opendir(dir_.c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') names.insert(e->d_name);
      closedir(d);
    }
    return names;
  }
};

struct Reference {
  int k = 0;
  std::vector<double> knots;
  std::vector<double> apcs;  // empty on the linear scale
};

// tests/data/tools/tkrun_reference.txt, by session and cohort.
std::map<std::string, std::map<int, Reference>> LoadReference() {
  std::map<std::string, std::map<int, Reference>> out;
  // Rows: session, cohort, k, trendknots, APCs; lists comma-separated, "-" when empty.
  for (const tktest::RefLine& line : tktest::ReadRefLines(tktest::DataPath("tools/tkrun_reference.txt"))) {
    Reference r;
    r.k = line.Int(2);
    r.knots = line.NumberList(3);
    r.apcs = line.NumberList(4);
    out[line.Tag()][line.Int(1)] = r;
  }
  return out;
}

// The selected models of the sample through tk-run agree with the
// independent implementation of make_tkrun_reference.py (k and trendknots
// exact, APCs 1e-9 relative).
TEST_F(TkRunTest, SelectedModelsOfTheSampleAgreeWithAnIndependentFit) {
  const auto reference = LoadReference();
  ASSERT_EQ(reference.size(), 4u);
  const std::map<std::string, std::string> options = {
      {"bic-log", "model selection method=bic\n"},
      {"bic-lin", "model selection method=bic\nmodel=linear\n"},
      {"wbic-log", "model selection method=wbic\n"},
  };
  for (const auto& [session, extra] : options) {
    SCOPED_TRACE(session);
    const std::string ini =
        SampleDictionary(session + ".ini", extra + "maximum trendknots=3\nci method=parametric\n");
    const std::string out = PathOf(session + ".kno");
    std::ostringstream err;
    ASSERT_EQ(TkRun::Main({ini, "-o", out, "--quiet", "--threads", "3"}, err), TkRun::kExitOk) << err.str();
    knCalcHandler results(out.c_str(), nullptr);
    ASSERT_EQ(results.GetNumCalcData(), 6);
    for (int c = 0; c < 6; ++c) {
      SCOPED_TRACE(c);
      const Reference& want = reference.at(session).at(c);
      const knCalcData& record = results.GetCalcData(c);
      ASSERT_TRUE(record.GetIsThisAGoodCohort());
      ASSERT_EQ(record.GetBestFit(), want.k);
      const knTable& model = record.GetModel(record.GetBestFitModelIndex());
      ASSERT_EQ(model.GetNumTrendknots(), static_cast<uint32_t>(want.k));
      for (int t = 0; t < want.k; ++t)
        EXPECT_DOUBLE_EQ(model.GetTrendknot(static_cast<uint32_t>(t)).GetValue(), want.knots[static_cast<size_t>(t)]);
      if (want.apcs.empty()) continue;
      ASSERT_EQ(model.GetNumLineSegments(), want.apcs.size());
      for (uint32_t s = 0; s < model.GetNumLineSegments(); ++s)
        EXPECT_REL_NEAR(model.GetLineSegment(s).GetAPC().GetValue(), want.apcs[s], 1e-9);
    }
  }
}

// The sample as it stands, with the session defaults (WBIC, up to 4
// trendknots, empirical-quantile intervals from resamples): the selected
// models agree with the independent fit, every interval holds its estimate
// and the full-range AAPC is among the results.
TEST_F(TkRunTest, TheDefaultSessionOfTheSampleSelectsTheReferenceModelsWithValidIntervals) {
  const auto reference = LoadReference();
  const std::string ini = SampleDictionary("default.ini", "");
  const std::string out = PathOf("default.kno");
  std::ostringstream err;
  ASSERT_EQ(TkRun::Main({ini, "-o", out, "--quiet", "--threads", "4"}, err), TkRun::kExitOk) << err.str();
  knCalcHandler results(out.c_str(), nullptr);
  ASSERT_EQ(results.GetNumCalcData(), 6);
  ASSERT_NE(results.GetSession(), nullptr);
  EXPECT_EQ(results.GetSession()->GetInt(knSession::NV_CI_METHOD), knSession::CI_EMPIRICAL_QUANTILE);
  EXPECT_EQ(results.GetSession()->GetInt(knSession::NV_MODEL_SELECTION), knSession::SEL_WBIC);
  auto holds = [](const knEstValue& e) {
    return std::isfinite(e.GetLower()) && std::isfinite(e.GetUpper()) && e.GetLower() < e.GetValue() &&
           e.GetValue() < e.GetUpper();
  };
  for (int c = 0; c < 6; ++c) {
    SCOPED_TRACE(c);
    const Reference& want = reference.at("default").at(c);
    const knCalcData& record = results.GetCalcData(c);
    ASSERT_TRUE(record.GetIsThisAGoodCohort());
    ASSERT_EQ(record.GetBestFit(), want.k);
    knTable model = record.GetModel(record.GetBestFitModelIndex());
    ASSERT_EQ(model.GetNumTrendknots(), static_cast<uint32_t>(want.k));
    for (int t = 0; t < want.k; ++t)
      EXPECT_DOUBLE_EQ(model.GetTrendknot(static_cast<uint32_t>(t)).GetValue(), want.knots[static_cast<size_t>(t)]);
    ASSERT_EQ(model.GetNumLineSegments(), want.apcs.size());
    for (uint32_t s = 0; s < model.GetNumLineSegments(); ++s) {
      const knEstValue& apc = model.GetLineSegment(s).GetAPC();
      EXPECT_REL_NEAR(apc.GetValue(), want.apcs[s], 1e-9);
      EXPECT_TRUE(holds(apc)) << "segment " << s << ": " << apc.GetLower() << " " << apc.GetValue() << " "
                              << apc.GetUpper();
    }
    ASSERT_GE(model.GetNumAAPCs(), 1u);
    const knAAPCValue& full = model.GetAAPC(0);
    EXPECT_EQ(full.GetRangeStart(), 1990.0);
    EXPECT_EQ(full.GetRangeEnd(), 2022.0);
    EXPECT_TRUE(holds(full.GetAAPC())) << full.GetAAPC().GetLower() << " " << full.GetAAPC().GetUpper();
  }
}

// The output names the program that wrote it, also for a session file that
// names no version.
TEST_F(TkRunTest, TheOutputNamesTheProgramVersion) {
  tktest::WriteTwoTrendClusteringSession(dir_);
  {
    knSession stored;
    stored.Read(PathOf("k.kns").c_str(), "");
    KnString version;
    stored.GetString(knSession::SV_PROGRAM_VERSION, version);
    ASSERT_STREQ(version.GetCString(), "");
  }
  std::ostringstream err;
  ASSERT_EQ(TkRun::Main({PathOf("k.kns"), "-o", PathOf("k.kno"), "--quiet"}, err), TkRun::kExitOk) << err.str();
  knCalcHandler handler(PathOf("k.kno").c_str(), nullptr);
  KnString version;
  handler.GetSession()->GetString(knSession::SV_PROGRAM_VERSION, version);
  EXPECT_STREQ(version.GetCString(), PROGRAM_VERSION);
}

TEST_F(TkRunTest, ACancelledRunExitsWith130AndLeavesNoFile) {
  const std::string ini = SampleDictionary("s.ini", "ci method=parametric\n");
  const std::set<std::string> before = Files();
  std::atomic<bool> cancel{true};
  std::ostringstream err;
  EXPECT_EQ(TkRun::Main({ini, "--quiet"}, err, &cancel), TkRun::kExitCancelled) << err.str();
  EXPECT_EQ(Files(), before);
  EXPECT_NE(err.str().find("cancelled"), std::string::npos) << err.str();
}

#ifdef TK_RUN_BINARY
// tk-run ended by a signal while it runs: SIGTERM and SIGHUP used to leave
// the output's temporary file beside it; now every one cancels like Ctrl-C.
TEST_F(TkRunTest, ARunEndedBySignalLeavesNoTemporaryFile) {
  // The sample's own intervals take seconds on one thread: the signal
  // comes while the run works.
  const std::string ini = SampleDictionary("s.ini", "");
  const std::string tmp = PathOf("tmp");
  ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
  const std::set<std::string> before = Files();
  for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    int err[2];
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    const std::string tmpdir = "TMPDIR=" + tmp;
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e)
      if (std::string(*e).rfind("TMPDIR=", 0) != 0) env.push_back(*e);
    env.push_back(const_cast<char*>(tmpdir.c_str()));
    env.push_back(nullptr);
    std::string binary = TK_RUN_BINARY, input = ini, threads = "--threads", one = "1";
    char* argv[] = {binary.data(), input.data(), threads.data(), one.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, env.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(err[1]);
    // The progress bar's first line: the run is under way.
    std::string text;
    char chunk[256];
    for (pollfd p{err[0], POLLIN, 0}; text.find(" done") == std::string::npos && poll(&p, 1, 30000) > 0;) {
      const ssize_t n = read(err[0], chunk, sizeof chunk);
      if (n <= 0) break;
      text.append(chunk, static_cast<size_t>(n));
    }
    kill(pid, sig);
    for (ssize_t n; (n = read(err[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(n));
    close(err[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n"
                                   << text;
    EXPECT_EQ(WEXITSTATUS(status), TkRun::kExitCancelled) << text;
    EXPECT_EQ(Files(), before);
    std::set<std::string> hidden;
    if (DIR* d = opendir(dir_.c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] == '.' && std::string(e->d_name) != "." && std::string(e->d_name) != "..") hidden.insert(e->d_name);
      closedir(d);
    }
    EXPECT_TRUE(hidden.empty()) << *hidden.begin();
    EXPECT_EQ(rmdir(tmp.c_str()), 0) << "files left in TMPDIR";
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
  }
}
#endif

TEST_F(TkRunTest, OnlyACohortNotAnalysedIsReported) {
  // The sample as it is, then with two years of cohort 1 (Male, Central)
  // out of order.
  const std::string ini = SampleDictionary("sample.ini", "");
  std::ostringstream clean;
  ASSERT_EQ(TkRun::Main({ini, "-o", PathOf("clean.kno"), "--quiet"}, clean), TkRun::kExitOk) << clean.str();
  EXPECT_EQ(clean.str().find("not analysed"), std::string::npos) << clean.str();

  std::string data = tktest::ReadFileBytes(PathOf("sample.txt"));
  const size_t a = data.find("1\t2\t1991\t"), b = data.find("1\t2\t1992\t");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  data.replace(b + 4, 4, "1991");
  data.replace(a + 4, 4, "1992");
  tktest::WriteFileBytes(PathOf("sample.txt"), data);
  std::ostringstream err;
  ASSERT_EQ(TkRun::Main({ini, "-o", PathOf("bad.kno"), "--quiet"}, err), TkRun::kExitOk) << err.str();
  const std::string said = err.str();
  EXPECT_NE(said.find("Cohort 1 (Male \\ Central) was not analysed: "), std::string::npos) << said;
  EXPECT_EQ(said.find("not analysed"), said.rfind("not analysed")) << said;
}

TEST_F(TkRunTest, FailuresExitWithOneAndSayWhy) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const std::string missing = PathOf("nothing.ini");
  for (const Case& c : {Case{{missing}, "does not exist"}, Case{{}, "no input file"},
                        Case{{missing, "--threads", "zero"}, "--threads needs a whole number"},
                        Case{{missing, "--fast"}, "unknown option --fast"}}) {
    std::ostringstream err;
    EXPECT_EQ(TkRun::Main(c.args, err), TkRun::kExitFailed);
    EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
  }
  EXPECT_EQ(Files(), std::set<std::string>());
}

// A full device: tk-run fails with the system's reason, and the older
// output under the name stays whole.
TEST_F(TkRunTest, AFullDeviceFailsWithItsReasonAndKeepsTheOlderOutput) {
  const std::string ini = SampleDictionary("sample.ini", "");
  std::ostringstream first;
  ASSERT_EQ(TkRun::Main({ini, "-o", PathOf("older.kno"), "--quiet"}, first), TkRun::kExitOk) << first.str();
  const std::string older = tktest::ReadFileBytes(PathOf("older.kno"));
  tktest::SmallDevice device(PathOf("small"), older.size() + 96 * 1024);
  TK_SKIP_UNLESS_MOUNTED(device);
  const std::string out = device.PathOf("heavy.kno");
  tktest::WriteFileBytes(out, older);
  // Room for half the new output, then for almost nothing (the filler
  // only grows).
  for (const size_t left : {older.size() / 2, size_t{4096}}) {
    SCOPED_TRACE(left);
    device.LeaveFree(left);
    std::ostringstream err;
    EXPECT_EQ(TkRun::Main({ini, "-o", out, "--quiet"}, err), TkRun::kExitFailed) << err.str();
    EXPECT_NE(err.str().find("No space left on device"), std::string::npos) << err.str();
    EXPECT_TRUE(tktest::ReadFileBytes(out) == older) << "the older output changed";
    EXPECT_EQ(tktest::FolderEntries(device.Folder()), (std::set<std::string>{".filler", "heavy.kno"}));
  }
}

// An output name that is another user's link: the link is replaced by the
// output, its target is left alone; a new output follows the umask.
TEST_F(TkRunTest, TheOutputReplacesALinkAndFollowsTheUmask) {
  const std::string ini = SampleDictionary("sample.ini", "");
  const std::string out = PathOf("heavy.kno");
  tktest::PlantLink(out, PathOf("notes.txt"));
  const mode_t saved = umask(022);
  std::ostringstream err;
  EXPECT_EQ(TkRun::Main({ini, "-o", out, "--quiet"}, err), TkRun::kExitOk) << err.str();
  umask(saved);
  struct stat st;
  ASSERT_EQ(lstat(out.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  tktest::ExpectPlantedTargetUntouched(PathOf("notes.txt"));
}

// A dictionary whose data file is a workbook (the sample written by
// python3-openpyxl and python3-xlwt) runs from the run's own text copy and
// gives the output of the text file; the copy is gone afterwards, also when
// the workbook cannot be read.
TEST_F(TkRunTest, AWorkbookDataFileRunsLikeItsText) {
  const std::string options = "maximum trendknots=2\nci method=parametric\n";
  const std::vector<std::string> text = RunAndDump(SampleDictionary("text.ini", options));
  ASSERT_GT(text.size(), 10u);
  const std::string temp = PathOf("tmp");
  ASSERT_EQ(::mkdir(temp.c_str(), 0700), 0);
  const char* saved = std::getenv("TMPDIR");
  const std::string previous = saved != nullptr ? saved : "";
  ::setenv("TMPDIR", temp.c_str(), 1);
  auto leftInTemp = [&] {
    int n = 0;
    if (DIR* d = opendir(temp.c_str())) {
      while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
      closedir(d);
    }
    return n;
  };
  const std::string dictionary = tktest::ReadFileBytes(tktest::DataPath("../../samples/sample.ini"));
  auto workbookDictionary = [&](const std::string& book, const std::string& name) {
    std::string ini = dictionary;
    const std::string from = "Datafile name=sample.txt";
    ini.replace(ini.find(from), from.size(), "Datafile name=" + book);
    tktest::WriteFileBytes(PathOf(book), tktest::ReadFileBytes(tktest::DataPath("input/" + book)));
    tktest::WriteFileBytes(PathOf(name), ini + options);
    return PathOf(name);
  };
  for (const char* book : {"sample.xlsx", "sample.xls"}) {
    SCOPED_TRACE(book);
    EXPECT_EQ(RunAndDump(workbookDictionary(book, std::string(book) + ".ini")), text);
    EXPECT_EQ(leftInTemp(), 0);
  }
  std::ostringstream err;
  EXPECT_EQ(TkRun::Main({workbookDictionary("crash.xls", "crash.ini"), "--quiet"}, err), TkRun::kExitFailed);
  EXPECT_NE(err.str().find("crash.xls' cannot be read: it is not a valid .xls workbook"), std::string::npos)
      << err.str();
  EXPECT_EQ(leftInTemp(), 0);
  EXPECT_EQ(Files().count("crash.kno"), 0u);
  if (saved != nullptr) ::setenv("TMPDIR", previous.c_str(), 1);
  else ::unsetenv("TMPDIR");
}

// A dictionary without by-variable formats: the by-variables take their
// data values as labels (numeric codes and text values alike), and every
// fit is the one of the same data with explicit formats.
TEST_F(TkRunTest, ByVariablesWithoutFormatsAreLabelledWithTheirDataValues) {
  const std::string options = "maximum trendknots=2\nci method=parametric\n";
  const std::vector<std::string> formatted = RunAndDump(SampleDictionary("formatted.ini", options));
  const std::vector<std::string> regions = {"1", "2", "3"};
  struct Case {
    const char* name;
    std::function<std::string(int)> sex;
    std::vector<std::string> sexLabels;
  };
  const Case cases[] = {
      {"codes", [](int code) { return std::to_string(code); }, {"1", "2"}},
      {"texts", [](int code) { return std::string(code == 1 ? "M" : "F"); }, {"M", "F"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> dumped = RunAndDump(UnformattedSample(c.name, c.sex, options));
    ASSERT_EQ(dumped.size(), formatted.size());
    std::set<std::string> labels;
    for (size_t i = 0; i < dumped.size(); ++i) {
      if (dumped[i].rfind("model\t", 0) != 0) {
        EXPECT_EQ(dumped[i], formatted[i]);
        continue;
      }
      // model, cohort, label, the rest: all but the label as with formats.
      auto fields = [](const std::string& line) {
        const size_t a = line.find('\t', 6);
        const size_t b = line.find('\t', a + 1);
        return std::pair{line.substr(a + 1, b - a - 1), line.substr(0, a) + line.substr(b)};
      };
      const auto [label, rest] = fields(dumped[i]);
      EXPECT_EQ(rest, fields(formatted[i]).second);
      const int cohort = std::stoi(dumped[i].substr(6));
      const size_t sex = static_cast<size_t>(cohort / 3);
      EXPECT_EQ(label, c.sexLabels[sex] + " \\ " + regions[static_cast<size_t>(cohort % 3)]);
      labels.insert(label);
    }
    EXPECT_EQ(labels.size(), 6u);
  }
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

// With a minimum above 0 the models start at that number of trendknots:
// tk-dump flags the model of the selected number, and only it, and the
// runner's table shows it. The permutation test's choice is replayed from
// the dumped tests (level alpha / (maxK - k0); reject when p <= level).
TEST_F(TkRunTest, TheSelectedModelIsFlaggedWhenTheMinimumIsAboveZero) {
  struct Case {
    const char* name;
    int minK, maxK;
    const char* options;
  };
  const Case cases[] = {
      {"min1", 1, 3,
       "model selection method=permutation test\nnum permutations=99\npermutations significance level=0.05\n"},
      {"min2max2", 2, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string ini = SampleDictionary(std::string(c.name) + ".ini",
                                             "minimum trendknots=" + std::to_string(c.minK) + "\nmaximum trendknots=" +
                                                 std::to_string(c.maxK) + "\nci method=parametric\n" + c.options);
    const std::vector<std::string> lines = RunAndDump(ini);
    std::map<int, std::vector<int>> flagged, ks;
    std::map<int, std::vector<std::pair<std::pair<int, int>, double>>> tests;
    std::map<int, std::string> labels;
    for (const std::string& line : lines) {
      const std::vector<std::string> f = Fields(line);
      if (f[0] == "model") {
        const int cohort = std::stoi(f[1]), k = std::stoi(f[3]);
        ks[cohort].push_back(k);
        labels[cohort] = f[2];
        if (f[4] == "1") flagged[cohort].push_back(k);
      } else if (f[0] == "ftest") {
        tests[std::stoi(f[1])].push_back({{std::stoi(f[2]), std::stoi(f[3])}, std::stod(f[5])});
      }
    }
    knCalcHandler results(PathOf(std::string(c.name) + ".kno").c_str(), nullptr);
    ASSERT_EQ(results.GetNumCalcData(), 6);
    ASSERT_EQ(ks.size(), 6u);
    std::set<int> chosen;
    std::ostringstream dump;
    for (const std::string& line : lines) dump << line << '\n';
    for (int cohort = 0; cohort < 6; ++cohort) {
      SCOPED_TRACE(cohort);
      std::vector<int> all;
      for (int k = c.minK; k <= c.maxK; ++k) all.push_back(k);
      EXPECT_EQ(ks[cohort], all);
      const knCalcData& record = results.GetCalcData(cohort);
      ASSERT_EQ(flagged[cohort], std::vector<int>{record.GetBestFit()});
      ASSERT_GE(record.GetBestFitModelIndex(), 0);
      EXPECT_EQ(record.GetModel(record.GetBestFitModelIndex()).GetNumTrendknots(),
                static_cast<uint32_t>(record.GetBestFit()));
      int k0 = c.minK, k1 = c.maxK;
      for (const auto& [pair, p] : tests[cohort]) {
        ASSERT_EQ(pair, std::make_pair(k0, k1));
        if (p <= 0.05 / (c.maxK - k0))
          ++k0;
        else
          --k1;
      }
      EXPECT_EQ(k0, k1);
      EXPECT_EQ(record.GetBestFit(), k0);
      chosen.insert(k0);
    }
    // The case of the fault: the permutation test keeps the minimum of 1.
    if (c.minK == 1) {
      EXPECT_EQ(chosen, (std::set<int>{1, 2}));
    }

    // The runner's table (scripts/run) lists every cohort with its model.
    const std::string dumpFile = PathOf(std::string(c.name) + ".dump"), tableFile = dumpFile + ".table";
    tktest::WriteFileBytes(dumpFile, dump.str());
    const std::string command = "python3 '" + tktest::DataPath("../../scripts/results_table.py") + "' < '" +
                                dumpFile + "' > '" + tableFile + "'";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "python3 not available";
    const std::string table = tktest::ReadFileBytes(tableFile);
    for (int cohort = 0; cohort < 6; ++cohort) {
      const std::string head = "Cohort " + std::to_string(cohort) + ": " + labels[cohort] + "\n  trendknots: " +
                               std::to_string(flagged[cohort].empty() ? -1 : flagged[cohort][0]) + " at ";
      EXPECT_NE(table.find(head), std::string::npos) << head << "\n" << table;
    }
  }
}

TEST_F(TkRunTest, AByVariableWithADecimalValueStopsTheRun) {
  const std::string ini =
      UnformattedSample("decimal", [](int code) { return code == 1 ? std::string("1") : std::string("1.5"); }, "");
  const std::set<std::string> before = Files();
  std::ostringstream err;
  EXPECT_EQ(TkRun::Main({ini, "--quiet"}, err), TkRun::kExitFailed);
  EXPECT_EQ(err.str(),
            "tk-run: There was a problem creating a format for your selected variable.  By Variables can only be "
            "non-decimal integer values such as 1, 2, 3, 4, etc.\n"
            "tk-run: no format could be built for the by-variable Sex\n");
  EXPECT_EQ(Files(), before);
}

// Age-adjusted rates calculated from counts (17 cells with a count of 0,
// never a whole year), weighted by their calculated standard errors, from an
// INI dictionary whose column roles name the counts, populations and
// standard populations: the rates and standard errors of the fit (the graph
// rows) and the models with 0 and 1 trendknot agree with the independent
// computation of tests/data/tools/make_aarates_reference.R (rates and
// standard errors 1e-9 relative, written with 10 decimals; trendknots and
// the selected k exact; SSE and APCs 1e-9 relative).
TEST_F(TkRunTest, CalculatedAgeAdjustedRatesWithStandardErrorsAgreeWithAnIndependentFit) {
  // The counts typed as the count or, no column typed "count", as the
  // dependent variable: the same run.
  for (const std::string countType : {"count", "dependent variable"}) {
    SCOPED_TRACE(countType);
    tktest::WriteFileBytes(PathOf("aarates.txt"), tktest::ReadFileBytes(tktest::DataPath("tools/aarates.txt")));
    const std::string ini = PathOf("aarates.ini");
    tktest::WriteFileBytes(ini,
                           "[Datafile Options]\nDatafile name=aarates.txt\nFile format=UNIX\nField delimiter=tab\n"
                           "Missing character=period\nVariable names included=true\n\n"
                           "[Variables]\nVar1Name=Sex\nVar1Type=by-var\nVar2Name=Year\nVar2Type=independent variable\n"
                           "Var3Name=Age\nVar4Name=Count\nVar4Type=" + countType +
                               "\nVar5Name=Population\nVar5Type=population\n"
                           "Var6Name=Standard Population\nVar6Type=standard population\n\n"
                           "[Format=Sex]\n1=Male\n2=Female\n\n[Format=Age]\n0=0-29\n1=30-59\n2=60+\n\n"
                           "[Session Options]\nrun type=calculated\ndependent variable type=other\n"
                           "het error=standard error\nmaximum trendknots=1\nmodel selection method=bic\n"
                           "ci method=parametric\n");
    const std::string out = PathOf("aarates.kno");
    std::ostringstream err;
    ASSERT_EQ(TkRun::Main({ini, "-o", out, "--quiet"}, err), TkRun::kExitOk) << err.str();

    struct Model {
      double sse = 0.0;
      std::string knots;
      std::vector<double> apcs;
      double lower = 0.0, upper = 0.0;
    };
    std::map<int, std::map<int, std::pair<double, double>>> rates;  // sex, year: rate, se
    std::map<int, std::map<int, Model>> models;                     // sex, k
    std::map<int, int> best;
    std::istringstream in(tktest::ReadFileBytes(tktest::DataPath("tools/aarates_reference.txt")));
    for (std::string line; std::getline(in, line);) {
      std::istringstream f(line);
      std::string kind;
      int sex = 0, n = 0;
      f >> kind >> sex >> n;
      if (kind == "rate") {
        f >> rates[sex][n].first >> rates[sex][n].second;
      } else if (kind == "best") {
        best[sex] = n;
      } else {
        Model& m = models[sex][n];
        std::string apcs, lower, upper;
        f >> m.sse >> m.knots >> apcs >> lower >> upper;
        std::stringstream list(apcs);
        for (std::string a; std::getline(list, a, ',');) m.apcs.push_back(std::stod(a));
        if (lower != "-") m.lower = std::stod(lower), m.upper = std::stod(upper);
      }
    }
    ASSERT_EQ(rates.size(), 2u);

    auto near = [](double actual, double expected, double tolerance) {
      EXPECT_NEAR(actual, expected, tolerance * std::fabs(expected));
    };
    knCalcHandler results(out.c_str(), nullptr);
    ASSERT_EQ(results.GetNumCalcData(), 2);
    for (int cohort = 0; cohort < 2; ++cohort) {
      SCOPED_TRACE(cohort);
      const int sex = cohort + 1;
      const knCalcData& record = results.GetCalcData(cohort);
      ASSERT_TRUE(record.GetIsThisAGoodCohort()) << record.GetCohortBadDescriptionRaw().GetCString();
      ASSERT_EQ(record.GetNumModels(), 2);
      EXPECT_EQ(record.GetBestFit(), best[sex]);
      // Graph rows of the straight line: year, rate, fitted value, SE.
      const kn::Matrix& graph = record.GetModel(0).GetGraphMatrix();
      ASSERT_EQ(graph.Nrows(), 24);
      for (int32_t r = 1; r <= graph.Nrows(); ++r) {
        const int year = static_cast<int>(graph(r, 1));
        ASSERT_EQ(rates[sex].count(year), 1u) << year;
        near(graph(r, 2), rates[sex][year].first, 1e-9);
        near(graph(r, 4), rates[sex][year].second, 1e-9);
      }
      for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const knTable& model = record.GetModel(k);
        const Model& expected = models[sex][k];
        near(model.GetSSE(), expected.sse, 1e-9);
        ASSERT_EQ(model.GetNumTrendknots(), static_cast<uint32_t>(k));
        if (k == 1) {
          EXPECT_EQ(model.GetTrendknot(0).GetValue(), std::stod(expected.knots));
        }
        ASSERT_EQ(model.GetNumLineSegments(), expected.apcs.size());
        for (uint32_t s = 0; s < model.GetNumLineSegments(); ++s)
          near(model.GetLineSegment(s).GetAPC().GetValue(), expected.apcs[s], 1e-9);
        if (k == 0) {
          near(model.GetLineSegment(0).GetAPC().GetLower(), expected.lower, 1e-9);
          near(model.GetLineSegment(0).GetAPC().GetUpper(), expected.upper, 1e-9);
        }
      }
    }
  }
}

// An export dictionary of counts, populations and standard populations:
// the run calculates age-adjusted rates per 100,000, as the session window
// preselects (the option's own default, 0, made every rate 0). The graph's
// rates and SEs agree with tests/data/tools/make_aarates_reference.R (1e-9).
TEST_F(TkRunTest, AnExportDictionaryCalculatesRatesPer100000) {
  tktest::WriteFileBytes(PathOf("aarates.txt"), tktest::ReadFileBytes(tktest::DataPath("tools/aarates.txt")));
  const std::string dic = PathOf("aarates.dic");
  tktest::WriteFileBytes(dic,
                         "[System]\nOutput filename=aarates.txt\nMatrix filename=\nDatabase name=Test\n\n"
                         "[Session Options]\nType=Rate\n\n"
                         "[Export Options]\nGZipped=false\nVariable format=numeric\nFile format=UNIX\n"
                         "Field delimiter=tab\nMissing character=period\nFields with delimiter in quotes=false\n"
                         "Remove thousands separators=true\nFlags included=false\nVariable names included=true\n\n"
                         "[Variables]\nVar1Name=Sex\nVar2Name=Year\nVar3Name=Age\nVar4Name=Count\n"
                         "Var5Name=Population\nVar6Name=Standard Population\n\n"
                         "[Format=Sex]\n1=Male\n2=Female\n\n[Format=Age]\n0=0-29\n1=30-59\n2=60+\n");
  const std::string out = PathOf("aarates.kno");
  std::ostringstream err;
  ASSERT_EQ(TkRun::Main({dic, "-o", out, "--quiet"}, err), TkRun::kExitOk) << err.str();
  std::map<int, std::map<int, std::pair<double, double>>> rates;  // sex, year: rate, se
  std::istringstream in(tktest::ReadFileBytes(tktest::DataPath("tools/aarates_reference.txt")));
  for (std::string line; std::getline(in, line);) {
    std::istringstream f(line);
    std::string kind;
    int sex = 0, year = 0;
    f >> kind >> sex >> year;
    if (kind == "rate") f >> rates[sex][year].first >> rates[sex][year].second;
  }
  knCalcHandler results(out.c_str(), nullptr);
  ASSERT_EQ(results.GetNumCalcData(), 2);
  for (int cohort = 0; cohort < 2; ++cohort) {
    SCOPED_TRACE(cohort);
    const knCalcData& record = results.GetCalcData(cohort);
    ASSERT_TRUE(record.GetIsThisAGoodCohort()) << record.GetCohortBadDescriptionRaw().GetCString();
    const kn::Matrix& graph = record.GetModel(0).GetGraphMatrix();
    ASSERT_EQ(graph.Nrows(), 24);
    for (int32_t r = 1; r <= graph.Nrows(); ++r) {
      const auto& expected = rates[cohort + 1][static_cast<int>(graph(r, 1))];
      EXPECT_NEAR(graph(r, 2), expected.first, 1e-9 * expected.first);
      EXPECT_NEAR(graph(r, 4), expected.second, 1e-9 * expected.second);
    }
  }
}

// Crude rates calculated from counts and populations, the counts typed as
// the count or as the dependent variable: the graph's rates and standard
// errors and the straight line's SSE and APC agree with the independent
// computation of tests/data/tools/make_crude_reference.py (1e-9 relative).
// A calculated run without a population column is refused before it
// starts, naming the dictionary and the line to write.
TEST_F(TkRunTest, CalculatedCrudeRatesAgreeWithAnIndependentFit) {
  tktest::WriteFileBytes(PathOf("crude.txt"), tktest::ReadFileBytes(tktest::DataPath("tools/crude.txt")));
  std::map<int, std::map<int, std::pair<double, double>>> rates;  // sex, year: rate, se
  std::map<int, std::pair<double, double>> line;                  // sex: sse, apc
  std::istringstream in(tktest::ReadFileBytes(tktest::DataPath("tools/crude_reference.txt")));
  for (std::string text; std::getline(in, text);) {
    std::istringstream f(text);
    std::string kind;
    int sex = 0, n = 0;
    f >> kind >> sex >> n;
    if (kind == "rate") f >> rates[sex][n].first >> rates[sex][n].second;
    else f >> line[sex].first >> line[sex].second;
  }
  ASSERT_EQ(line.size(), 2u);
  auto near = [](double actual, double expected) { EXPECT_NEAR(actual, expected, 1e-9 * std::fabs(expected)); };
  auto dictionary = [&](const std::string& countType, bool population) {
    const std::string ini = PathOf("crude.ini");
    tktest::WriteFileBytes(ini, "[Datafile Options]\nDatafile name=crude.txt\nField delimiter=tab\n"
                                "Missing character=period\nVariable names included=true\n\n"
                                "[Variables]\nVar1Name=Sex\nVar1Type=by-var\nVar2Name=Year\n"
                                "Var2Type=independent variable\nVar3Name=Count\nVar3Type=" +
                                    countType + "\nVar4Name=Population\nVar4Type=" +
                                    (population ? "population" : "") +
                                    "\n\n[Format=Sex]\n1=Male\n2=Female\n\n"
                                    "[Session Options]\nrun type=calculated\ndependent variable type=crude rate\n"
                                    "het error=standard error\nmaximum trendknots=0\nci method=parametric\n");
    return ini;
  };
  for (const std::string countType : {"count", "dependent variable"}) {
    SCOPED_TRACE(countType);
    const std::string out = PathOf("crude.kno");
    std::ostringstream err;
    ASSERT_EQ(TkRun::Main({dictionary(countType, true), "-o", out, "--quiet"}, err), TkRun::kExitOk) << err.str();
    knCalcHandler results(out.c_str(), nullptr);
    ASSERT_EQ(results.GetNumCalcData(), 2);
    for (int cohort = 0; cohort < 2; ++cohort) {
      SCOPED_TRACE(cohort);
      const int sex = cohort + 1;
      const knCalcData& record = results.GetCalcData(cohort);
      ASSERT_TRUE(record.GetIsThisAGoodCohort()) << record.GetCohortBadDescriptionRaw().GetCString();
      const knTable& model = record.GetModel(0);
      const kn::Matrix& graph = model.GetGraphMatrix();
      ASSERT_EQ(graph.Nrows(), 24);
      for (int32_t r = 1; r <= graph.Nrows(); ++r) {
        const int year = static_cast<int>(graph(r, 1));
        ASSERT_EQ(rates[sex].count(year), 1u) << year;
        near(graph(r, 2), rates[sex][year].first);
        near(graph(r, 4), rates[sex][year].second);
      }
      near(model.GetSSE(), line[sex].first);
      ASSERT_EQ(model.GetNumLineSegments(), 1u);
      near(model.GetLineSegment(0).GetAPC().GetValue(), line[sex].second);
    }
  }
  std::ostringstream err;
  EXPECT_EQ(TkRun::Main({dictionary("count", false), "-o", PathOf("none.kno"), "--quiet"}, err),
            TkRun::kExitFailed);
  EXPECT_NE(err.str().find("The INI dictionary " + PathOf("crude.ini") +
                           " has no population column for its calculated rates: give that column the line "
                           "\"Var<i>Type=population\" in [Variables]"),
            std::string::npos)
      << err.str();
  EXPECT_EQ(err.str().find("offset"), std::string::npos) << err.str();
}

// An INI dictionary gives its columns' roles whatever their headings: plain
// headings x, y, se give the same results as headings the heading rules
// know (Year, Age-Adjusted Rate, Standard Error).
TEST_F(TkRunTest, AnIniDictionaryGivesTheRolesOfItsColumns) {
  std::istringstream sample(tktest::ReadFileBytes(tktest::DataPath("../../samples/sample.txt")));
  std::string line, data;
  std::getline(sample, line);
  data = "x\ty\tse\n";
  while (std::getline(sample, line)) {
    if (line.rfind("1\t2\t", 0) == 0) data += line.substr(4) + "\n";  // Male, Central
  }
  tktest::WriteFileBytes(PathOf("plain.txt"), data);
  tktest::WriteFileBytes(PathOf("named.txt"), "Year\tAge-Adjusted Rate\tStandard Error" + data.substr(data.find('\n')));
  const std::string options =
      "\n[Session Options]\nhet error=standard error\nhet error variable location=3\nmaximum trendknots=2\n"
      "ci method=parametric\n";
  auto dictionary = [&](const std::string& name, const char* x, const char* y, const char* se) {
    const std::string path = PathOf(name + ".ini");
    tktest::WriteFileBytes(path, "[Datafile Options]\nDatafile name=" + name +
                                     ".txt\nField delimiter=tab\nMissing character=period\n"
                                     "Variable names included=true\n\n[Variables]\nVar1Name=" +
                                     x + "\nVar1Type=independent variable\nVar2Name=" + y +
                                     "\nVar2Type=dependent variable\nVar3Name=" + se + "\n" + options);
    return path;
  };
  const std::vector<std::string> plain = RunAndDump(dictionary("plain", "x", "y", "se"));
  const std::vector<std::string> named = RunAndDump(dictionary("named", "Year", "Age-Adjusted Rate", "Standard Error"));
  EXPECT_EQ(plain, named);
  size_t models = 0;
  for (const std::string& l : plain) models += l.rfind("model\t0\t", 0) == 0 ? 1 : 0;
  EXPECT_EQ(models, 3u);
}

// A relative data-file name is the file beside the dictionary, also when the
// current folder holds a file of that name.
TEST_F(TkRunTest, ARelativeDataFileIsTakenFromTheDictionarysFolder) {
  const std::string ini = SampleDictionary("sample.ini", "maximum trendknots=1\nci method=parametric\n");
  const std::string elsewhere = PathOf("elsewhere");
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  // A stray sample.txt of one cohort with other rates.
  std::string stray = "Sex\tRegion\tYear\tAge-Adjusted Rate\tStandard Error\n";
  for (int year = 1990; year <= 2022; ++year) stray += "1\t1\t" + std::to_string(year) + "\t5\t0.5\n";
  tktest::WriteFileBytes(elsewhere + "/sample.txt", stray);
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(elsewhere.c_str()), 0);
  std::ostringstream err;
  const int status = TkRun::Main({ini, "-o", PathOf("sample.kno"), "--quiet"}, err);
  ASSERT_EQ(chdir(here), 0);
  ASSERT_EQ(status, TkRun::kExitOk) << err.str();
  knCalcHandler results(PathOf("sample.kno").c_str(), nullptr);
  EXPECT_EQ(results.GetNumCalcData(), 6);
}

TEST_F(TkRunTest, HelpFoldersAndRunsWithoutAnyCohortAnalysed) {
  {
    std::ostringstream err, out;
    EXPECT_EQ(TkRun::Main({"--help"}, err, nullptr, &out), TkRun::kExitOk);
    EXPECT_EQ(out.str().rfind("usage: tk-run INPUT [-o OUTPUT] [--threads N] [--quiet]\n", 0), 0u) << out.str();
    EXPECT_NE(out.str().find("--threads N"), std::string::npos);
    EXPECT_EQ(err.str(), "");
  }
  {
    std::ostringstream err;
    EXPECT_EQ(TkRun::Main({dir_, "--quiet"}, err), TkRun::kExitFailed);
    EXPECT_EQ(err.str(), "tk-run: The input " + dir_ + " is a folder, not a session or dictionary file.\n");
  }
  // Every rate negative: every cohort is refused. The run fails, and its
  // file keeps the reasons.
  const std::string ini = SampleDictionary("sample.ini", "");
  std::istringstream in(tktest::ReadFileBytes(PathOf("sample.txt")));
  std::string line, data;
  std::getline(in, line);
  data = line + "\n";
  while (std::getline(in, line)) {
    const size_t rate = line.find('\t', line.find('\t', line.find('\t') + 1) + 1) + 1;
    data += line.substr(0, rate) + "-" + line.substr(rate) + "\n";
  }
  tktest::WriteFileBytes(PathOf("sample.txt"), data);
  std::ostringstream err;
  EXPECT_EQ(TkRun::Main({ini, "-o", PathOf("none.kno"), "--quiet"}, err), TkRun::kExitFailed);
  const std::string said = err.str();
  EXPECT_NE(said.find("Cohort 5 (Female \\ South) was not analysed: "), std::string::npos) << said;
  EXPECT_NE(said.find("tk-run: no cohort could be analysed; "), std::string::npos) << said;
  knCalcHandler results(PathOf("none.kno").c_str(), nullptr);
  ASSERT_EQ(results.GetNumCalcData(), 6);
  for (int32_t i = 0; i < 6; ++i) EXPECT_FALSE(results.GetCalcData(i).GetIsThisAGoodCohort());
}

// The progress line counts what the run does: its cohorts, then, in a
// pairwise run, its comparisons (6 cohorts, 6 comparisons within the two
// sexes), not comparisons as cohorts.
TEST_F(TkRunTest, TheProgressCountsCohortsAndThenComparisons) {
  struct Case {
    const char* options;
    const char* last;  // the final state of the line
  } cases[] = {{"maximum trendknots=0\n", "cohort 6 of 6 done, 0 running"},
               {"pairwise=parallel\nmaximum trendknots=0\nci method=parametric\n", "comparison 6 of 6 done"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string ini = SampleDictionary("progress.ini", c.options);
    std::ostringstream err;
    ASSERT_EQ(TkRun::Main({ini, "-o", PathOf("progress.kno")}, err), TkRun::kExitOk) << err.str();
    const std::string said = err.str();
    const size_t last = said.rfind('\r');
    ASSERT_NE(last, std::string::npos) << said;
    EXPECT_NE(said.find(c.last, last), std::string::npos) << said.substr(last);
    EXPECT_EQ(said.find("12 cohorts"), std::string::npos) << said;
    EXPECT_EQ(said.find("of 12"), std::string::npos) << said;
  }
}

// "excluded data points" of an INI dictionary: the years are out of every
// fit (the straight line's SSE and APC are those of weighted least squares
// on ln(rate), w = rate^2 / se^2, without them, computed here) and marked in
// the output: each graph holds their rows with the observed rates, and the
// output's session names them.
TEST_F(TkRunTest, ExcludedDataPointsAreOutOfTheFitAndMarkedInTheOutput) {
  const std::string ini =
      SampleDictionary("excluded.ini", "excluded data points=2000, 2011\nmaximum trendknots=0\nci method=parametric\n");
  const std::string out = PathOf("excluded.kno");
  std::ostringstream err;
  ASSERT_EQ(TkRun::Main({ini, "-o", out, "--quiet"}, err), TkRun::kExitOk) << err.str();
  struct Row {
    int sex, region, year;
    double rate, se;
  };
  std::vector<Row> rows;
  std::istringstream in(tktest::ReadFileBytes(PathOf("sample.txt")));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    Row r{};
    std::istringstream f(line);
    f >> r.sex >> r.region >> r.year >> r.rate >> r.se;
    rows.push_back(r);
  }
  knCalcHandler results(out.c_str(), nullptr);
  ASSERT_EQ(results.GetNumCalcData(), 6);
  const knSession& session = *results.GetSession();
  EXPECT_TRUE(session.GetBool(knSession::NV_HAS_EXCLUDED_POINTS));
  ASSERT_EQ(session.GetExcludedDataPointsVectorSize(), 2);
  EXPECT_STREQ(session.GetExcludedDataPoint(0).GetCString(), "2000");
  EXPECT_STREQ(session.GetExcludedDataPoint(1).GetCString(), "2011");
  for (int cohort = 0; cohort < 6; ++cohort) {
    SCOPED_TRACE(cohort);
    // Weighted least squares of ln(rate) on the year without 2000 and 2011.
    double sw = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    std::map<int, double> observed;
    for (const Row& r : rows) {
      if (r.sex != cohort / 3 + 1 || r.region != cohort % 3 + 1) continue;
      observed[r.year] = r.rate;
      if (r.year == 2000 || r.year == 2011) continue;
      const double w = r.rate * r.rate / (r.se * r.se), x = r.year - 1990.0, y = std::log(r.rate);
      sw += w, sx += w * x, sy += w * y, sxx += w * x * x, sxy += w * x * y;
    }
    const double b = (sw * sxy - sx * sy) / (sw * sxx - sx * sx), a = (sy - b * sx) / sw;
    double sse = 0.0;
    for (const Row& r : rows) {
      if (r.sex != cohort / 3 + 1 || r.region != cohort % 3 + 1 || r.year == 2000 || r.year == 2011) continue;
      const double e = std::log(r.rate) - a - b * (r.year - 1990.0);
      sse += r.rate * r.rate / (r.se * r.se) * e * e;
    }
    const knCalcData& record = results.GetCalcData(cohort);
    ASSERT_TRUE(record.GetIsThisAGoodCohort()) << record.GetCohortBadDescriptionRaw().GetCString();
    const knTable& model = record.GetModel(0);
    EXPECT_NEAR(model.GetSSE(), sse, 1e-9 * sse);
    EXPECT_NEAR(model.GetLineSegment(0).GetAPC().GetValue(), 100.0 * (std::exp(b) - 1.0), 1e-9);
    const kn::Matrix& graph = model.GetGraphMatrix();
    ASSERT_EQ(graph.Nrows(), static_cast<int32_t>(observed.size()));
    for (const int year : {2000, 2011}) {
      bool found = false;
      for (int32_t r = 1; r <= graph.Nrows(); ++r) {
        if (graph(r, 1) != year) continue;
        found = true;
        EXPECT_NEAR(graph(r, 2), observed[year], 1e-9 * observed[year]);
      }
      EXPECT_TRUE(found) << year;
    }
  }
}

// A comparability-ratio run without its ratio is refused once, before any
// cohort is fitted, naming the value to give (every cohort failed).
TEST_F(TkRunTest, AComparabilityRatioRunWithoutItsRatioIsRefusedOnce) {
  const std::string ini =
      SampleDictionary("ratio.ini", "comparability ratio=true\njump location=2005\nmaximum trendknots=0\n");
  std::ostringstream err;
  EXPECT_EQ(TkRun::Main({ini, "-o", PathOf("ratio.kno"), "--quiet"}, err), TkRun::kExitFailed);
  const std::string said = err.str();
  const std::string message =
      "The comparability-ratio analysis has no comparability ratio: give its value, a number greater than 0 "
      "(\"comparability ratio value\" in the [Session Options] of an INI dictionary).";
  EXPECT_EQ(said, "tk-run: " + message + "\n");
  EXPECT_EQ(Files().count("ratio.kno"), 0u);
}

TEST(TkRun, TheOutputNameReplacesTheInputsExtension) {
  EXPECT_EQ(TkRun::DefaultOutputName("a/b/sample.ini"), "a/b/sample.kno");
  EXPECT_EQ(TkRun::DefaultOutputName("a.b/session"), "a.b/session.kno");
}

}  // namespace

namespace {

// Runs of Hudson's method on cohorts of one by-variable (Cohort = 1, 2, ...)
// with a linear constant-variance model.
class TkRunHudsonTest : public tktest::TempDir {
 protected:
  struct Model {
    int cohort = 0, k = 0;
    double sse = 0.0;
    std::string knots;
  };
  struct Run {
    std::string said;               // standard error of tk-run
    std::vector<Model> models;      // the dump's model lines
    std::map<int, std::string> errors;  // cohort -> the dump's error message
  };

  // series[c] = the responses of cohort c + 1, years 2001 on.
  Run RunOn(const std::vector<std::vector<double>>& series, const std::string& options) {
    std::ostringstream data;
    data << "Cohort\tYear\tRate\n";
    for (size_t c = 0; c < series.size(); ++c)
      for (size_t i = 0; i < series[c].size(); ++i)
        data << c + 1 << "\t" << 2001 + i << "\t" << std::setprecision(17) << series[c][i] << "\n";
    tktest::WriteFileBytes(PathOf("h.txt"), data.str());
    const std::string ini = PathOf("h.ini");
    tktest::WriteFileBytes(ini,
                           "[Datafile Options]\nDatafile name=h.txt\nFile format=UNIX\nField delimiter=tab\n"
                           "Missing character=period\nFields with delimiter in quotes=false\n"
                           "Variable names included=true\n\n[Variables]\nVar1Name=Cohort\nVar1Type=by-var\n"
                           "Var2Name=Year\nVar2Type=independent variable\nVar3Name=Age-Adjusted Rate\n"
                           "Var3Type=dependent variable\n\n[Session Options]\nhet error=constant variance\n"
                           "model=linear\n" +
                               options);
    Run run;
    std::ostringstream err;
    EXPECT_EQ(TkRun::Main({ini, "-o", PathOf("h.kno"), "--quiet", "--threads", "3"}, err), TkRun::kExitOk)
        << err.str();
    run.said = err.str();
    std::ostringstream dump;
    OutputFileDump::Write(PathOf("h.kno").c_str(), dump);
    std::istringstream in(dump.str());
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> f;
      std::istringstream fields(line);
      for (std::string v; std::getline(fields, v, '\t');) f.push_back(v);
      if (f.size() >= 6 && f[0] == "model")
        run.models.push_back({std::stoi(f[1]), std::stoi(f[3]), std::stod(f[5]), f.size() > 9 ? f[9] : ""});
      if (f.size() >= 4 && f[0] == "error") run.errors[std::stoi(f[1])] = f[3];
    }
    return run;
  }
};

double Hinge(int x, int a, int b) {
  return 10.0 + x - 3.0 * std::max(0, x - a) + 4.0 * std::max(0, x - b);
}

// Noise-free hinges with trendknots on observations that bound two
// minimum-size segments: Hudson's method ends where the grid search does
// (SSE 0), not above it (it gave 8.081 at 3 and 7, and 4.546 at 6 and 10).
TEST_F(TkRunHudsonTest, HudsonsMethodNeverEndsAboveTheGridSearch) {
  std::vector<std::vector<double>> series(2);
  for (int x = 1; x <= 12; ++x) {
    series[0].push_back(Hinge(x, 3, 6));
    series[1].push_back(Hinge(x, 7, 10));
  }
  const std::string k2 = "minimum trendknots=2\nmaximum trendknots=2\n";
  const Run grid = RunOn(series, k2 + "method=grid\n");
  const Run hudson = RunOn(series, k2 + "method=hudsons\n");
  ASSERT_EQ(grid.models.size(), 2u);
  ASSERT_EQ(hudson.models.size(), 2u);
  const char* knots[] = {"2003,2006", "2007,2010"};
  for (size_t c = 0; c < 2; ++c) {
    SCOPED_TRACE(testing::Message() << "cohort " << c);
    EXPECT_LE(hudson.models[c].sse, grid.models[c].sse);
    EXPECT_NEAR(hudson.models[c].sse, 0.0, 1e-12);
    EXPECT_EQ(hudson.models[c].knots, knots[c]);
    EXPECT_EQ(grid.models[c].knots, knots[c]);
  }
}

// Short series: a cohort the observations rule (K + (K - 1) B + 2E) admits
// gets every model from 0 to the maximum; a shorter one is reported as not
// analysed with the observations it needs, and the other cohorts of the
// run are still analysed. Hudson's method stopped the run on them
// ("Partition(8,8) is out of bounds.", "No admissible placement of 4
// trendknots on a grid of 15 points.").
TEST_F(TkRunHudsonTest, ShortSeriesGetTheGridSearchsTreatment) {
  const std::vector<int> sizes = {7, 8, 9, 10, 11, 12, 17, 18, 19, 20, 21};
  std::vector<std::vector<double>> series;
  for (size_t c = 0; c < sizes.size(); ++c) {
    series.emplace_back();
    for (int x = 1; x <= sizes[c]; ++x) series.back().push_back(Hinge(x, 3, 6) + 0.3 * std::sin(1.7 * x + c));
  }
  for (const int maxK : {2, 3, 4}) {
    SCOPED_TRACE(testing::Message() << "maximum " << maxK);
    const int needed = maxK + (maxK - 1) * 2 + 2 * 2;
    const Run run = RunOn(series, "method=hudsons\nminimum trendknots=0\nmaximum trendknots=" +
                                      std::to_string(maxK) + "\nmodel selection method=bic\n");
    std::map<int, int> models;
    for (const Model& m : run.models) ++models[m.cohort];
    for (size_t c = 0; c < sizes.size(); ++c) {
      SCOPED_TRACE(testing::Message() << "n = " << sizes[c]);
      const int cohort = static_cast<int>(c);
      if (sizes[c] >= needed) {
        EXPECT_EQ(models[cohort], maxK + 1);
        EXPECT_EQ(run.errors.count(cohort), 0u);
      } else {
        EXPECT_EQ(models[cohort], 0);
        const std::string says = "Cohort " + std::to_string(cohort) + " (" + std::to_string(cohort + 1) +
                                 ") was not analysed: Too few observations to fit the specified model. Minimum "
                                 "observations required: " +
                                 std::to_string(needed) + ".";
        EXPECT_NE(run.said.find(says), std::string::npos) << run.said;
      }
    }
  }
}

}  // namespace
