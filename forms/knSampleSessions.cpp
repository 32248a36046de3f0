/*
 * Opens a sample session from the bundled folder or the user's sample folder, downloading what is
 * missing after a question. LoadSampleClick tries these sources in order and hands the last case
 * to DownloadSampleFiles. The downloads share one counter, and the last to end reports whether
 * both files are on disk. busy_ blocks further clicks meanwhile, and alive_ tells late callbacks
 * whether the page still exists.
 */
#include "forms/knSampleSessions.h"

#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "core/KnCallpath.h"
#include "core/KnDebugSink.h"
#include "forms/knShellContext.h"
#include "forms/knStoredFile.h"
#include "platform/knDownloader.h"
#include "platform/knPrompter.h"

namespace {

// Indexed by SampleType, so the rows must keep the enum's order. Remote folders begin and end with
// a slash because they are joined directly between the site address and a file name.
const knSampleFiles kSamples[knSampleSessions::kNumSamples] = {
    {"Standard Analysis", "Sample.Data.txt", "Sample.Session.kns", "/trendknot/"},
    {"Crude Rate", "Sample.Crude.Rate.Calculation.Data.txt", "Sample.Crude.Rate.Calculation.Session.kns",
     "/trendknot/crude/"},
    {"Age Adj. Rate", "Sample.Age.Adjusted.Rate.Calculation.Data.txt",
     "Sample.Age.Adjusted.Rate.Calculation.Session.kns", "/trendknot/age/"},
    {"Jump Model", "Sample.Jump.CR.Standard.Data.txt", "Sample.Jump.CR.Standard.Session.kns", "/trendknot/jump/"}};

const char kClass[] = "frmSampleSessionMenu";

}  // namespace

const knSampleFiles& knSampleSessions::Files(SampleType type) {
  // A type outside 0..3 falls back to the standard sample instead of reading past the table.
  const int32_t index = type < 0 || type >= kNumSamples ? 0 : type;
  return kSamples[index];
}

knSampleSessions::knSampleSessions(const knShellContext& context,
                                   std::function<void(const std::string&)> openSession)
    : context_(context), openSession_(std::move(openSession)) {}

// The error_code overload keeps a failed lookup from throwing. The second path is returned
// unchecked; BundledSession tests the files themselves.
std::string knSampleSessions::BundledFolder(const std::string& programFolder) {
  const std::string beside = programFolder + "/samples";
  std::error_code error;
  if (std::filesystem::is_directory(beside, error)) return beside;
  return programFolder + "/../share/trendknot/samples";
}

std::string knSampleSessions::BundledSession(SampleType type) const {
  if (bundledFolder_.empty()) return std::string();
  // Bundled files have their own names, unrelated to the table's. The two rate samples have none,
  // so they go on to the sample folder.
  const char* name = type == SAMPLE_STANDARD ? "sample" : type == SAMPLE_JUMP ? "journey_jump" : nullptr;
  if (name == nullptr) return std::string();
  const std::string session = bundledFolder_ + "/" + name + ".ini";
  const std::string data = bundledFolder_ + "/" + name + ".txt";
  return knFileExists(session) && knFileExists(data) ? session : std::string();
}

std::string knSampleSessions::DataPath(SampleType type) const {
  return context_.SampleFolder() + "/" + Files(type).dataFile;
}

std::string knSampleSessions::SessionPath(SampleType type) const {
  return context_.SampleFolder() + "/" + Files(type).sessionFile;
}

void knSampleSessions::LoadSampleClick(SampleType type) {
  KnWithCallpath("OnLoadSampleClick()", kClass, [&] {
    if (busy_ || context_.prompter == nullptr) return;
    const std::string bundled = BundledSession(type);
    if (!bundled.empty()) {
      openSession_(bundled);
      return;
    }
    const std::string data = DataPath(type);
    const std::string session = SessionPath(type);
    const bool dataPresent = knFileExists(data);
    const bool sessionPresent = knFileExists(session);
    if (dataPresent && sessionPresent) {
      openSession_(session);
      return;
    }
    std::string question = "Trendknot could not find the following files needed to load the sample session:\n\n";
    if (!dataPresent) question += data + "\n";
    if (!sessionPresent) question += session + "\n";
    question += "\nWould you like to download them and load the sample?";
    if (context_.prompter->Message(question, "Missing Sample Files", knButtons::YesNo, knIcon::Question) !=
        knAnswer::Yes) {
      return;
    }
    // The session path is captured by value because the callback can run after this method has
    // returned.
    DownloadSampleFiles(dataPresent, sessionPresent, type, [this, session](bool complete) {
      if (complete) {
        openSession_(session);
      } else if (context_.prompter != nullptr) {
        context_.prompter->Message("An error occurred while downloading the sample files from the internet.",
                                   "Error", knButtons::Ok, knIcon::Error);
      }
    });
  });
}

void knSampleSessions::DownloadSampleFiles(bool dataPresent, bool sessionPresent, SampleType type,
                                           std::function<void(bool)> done) {
  KnWithCallpath("DownloadSampleFiles(bool, bool, SampleType)", kClass, [&] {
    std::error_code error;
    // A failure is not reported here; it shows up as missing files in the final check.
    std::filesystem::create_directories(context_.SampleFolder(), error);
    if (context_.downloader == nullptr || !context_.downloader->IsNetworkAvailable()) {
      done(false);
      return;
    }
    struct Pending {
      int left = 0;
      std::function<void(bool)> done;
    };
    // Shared by the callbacks, which outlive this call, so that they count down the same number.
    auto pending = std::make_shared<Pending>();
    pending->done = std::move(done);
    const std::string data = DataPath(type);
    const std::string session = SessionPath(type);
    std::weak_ptr<int> alive = alive_;
    auto finish = [this, alive, pending, data, session]() {
      // Two fetches start with left = 2: the first to end makes it 1 and returns, the second makes
      // it 0 and reports.
      if (--pending->left > 0) return;
      // Must come before any use of this, which is dangling once the page is destroyed.
      if (alive.expired()) return;  // the page closed meanwhile
      // Cleared before the report, so the page accepts clicks again when done runs.
      busy_ = false;
      // Success is judged by the files on disk, which covers failed downloads and failed stores
      // alike.
      pending->done(knFileExists(data) && knFileExists(session));
    };
    std::vector<std::pair<std::string, std::string>> fetches;  // target, address
    const std::string folder = context_.siteAddress + Files(type).remoteFolder;
    if (!dataPresent) fetches.emplace_back(data, folder + Files(type).dataFile);
    if (!sessionPresent) fetches.emplace_back(session, folder + Files(type).sessionFile);
    if (fetches.empty()) {
      pending->done(knFileExists(data) && knFileExists(session));
      return;
    }
    // The full count is set before the first request; counting up inside the loop could report too
    // early if a callback came at once.
    pending->left = static_cast<int>(fetches.size());
    busy_ = true;
    for (const auto& [target, address] : fetches) {
      knDownloadRequest request;
      request.url = address;
      request.timeoutMs = context_.downloadTimeoutMs;
      // The target is copied into the callback because fetches is gone when this method returns.
      context_.downloader->Get(request, [target = target, finish](const knDownloadResult& result) {
        if (!result.ok) {
          if (KnDebugSinkEnabled()) KnDebugSinkWrite("A sample file could not be fetched: " + result.error + "\n");
        } else {
          // Happens before the page check in finish, so a file that arrives after the page closed
          // is still stored for next time.
          knStoreFile(target, result.data);
        }
        // Called after a failure too; otherwise the count would never reach 0 and busy_ would stay
        // set.
        finish();
      });
    }
  });
}
