// The session window on a session file: byte 0 holds options of the run
// (bit 0 the window is shown, bit 1 the permutation test is chosen, bit 2
// the session is taken from the controls and checked), the rest is the
// session file. A small age-adjusted rates file lies beside it; asked for
// the data file the session names, the user chooses that one.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "forms/frmSession.h"
#include "fuzz/TkFuzz.h"
#include "platform/knSilentPrompter.h"
#include "session/knSession.h"

namespace {

const char kAgeAdjusted[] =
    "Sex\tYear\tAge\tCount\tPopulation\tStd Pop\n"
    "1\t2000\t0\t10\t100000\t0.2\n1\t2000\t1\t15\t101000\t0.5\n1\t2000\t2\t20\t102000\t0.3\n"
    "1\t2001\t0\t11\t100000\t0.2\n1\t2001\t1\t16\t101000\t0.5\n1\t2001\t2\t21\t102000\t0.3\n"
    "1\t2002\t0\t12\t100000\t0.2\n1\t2002\t1\t17\t101000\t0.5\n1\t2002\t2\t22\t102000\t0.3\n"
    "1\t2003\t0\t13\t100000\t0.2\n1\t2003\t1\t18\t101000\t0.5\n1\t2003\t2\t23\t102000\t0.3\n"
    "2\t2000\t0\t9\t90000\t0.2\n2\t2000\t1\t14\t91000\t0.5\n2\t2000\t2\t19\t92000\t0.3\n"
    "2\t2001\t0\t10\t90000\t0.2\n2\t2001\t1\t15\t91000\t0.5\n2\t2001\t2\t20\t92000\t0.3\n"
    "2\t2002\t0\t11\t90000\t0.2\n2\t2002\t1\t16\t91000\t0.5\n2\t2002\t2\t21\t92000\t0.3\n"
    "2\t2003\t0\t12\t90000\t0.2\n2\t2003\t1\t17\t91000\t0.5\n2\t2003\t2\t22\t92000\t0.3\n";

// The batch prompter, choosing the given file when asked to open one.
class ChoosingPrompter : public knSilentPrompter {
 public:
  explicit ChoosingPrompter(std::string file) : file_(std::move(file)) {}
  std::optional<std::string> OpenFile(const knFileQuestion&) override { return file_; }

 private:
  std::string file_;
};

}  // namespace

TK_FUZZ_HARNESS(sessionwin) {
  if (size < 1) return;
  const uint8_t options = data[0];
  const std::string dataFile = tkfuzz::WriteScratch("ageadj.txt", kAgeAdjusted);
  const std::string path = tkfuzz::WriteScratch("session.kns", data + 1, size - 1);
  ChoosingPrompter prompter(dataFile);
  auto form = std::make_unique<frmSession>(prompter);
  bool opened = false;
  tkfuzz::Refusable([&] { opened = form->SetupSession(path, frmSessionPreferences()); });
  if (!opened) return;
  if ((options & 1) != 0) tkfuzz::Refusable([&] { form->Shown(); });
  if ((options & 2) != 0) tkfuzz::Refusable([&] { form->MethodPage().OnModelSelectionClick(knSession::SEL_PERMUTATION); });
  if ((options & 4) != 0) tkfuzz::Refusable([&] { form->UpdateSession(); });
}
