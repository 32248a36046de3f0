// The program itself: started as a process, offscreen, with its preferences
// in a private folder and a single-instance name of its own.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QThread>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <cstring>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <unistd.h>

#include "core/KnTemporaryFile.h"
#include "input/knRunInputCopy.h"
#include "input/knSessionRun.h"
#include "session/knSession.h"
#include "support/DamagedOutput.h"
#include "support/OutputDumpText.h"
#include "tools/TkRun.h"

namespace {

using tktest::Dump;

class TrendknotProgram : public ::testing::Test {
 protected:
  TrendknotProgram() {
    static int serial = 0;
    folder = std::filesystem::temp_directory_path() /
             ("trendknot-app." + std::to_string(::getpid()) + "." + std::to_string(++serial));
    std::filesystem::create_directories(folder / "config");
    std::filesystem::create_directories(folder / "data");
    // The program's temporary files and its instance socket: a program
    // killed by a test leaves them in the folder, which goes with it.
    std::filesystem::create_directories(folder / "tmp");
    std::filesystem::create_directories(folder / "run");
    std::filesystem::permissions(folder / "run", std::filesystem::perms::owner_all);
    instance = "trendknot-test-" + std::to_string(::getpid()) + "-" + std::to_string(serial);
    // No start-up dialog: they are modal and nobody answers them here.
    std::ofstream(folder / "config" / "Settings.ini") << "[Nag Options]\nSplashscreen=false\nDefault Font=false\n"
                                                         "New Features 4910=false\nKN Tips=false\n"
                                                         "[UserData]\nWelcome To Trendknot Shown#=4\n";
  }
  ~TrendknotProgram() override {
    for (auto& p : processes) {
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(5000);
      }
    }
    std::filesystem::remove_all(folder);
  }

  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TRENDKNOT_CONFIG_DIR", QString::fromStdString((folder / "config").string()));
    env.insert("TRENDKNOT_DATA_DIR", QString::fromStdString((folder / "data").string()));
    env.insert("TRENDKNOT_INSTANCE_NAME", QString::fromStdString(instance));
    env.insert("TMPDIR", QString::fromStdString((folder / "tmp").string()));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString((folder / "run").string()));
    env.insert("TRENDKNOT_DEBUG", "1");
    return env;
  }

  QProcess* Start(const QStringList& args, const QProcessEnvironment& env) {
    processes.push_back(std::make_unique<QProcess>());
    QProcess* p = processes.back().get();
    p->setProcessEnvironment(env);
    p->start(TK_TRENDKNOT_BINARY, args);
    EXPECT_TRUE(p->waitForStarted(10000));
    return p;
  }
  QProcess* Start(const QStringList& args) { return Start(args, Environment()); }

  // Reads the process's standard error until it holds text (or the time is
  // up); everything read so far.
  std::string WaitForError(QProcess* p, const std::string& text, int ms = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
      p->waitForReadyRead(100);
      err[p] += p->readAllStandardError().toStdString();
      if (err[p].find(text) != std::string::npos) break;
      if (p->state() == QProcess::NotRunning) break;
    }
    return err[p];
  }

  // A session file of the bundled sample, with its data beside it.
  std::string SampleSession() {
    const std::string samples = std::string(TK_SOURCE_DIR) + "/samples/";
    std::filesystem::copy_file(samples + "sample.txt", folder / "sample.txt");
    std::filesystem::copy_file(samples + "sample.ini", folder / "sample.ini");
    knRunInputCopy copy;
    std::unique_ptr<knSession> session =
        knSessionRun::LoadSession((folder / "sample.ini").string(), copy, "test");
    const std::string path = (folder / "Sample Run.kns").string();
    session->Write(path.c_str());
    return path;
  }

  // Waits until the process ended (killing it past ms); true when it ended
  // by itself.
  bool Finishes(QProcess* p, int ms) {
    if (p->waitForFinished(ms)) return true;
    p->kill();
    p->waitForFinished(5000);
    return false;
  }

  std::filesystem::path folder;
  std::string instance;
  std::vector<std::unique_ptr<QProcess>> processes;
  std::map<QProcess*, std::string> err;
};

TEST_F(TrendknotProgram, StartsWithAStartPageAndEndsWhenItCloses) {
  QProcess* p = Start({});
  EXPECT_NE(WaitForError(p, "Frame shown:").find("Frame shown: Trendknot Regression Program"), std::string::npos);
  p->kill();
  p->waitForFinished(5000);
  // A batch of an empty list closes its start page at once: the program ends, 0.
  std::ofstream(folder / "empty.txt") << "\n  \n";
  QProcess* batch = Start({"-f", QString::fromStdString((folder / "empty.txt").string())});
  ASSERT_TRUE(batch->waitForFinished(30000));
  EXPECT_EQ(batch->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(batch->exitCode(), 0);
  EXPECT_NE(batch->readAllStandardError().toStdString().find("Frame shown: Trendknot Regression Program"),
            std::string::npos);
}

// The network code is not part of the start: the update check opens the
// module beside the program after the first frame is shown.
TEST_F(TrendknotProgram, TheNetworkModuleOpensAfterTheFirstFrame) {
  std::filesystem::create_directories(folder / "site" / "trendknot");
  std::ofstream(folder / "config" / "Settings.ini", std::ios::app)
      << "Web Site Address=file://" << (folder / "site").string() << "\n";
  QProcess* p = Start({});
  const std::string err = WaitForError(p, "Network module opened:");
  const std::string module =
      (std::filesystem::path(TK_TRENDKNOT_BINARY).parent_path() / "trendknot-network.so").string();
  const size_t shown = err.find("Frame shown: Trendknot Regression Program");
  const size_t opened = err.find("Network module opened: " + module + "\n");
  ASSERT_NE(shown, std::string::npos) << err;
  ASSERT_NE(opened, std::string::npos) << err;
  EXPECT_LT(shown, opened) << err;
}

// The counter of a fresh installation: the welcome dialog comes before the
// start page and is modal; the times-run counter was already stored.
TEST_F(TrendknotProgram, AFreshCounterShowsTheWelcomeDialogBeforeTheStartPage) {
  std::ofstream(folder / "config" / "Settings.ini") << "[Nag Options]\nSplashscreen=false\nDefault Font=false\n"
                                                       "KN Tips=false\n[UserData]\nWelcome To Trendknot Shown#=0\n";
  QProcess* p = Start({});
  const std::string log = WaitForError(p, "Start-up dialog shown: ");
  EXPECT_NE(log.find("Start-up dialog shown: Welcome to Trendknot\n"), std::string::npos) << log;
  QThread::msleep(300);
  err[p] += p->readAllStandardError().toStdString();
  EXPECT_EQ(err[p].find("Frame shown:"), std::string::npos) << "the dialog is modal";
  std::ifstream settings(folder / "config" / "Settings.ini");
  std::stringstream text;
  text << settings.rdbuf();
  EXPECT_NE(text.str().find("Welcome To Trendknot Shown#=1"), std::string::npos) << text.str();
  EXPECT_EQ(p->state(), QProcess::Running);
}

// The whole path is handed over: 250 bytes used to be cut to 199.
TEST_F(TrendknotProgram, ASecondInstanceHandsOverItsArgumentAndEnds) {
  QProcess* first = Start({});
  WaitForError(first, "Frame shown:");
  const std::string name = (folder / std::string(250 - folder.string().size() - 1, 'a')).string();
  ASSERT_EQ(name.size(), 250u);
  QProcess* second = Start({QString::fromStdString(name)});
  ASSERT_TRUE(second->waitForFinished(20000));
  EXPECT_EQ(second->exitCode(), 0);
  EXPECT_EQ(second->readAllStandardError().toStdString().find("Frame shown:"), std::string::npos);
  const std::string log = WaitForError(first, "Hand-over received: ");
  const size_t at = log.find("Hand-over received: ");
  ASSERT_NE(at, std::string::npos) << log;
  const std::string received = log.substr(at + 20, log.find('\n', at) - at - 20);
  EXPECT_EQ(received, name);
  EXPECT_EQ(first->state(), QProcess::Running);
}

// A batch used to hand its switch to the running instance and end at once
// with status 0, having written nothing.
TEST_F(TrendknotProgram, ABatchWhileTheProgramRunsRunsInItsOwnProcess) {
  const std::string samples = std::string(TK_SOURCE_DIR) + "/samples/";
  std::filesystem::copy_file(samples + "sample.txt", folder / "sample.txt");
  std::filesystem::copy_file(samples + "sample.ini", folder / "sample.ini");
  QProcess* first = Start({});
  WaitForError(first, "Frame shown:");
  QProcess* batch = Start({"-fes", QString::fromStdString((folder / "sample.ini").string())});
  ASSERT_TRUE(Finishes(batch, 120000));
  EXPECT_EQ(batch->exitCode(), 0) << batch->readAllStandardError().toStdString();
  EXPECT_TRUE(std::filesystem::exists(folder / "sample.kns"));
  EXPECT_TRUE(std::filesystem::exists(folder / "sample.kno"));
  EXPECT_TRUE(std::filesystem::exists(folder / "sample.Export.Data.txt"));
  QThread::msleep(200);
  err[first] += first->readAllStandardError().toStdString();
  EXPECT_EQ(err[first].find("Hand-over received"), std::string::npos) << err[first];
  EXPECT_EQ(first->state(), QProcess::Running);
}

// After "-f" with a list that does not exist the program starts as usual:
// the batch's silent answers used to stay, so no question reached anyone.
TEST_F(TrendknotProgram, AMissingBatchListLeavesTheQuestionsToThePerson) {
  QProcess* first = Start({"-f", QString::fromStdString((folder / "no-such-list.txt").string())});
  WaitForError(first, "Frame shown:");
  const std::string missing = (folder / "gone.kns").string();
  QProcess* second = Start({QString::fromStdString(missing)});
  ASSERT_TRUE(Finishes(second, 20000));
  const std::string shown = "Message shown: Error: Trendknot was unable to open the file \"" + missing + "\".";
  EXPECT_NE(WaitForError(first, shown).find(shown), std::string::npos) << err[first];
}

// Files of a type the program does not open are told; a relative name is
// taken in the folder of the start that named it.
TEST_F(TrendknotProgram, AHandedOverFileIsOpenedInTheFolderOfItsStartOrTold) {
  const std::string session = SampleSession();
  QProcess* first = Start({});
  WaitForError(first, "Frame shown:");
  processes.push_back(std::make_unique<QProcess>());
  QProcess* relative = processes.back().get();
  relative->setProcessEnvironment(Environment());
  relative->setWorkingDirectory(QString::fromStdString(folder.string()));
  relative->start(TK_TRENDKNOT_BINARY, {"Sample Run.kns"});
  ASSERT_TRUE(Finishes(relative, 20000));
  EXPECT_EQ(relative->exitCode(), 0);
  const std::string opened = "Frame shown: Trendknot Session - " + session;
  EXPECT_NE(WaitForError(first, opened).find(opened), std::string::npos) << err[first];

  std::ofstream(folder / "notes.doc") << "text";
  QProcess* unsupported = Start({QString::fromStdString((folder / "notes.doc").string())});
  ASSERT_TRUE(Finishes(unsupported, 20000));
  const std::string told = "Message shown: Error: Trendknot cannot open this type of file.";
  EXPECT_NE(WaitForError(first, told).find(told), std::string::npos) << err[first];
}

// A listening socket another user could have put in the socket's folder
// used to receive the hand-over, and the program ended without a window.
TEST_F(TrendknotProgram, ASocketInAFolderOthersCanEnterGetsNothingAndTheProgramRunsAlone) {
  const std::string session = SampleSession();
  std::filesystem::permissions(folder / "run", std::filesystem::perms::all);
  const int squatter = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  ASSERT_GE(squatter, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = (folder / "run" / instance).string();
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size());
  ASSERT_EQ(::bind(squatter, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(squatter, 5), 0);
  QProcess* p = Start({QString::fromStdString(session)});
  const std::string shown = "Frame shown: Trendknot Session - " + session;
  const std::string log = WaitForError(p, shown);
  EXPECT_NE(log.find(shown), std::string::npos) << log;
  EXPECT_NE(log.find("Single instance: the folder " + (folder / "run").string() + " is not used"),
            std::string::npos)
      << log;
  EXPECT_EQ(p->state(), QProcess::Running);
  EXPECT_LT(::accept4(squatter, nullptr, nullptr, SOCK_NONBLOCK), 0) << "the squatter was called";
  ::close(squatter);
}

TEST_F(TrendknotProgram, AHandedOverSessionOpensInANewFrameOfTheRunningInstance) {
  const std::string session = SampleSession();
  QProcess* first = Start({});
  WaitForError(first, "Frame shown:");
  QProcess* second = Start({QString::fromStdString(session)});
  ASSERT_TRUE(second->waitForFinished(20000));
  EXPECT_EQ(second->exitCode(), 0);
  const std::string shown = "Frame shown: Trendknot Session - " + session;
  EXPECT_NE(WaitForError(first, shown).find(shown), std::string::npos) << err[first];
}

TEST_F(TrendknotProgram, WithMultBothInstancesStayUp) {
  QProcess* first = Start({});
  WaitForError(first, "Frame shown:");
  QProcess* second = Start({"-MULT"});
  EXPECT_NE(WaitForError(second, "Frame shown:").find("Frame shown: Trendknot Regression Program"),
            std::string::npos);
  QThread::msleep(500);
  EXPECT_EQ(first->state(), QProcess::Running);
  EXPECT_EQ(second->state(), QProcess::Running);
}

TEST_F(TrendknotProgram, AnOutputFileOnTheCommandLineOpensTheOutputWindow) {
  const std::string session = SampleSession();
  const std::string output = (folder / "sample.kno").string();
  std::ostringstream runErr;
  ASSERT_EQ(TkRun::Main({session, "-o", output, "--quiet"}, runErr), TkRun::kExitOk) << runErr.str();
  const std::string before = Dump(output);
  QProcess* p = Start({QString::fromStdString(output)});
  const std::string shown = "Frame shown: Trendknot Output - " + output;
  EXPECT_NE(WaitForError(p, shown).find(shown), std::string::npos) << err[p];
  EXPECT_EQ(p->state(), QProcess::Running) << err[p];
  EXPECT_EQ(Dump(output), before);
}

// A damaged output named on the command line: the program says in one whole
// message which file cannot be opened and why (its debug log holds every
// message), opens no frame and keeps the file out of the recent files.
TEST_F(TrendknotProgram, ADamagedOutputOnTheCommandLineOpensNoFrameAndSaysWhy) {
  const std::string session = SampleSession();
  const std::string output = (folder / "damaged.kno").string();
  std::ostringstream runErr;
  ASSERT_EQ(TkRun::Main({session, "-o", output, "--quiet"}, runErr), TkRun::kExitOk) << runErr.str();
  const std::string whole = (folder / "whole.kno").string();
  std::filesystem::rename(output, whole);
  ASSERT_TRUE(tktest::WriteDamagedOutput(whole, output));
  QProcess* p = Start({QString::fromStdString(output)});
  const std::string shown = "Message shown: Error: The output file \"" + output + "\" cannot be opened.\n\n";
  const std::string log = WaitForError(p, shown);
  const size_t at = log.find(shown);
  ASSERT_NE(at, std::string::npos) << log;
  // The message ends with its sentence (the log line ends after it).
  WaitForError(p, "\n", 2000);
  const std::string message = err[p].substr(at, err[p].find('\n', at + shown.size()) - at);
  EXPECT_NE(message.find("orrupt"), std::string::npos) << message;
  EXPECT_EQ(message.back(), '.') << message;
  EXPECT_EQ(err[p].find("Frame shown"), std::string::npos) << err[p];
  p->kill();
  p->waitForFinished(5000);
  std::ifstream settings(folder / "config" / "Settings.ini");
  const std::string text((std::istreambuf_iterator<char>(settings)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("damaged.kno"), std::string::npos) << text;
}

// Qt's application object sets the locale from the environment; a run under a
// comma-decimal locale still writes the numbers of the "C" locale.
TEST_F(TrendknotProgram, ABatchRunsASessionAsTkRunDoesUnderACommaLocale) {
  const std::string session = SampleSession();
  const std::string reference = (folder / "reference.kno").string();
  std::ostringstream runErr;
  ASSERT_EQ(TkRun::Main({session, "-o", reference, "--quiet"}, runErr), TkRun::kExitOk) << runErr.str();

  QProcessEnvironment env = Environment();
  env.insert("LC_ALL", "de_DE.utf8");
  QProcess* p = Start({"-fes", QString::fromStdString(session)}, env);
  ASSERT_TRUE(p->waitForFinished(120000));
  EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
  const std::string output = (folder / "Sample Run.kno").string();
  ASSERT_TRUE(std::filesystem::exists(output));
  const std::string dump = Dump(output);
  EXPECT_EQ(dump, Dump(reference));
  EXPECT_NE(dump.find("0.5"), std::string::npos);
  // No temporary run file is left beside the output; the exports of -fes
  // are there.
  int files = 0, exports = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    if (name.rfind("Sample Run.Export.", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0)
      ++exports;
    else
      ++files;
  }
  EXPECT_EQ(files, 5);  // sample.txt, sample.ini, the session, the reference and the output
  EXPECT_TRUE(std::filesystem::exists(folder / "Sample Run.Export.Data.txt"));
  EXPECT_TRUE(std::filesystem::exists(folder / "Sample Run.Export.Model.Selection.txt"));
  EXPECT_GE(exports, 3);
}

// An INI dictionary runs through the session window: the batch keeps its
// session and its output beside it, with the runner's results.
TEST_F(TrendknotProgram, ABatchOfAnIniDictionaryWritesItsSessionAndOutput) {
  const std::string samples = std::string(TK_SOURCE_DIR) + "/samples/";
  std::filesystem::copy_file(samples + "sample.txt", folder / "sample.txt");
  std::filesystem::copy_file(samples + "sample.ini", folder / "sample.ini");
  const std::string ini = (folder / "sample.ini").string();
  const std::string reference = (folder / "reference.kno").string();
  std::ostringstream runErr;
  ASSERT_EQ(TkRun::Main({ini, "-o", reference, "--quiet"}, runErr), TkRun::kExitOk) << runErr.str();
  QProcess* p = Start({"-fes", QString::fromStdString(ini)});
  ASSERT_TRUE(p->waitForFinished(120000));
  EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
  EXPECT_TRUE(std::filesystem::exists(folder / "sample.kns"));
  ASSERT_TRUE(std::filesystem::exists(folder / "sample.kno"));
  EXPECT_EQ(Dump((folder / "sample.kno").string()), Dump(reference));
  // A new session's AAPC ranges: the full range and the last 5 and 10.
  for (const char* range : {"\t1990\t2022\t", "\t2018\t2022\t", "\t2013\t2022\t"})
    EXPECT_NE(Dump(reference).find(std::string("\naapc\t0\t0") + range), std::string::npos) << range;
}

// A dictionary of delay and non-delay data, whose run adds a by-variable of
// its own: the batch opens it as the runner does (it had taken the last
// column for that by-variable and could not open the session) and writes
// the runner's results.
TEST_F(TrendknotProgram, ABatchOfADelayDictionaryRunsAsTkRunDoes) {
  const std::string samples = std::string(TK_SOURCE_DIR) + "/samples/";
  // Delay rates 2 % a year above the sample's rates, with their SEs.
  std::ifstream sample(samples + "sample.txt");
  std::string line;
  std::getline(sample, line);
  std::ofstream delay(folder / "delay.txt");
  delay << line << "\tDelay Rate\tDelay SE\n";
  while (std::getline(sample, line)) {
    std::istringstream f(line);
    int sex = 0, region = 0, year = 0;
    double rate = 0.0, se = 0.0;
    f >> sex >> region >> year >> rate >> se;
    const double g = std::exp(0.02 * (year - 1990));
    delay << line << "\t" << rate * g << "\t" << se * g << "\n";
  }
  delay.close();
  std::ifstream in(samples + "sample.ini");
  std::string ini((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ini.replace(ini.find("Datafile name=sample.txt"), 24, "Datafile name=delay.txt");
  ini.replace(ini.find("Var5Name=Standard Error\n"), 24,
              "Var5Name=Standard Error\nVar6Name=Delay Rate\nVar7Name=Delay SE\n");
  std::ofstream(folder / "delay.ini") << ini << "delay type=both\nmaximum trendknots=0\n";
  const std::string dictionary = (folder / "delay.ini").string();
  const std::string reference = (folder / "reference.kno").string();
  std::ostringstream runErr;
  ASSERT_EQ(TkRun::Main({dictionary, "-o", reference, "--quiet"}, runErr), TkRun::kExitOk) << runErr.str();
  QProcess* p = Start({"-fes", QString::fromStdString(dictionary)});
  ASSERT_TRUE(p->waitForFinished(120000));
  EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
  ASSERT_TRUE(std::filesystem::exists(folder / "delay.kno"));
  EXPECT_EQ(Dump((folder / "delay.kno").string()), Dump(reference));
}

TEST_F(TrendknotProgram, AFailingBatchEntryIsReportedAndTheRestStillRuns) {
  const std::string session = SampleSession();
  const std::string missing = (folder / "missing.kns").string();
  std::ofstream(folder / "list.txt") << missing << "\n" << session << "\n";
  QProcess* p = Start({"-f", QString::fromStdString((folder / "list.txt").string())});
  ASSERT_TRUE(p->waitForFinished(120000));
  EXPECT_EQ(p->exitCode(), 1);
  const std::string log = p->readAllStandardError().toStdString();
  EXPECT_NE(log.find("batch entry " + missing + " failed"), std::string::npos) << log;
  EXPECT_TRUE(std::filesystem::exists(folder / "Sample Run.kno"));
}

// A device too small for what the batch writes: the batch used to wait for
// ever after its output could not be saved, and to end with 0 when only the
// exports failed. Each failed entry is logged, and the batch ends with 1.
TEST_F(TrendknotProgram, ABatchOnAFullDeviceEndsWithStatusOne) {
  const std::filesystem::path device = folder / "device";
  std::filesystem::create_directories(device);
  const std::string mount = "mount -t tmpfs -o size=1024k tmpfs '" + device.string() + "' 2>/dev/null";
  if (std::system(mount.c_str()) != 0) GTEST_SKIP() << "a tmpfs cannot be mounted here";
  struct Unmount {
    std::string path;
    ~Unmount() { std::system(("umount '" + path + "'").c_str()); }
  } unmount{device.string()};
  struct Case {
    const char* name;
    uint64_t room;          // bytes left free for what the batch writes
    bool outputSaved;       // the output (about 140 KB) fits, its exports (180 KB) do not
    const char* reason;
  };
  const Case cases[] = {
      {"no room for the output", 64 << 10, false, "No space left on device"},
      {"room for the output only", 200 << 10, true, "exports failed"},
  };
  const std::string samples = std::string(TK_SOURCE_DIR) + "/samples/";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : std::filesystem::directory_iterator(device)) std::filesystem::remove_all(entry);
    std::filesystem::copy_file(samples + "sample.txt", device / "sample.txt");
    std::filesystem::copy_file(samples + "sample.ini", device / "sample.ini");
    struct statvfs space {};
    ASSERT_EQ(::statvfs(device.c_str(), &space), 0);
    const uint64_t free = static_cast<uint64_t>(space.f_bavail) * space.f_frsize;
    ASSERT_GT(free, c.room);
    std::ofstream(device / "filler", std::ios::binary) << std::string(free - c.room, 'f');
    QProcess* p = Start({"-fes", QString::fromStdString((device / "sample.ini").string())});
    ASSERT_TRUE(Finishes(p, 120000)) << "the batch did not end";
    const std::string log = p->readAllStandardError().toStdString();
    EXPECT_EQ(p->exitCode(), 1) << log;
    EXPECT_NE(log.find("batch entry " + (device / "sample.ini").string() + " failed"), std::string::npos) << log;
    EXPECT_NE(log.find(c.reason), std::string::npos) << log;
    EXPECT_EQ(std::filesystem::exists(device / "sample.kno"), c.outputSaved);
    // Nothing half-written is left beside the output.
    for (const auto& entry : std::filesystem::directory_iterator(device))
      EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
  }
}

// An artefact, not a check: the start page on an X server, for a person to look at.
TEST_F(TrendknotProgram, ScreenshotOfTheStartPageUnderXvfb) {
  if (std::system("command -v xvfb-run >/dev/null && command -v import >/dev/null") != 0)
    GTEST_SKIP() << "xvfb-run or ImageMagick's import is not installed";
  std::filesystem::create_directories(TK_SCREENSHOT_DIR);
  const std::string shot = std::string(TK_SCREENSHOT_DIR) + "/start_page.png";
  std::filesystem::remove(shot);
  const std::string script = "env -u QT_QPA_PLATFORM TRENDKNOT_CONFIG_DIR='" + (folder / "config").string() +
                             "' TRENDKNOT_DATA_DIR='" + (folder / "data").string() + "' TMPDIR='" +
                             (folder / "tmp").string() + "' TRENDKNOT_INSTANCE_NAME='" +
                             instance + "' xvfb-run -a -s '-screen 0 1280x900x24' sh -c '" TK_TRENDKNOT_BINARY
                             " 2>/dev/null & pid=$!; sleep 3; import -window root " +
                             shot + "; kill $pid; wait $pid' >/dev/null 2>&1";
  std::system(script.c_str());
  EXPECT_TRUE(std::filesystem::exists(shot));
}

}  // namespace
