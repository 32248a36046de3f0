#pragma once
// Help topics and web pages in the default browser, and the help document
// fetched from the site when it is missing.
//
// LoadHelpPage (topic 0..63): with a network, the topic's page of the site
// (topic 46: nothing); without, the local help document when it exists;
// otherwise the message "Could not load help. ..." captioned "Unable to Load
// Help!". LoadWebPage (page 0..8): the page in the default browser.
// CheckForHelpPDF: with a network and no local help document, fetches it
// (in the background; the result is only the file) and stores it when it is
// a PDF. Every failure is quiet: a note on the debug sink.
// The forms without a context use knGetShellContext().

#include <cstdint>
#include <functional>

struct knShellContext;

void LoadHelpPage(int32_t topic);
void LoadHelpPage(const knShellContext& context, int32_t topic);
void LoadWebPage(int32_t page);
void LoadWebPage(const knShellContext& context, int32_t page);
// done (may be empty) is called with true when the document was stored.
void CheckForHelpPDF(const knShellContext& context, std::function<void(bool)> done = {});
