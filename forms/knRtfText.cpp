/*
 * Turns RTF into HTML or plain text in one pass over the bytes. Run walks the input and keeps a
 * stack of group states; ControlAt parses what follows a backslash and Word acts on control words,
 * mostly by changing the top state. Visible characters end up in Emit, which decides from that
 * state whether a character is dropped, collected as a field instruction or written out. Input
 * without the RTF signature skips the converter.
 */
#include "forms/knRtfText.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Picks the sequence length by range and spreads the bits six per trailing byte. For example 0xE9
// gives C3 A9, and 0x20AC gives E2 82 AC.
void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Windows-1252 bytes 0x80..0x9F; the rest is Latin-1.
uint32_t FromCp1252(unsigned char byte) {
  static const uint16_t kHigh[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                     0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  // Index 0 stands for byte 0x80, so 0x93 reads entry 19, 0x201C. Slots without a character of
  // their own hold the byte value itself.
  if (byte >= 0x80 && byte < 0xA0) return kHigh[byte - 0x80];
  return byte;
}

void AppendEscaped(std::string& out, uint32_t code, bool html) {
  if (html && code == '<') {
    out += "&lt;";
  } else if (html && code == '>') {
    out += "&gt;";
  } else if (html && code == '&') {
    out += "&amp;";
  } else if (html && code == '"') {
    // Quotes are escaped too because link addresses go inside an href attribute.
    out += "&quot;";
  } else {
    AppendUtf8(out, code);
  }
}

// UTF-8 text escaped byte by byte.
void AppendEscapedBytes(std::string& out, const std::string& text) {
  for (char c : text) {
    // Bytes of multi-byte characters are 0x80 or above and never equal these four, so they are
    // copied unchanged. Passing them to AppendEscaped would encode them a second time.
    if (c == '<' || c == '>' || c == '&' || c == '"') AppendEscaped(out, static_cast<unsigned char>(c), true);
    else out += c;
  }
}

// Formatting that ends with its group. An opening brace copies the state, so nested groups inherit
// it, and the closing brace restores the outer one.
struct GroupState {
  bool hidden = false;    // text of the group is not shown
  bool fieldInst = false;  // inside \fldinst: the text is the field's instruction
  bool fieldResult = false;
  bool bold = false;
  bool italic = false;
};

class Converter {
 public:
  Converter(const std::string& rtf, bool html) : in_(rtf), html_(html) {}

  std::string Run() {
    // A base state lies below the document's own group. CloseGroup never pops it, so State() is
    // valid even with surplus closing braces.
    stack_.push_back(GroupState());
    size_t i = 0;
    while (i < in_.size()) {
      const char c = in_[i];
      if (c == '{') {
        stack_.push_back(stack_.back());
        ++i;
      } else if (c == '}') {
        CloseGroup();
        ++i;
      } else if (c == '\\') {
        i = ControlAt(i + 1);
      } else if (c == '\r' || c == '\n') {
        // Raw line ends in RTF source are not text; breaks come from control words or an escaped
        // line end.
        ++i;
      } else {
        Text(static_cast<unsigned char>(c));
        ++i;
      }
    }
    while (stack_.size() > 1) CloseGroup();
    // Groups left open by truncated input were closed just before, which ends a pending link; this
    // ends any remaining bold or italic.
    SetStyle(false, false);
    return out_;
  }

 private:
  GroupState& State() { return stack_.back(); }

  void CloseGroup() {
    if (stack_.size() <= 1) return;
    const GroupState closing = stack_.back();
    stack_.pop_back();
    // Nested groups inherit fieldInst, so only the step from a field instruction to a parent
    // without the flag marks the end of the instruction.
    if (closing.fieldInst && !stack_.back().fieldInst) {
      // The instruction is complete: HYPERLINK "address".
      const size_t at = instruction_.find("HYPERLINK");
      link_.clear();
      if (at != std::string::npos) {
        const size_t open = instruction_.find('"', at);
        const size_t close = open == std::string::npos ? open : instruction_.find('"', open + 1);
        // For HYPERLINK "a.htm" the quotes are at 10 and 16, so five characters from 11 are taken.
        // Without a quoted address link_ stays empty and the result is shown as ordinary text.
        if (close != std::string::npos) link_ = instruction_.substr(open + 1, close - open - 1);
      }
      instruction_.clear();
    }
    if (closing.fieldResult && !stack_.back().fieldResult) {
      if (linkOpen_) {
        SetStyle(false, false);
        // Plain text has no anchor, so the address follows the link's text in parentheses.
        if (html_) out_ += "</a>";
        else out_ += " (" + link_ + ")";
        linkOpen_ = false;
      }
      link_.clear();
    }
  }

  // Writes only the difference between the open tags and the wanted style. Emit calls it just
  // before a character, so style changes with no text between them leave no empty tags.
  void SetStyle(bool bold, bool italic) {
    if (!html_) return;
    if (italicOn_ && !italic) { out_ += "</i>"; italicOn_ = false; }
    if (boldOn_ && !bold) { out_ += "</b>"; boldOn_ = false; }
    if (!boldOn_ && bold) { out_ += "<b>"; boldOn_ = true; }
    if (!italicOn_ && italic) { out_ += "<i>"; italicOn_ = true; }
  }

  void Emit(uint32_t code) {
    if (skipFallback_ > 0) {
      --skipFallback_;
      return;
    }
    GroupState& state = State();
    // Tested before hidden, so an instruction is collected even inside a hidden group.
    if (state.fieldInst) {
      AppendUtf8(instruction_, code);
      return;
    }
    if (state.hidden) return;
    // The link opens at its first visible character, so an empty result produces no anchor. Styles
    // are closed first so that they do not span the tag.
    if (state.fieldResult && !link_.empty() && !linkOpen_) {
      SetStyle(false, false);
      if (html_) {
        out_ += "<a href=\"";
        AppendEscapedBytes(out_, link_);
        out_ += "\">";
      }
      linkOpen_ = true;
    }
    SetStyle(state.bold, state.italic);
    AppendEscaped(out_, code, html_);
  }

  void Text(unsigned char byte) { Emit(byte < 0x80 ? byte : FromCp1252(byte)); }

  void Break() {
    if (State().hidden || State().fieldInst) return;
    SetStyle(false, false);
    out_ += html_ ? "<br>\n" : "\n";
  }

  // Reads the control after a backslash at i; returns the index after it.
  size_t ControlAt(size_t i) {
    if (i >= in_.size()) return i;
    const char c = in_[i];
    if (c == '\\' || c == '{' || c == '}') {
      Text(static_cast<unsigned char>(c));
      return i + 1;
    }
    if (c == '\'') {
      // Here i is at the apostrophe and both digits must exist. \'e9 gives byte 233, and i + 3 is
      // the index after the second digit.
      if (i + 2 < in_.size() && std::isxdigit(static_cast<unsigned char>(in_[i + 1])) &&
          std::isxdigit(static_cast<unsigned char>(in_[i + 2]))) {
        const std::string hex = in_.substr(i + 1, 2);
        Text(static_cast<unsigned char>(std::strtol(hex.c_str(), nullptr, 16)));
        return i + 3;
      }
      return in_.size() < i + 3 ? in_.size() : i + 3;  // a broken escape is dropped
    }
    if (c == '*') {
      // Only remembered here; the next control word decides what the star means.
      starred_ = true;
      return i + 1;
    }
    if (c == '~') { Emit(0xA0); return i + 1; }
    if (c == '-' || c == '_') return i + 1;
    // An escaped line end is a paragraph break. With CR LF the CR breaks here and Run skips the
    // LF, so one break results.
    if (c == '\r' || c == '\n') { Break(); return i + 1; }
    if (!std::isalpha(static_cast<unsigned char>(c))) return i + 1;
    size_t end = i;
    while (end < in_.size() && std::isalpha(static_cast<unsigned char>(in_[end]))) ++end;
    const std::string word = in_.substr(i, end - i);
    bool hasNumber = false;
    long number = 0;
    size_t numberStart = end;
    if (end < in_.size() && (in_[end] == '-' || std::isdigit(static_cast<unsigned char>(in_[end])))) {
      ++end;
      while (end < in_.size() && std::isdigit(static_cast<unsigned char>(in_[end]))) ++end;
      number = std::strtol(in_.substr(numberStart, end - numberStart).c_str(), nullptr, 10);
      hasNumber = true;
    }
    // One space after a control word is its delimiter, not text: "\b0 x" gives word b, number 0,
    // then the text x. A second space would be shown.
    if (end < in_.size() && in_[end] == ' ') ++end;
    Word(word, hasNumber, number);
    return end;
  }

  void Word(const std::string& word, bool hasNumber, long number) {
    const bool starred = starred_;
    starred_ = false;
    GroupState& state = State();
    // Must come before the starred test: the instruction is normally written \*\fldinst and would
    // otherwise be hidden, losing the link.
    if (word == "fldinst") {
      state.fieldInst = true;
      return;
    }
    if (word == "fldrslt") {
      state.fieldResult = true;
      // The result is the visible part of a field, so it is shown even when the enclosing group is
      // hidden.
      state.hidden = false;
      return;
    }
    if (starred || word == "fonttbl" || word == "colortbl" || word == "stylesheet" || word == "info" ||
        word == "pict" || word == "header" || word == "footer" || word == "object" || word == "listtable" ||
        word == "listoverridetable" || word == "themedata" || word == "datastore") {
      state.hidden = true;
      return;
    }
    if (word == "par" || word == "line" || word == "sect" || word == "page") {
      Break();
    } else if (word == "tab") {
      Emit(' ');
    } else if (word == "b") {
      // \b and \b1 switch on, \b0 switches off; italic works the same way.
      state.bold = !hasNumber || number != 0;
    } else if (word == "i") {
      state.italic = !hasNumber || number != 0;
    } else if (word == "plain") {
      state.bold = state.italic = false;
    } else if (word == "u" && hasNumber) {
      // RTF writes the number as a signed 16-bit value, so -3913 means 65536 - 3913 = 61623.
      Emit(static_cast<uint32_t>(number < 0 ? number + 65536 : number));
      skipFallback_ = 1;
    } else if (word == "emdash") {
      Emit(0x2014);
    } else if (word == "endash") {
      Emit(0x2013);
    } else if (word == "bullet") {
      Emit(0x2022);
    } else if (word == "lquote") {
      Emit(0x2018);
    } else if (word == "rquote") {
      Emit(0x2019);
    } else if (word == "ldblquote") {
      Emit(0x201C);
    } else if (word == "rdblquote") {
      Emit(0x201D);
    }
  }

  // A reference, not a copy: the text must outlive the converter.
  const std::string& in_;
  bool html_;
  std::string out_;
  std::vector<GroupState> stack_;
  std::string instruction_;
  std::string link_;
  bool linkOpen_ = false;
  bool starred_ = false;
  bool boldOn_ = false;
  bool italicOn_ = false;
  int skipFallback_ = 0;
};

// The signature must be at the very start; leading blanks or a shorter text count as plain.
bool IsRtf(const std::string& text) { return text.compare(0, 5, "{\\rtf") == 0; }

std::string PlainToHtml(const std::string& text) {
  std::string out;
  for (char c : text) {
    // CR is dropped and LF makes the break, so CR LF gives a single one.
    if (c == '\n') out += "<br>\n";
    else if (c != '\r') AppendEscapedBytes(out, std::string(1, c));
  }
  return out;
}

}  // namespace

std::string RtfToHtml(const std::string& rtf) {
  if (!IsRtf(rtf)) return PlainToHtml(rtf);
  return Converter(rtf, true).Run();
}

std::string RtfToPlainText(const std::string& rtf) {
  if (!IsRtf(rtf)) return rtf;
  return Converter(rtf, false).Run();
}
