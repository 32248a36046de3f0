// Program entry: the single-instance guard, the application object with the
// numeric locale kept "C", the preferences' folders, and the main
// controller's start-up. The program ends when its last frame closes.
#include <QApplication>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#ifdef TK_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#include "core/KnString.h"
#include "core/KnTemporaryFile.h"
#include "forms/knBatchExecution.h"
#include "forms/knRegistry.h"
#include "forms/knStartPlan.h"
#include "platform/qt/knSingleInstance.h"
#include "platform/qt/knStandardFolders.h"
#include "ui/knApplication.h"
#include "ui/knQtShellServices.h"
#include "ui/knShellApplication.h"

int main(int argc, char** argv) {
  // Arguments are UTF-8 bytes, passed on unchanged.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::error_code noFolder;
  const knStartPlan plan = knStartPlan::FromArguments(args, std::filesystem::current_path(noFolder).string());
#ifdef TK_HAVE_FONTCONFIG
  // Reading the font configuration takes several milliseconds: it runs
  // while the application object, the guard, the preferences and the
  // controller start, and the first frame's text finds it ready. (A cache
  // file it may write while the guard's file mask is in force is only
  // private to the user.)
  std::jthread fontConfig([] { FcInit(); });
#endif
  // The temporary files a killed instance left go, beside the start (the
  // folder is read here: the environment is not read across threads).
  const char* tmpdir = std::getenv("TMPDIR");
  std::jthread staleFiles([folder = std::string(tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp")] {
    KnTemporaryFile::RemoveStale(folder);
  });

  // An exception that escapes an event is shown; the program goes on.
  knApplication app(argc, argv);
  // QApplication set the locale from the environment; numbers stay "C".
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setApplicationName("Trendknot");

  // A running instance takes the first argument; this one ends. Otherwise
  // this instance serves the name (unless "-MULT" lifted the guard). A batch
  // runs in its own process, ends with its own status and serves nothing;
  // one whose list does not exist starts the program as usual.
  knSingleInstance guard;
  const bool batch = plan.batch && knBatchExecution::Starts(plan.batchPath);
  if (!plan.multipleInstancesAllowed && !batch) {
    if (knSingleInstance::HandOverToRunning(plan.handOver)) return 0;
    guard.Listen();
  }
  // The preferences' folders and the desktop services of notices, help and
  // the update check.
  knQtShellServices services;
  knShellApplication shell;
#ifdef TK_HAVE_FONTCONFIG
  fontConfig.join();
#endif
  if (!shell.Start(plan, &guard)) return 1;
  const int code = QApplication::exec();
  return code != 0 ? code : shell.GetExitCode();
}
