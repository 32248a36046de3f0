#pragma once
// knOutputWiring: connects an output frame's command bar to what its
// commands open: the host's export dialog, the print options dialog and the
// report window, the graph's data-point labels, the by-variable format
// editor, the main controller's New and Open, and the frame's close and
// titles; the bar's buttons go into the frame's ribbon page.
//
// Ownership: the hooks borrow the bar's window, the host, the frame, the
// controller and the prompter; the frame owns the host and (through its
// widgets) the bar, and the controller outlives every frame.
// Thread safety: user-interface thread.

class knCohortDisplayFilter;
class knMainController;
class knOutputCommandBar;
class knOutputHost;
class knOutputWindow;
class knPrompter;
class knStartFrame;
struct knReportRequest;

// The models in view for the report window: the current cohort (-1 when
// nothing is checked), each checked model as trendknots less the minimum
// (sub-model slots, delay and non-delay halves, comparison pairs), and the
// window's title.
knReportRequest knOutputReportRequest(knOutputWindow& window);

void knWireOutputCommands(knOutputCommandBar& bar, knOutputHost& host, knStartFrame& frame, knMainController& main,
                          knPrompter& prompter);
// An output frame's content: the host's window in the client area and its
// wired commands in the ribbon page. Returns the command bar (owned by the
// frame's widgets).
knOutputCommandBar* knBuildOutputFrame(knStartFrame& frame, knOutputHost& host, knMainController& main,
                                       knPrompter& prompter, const knCohortDisplayFilter& filter);
