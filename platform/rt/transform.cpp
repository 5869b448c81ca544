/*
 * Formats values through a picture string. parse splits the picture into function letters and a
 * template, and Transform then dispatches on the value's type. Numbers either take Str's default
 * layout or have their digits laid into the template by numberInMask; the zero-blanking and
 * left-justifying letters are applied afterwards. Text is copied byte by byte into the template's
 * slots. Dates ignore the picture, and logic values only check whether the template starts with Y.
 */
#include "platform/rt/transform.h"

#include <cctype>

#include "platform/rt/dates.h"
#include "platform/rt/error.h"
#include "platform/rt/locale.h"
#include "platform/rt/numbers.h"
#include "platform/rt/strings.h"

namespace rt {
namespace {

struct Picture {
  std::string functions;  // upper-case letters after "@"
  std::string mask;       // the template
  bool has(char f) const { return functions.find(f) != std::string::npos; }
};

// A picture without a leading "@" is all template. Otherwise the letters run from after "@" up to
// the first blank and are upper-cased, and the template is whatever follows that blank; with no
// blank the template stays empty. For example, "@z 999.99" gives functions "Z" and mask "999.99".
Picture parse(std::string_view picture) {
  Picture p;
  if (!picture.starts_with('@')) {
    p.mask = picture;
    return p;
  }
  const std::size_t blank = picture.find(' ');
  p.functions =
      Upper(picture.substr(1, blank == std::string_view::npos ? picture.npos : blank - 1));
  if (blank != std::string_view::npos) p.mask = picture.substr(blank + 1);
  return p;
}

bool isDigitSlot(char c) {
  return c == '9' || c == '#';
}

// The digits of Str() laid into the template from the decimal point outward; a ',' shows
// only between digits; the sign goes just before the first digit. Overflow fills the digit
// slots and commas with "*".
std::string numberInMask(const Value& number, const std::string& mask, char thousands,
                         char decimal) {
  const std::size_t point = mask.find('.');
  const std::size_t wholeEnd = point == std::string::npos ? mask.size() : point;
  int decimals = 0;
  // The number of decimals shown equals the number of digit slots after the point; "9,999.99" has
  // two.
  for (std::size_t i = wholeEnd; i < mask.size(); ++i) decimals += isDigitSlot(mask[i]);
  bool wholeSlots = false;
  for (std::size_t i = 0; i < wholeEnd; ++i) wholeSlots |= isDigitSlot(mask[i]);
  // Str is called with a wide field and '.' as its point so that its text can be split at the
  // point here; AllTrim strips the padding.
  const std::string text = AllTrim(Str(number, decimals + 22, decimals, '.'));
  const std::size_t textPoint = text.find('.');
  std::string whole = text.substr(0, textPoint);
  const bool negative = !whole.empty() && whole[0] == '-';
  if (negative) whole.erase(0, 1);
  if (whole == "0" && !wholeSlots) whole.clear();  // ".50" where only decimal slots exist
  std::string out = mask;
  // Fraction: slots after the point, left to right.
  std::size_t next = textPoint == std::string::npos ? text.size() : textPoint + 1;
  // Fraction digits fill their slots left to right and are padded with '0' once the text runs out.
  // The point slot takes the separator passed in.
  for (std::size_t i = wholeEnd; i < mask.size(); ++i) {
    if (i == point)
      out[i] = decimal;
    else if (isDigitSlot(mask[i]))
      out[i] = next < text.size() ? text[next++] : '0';
  }
  // Whole part: slots before the point, right to left; the sign just left of the digits.
  std::size_t left = whole.size();
  std::size_t first = wholeEnd;  // the leftmost digit shown
  // The walk goes right to left so that the ones digit lands nearest the point. A comma shows the
  // thousands separator only while digits remain to be placed to its left; otherwise it becomes a
  // blank. For example, 1234.5 in "9,999.99" gives "1,234.50".
  for (std::size_t i = wholeEnd; i-- > 0;) {
    if (isDigitSlot(mask[i])) {
      out[i] = left > 0 ? whole[--left] : ' ';
      if (out[i] != ' ') first = i;
    } else if (mask[i] == ',') {
      out[i] = left > 0 ? thousands : ' ';
    }
  }
  // A minus sign needs a blank slot just left of the leftmost digit shown. For example, -5 in
  // "999" gives "  5" and then " -5". If the digits reach column 0, or no blank lies there, the
  // sign does not fit.
  const bool signFits = !negative || (first > 0 && out[first - 1] == ' ');
  if (negative && signFits) out[first - 1] = '-';
  // Digits left over, or a sign with no room, turn every digit slot and every comma of the whole
  // part into '*'. For example, 12345 in "999" leaves two digits unplaced and gives "***".
  if (left > 0 || !signFits) {
    for (std::size_t i = 0; i < mask.size(); ++i)
      if (isDigitSlot(mask[i]) || (mask[i] == ',' && i < wholeEnd)) out[i] = '*';
  }
  return out;
}

std::string formatNumber(const Value& number, const Picture& p) {
  const Locale locale = currentLocale();
  // "@E" forces '.' for thousands and ',' for the decimal point whatever the locale says. Without
  // a template, the number uses Str's default length at its own decimals.
  const bool european = p.has('E');
  const char thousands = european ? '.' : locale.thousandsSeparator;
  const char decimal = european ? ',' : locale.decimalSeparator;
  std::string out = p.mask.empty()
                        ? Str(number, defaultStrLength(number), number.decimals(), decimal)
                        : numberInMask(number, p.mask, thousands, decimal);
  // "@Z" returns blanks of the same width for zero. "@B" moves leading blanks to the right and
  // keeps the width.
  if (p.has('Z') && number.number() == 0) return Space(Len(out));
  if (p.has('B')) return PadR(LTrim(out), Len(out));
  return out;
}

// Each template character consumes one byte of text, or a blank once the text runs out. Slot
// letters match in either case. A '!' slot upper-cases its byte, and a '!' among the function
// letters upper-cases every data slot. For example, "abc" through "@R X-X" gives "a-b", while
// "X-X" without R gives "a-c".
std::string formatText(const std::string& text, const Picture& p) {
  const bool upper = p.has('!');
  if (p.mask.empty()) return upper ? Upper(text) : text;
  const bool insert = p.has('R');
  std::string out;
  std::size_t next = 0;
  for (char slot : p.mask) {
    const char c = next < text.size() ? text[next] : ' ';
    switch (std::toupper(static_cast<unsigned char>(slot))) {
      case '!':
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        ++next;
        break;
      case '9':
      case '#':
      case 'X':
      case 'A':
      case 'N':
        out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        ++next;
        break;
      default:  // a literal: inserted with "@R", otherwise shown in place of the text's byte
        out += slot;
        next += !insert;
    }
  }
  return out;
}

}  // namespace

// Nil gives an empty string. A logic value shows Y/N when the template starts with Y or y, and T/F
// otherwise. Symbols, arrays, blocks and objects raise an argument error that names their type
// letter.
std::string Transform(const Value& value, std::string_view picture) {
  const Picture p = parse(picture);
  switch (value.type()) {
    case ValueType::Nil:
      return {};
    case ValueType::Integer:
    case ValueType::Float:
      return formatNumber(value, p);
    case ValueType::String:
      return formatText(value.string(), p);
    case ValueType::Date:
      return DToC(value.date());
    case ValueType::Logic:
      return p.mask.starts_with('Y') || p.mask.starts_with('y')
                 ? std::string(value.logic() ? "Y" : "N")
                 : std::string(value.logic() ? "T" : "F");
    default:
      raise(EG_ARG, "BASE", "Transform",
            "argument error: a value of type " + std::string(1, value.typeLetter()) +
                " has no picture form");
  }
}

}  // namespace rt
