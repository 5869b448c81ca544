#pragma once
// Texts cross between the program (bytes in the Windows ANSI code page 1252) and Qt (Unicode)
// here only.

#include <QFont>
#include <QString>
#include <map>
#include <string>
#include <string_view>

namespace gui {

QString toQString(std::string_view ansi);
// Characters outside the code page become "?".
std::string fromQString(const QString& text);

// Why text the user typed cannot be kept, naming the characters code page 1252 lacks (those
// of a secret are not named): "<field>: ...", in UTF-8 for TextBox::Unicode; "" when the page
// holds all of it. The field's name is the program's text.
std::string typedTextProblem(std::string_view field, const QString& text, bool secret = false);

// A host file's path, as Qt gives it, as the program names it: rt::windowsPath ("C:\Taxes\...",
// "Z:\tmp\...") where the code page holds it, else rt::verbatimPath, which reaches that very
// file and is never shown.
std::string programPath(const QString& hostPath);

// The tip of a file name the program cannot show ("??????.txt"): its real name, in UTF-8 as
// the host (or a UTF-8 server) holds it, and that the commands act on that file.
QString unshownNameTip(std::string_view realUtf8);
// The font of such a name: `font` in italics.
QFont unshownNameFont(QFont font);

// Lines marked with tips (numbered from 0, lines ending in CR LF): the text as rich text with
// those lines in italics, blanks and breaks kept; and the tips, a line each.
QString markedLinesHtml(const QString& text, const std::map<int, QString>& marks);
QString markTips(const std::map<int, QString>& marks);

}  // namespace gui
