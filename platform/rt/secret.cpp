#include "platform/rt/secret.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/rt/code_page.h"
#include "platform/rt/error.h"
#include "platform/rt/paths.h"

namespace rt {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "enc:";

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Wipes the key when it goes out of scope.
struct KeyHolder {
  Key key{};
  ~KeyHolder() { sodium_memzero(key.data(), key.size()); }
};

[[noreturn]] void fail(int genCode, std::string operation, std::string description,
                       int osCode = 0) {
  Error error;
  error.genCode = genCode;
  error.subSystem = "BASE";
  error.operation = std::move(operation);
  error.description = std::move(description);
  error.fileName = windowsPath(userRoot() / "secret.key");
  error.osCode = osCode;
  raise(std::move(error));
}

void initSodium() {
  if (sodium_init() < 0) fail(EG_UNSUPPORTED, "protect", "the crypto library cannot start");
}

bool readKey(const fs::path& file, Key& key) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return false;
    fail(EG_OPEN, "protect", "the key file cannot be opened", errno);
  }
  ssize_t got = ::read(fd, key.data(), key.size());
  char extra;
  bool exact = got == static_cast<ssize_t>(key.size()) && ::read(fd, &extra, 1) == 0;
  ::close(fd);
  if (!exact) fail(EG_CORRUPTION, "protect", "the key file is damaged");
  return true;
}

// Makes a new key file atomically: written under a temporary name, then linked into place,
// so that two processes never end up with different keys.
void createKey(const fs::path& file, Key& key) {
  fs::create_directories(file.parent_path());
  std::string temp = (file.parent_path() / ".secret.key.XXXXXX").string();
  int fd = ::mkstemp(temp.data());  // mode 0600
  if (fd < 0) fail(EG_CREATE, "protect", "the key file cannot be created", errno);
  crypto_secretbox_keygen(key.data());
  bool ok =
      ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
  ::close(fd);
  int linked = ok ? ::link(temp.c_str(), file.c_str()) : -1;
  int error = errno;
  ::unlink(temp.c_str());
  if (linked != 0 && !(ok && error == EEXIST))
    fail(EG_CREATE, "protect", "the key file cannot be created", error);
  if (linked != 0) readKey(file, key);  // another process was first
}

void loadKey(Key& key, bool create) {
  initSodium();
  fs::path file = userRoot() / "secret.key";
  if (readKey(file, key)) return;
  if (!create) fail(EG_OPEN, "unprotect", "no key to open the protected value", ENOENT);
  createKey(file, key);
}

}  // namespace

std::string protect(std::string_view plain) {
  if (plain.empty()) return {};
  KeyHolder holder;
  loadKey(holder.key, true);
  std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                 plain.size());
  unsigned char* nonce = box.data();
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                        holder.key.data());
  std::string text(sodium_base64_ENCODED_LEN(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), box.data(), box.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(std::strlen(text.c_str()));
  return std::string(kPrefix) + text;
}

std::string unprotect(std::string_view stored) {
  if (!stored.starts_with(kPrefix)) return std::string(stored);
  stored.remove_prefix(kPrefix.size());
  initSodium();
  std::vector<unsigned char> box(stored.size());
  std::size_t length = 0;
  if (sodium_base642bin(box.data(), box.size(), stored.data(), stored.size(), nullptr, &length,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
    fail(EG_CORRUPTION, "unprotect", "the protected value is damaged");
  KeyHolder holder;
  loadKey(holder.key, false);
  std::string plain(length - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  if (crypto_secretbox_open_easy(
          reinterpret_cast<unsigned char*>(plain.data()), box.data() + crypto_secretbox_NONCEBYTES,
          length - crypto_secretbox_NONCEBYTES, box.data(), holder.key.data()) != 0)
    fail(EG_CORRUPTION, "unprotect", "the protected value cannot be opened with this key");
  return plain;
}

}  // namespace rt
