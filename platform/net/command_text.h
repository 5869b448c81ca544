#pragma once
// What may travel inside an FTP command. A line end would end the command early and make the
// rest of the value a command of its own on the server; other control characters have no
// place in a command either. Every session refuses such a value before it sends anything.

#include <optional>
#include <string>
#include <string_view>

#include "platform/net/ftp_curl.h"

namespace net {

// Whether the text holds no control character (a byte below 0x20, or 0x7f).
bool fitsCommand(std::string_view text);

// Why a value of that field (named as the user knows it: "The password") is refused, without
// the value.
std::string unfitValueText(std::string_view field);

// unfitValueText for a value refused before anything was sent, with where the user changes
// it ("under File Setup").
std::string unsentValueText(std::string_view field, std::string_view where);

// The first of the endpoint's server, user, password and proxy (and the remote path in the
// server's bytes) that does not fit a command, named as unfitValueText takes it; none when
// all fit.
std::optional<std::string> unfitEndpointField(const FtpEndpoint& endpoint,
                                              std::string_view wirePath = {});

}  // namespace net
