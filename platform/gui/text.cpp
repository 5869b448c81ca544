/*
 * Converts text one character at a time through rt's code-page tables, picks the program's form of
 * a host path, and builds the messages, tips, fonts and marked rich text used where names or typed
 * text fall outside the code page.
 */
#include "platform/gui/text.h"

#include <QFile>
#include <QList>
#include <QStringList>

#include <filesystem>

#include "platform/rt/code_page.h"
#include "platform/rt/paths.h"

namespace gui {

QString toQString(std::string_view ansi) {
  QString out;
  out.reserve(static_cast<qsizetype>(ansi.size()));
  // Each byte becomes exactly one UTF-16 unit, so the result has as many characters as the input
  // has bytes.
  for (unsigned char c : ansi) out.append(QChar(static_cast<char16_t>(rt::ansiToUnicode(c))));
  return out;
}

std::string fromQString(const QString& text) {
  std::string out;
  out.reserve(static_cast<std::size_t>(text.size()));
  for (QChar ch : text) {
    int byte = rt::unicodeToAnsi(ch.unicode());
    // A negative result means the page has no byte for the character; "?" keeps one byte per
    // character.
    out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
  }
  return out;
}

std::string programPath(const QString& hostPath) {
  const QByteArray host = QFile::encodeName(hostPath);
  if (rt::pageHolds(std::string_view(host.constData(), static_cast<std::size_t>(host.size()))))
    return rt::windowsPath(std::filesystem::path(host.toStdString()));
  return rt::verbatimPath(std::filesystem::path(host.toStdString()));
}

std::string typedTextProblem(std::string_view field, const QString& text, bool secret) {
  QStringList lacking;
  // Works by code point rather than by UTF-16 unit, so a character outside the BMP is named whole
  // and not as two halves; a repeated character is listed once.
  for (const char32_t code : text.toUcs4()) {
    const QString ch = QString::fromUcs4(&code, 1);
    if (rt::unicodeToAnsi(code) < 0 && !lacking.contains(ch)) lacking << ch;
  }
  if (lacking.isEmpty()) return {};
  const QString last = lacking.takeLast();
  // Lacking α, β and γ gives "α, β and γ"; a single lacking character is named alone.
  const QString named = lacking.isEmpty() ? last : lacking.join(", ") + " and " + last;
  const std::string what =
      secret ? std::string(" holds characters") : " holds " + named.toStdString();
  return rt::ansiToUtf8(field) + what +
         " that the program cannot keep: it stores text in the Windows code page 1252 (Western "
         "European letters).";
}

QString unshownNameTip(std::string_view realUtf8) {
  return QString::fromUtf8(realUtf8.data(), static_cast<qsizetype>(realUtf8.size())) +
         QStringLiteral(": the program cannot show this name; the commands act on this file.");
}

QFont unshownNameFont(QFont font) {
  font.setItalic(true);
  return font;
}

QString markedLinesHtml(const QString& text, const std::map<int, QString>& marks) {
  QStringList lines = text.split(QStringLiteral("\r\n"));
  for (int i = 0; i < lines.size(); ++i) {
    // Escaping comes before wrapping, so the <i> tags stay markup while a line's own "<" and "&"
    // show as text.
    lines[i] = lines[i].toHtmlEscaped();
    if (marks.contains(i)) lines[i] = "<i>" + lines[i] + "</i>";
  }
  return "<p style=\"white-space: pre-wrap; margin: 0\">" + lines.join("<br>") + "</p>";
}

QString markTips(const std::map<int, QString>& marks) {
  QStringList tips;
  // The tips come out in line order, since std::map is sorted by line number.
  for (const auto& [line, tip] : marks) tips << tip;
  return tips.join('\n');
}

}  // namespace gui
