#pragma once
// Writes a rich-text document as an RTF file: code page 1252 with escapes for everything
// else, a paragraph per line, bold, italic and underline kept.

#include <string>

class QTextDocument;

namespace gui {

std::string toRtf(const QTextDocument& document);

}  // namespace gui
