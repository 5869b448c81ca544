#include "platform/gui/text.h"

#include "platform/rt/code_page.h"

namespace gui {

QString toQString(std::string_view ansi) {
  QString out;
  out.reserve(static_cast<qsizetype>(ansi.size()));
  for (unsigned char c : ansi) out.append(QChar(static_cast<char16_t>(rt::ansiToUnicode(c))));
  return out;
}

std::string fromQString(const QString& text) {
  std::string out;
  out.reserve(static_cast<std::size_t>(text.size()));
  for (QChar ch : text) {
    int byte = rt::unicodeToAnsi(ch.unicode());
    out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
  }
  return out;
}

}  // namespace gui
