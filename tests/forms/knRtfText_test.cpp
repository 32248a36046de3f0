/*
 * Checks that one RTF source becomes escaped HTML and UTF-8 plain text, and that input which is
 * not RTF or is cut short still yields its readable text.
 */
#include "forms/knRtfText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(knRtfText, ShowsTheTextOfAFeaturesDocument) {
  const std::string rtf =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red0\\green0\\blue255;}"
      "{\\*\\generator Writer;}\\pard\\f0\\fs20{\\b New in 5.4.0.1}\\par\r\n"
      "Faster fits\\tab and caf\\'e9 \\u8364?; 2 < 3 & more\\par\n"
      "See {\\field{\\*\\fldinst{HYPERLINK \"https://site.test/notes?a=1&b=2\"}}{\\fldrslt{the notes}}} here."
      "\\line Escaped \\{braces\\} and \\\\ backslash}";
  EXPECT_EQ(RtfToHtml(rtf),
            "<b>New in 5.4.0.1</b><br>\n"
            "Faster fits and caf\xC3\xA9 \xE2\x82\xAC; 2 &lt; 3 &amp; more<br>\n"
            "See <a href=\"https://site.test/notes?a=1&amp;b=2\">the notes</a> here.<br>\n"
            "Escaped {braces} and \\ backslash");
  EXPECT_EQ(RtfToPlainText(rtf),
            "New in 5.4.0.1\n"
            "Faster fits and caf\xC3\xA9 \xE2\x82\xAC; 2 < 3 & more\n"
            "See the notes (https://site.test/notes?a=1&b=2) here.\n"
            "Escaped {braces} and \\ backslash");
}

TEST(knRtfText, PlainTextAndBrokenDocumentsAreShownSafely) {
  EXPECT_EQ(RtfToHtml("Line <1>\r\nLine 2"), "Line &lt;1&gt;<br>\nLine 2");
  EXPECT_EQ(RtfToPlainText("not rtf"), "not rtf");
  // Unbalanced groups and a cut-off control word end without a fault.
  EXPECT_EQ(RtfToPlainText("{\\rtf1 {\\b open"), "open");
  EXPECT_EQ(RtfToPlainText("{\\rtf1 text}}}\\"), "text");
  // The hex escape lacks its second digit, so it is dropped and not shown as text.
  EXPECT_EQ(RtfToPlainText("{\\rtf1 a\\'4"), "a");
  EXPECT_EQ(RtfToHtml("{\\rtf1 <script>}"), "&lt;script&gt;");
}

}  // namespace
