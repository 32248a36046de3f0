/*
 * Writes an output that was read earlier to a fresh file, puts that file in place of the target
 * and has the handler read it again. A second handler does the writing: session, cohort lists and
 * combos first, then the records one by one, then offsets and numeric data. Cancelling is possible
 * until the new file is closed, and up to then the target is untouched.
 */
#include "results/knOutputRewrite.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnIO_FileTools.h"
#include "core/KnTemporaryFile.h"
#include "core/knProgressTracker.h"
#include "results/knCalcData.h"
#include "results/knCalcHandler.h"
#include "session/knSession.h"

namespace {

const char kClass[] = "knOutputRewrite";

bool Cancelled(knProgressTracker* pTracker) { return pTracker != nullptr && pTracker->GetIsCancelled(); }

void StepBy(knProgressTracker* pTracker, int32_t step) {
  if (pTracker != nullptr) pTracker->StepBy(step);
}

}  // namespace

bool knOutputReWrite(knCalcHandler& current, knProgressTracker* pTracker, const std::string& targetName) {
  return KnWithCallpath("ReWrite()", kClass, [&]() -> bool {
    if (current.GetState() != knCalcHandler::STATE_READ) {
      KnException::Generate("You cannot call ReWrite() for an output file unless it was written out previously.",
                            "Error");
    }
    // The tracker is lent for the records only: the handler never keeps a
    // pointer to a job's tracker, and the final read cannot be cancelled.
    struct Lend {
      knCalcHandler& handler;
      // A destructor covers the cancelled return and exceptions as well as the normal end.
      ~Lend() { handler.SetProgressTracker(nullptr); }
    } lend{current};
    current.SetProgressTracker(pTracker);
    std::string target = targetName;
    // Without a target name, the output replaces the file that the handler was read from.
    if (target.empty()) {
      KnString name;
      current.GetFileName(name);
      target = name.GetCString();
    }
    // Written beside the target and renamed over it by the save routine;
    // the owner deletes it on every other path out.
    KnTemporaryFile fresh(KnIO_CreateFileBeside(target.c_str()));
    bool cancelled = false;
    {
      // The writer lives in an inner block, so it is destroyed before the file it wrote is renamed
      // or deleted.
      auto writer = std::make_unique<knCalcHandler>(current.GetSession());
      writer->SetGraphDisplayOptions(current.GetGraphDisplayOptions());
      writer->SetOutputDisplayOptions(current.GetOutputDisplayOptions());
      writer->SetOutFile(fresh.GetFileName());
      writer->WriteSession();
      StepBy(pTracker, 5);
      writer->SetCombos(current.GetCombos());
      KnVector<bool> flags;
      KnVector<KnString> labels;
      // The two vectors are reused for three pairs of lists; each pair must be handed to the
      // writer before the next call refills them.
      current.GetValidCohorts(flags, labels);
      writer->SetValidCohorts(flags, labels);
      current.GetValidCohortsBase(flags, labels);
      writer->SetValidCohortsBase(flags, labels);
      current.GetValidCohortsCluster(flags, labels);
      writer->SetValidCohortsCluster(flags, labels);
      writer->SetLastNumByVarCats(current.GetLastNumByVarCats());
      if (current.IsClusterRun()) {
        writer->SetCohortClusterNumbers(current.GetCohortClusterNumbers());
        writer->SetCohortClusterNumbersOffset(current.GetCohortClusterNumbersOffset());
        writer->WriteClusterNumbersFromFrmOutput();
      }
      writer->WriteCombos();

      const int32_t nBase = current.GetNumBaseCohorts();
      // A cluster run has no comparison records to copy, so its second pass is empty.
      const int32_t nComparisons = current.IsClusterRun() ? 0 : current.GetNumComparisonCohorts();
      // Records per progress step, with 80 steps for the records: 200 records give 2.5, so every
      // tenth record moves the position on by 4. The lower limit of 1 keeps the divisor above
      // zero.
      const double perUnit = std::max(nBase + nComparisons, 1) / 80.0;
      knCalcData record;
      const int32_t counts[2] = {nBase, nComparisons};
      for (int32_t loop = 0; loop < 2 && !cancelled; ++loop) {
        // Taken anew for each pass, so the comparisons continue from where the base cohorts left
        // the position.
        const int32_t start = pTracker != nullptr ? pTracker->GetPosition() : 0;
        for (int32_t i = 0; i < counts[loop]; ++i) {
          if (Cancelled(pTracker)) {
            cancelled = true;
            break;
          }
          // Starts from an empty record, so nothing of the previous cohort can carry over.
          record = knCalcData();
          if (loop == 0) {
            current.GetCohortCalcData(i, &record);
            writer->WriteCohortCalcData(&record);
          } else {
            current.GetComparisonCalcData(i, &record);
            writer->WriteComparisonCalcData(&record);
          }
          if (pTracker != nullptr && (i + 1) % 10 == 0) {
            pTracker->SetPosition(start + static_cast<int32_t>((i + 1) / perUnit));
          }
        }
      }
      // Catches a cancel that arrived during the last record, which the loop does not test again.
      if (!cancelled && Cancelled(pTracker)) cancelled = true;
      // A cancelled file will be deleted, so its closing parts are not written.
      if (!cancelled) {
        writer->WriteOffsets();
        for (int32_t i = 0; i < knCalcHandler::ND_NUM_ITEMS; ++i) {
          const auto item = static_cast<knCalcHandler::NumericData>(i);
          writer->SetNumericData(item, current.GetNumericData(item));
        }
        writer->WriteNumericData();
      }
      // Runs on the cancelled path too, and must come before the rename.
      writer->CloseOutFile();
      StepBy(pTracker, 5);
      if (!cancelled && Cancelled(pTracker)) cancelled = true;
    }
    // The temporary file's owner deletes it here, and the handler keeps what it had read.
    if (cancelled) return false;
    // From here on cancel is not tested: the target is replaced and read again.
    KnIO_ReplaceFile(target.c_str(), fresh.GetFileName());
    // Follows the rename, so a failed replacement still gets its temporary file deleted.
    fresh.Release();
    current.SetProgressTracker(nullptr);
    // The handler reads the target again because the file has been replaced; with another target
    // name it moves to that file.
    current.Read(target.c_str(), true);
    return true;
  });
}
