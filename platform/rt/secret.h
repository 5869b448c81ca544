#pragma once
// Secrets (passwords) kept protected in settings files: "enc:" + base64 of nonce and
// ciphertext (libsodium secretbox) under a per-user key in $TAXSYNC_ROOT/secret.key
// (mode 0600, made on first use). Never log or show the plain text.

#include <filesystem>
#include <string>
#include <string_view>

namespace rt {

// Text safe to store; an empty secret stays empty. Raises rt::RuntimeError when the key file
// is damaged or cannot be read or made.
std::string protect(std::string_view plain);
// The secret; a value without the "enc:" prefix is taken as plain text. Raises
// rt::RuntimeError when a protected value cannot be opened (other key, damaged text).
std::string unprotect(std::string_view stored);
// Whether a stored value is in the protected form.
bool isProtected(std::string_view stored);

// The key file. Its key is read from a plain file only: never through a symbolic link, and
// never waited for (a named pipe or a device in its place is not opened for reading).
std::filesystem::path keyFile();
// What the key file's name holds: a key, nothing, a file without a key's length, or what
// stands there in place of a plain file (a folder; a symbolic link; a named pipe; a device
// or a socket). The last four protect and open nothing, and no new key replaces them.
enum class KeyState { Whole, Missing, Damaged, Folder, Link, Pipe, Special };
// What the key file holds now. Raises rt::RuntimeError when it cannot be read.
KeyState keyState();
// Puts a new key in the place of a damaged or missing one: what was protected with the old
// key can no longer be opened. Raises rt::RuntimeError when it cannot be made, or when
// something other than a plain file holds the name.
void makeNewKey();

}  // namespace rt
