/*
 * Puts an output window into a frame and gives its command bar something to act on. The window is
 * made first, the bar is built on it, the hooks are filled, and the window becomes the frame's
 * content last. The hooks hold references, so what they refer to has to stay alive as long as a
 * command can still run. A report is put together from the tree's checks at the moment its command
 * runs.
 */
#include "ui/knOutputWiring.h"

#include <QTabWidget>

#include <vector>

#include "display/knCohortRecordLayout.h"
#include "forms/frmFormatEditor.h"
#include "forms/frmOutput.h"
#include "forms/knCohortTree.h"
#include "forms/knMainController.h"
#include "forms/knShellContext.h"
#include "results/knCalcHandler.h"
#include "session/knSession.h"
#include "ui/frmReportCohort.h"
#include "ui/frmSessionDialogs.h"
#include "ui/knOutputCommandBar.h"
#include "ui/knOutputGraphView.h"
#include "ui/knOutputHost.h"
#include "ui/knOutputWindow.h"
#include "ui/knStartFrame.h"

// Each checked record's trendknot index becomes an offset from the model's minimum: with a minimum
// of 1, index 3 gives model 2. The layout then decides which fields receive the offsets, and
// fields not set here keep the defaults of knReportRequest.
knReportRequest knOutputReportRequest(knOutputWindow& window) {
  knReportRequest request;
  request.title = window.windowTitle().toStdString();
  const knCohortTree& tree = window.GetTree();
  if (tree.GetNumberOfTreeChecks() == 0) {
    request.cohort = -1;
    return request;
  }
  const frmOutput& model = window.GetModel();
  const int minKnots = model.GetMinKnots();
  const knCohortRecordLayout layout(model.GetSession());
  const int cohort = tree.GetCohortIndex();
  request.cohort = cohort;
  std::vector<const knCohortTreeRecord*> checked;
  for (const knCohortTreeRecord& r : tree.Records())
    if (r.gbChecked && r.giCohortIndex == cohort && r.giTrendknotIndex >= 0) checked.push_back(&r);
  // The checks may all belong to other cohorts; the request then carries the cohort but no model.
  if (checked.empty()) return request;
  if (layout.IsJCR()) {
    // The block number is the slot, limited to 0 to 5. Two checks in one block leave the later one
    // in the slot.
    for (const knCohortTreeRecord* r : checked)
      if (r->giBlock >= 0 && r->giBlock < 6) request.jcrModels[r->giBlock] = r->giTrendknotIndex - minKnots;
  } else if (layout.IsDelay()) {
    // Record 0 of a cohort holds the delay model, record 1 the non-delay one.
    request.showDelay = request.showNonDelay = false;
    // Both halves start hidden and a check in a half shows it, so a single check shows one half
    // alone. A block other than 1 counts as the delay half.
    for (const knCohortTreeRecord* r : checked) {
      if (r->giBlock == 1) {
        request.nonDelayModel = r->giTrendknotIndex - minKnots;
        request.showNonDelay = true;
      } else {
        request.model = r->giTrendknotIndex - minKnots;
        request.showDelay = true;
      }
    }
  } else {
    request.model = checked.front()->giTrendknotIndex - minKnots;
    const int comparison = tree.GetComparisonEntry();
    if (model.IsPairwiseComparison() && comparison >= 1) {
      request.comparison = comparison;
      request.relationship = tree.GetComparisonRelationshipIndex();
      // Not parallel: the second cohort's own model is the second check.
      const knCohortTreeRecord* second =
          request.relationship == 1 && checked.size() >= 2 ? checked[1] : checked.front();
      // With a minimum of 0 and checks at 3 and 1, relationship 1 gives model 3 and comparison
      // model 1; with another relationship both are 3.
      request.comparisonModel = second->giTrendknotIndex - minKnots;
      request.actualComparison = checked.front()->giComparisonActualCohortIndex;
    }
  }
  return request;
}

void knWireOutputCommands(knOutputCommandBar& bar, knOutputHost& host, knStartFrame& frame, knMainController& main,
                          knPrompter& prompter) {
  knOutputCommandHooks& hooks = bar.Hooks();
  hooks.closeFrame = [&frame] { frame.Close(); };
  hooks.saved = [&frame] { frame.HostSaved(false); };
  // The location is asked for when the command runs, not while wiring, so the controller gets the
  // frame's value of that moment.
  hooks.newSession = [&frame, &main] { main.OnNewSessionClickFromStart(frame.GetLocation()); };
  hooks.openFile = [&frame, &main] { main.OnOpenFileClick(frame.GetLocation()); };
  hooks.retrieveSession = [&frame] { frame.RetrieveSession(); };
  // The host passes the Graph tab's chart, when one is drawn, as the
  // displayed graph.
  hooks.exportDialog = [&host](knOutputWindow&) { host.Export(); };
  hooks.printOptionsDialog = [&prompter](knOutputWindow& window, knPrintOptions& options) {
    return AskPrintOptions(window.GetHandler(), options, prompter, &window);
  };
  hooks.reportWindow = [&prompter](knOutputWindow& window, const knPrintOptions& options) {
    ShowReportWindow(options, window.GetHandler(), knOutputReportRequest(window), prompter, &window);
  };
  hooks.dataPointLabels = [](knOutputWindow& window) {
    // The labels are written into the graph in view: show it (drawn for the
    // checked models) first.
    if (window.GetTabs()->currentIndex() != knOutputWindow::kGraph)
      window.GetTabs()->setCurrentIndex(knOutputWindow::kGraph);
    window.GetGraphView()->AddDataPointLabels();
  };
  hooks.redefineByVariable = [&host, &prompter](knOutputWindow& window, const std::string& name) {
    knSession& session = *window.GetHandler().GetSession();
    for (int16_t i = 0; i < session.GetNumByVars(); ++i) {
      knVariable& variable = session.GetByVar(i);
      // Only the first variable of that name is edited, and an unknown name ends the loop with
      // nothing done.
      if (variable.GetName() != name) continue;
      frmFormatEditor model(prompter, variable, 2, true, true, 0);
      frmFormatEditorWidget dialog(model, knGetShellContext(), &window);
      // Leaving here on a cancelled dialog keeps the output from being marked as changed and skips
      // the rebuild.
      if (dialog.exec() != QDialog::Accepted) return;
      // The new value labels show in the tree and the tables; the session
      // in the output changed.
      host.GetSaver().MarkChanged();
      window.RebuildCohortTree();
      window.RefreshTabs();
      return;
    }
  };
  frame.SetRibbonCommands(&bar);
}

knOutputCommandBar* knBuildOutputFrame(knStartFrame& frame, knOutputHost& host, knMainController& main,
                                       knPrompter& prompter, const knCohortDisplayFilter& filter) {
  knOutputWindow* window = host.CreateWindow(filter, &frame);
  auto* commands = new knOutputCommandBar(*window, &host.GetSaver(), prompter, window);
  knWireOutputCommands(*commands, host, frame, main, prompter);
  frame.SetClientWidget(window);
  return commands;
}
