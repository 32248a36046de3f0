// The sub-progress scheme of the common tracker, driven through the
// background tracker, its one concrete form in the core library.
#include "core/KnProgressTrackerCommon.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/KnBackgroundProgressTracker.h"
#include "core/KnException.h"
#include "core/KnNullProgress.h"
#include "core/knProgressTracker.h"

namespace {

// Counts the position reports it receives and logs the sub-progress
// interfaces it disposes of.
class RecordingTracker : public KnBackgroundProgressTracker {
 public:
  void RespondToSubProgressPositionChange(KnProgressInterface* p, int32_t iOld, int32_t iNew, bool bCheck) override {
    // Counted before forwarding, so a report that the base class then ignores still counts.
    ++iReports;
    KnBackgroundProgressTracker::RespondToSubProgressPositionChange(p, iOld, iNew, bCheck);
  }
  void DisposeOfOldSubProgressInterface(KnProgressInterface* p) override {
    // Logged before the base class disposes of the object; afterwards the pointer is only
    // compared, not followed.
    vDisposed.push_back(p);
    KnBackgroundProgressTracker::DisposeOfOldSubProgressInterface(p);
  }
  int iReports = 0;
  std::vector<KnProgressInterface*> vDisposed;
};

// Hands out the process-wide null progress, which is no background tracker.
class ForeignSubTracker : public KnBackgroundProgressTracker {
 public:
  // AcquireSubProgressInterface lists what this factory method returns, so the tracker ends up
  // with an entry that its own disposal refuses.
  KnProgressInterface* GenerateNewSubProgressInterface() override { return &gKnNullProgress; }
};

// Runs f and returns the KnException it raises; fails the test if none.
template <class F>
KnException CatchKn(F&& f) {
  try {
    f();
  } catch (const KnException& e) {
    // Returned by value, so the caller can inspect it after the handler has ended. A derived
    // exception would be cut down to its KnException part.
    return e;
  }
  ADD_FAILURE() << "no KnException raised";
  // Reached only when f raised nothing. The failure is already recorded, and the default object
  // lets the caller run on.
  return KnException();
}

// Searches for the entry as part of the path, so it is found at whatever depth it was added.
bool CallpathHas(const KnException& e, const char* entry) {
  return std::string(e.GetCallpath()).find(entry) != std::string::npos;
}

}  // namespace

TEST(KnProgressTracker, OneSubProgressIsMappedLinearlyWithExactEnds) {
  // The subrange belongs to the parent, the range to the child. For the last case, child position
  // 6 in [5, 8] gives 10 + 10 * 1 / 3 = 13.33, which is cut to 13; for the first, 200 + 100 * 37 /
  // 100 = 237.
  struct Case {
    int32_t iParentMax, iSubMin, iSubMax, iChildMin, iChildMax, iChildPosition, iExpected;
  };
  // expected = subMin + (subMax - subMin) * (pos - childMin) / (childMax - childMin), truncated
  const Case kCases[] = {
      {1000, 200, 300, 0, 100, 37, 237}, {1000, 200, 300, 0, 100, 100, 300}, {1000, 200, 300, 0, 100, 0, 200},
      {100, 0, 10, 0, 3, 1, 3},          {100, 0, 10, 0, 3, 2, 6},           {100, 0, 10, 0, 3, 3, 10},
      {100, 10, 20, 5, 8, 6, 13},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "subrange [" << c.iSubMin << ", " << c.iSubMax << "], child range ["
                                    << c.iChildMin << ", " << c.iChildMax << "] at " << c.iChildPosition);
    KnBackgroundProgressTracker parent;
    parent.SetMaximum(c.iParentMax);
    KnProgressInterface* sub = parent.AcquireSubProgressInterface();
    parent.SetSubrange(c.iSubMin, c.iSubMax);
    sub->SetRange(c.iChildMin, c.iChildMax);
    // Move off the target first so that the final position is a change.
    sub->SetPosition(c.iChildPosition == c.iChildMin ? c.iChildMax : c.iChildMin);
    // For the case at child position 0, the call above went to 100 and the parent to 300, so it is
    // this call that must bring the parent back to 200.
    sub->SetPosition(c.iChildPosition);
    EXPECT_EQ(parent.GetPosition(), c.iExpected);
  }
}

TEST(KnProgressTracker, SeveralSubProgressInterfacesShowTheirMeanCompletion) {
  // The children keep their default range, in which a position equals a percentage. The case {10,
  // 20, 0, 33} gives 10 * 33 / 200 + 10 = 11.65, cut to 11, and {0, 7, 99, 0} gives 7 * 99 / 200 =
  // 3.465, cut to 3.
  struct Case {
    int32_t iSubMin, iSubMax, iFirst, iSecond, iExpected;
  };
  // expected = trunc((subMax - subMin) * (p1 + p2) / 200 + subMin)
  const Case kCases[] = {{0, 100, 50, 100, 75}, {10, 20, 0, 33, 11}, {0, 100, 100, 100, 100}, {0, 7, 99, 0, 3}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "subrange [" << c.iSubMin << ", " << c.iSubMax << "] with " << c.iFirst
                                    << "% and " << c.iSecond << "%");
    KnBackgroundProgressTracker parent;
    KnProgressInterface* first = parent.AcquireSubProgressInterface();
    KnProgressInterface* second = parent.AcquireSubProgressInterface();
    parent.SetSubrange(c.iSubMin, c.iSubMax);
    first->SetPosition(c.iFirst);
    second->SetPosition(1);  // a change, so that the last call always reports
    second->SetPosition(c.iSecond);
    EXPECT_EQ(parent.GetPosition(), c.iExpected);
  }
}

TEST(KnProgressTracker, LargeRangesDoNotOverflowTheMapping) {
  // 100000 * 50000 and 25000000 * 100 exceed 32 bits.
  KnBackgroundProgressTracker parent;
  parent.SetMaximum(100000);
  KnProgressInterface* sub = parent.AcquireSubProgressInterface();
  parent.SetSubrange(0, 100000);
  sub->SetMaximum(100000);
  sub->SetPosition(50000);
  // The product is 5,000,000,000, above the 32-bit limit of 2,147,483,647, so the mapping has to
  // multiply in a wider type before it divides.
  EXPECT_EQ(parent.GetPosition(), 50000);

  KnBackgroundProgressTracker big;
  big.SetMaximum(30000000);
  big.SetPosition(25000000);
  // Here the product is 2,500,000,000, again too large for 32 bits; divided by 30,000,000 it gives
  // 83.33, cut to 83.
  EXPECT_EQ(big.GetPercentComplete(), 83);
}

TEST(KnProgressTracker, UnchangedPositionOrIgnoreFlagLeavesTheParentAlone) {
  RecordingTracker parent;
  KnProgressInterface* sub = parent.AcquireSubProgressInterface();
  sub->SetPosition(40);
  EXPECT_EQ(parent.iReports, 1);
  sub->SetPosition(40);
  // Setting the same position again sends no report, so the count stays at 1.
  EXPECT_EQ(parent.iReports, 1);

  parent.SetIgnoreSubProgress(true);
  sub->SetPosition(80);
  // The child has moved on to 80, yet the parent keeps its 40. Only the parent's position is
  // checked, not whether a report arrived.
  EXPECT_EQ(parent.GetPosition(), 40);
}

TEST(KnProgressTracker, PercentOperationsUseTruncatedIntegerArithmetic) {
  KnBackgroundProgressTracker t;
  t.SetRange(0, 200);
  EXPECT_TRUE(t.SetPercentComplete(33));  // 200 * 33 / 100 = 66
  EXPECT_EQ(t.GetPosition(), 66);
  EXPECT_EQ(t.GetPercentComplete(), 33);  // 66 * 100 / 200 = 33
  t.StepByPercent(10);                    // 10 * 100 / 200 = 5, not 10 % of the span
  EXPECT_EQ(t.GetPosition(), 71);
  // The offset is signed and counted in positions, not in percent: 71 - 70 = 1.
  t.OffsetPosition(-70);
  EXPECT_EQ(t.GetPosition(), 1);
}

TEST(KnProgressTracker, ReleaseAllGoesFromTheLastToTheFirst) {
  RecordingTracker parent;
  KnProgressInterface* a = parent.AcquireSubProgressInterface();
  KnProgressInterface* b = parent.AcquireSubProgressInterface();
  KnProgressInterface* c = parent.AcquireSubProgressInterface();
  ASSERT_EQ(parent.GetNumSubProgressInterfaces(), 3);
  EXPECT_EQ(parent.GetSubProgressInterface(0), a);
  EXPECT_EQ(parent.GetSubProgressInterface(2), c);
  parent.ReleaseAllSubProgressInterfaces();
  // Releasing from the end means that no entry still waiting has to change its index. The pointers
  // serve only as addresses here.
  EXPECT_EQ(parent.vDisposed, (std::vector<KnProgressInterface*>{c, b, a}));
  EXPECT_EQ(parent.GetNumSubProgressInterfaces(), 0);
}

TEST(KnProgressTracker, ReleasingOneSubProgressTakesItsSubtreeAndKeepsTheOthers) {
  KnBackgroundProgressTracker parent;
  KnProgressInterface* a = parent.AcquireSubProgressInterface();
  KnProgressInterface* b = parent.AcquireSubProgressInterface();
  a->AcquireSubProgressInterface()->AcquireSubProgressInterface();  // freed with a (checked by the sanitizer build)
  parent.ReleaseSubProgressInterface(a);
  ASSERT_EQ(parent.GetNumSubProgressInterfaces(), 1);
  // The list closes the gap, so b moves from index 1 to index 0.
  EXPECT_EQ(parent.GetSubProgressInterface(0), b);
  EXPECT_TRUE(parent.OwnsSubProgressInterface(b));
  // The object behind a is already freed, so the query may compare the address but must not follow
  // it.
  EXPECT_FALSE(parent.OwnsSubProgressInterface(a));
}

TEST(KnProgressTracker, FailuresRaiseTheirMessagesAndChangeNothing) {
  KnBackgroundProgressTracker parent;
  // A tracker that parent did not hand out. Its own list is empty, so it serves the empty-list
  // case as well.
  KnBackgroundProgressTracker stranger;
  parent.AcquireSubProgressInterface();
  parent.AcquireSubProgressInterface();

  // Source and callpath are checked apart because they need not agree: a failed release names the
  // class as its source, while its callpath entry names the method. The messages differ in detail
  // too, such as "Null pointer" from the release and "null pointer" from the disposal.
  struct Case {
    const char* name;
    // The callables capture both trackers by reference and act on the live objects when the loop
    // runs them.
    std::function<void()> call;
    const char* message;
    const char* source;
    const char* callpath;
  };
  const Case kCases[] = {
      {"index past the end", [&] { parent.GetSubProgressInterface(3); }, "iIndex(==3) out of range [0, 1]",
       "GetSubProgressInterface", "GetSubProgressInterface of KnProgressTracker"},
      {"negative index", [&] { parent.GetSubProgressInterface(-1); }, "iIndex(==-1) out of range [0, 1]",
       "GetSubProgressInterface", "GetSubProgressInterface of KnProgressTracker"},
      {"empty list", [&] { stranger.GetSubProgressInterface(0); }, "no sub-interfaces available",
       "GetSubProgressInterface", "GetSubProgressInterface of KnProgressTracker"},
      {"release of a stranger", [&] { parent.ReleaseSubProgressInterface(&stranger); },
       "pInterface is not subbed to *this", "KnProgressTracker", "ReleaseSubProgressInterface of KnProgressTracker"},
      {"release of null", [&] { parent.ReleaseSubProgressInterface(nullptr); }, "Null pointer: pInterface",
       "KnProgressTracker", "ReleaseSubProgressInterface of KnProgressTracker"},
      {"report from a stranger", [&] { parent.RespondToSubProgressPositionChange(&stranger, 0, 5, true); },
       "pProgress is not a sub-progress of *this", "RespondToSubProgressPositionChange",
       "RespondToSubProgressPositionChange of KnProgressTracker"},
      {"dispose of null", [&] { parent.DisposeOfOldSubProgressInterface(nullptr); }, "null pointer: pInterface",
       "DisposeOfOldSubProgressInterface", "DisposeOfOldSubProgressInterface of KnBackgroundProgressTracker"},
      {"dispose of a stranger", [&] { parent.DisposeOfOldSubProgressInterface(&stranger); },
       "pInterface not owned; can't dispose of it", "DisposeOfOldSubProgressInterface",
       "DisposeOfOldSubProgressInterface of KnBackgroundProgressTracker"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    KnException e = CatchKn(c.call);
    EXPECT_STREQ(e.GetErrorMessage(), c.message);
    EXPECT_STREQ(e.GetSource(), c.source);
    EXPECT_EQ(e.GetLevel(), KnException::Normal);
    EXPECT_TRUE(CallpathHas(e, c.callpath)) << e.GetCallpath();
    // Each failed call must leave both entries and the position as they were, which is also what
    // lets the cases share one parent in whatever order they stand.
    EXPECT_EQ(parent.GetNumSubProgressInterfaces(), 2);
    EXPECT_EQ(parent.GetPosition(), 0);
  }
  // The lock is free again: another thread can take it.
  std::thread other([&] { EXPECT_EQ(parent.GetNumSubProgressInterfaces(), 2); });
  // Had a failed call kept the lock, the other thread would wait for it and this join would not
  // return. A query on this thread could miss that if the lock lets its holder in again.
  other.join();
}

TEST(KnProgressTracker, DisposingOfAForeignInterfaceRaisesAndKeepsItListed) {
  ForeignSubTracker parent;
  KnProgressInterface* foreign = parent.AcquireSubProgressInterface();
  ASSERT_EQ(foreign, &gKnNullProgress);
  KnException e = CatchKn([&] { parent.ReleaseSubProgressInterface(foreign); });
  EXPECT_STREQ(e.GetErrorMessage(), "pInterface is not of type KnBackgroundProgressTracker*");
  // Entries are joined by a carriage return and line feed, innermost first: the disposal raises,
  // then the release adds its own entry as the exception passes through.
  EXPECT_TRUE(CallpathHas(e, "DisposeOfOldSubProgressInterface of KnBackgroundProgressTracker\r\n"
                             "ReleaseSubProgressInterface of KnProgressTracker"))
      << e.GetCallpath();
  // A release is all or nothing: since the disposal failed, the interface still belongs to the
  // parent.
  EXPECT_TRUE(parent.OwnsSubProgressInterface(foreign));
}

TEST(KnProgressTracker, StopQueriesComeFromTheParentChain) {
  // With no parent to ask, a tracker answers false to the three stop queries and may continue.
  KnBackgroundProgressTracker lone;
  EXPECT_FALSE(lone.GetIsCancelled());
  EXPECT_FALSE(lone.GetIsAborted());
  EXPECT_FALSE(lone.GetIsPaused());
  EXPECT_TRUE(lone.ShouldContinue());

  knProgressTracker job;
  KnProgressInterface* sub = job.AcquireSubProgressInterface();
  KnProgressInterface* subSub = sub->AcquireSubProgressInterface();
  EXPECT_TRUE(subSub->ShouldContinue());
  // The flag is set on the job alone. Both the child and the grandchild must show it, so work that
  // holds only a nested interface can still notice the cancellation.
  job.SetIsCancelled(true);
  for (KnProgressInterface* p : {sub, subSub}) {
    EXPECT_TRUE(p->GetIsCancelled());
    EXPECT_FALSE(p->ShouldContinue());
  }
}

TEST(KnProgressTracker, FormattedTextsKeepAtMostNMinusOneCharacters) {
  // Overrides the text setters to catch the finished strings that the Format methods pass on.
  class TextRecorder : public KnBackgroundProgressTracker {
   public:
    void SetProcessText(const char* s) override { sProcess = s; }
    void SetOperationText(const char* s) override { sOperation = s; }
    std::string sProcess, sOperation;
  };
  TextRecorder t;
  // The size counts the terminator, so 6 leaves room for 5 characters of "cohort 12 of 40".
  t.FormatProcessText(6, "cohort %d of %d", 12, 40);
  EXPECT_EQ(t.sProcess, "cohor");
  t.FormatOperationText(100, "cohort %d", 3);
  EXPECT_EQ(t.sOperation, "cohort 3");
  // A size of 0 leaves no room even for the terminator and gives an empty text.
  t.FormatProcessText(0, "x");
  EXPECT_EQ(t.sProcess, "");
  // A large size does not lift the internal limit: of 2000 characters, with 5000 allowed by the
  // caller, 1022 arrive.
  t.FormatProcessText(5000, "%s", std::string(2000, 'a').c_str());
  EXPECT_EQ(t.sProcess.size(), 1022u);
}

TEST(KnProgressTrackerThreads, SubProgressInterfacesOnSeveralThreadsBringTheParentToItsEnd) {
  KnBackgroundProgressTracker parent;
  constexpr int kThreads = 8;
  std::vector<KnProgressInterface*> subs;
  // The children are acquired before a thread starts, so the list does not change while reports
  // come in and the mean is taken over 8 from the outset.
  for (int t = 0; t < kThreads; ++t) subs.push_back(parent.AcquireSubProgressInterface());
  parent.SetSubrange(0, 100);
  std::vector<std::thread> threads;
  for (KnProgressInterface* sub : subs) {
    threads.emplace_back([sub] {
      // Each thread drives its own child from 0 to 100; what they share is the parent, which
      // receives their reports at the same time.
      for (int i = 0; i < 100; ++i) sub->StepBy(1);
    });
  }
  for (auto& th : threads) th.join();
  // The values on the way depend on scheduling, but the end does not: 800 of 800 steps give 100.
  // If a report computed before another child's last step were stored last, the parent would stay
  // below that.
  EXPECT_EQ(parent.GetPosition(), 100);
}
