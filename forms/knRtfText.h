#pragma once
// The text of an RTF document as simple HTML (Qt reads no RTF): paragraphs
// and line breaks become <br>, tabs spaces, hyperlink fields <a href>; fonts,
// colours, style sheets, pictures and the other hidden groups are dropped;
// \'hh characters are Windows-1252, \uN characters Unicode; every text is
// escaped. Bold and italic are kept. A text that is not RTF is shown as
// plain text.

#include <string>

std::string RtfToHtml(const std::string& rtf);
// The same without markup (entities decoded): for tests and plain labels.
std::string RtfToPlainText(const std::string& rtf);
