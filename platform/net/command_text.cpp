/*
 * Checks text bound for an FTP command line for control bytes and words the refusal.
 * unfitEndpointField walks the endpoint's fields and the remote name in a fixed order and gives
 * the first that fails, as the user knows it, for unfitValueText to word.
 */
#include "platform/net/command_text.h"

#include <algorithm>
#include <utility>

namespace net {

bool fitsCommand(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    // The cast comes first: a plain char may be signed, and a byte of 0x80 or above would then
    // compare as negative and count as below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

std::string unfitValueText(std::string_view field) {
  return std::string(field) +
         " holds a tab, a line end or another control character, which an FTP command cannot "
         "carry.";
}

std::string unsentValueText(std::string_view field, std::string_view where) {
  return unfitValueText(field) + " Nothing was sent to the server: change it " +
         std::string(where) + ".";
}

std::optional<std::string> unfitEndpointField(const FtpEndpoint& endpoint,
                                              std::string_view wirePath) {
  const std::pair<std::string_view, const char*> values[] = {
      {endpoint.host, "The server address"}, {endpoint.user, "The user name"},
      {endpoint.password, "The password"},   {endpoint.proxy, "The proxy"},
      {wirePath, "The remote name"},
  };
  // The order of the table decides which field is named when several fail: the server address
  // before the remote name.
  for (const auto& [value, field] : values)
    if (!fitsCommand(value)) return field;
  return std::nullopt;
}

}  // namespace net
