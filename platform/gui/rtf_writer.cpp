#include "platform/gui/rtf_writer.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <cstdio>

#include "platform/rt/code_page.h"

namespace gui {
namespace {

// One character of text: RTF's own signs escaped, the page's upper half as \'hh, the rest
// as a Unicode escape with "?" for readers that lack it.
void appendChar(std::string& out, char16_t unit) {
  char escape[16];
  if (unit == '\\' || unit == '{' || unit == '}') {
    out += '\\';
    out += static_cast<char>(unit);
  } else if (unit == '\t') {
    out += "\\tab ";
  } else if (unit == 0x2028 || unit == '\n') {  // a line break inside a paragraph
    out += "\\line ";
  } else if (unit >= 0x20 && unit < 0x80) {
    out += static_cast<char>(unit);
  } else if (unit >= 0x80) {
    const int byte = rt::unicodeToAnsi(unit);
    if (byte >= 0x80)
      std::snprintf(escape, sizeof escape, "\\'%02x", byte);
    else
      std::snprintf(escape, sizeof escape, "\\u%d?", static_cast<int16_t>(unit));
    out += escape;
  }
}

struct Style {
  bool bold = false;
  bool italic = false;
  bool underline = false;
};

// The control words that change the style from `from` to `to`.
std::string switchStyle(const Style& from, const Style& to) {
  std::string out;
  if (from.bold != to.bold) out += to.bold ? "\\b" : "\\b0";
  if (from.italic != to.italic) out += to.italic ? "\\i" : "\\i0";
  if (from.underline != to.underline) out += to.underline ? "\\ul" : "\\ulnone";
  return out.empty() ? out : out + ' ';
}

}  // namespace

std::string toRtf(const QTextDocument& document) {
  const QFont font = document.defaultFont();
  const int halfPoints = font.pointSize() > 0 ? font.pointSize() * 2 : 20;
  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fnil\\fcharset0 ";
  for (QChar c : font.family()) appendChar(out, c.unicode());
  out += ";}}\n\\pard\\f0\\fs" + std::to_string(halfPoints) + ' ';
  Style style;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    if (block != document.begin()) {
      out += switchStyle(style, {}) + "\\par\n";  // each paragraph starts plain
      style = {};
    }
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const QTextCharFormat format = fragment.charFormat();
      const Style next{format.fontWeight() >= QFont::Bold, format.fontItalic(),
                       format.fontUnderline()};
      out += switchStyle(style, next);
      style = next;
      for (QChar c : fragment.text()) appendChar(out, c.unicode());
    }
  }
  return out + "}\n";
}

}  // namespace gui
