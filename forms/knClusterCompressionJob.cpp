#include "forms/knClusterCompressionJob.h"

#include "core/KnCurrentException.h"
#include "core/KnDebugSink.h"
#include "engine/clustering/knClusterCompression.h"
#include "input/knCompressionCohortSource.h"
#include "session/knSession.h"

knClusterCompressionJob::knClusterCompressionJob(const knSession& session, knClusterCompression& compression)
    : session_(session), compression_(compression) {
  tracker_.SetProcessText(Text());
}

knClusterCompressionJob::Result knClusterCompressionJob::Run() {
  try {
    tracker_.SetRange(0, 100);
    tracker_.SetProcessText(Text());
    knCompressionCohortSource source(session_);
    source.SetProgress(&tracker_);
    compression_.VerifyRateCalc(source, &tracker_);
    // The compression leaves the last cohort's groups as its definitions;
    // the session window would copy them into the session as the overall
    // groups of every cohort. Only the dialog's OK sets them.
    compression_.ClearComprAgeDefinitions();
    counts_ = source.TakeInitialCountsByCohort();
    result_ = tracker_.GetIsCancelled() || compression_.GetIsJobCanceled() ? Result::Cancelled : Result::Done;
  } catch (...) {
    error_ = KnCurrentException("knClusterCompressionJob::Run()");
    error_.AddCallpath("backgroundWorker1_DoWork()", "frmReadData");
    if (KnDebugSinkEnabled())
      KnDebugSinkWrite(std::string("  frmReadData::ClusterCompressAge - Exception: ") + error_.GetErrorMessage() + "\n");
    tracker_.SetExceptionThrown(true);
    tracker_.SetIsCancelled(true);
    result_ = Result::Failed;
  }
  return result_;
}
