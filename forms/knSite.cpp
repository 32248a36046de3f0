/*
 * Turns help topic and web page numbers into addresses on the program's site. A number first
 * becomes a path through one of two tables, and Address then puts the site's base in front. An
 * empty string means that there is no such page, and Address passes it on as empty, so callers can
 * chain the calls without a check in between.
 */
#include "forms/knSite.h"

namespace knSite {

namespace {

// One page of the help section per topic, in topic order.
const char* const kHelpTopics[kNumHelpPages] = {
    "aapc",                         // 0
    "confidence-intervals",         // 1
    "method-and-parameters-tab",    // 2
    "advanced-analysis-tools-tab",  // 3
    "dependent-variable",           // 4
    "output-options",               // 5
    "edit-by-variable-format",      // 6
    "regression-coefficients",      // 7
    "export-results",               // 8
    "export-workbook",              // 9
    "heteroscedastic-errors",       // 10
    "index",                        // 11
    "independent-variable",         // 12
    "input-file-tab",               // 13
    "regression-coefficients",      // 14
    "graph-tab",                    // 15
    "data-tab",                     // 16
    "model-estimates-tab",          // 17
    "trends-tab",                   // 18
    "model-selection-tab",          // 19
    "comparison-tab",               // 20
    "output-properties",            // 21
    "preferences",                  // 22
    "printing",                     // 23
    "permutation-tests",            // 24
    "number-of-trendknots",         // 25
    "preferences",                  // 26
    "aapc-ranges",                  // 27
    "data-warnings",                // 28
    "cohort-selection",             // 29
    "jump-model",                   // 30
    "edit-format",                  // 31
    "pairwise-comparison",          // 32
    "unequal-observations",         // 33
    "independent-variable-format",  // 34
    "index",                        // 35
    "grid-search-or-hudson",        // 36
    "hudsons-method",               // 37
    "minimum-observations",         // 38
    "permutation-test-details",     // 39
    "empirical-quantile",           // 40
    "session-template",             // 41
    "cohort-tree",                  // 42
    "data-dependent-selection",     // 43
    "apc-estimation",               // 44
    "model-selection-method",       // 45
    "",                             // 46: none
    "age-adjusted-rates",           // 47
    "cohort-tree-filter",           // 48
    "madwd",                        // 49
    "alpha-and-beta",               // 50
    "example-quarnel-data",         // 51
    "own-data-file",                // 52
    "example-age-adjusted-rates",   // 53
    "example-crude-rates",          // 54
    "example-jump-model",           // 55
    "variance-covariance-matrix",   // 56
    "exclude-last-point",           // 57
    "changes-version-5",            // 58
    "shift-data-points",            // 59
    "download",                     // 60
    "wbic-grid-search",             // 61
    "empirical-quantile-resamples", // 62
    "empirical-quantile-pvalues"};  // 63

// The position in the list is the page number, so the order must not change, and the count in the
// header has to grow with the list. A list shorter than the count still compiles but leaves null
// pointers at its end, which must not reach std::string.
const char* const kWebPages[kNumWebPages] = {
    "/help/trendknot/confidence-intervals.html",  // 0
    "/trendknot/",                                 // 1 home page
    "/trendknot/faq.html",                         // 2
    "/trendknot/samples.html",                     // 3
    "/",                                           // 4 research program
    "/help/trendknot/index.html",                  // 5
    "/help/trendknot/index.html#support",          // 6
    "/trendknot/revisions.html",                   // 7
    "/trendknot/tutorials.html"};                  // 8

}  // namespace

std::string HelpTopicPath(int32_t topic) {
  // Topic 46 has an empty name in the table and would otherwise give "/help/trendknot/.html".
  if (topic < 0 || topic >= kNumHelpPages || topic == kNoHelpPage) return std::string();
  // Topic 48 gives "/help/trendknot/cohort-tree-filter.html". Topics may share a page: 7 and 14
  // both lead to regression-coefficients.
  return std::string("/help/trendknot/") + kHelpTopics[topic] + ".html";
}

std::string WebPagePath(int32_t page) {
  // The number indexes the table directly, so -1, which links use for no page, has to end here.
  if (page < 0 || page >= kNumWebPages) return std::string();
  return kWebPages[page];
}

std::string Address(const std::string& base, const std::string& path) {
  // Without the check of the base, a bare path such as "/trendknot/faq.html" would pass for an
  // address.
  if (base.empty() || path.empty()) return std::string();
  // No separator is added: the paths begin with "/", so the base must not end in one.
  return base + path;
}

}  // namespace knSite
