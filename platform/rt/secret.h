#pragma once
// Secrets (passwords) kept protected in settings files: "enc:" + base64 of nonce and
// ciphertext (libsodium secretbox) under a per-user key in $TAXSYNC_ROOT/secret.key
// (mode 0600, made on first use). Never log or show the plain text.

#include <string>
#include <string_view>

namespace rt {

// Text safe to store; an empty secret stays empty.
std::string protect(std::string_view plain);
// The secret; a value without the "enc:" prefix is taken as plain text. Raises
// rt::RuntimeError when a protected value cannot be opened (other key, damaged text).
std::string unprotect(std::string_view stored);

}  // namespace rt
