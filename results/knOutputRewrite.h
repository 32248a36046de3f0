#pragma once
// knOutputRewrite: writes a finished output anew, so that what the output
// window changed in memory (display options, the session's AAPC ranges) is
// stored with the results. The records are copied one at a time from the
// reading handler into a new file written beside the target; the new file
// then replaces the target by a rename (an existing target is never
// truncated first), and the handler reads the target again.
//
// Cancelling: the tracker's cancel flag is tested before each record and
// before the final steps; a cancelled rewrite deletes its new file and
// leaves the target and the handler as they were. Once the new file starts
// to replace the target, cancel is no longer tested and the handler always
// reads the target again, so its offsets never point into a file other than
// the one it holds.
//
// Errors: a handler that has not finished reading raises "You cannot call
// ReWrite() for an output file unless it was written out previously."
// (source "Error"); file and writer errors pass on with "ReWrite()" in the
// call path, the target untouched.
// Thread safety: runs on one thread (the save job's worker or the
// user-interface thread); nothing else may use the handler meanwhile.

#include <string>

class knCalcHandler;
class knProgressTracker;

// target empty: the handler's own file. Returns false when cancelled.
bool knOutputReWrite(knCalcHandler& current, knProgressTracker* pTracker, const std::string& target);
