#pragma once
// The addresses of the program's web site: the update check files, the help
// document, the samples, the help topics (HelpPages, 0..63) and the web pages
// of LoadWebPage (0..8). Every address is the site's base address (a
// setting, knRegistry::GetSiteAddress) followed by a path.

#include <cstdint>
#include <string>

namespace knSite {

constexpr const char* kHelpDocument = "Trendknot_Help_5.0.pdf";
constexpr const char* kVersionFilePath = "/trendknot/knVersion.txt";
constexpr const char* kFeaturesPath = "/trendknot/update.features.rtf";
constexpr const char* kHelpDocumentPath = "/trendknot/Trendknot_Help_5.0.pdf";
// The user agent of the help document download.
constexpr const char* kHelpUserAgent = "Mozilla/4.0 (compatible; MSIE 8.0)";

constexpr int32_t kNumHelpPages = 64;
constexpr int32_t kNoHelpPage = 46;
constexpr int32_t kNumWebPages = 9;
// Help topics and web pages other code names.
constexpr int32_t kHelpDownloadPage = 60;
constexpr int32_t kWebTechSupport = 6;
constexpr int32_t kWebSampleAnalyses = 3;
constexpr int32_t kWebRevisionHistory = 7;
constexpr int32_t kWebHome = 1;
constexpr int32_t kWebHelp = 5;
constexpr int32_t kWebFAQ = 2;

// The path of help topic 0..63 under the site; empty for topic 46 and for a
// number outside the range.
std::string HelpTopicPath(int32_t topic);
// The path of web page 0..8; empty outside the range.
std::string WebPagePath(int32_t page);
// base + path; empty when the path is empty.
std::string Address(const std::string& base, const std::string& path);

}  // namespace knSite
