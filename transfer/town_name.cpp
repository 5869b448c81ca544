#include "transfer/town_name.h"

#include <array>
#include <string>
#include <utility>

#include "platform/rt/strings.h"

namespace transfer {
namespace {

constexpr std::string_view kNotInWindowsNames = "\\/:*?\"<>|";

bool isControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

// The town as a message quotes it: control characters become "?".
std::string quoted(std::string_view town) {
  std::string text(town);
  for (char& c : text)
    if (isControl(c)) c = '?';
  return "\"" + text + "\"";
}

// The digits Windows keeps after COM and LPT: 0 to 9 and the superscripts \xB9, \xB2 and
// \xB3 of code page 1252, which it reads as 1, 2 and 3.
bool isPortDigit(char c) {
  return (c >= '0' && c <= '9') || c == '\xB9' || c == '\xB2' || c == '\xB3';
}

// Whether Windows keeps the name for a device: its part before the first "." (without
// final blanks) is CON, PRN, AUX, NUL, or COM or LPT with a port digit, in any case.
bool isDeviceName(std::string_view name) {
  static constexpr std::array<std::string_view, 4> kDevices = {"CON", "PRN", "AUX", "NUL"};
  const std::string base = rt::Upper(rt::RTrim(name.substr(0, name.find('.'))));
  for (std::string_view device : kDevices)
    if (base == device) return true;
  return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
         isPortDigit(base[3]);
}

// Why the town cannot name the archive; "" when it can.
std::string problem(std::string_view town) {
  const std::string archive = " the town's archive file " + quoted(std::string(town) + ".zip");
  if (rt::AllTrim(town).empty())
    return "The Municipal Name is empty: it names the town's archive file.";
  if (town == "." || town == "..")
    return "The Municipal Name " + quoted(town) + " cannot name the town's archive file.";
  for (char c : town) {
    if (isControl(c))
      return "The Municipal Name " + quoted(town) +
             " holds a control character, which a file name cannot hold: it names" + archive + ".";
    if (kNotInWindowsNames.find(c) != std::string_view::npos)
      return "The Municipal Name " + quoted(town) + " holds " + std::string(1, c) +
             ", which Windows file names cannot hold: it names" + archive +
             " on every office's machine.";
  }
  if (isDeviceName(town))
    return "The Municipal Name " + quoted(town) + " is a name Windows keeps for a device, so" +
           archive + " could not be kept on the offices' Windows machines.";
  return {};
}

}  // namespace

rt::Result<> checkTownName(std::string_view town) {
  if (std::string why = problem(town); !why.empty())
    return rt::makeError(rt::EG_ARG, "BASE", "checkTownName", std::move(why));
  return {};
}

}  // namespace transfer
