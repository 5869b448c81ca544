#pragma once
// Texts cross between the program (bytes in the Windows ANSI code page 1252) and Qt (Unicode)
// here only.

#include <QString>
#include <string>
#include <string_view>

namespace gui {

QString toQString(std::string_view ansi);
// Characters outside the code page become "?".
std::string fromQString(const QString& text);

}  // namespace gui
