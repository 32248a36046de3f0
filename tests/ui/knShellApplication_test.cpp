#include "ui/knShellApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "forms/knBatchExecution.h"
#include "forms/knMainController.h"
#include "forms/knRegistry.h"
#include "forms/knStartPlan.h"

namespace {

class knShellApplicationTest : public ::testing::Test {
 protected:
  knShellApplicationTest() {
    folder = std::filesystem::temp_directory_path() / ("knShellApplication." + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    knRegistry::SetFolders(KnString(folder.c_str()), KnString(folder.c_str()));
  }
  ~knShellApplicationTest() override {
    SetMultiSessionExecuteInProgress(false);
    std::filesystem::remove_all(folder);
  }
  std::filesystem::path folder;
};

// The batch timer used to tick every millisecond for the life of the program.
TEST_F(knShellApplicationTest, TheBatchTimerRunsOnlyWhileABatchIsInProgress) {
  {
    knShellApplication shell;
    ASSERT_TRUE(shell.Start(knStartPlan::FromArguments({}), nullptr));
    EXPECT_FALSE(shell.IsBatchTimerRunning());
    ASSERT_EQ(shell.GetController().GetOpenFilesVector().size(), 1u);
    shell.GetController().GetOpenFilesVector()[0].theStartForm->Close();
    QApplication::processEvents();
    EXPECT_EQ(shell.GetExitCode(), 0);
  }
  std::ofstream(folder / "empty.txt") << "\n";
  knShellApplication shell;
  ASSERT_TRUE(shell.Start(knStartPlan::FromArguments({"-f", (folder / "empty.txt").string()}), nullptr));
  EXPECT_TRUE(shell.IsBatchTimerRunning());
  QElapsedTimer timer;
  timer.start();
  while (!shell.GetController().GetOpenFilesVector().empty() && timer.elapsed() < 10000)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_TRUE(shell.GetController().GetOpenFilesVector().empty());
  EXPECT_FALSE(shell.IsBatchTimerRunning());
  EXPECT_EQ(shell.GetExitCode(), 0);
  QApplication::processEvents();  // the quit posted by the last close
}

TEST_F(knShellApplicationTest, RecentFilesLiveInThePreferencesWithTheirCase) {
  const std::string file = (folder / "Mixed Case.KNS").string();
  {
    knShellApplication shell;
    ASSERT_TRUE(shell.Start(knStartPlan::FromArguments({}), nullptr));
    shell.GetController().UpdateMRUList(file);
    shell.GetController().SaveMRUList();
    shell.GetController().GetOpenFilesVector()[0].theStartForm->Close();
    QApplication::processEvents();
  }
  knRegistry registry;
  EXPECT_EQ(registry.GetNumMRUs(), 1);
  KnString stored;
  registry.GetMRUFile(0, stored);
  EXPECT_EQ(std::string(stored.GetCString()), file);
  knShellApplication shell;
  ASSERT_TRUE(shell.Start(knStartPlan::FromArguments({}), nullptr));
  EXPECT_EQ(shell.GetController().GetMRUFiles(), std::vector<std::string>{file});
  EXPECT_EQ(registry.GetTimesRun(), 2);
  shell.GetController().GetOpenFilesVector()[0].theStartForm->Close();
  QApplication::processEvents();
}

}  // namespace
