#include "platform/rt/secret.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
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
  error.fileName = windowsPath(keyFile());
  error.osCode = osCode;
  raise(std::move(error));
}

void initSodium() {
  if (sodium_init() < 0) fail(EG_UNSUPPORTED, "protect", "the crypto library cannot start");
}

// What holds the key file's name, by its type: Whole for a plain file.
KeyState kindOf(mode_t mode) {
  if (S_ISREG(mode)) return KeyState::Whole;
  if (S_ISDIR(mode)) return KeyState::Folder;
  if (S_ISLNK(mode)) return KeyState::Link;
  if (S_ISFIFO(mode)) return KeyState::Pipe;
  return KeyState::Special;
}

// Raises for something other than a plain file in the key file's place.
[[noreturn]] void failInTheWay(KeyState state, const char* operation) {
  switch (state) {
    case KeyState::Folder:
      fail(EG_OPEN, operation, "a folder stands in the key file's place", EISDIR);
    case KeyState::Link:
      fail(EG_OPEN, operation, "the key file is a symbolic link, which is not followed", ELOOP);
    case KeyState::Pipe:
      fail(EG_OPEN, operation, "a named pipe stands in the key file's place");
    default:
      fail(EG_OPEN, operation, "a device or a socket stands in the key file's place");
  }
}

// Reads the key from a plain file only: without following a symbolic link, and without
// waiting on a pipe or a device (opened non-blocking, then judged by its type). A file that
// does not hold a key's length of bytes is damaged.
KeyState readKey(const fs::path& file, Key& key) {
  struct stat st {};
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT) return KeyState::Missing;
    // A link (ELOOP) or a socket (ENXIO) is not opened; an unreadable file is a failure.
    if (::lstat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return kindOf(st.st_mode);
    fail(EG_OPEN, "protect", "the key file cannot be opened", error);
  }
  const bool stated = ::fstat(fd, &st) == 0;
  const int error = errno;
  if (!stated || !S_ISREG(st.st_mode)) {
    ::close(fd);
    if (!stated) fail(EG_OPEN, "protect", "the key file cannot be opened", error);
    return kindOf(st.st_mode);
  }
  ssize_t got = ::read(fd, key.data(), key.size());
  char extra;
  bool exact = got == static_cast<ssize_t>(key.size()) && ::read(fd, &extra, 1) == 0;
  ::close(fd);
  return exact ? KeyState::Whole : KeyState::Damaged;
}

// Writes a new key to a new file beside `file` (mode 0600) and gives that file's name.
std::string writeNewKey(const fs::path& file, Key& key) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  std::string temp = (file.parent_path() / ".secret.key.XXXXXX").string();
  int fd = ::mkstemp(temp.data());
  if (fd < 0) fail(EG_CREATE, "protect", "the key file cannot be created", errno);
  crypto_secretbox_keygen(key.data());
  bool ok =
      ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
  const int error = errno;
  ::close(fd);
  if (ok) return temp;
  ::unlink(temp.c_str());
  fail(EG_CREATE, "protect", "the key file cannot be created", error);
}

// Makes the missing key file atomically: linked into place, so that two processes never end
// up with different keys.
void createKey(const fs::path& file, Key& key) {
  const std::string temp = writeNewKey(file, key);
  int linked = ::link(temp.c_str(), file.c_str());
  int error = errno;
  ::unlink(temp.c_str());
  if (linked != 0 && error != EEXIST)
    fail(EG_CREATE, "protect", "the key file cannot be created", error);
  if (linked == 0) return;
  switch (const KeyState state = readKey(file, key)) {  // another process was first
    case KeyState::Whole:
      return;
    case KeyState::Damaged:
    case KeyState::Missing:
      fail(EG_CORRUPTION, "protect", "the key file is damaged");
    default:
      failInTheWay(state, "protect");
  }
}

void loadKey(Key& key, bool create) {
  initSodium();
  const fs::path file = keyFile();
  const char* operation = create ? "protect" : "unprotect";
  switch (const KeyState state = readKey(file, key)) {
    case KeyState::Whole:
      return;
    case KeyState::Damaged:
      fail(EG_CORRUPTION, operation, "the key file is damaged");
    case KeyState::Missing:
      if (!create) fail(EG_OPEN, operation, "no key to open the protected value", ENOENT);
      createKey(file, key);
      return;
    default:
      failInTheWay(state, operation);
  }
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
  if (!isProtected(stored)) return std::string(stored);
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

bool isProtected(std::string_view stored) {
  return stored.starts_with(kPrefix);
}

fs::path keyFile() {
  return userRoot() / "secret.key";
}

KeyState keyState() {
  KeyHolder holder;
  return readKey(keyFile(), holder.key);
}

void makeNewKey() {
  initSodium();
  const fs::path file = keyFile();
  KeyHolder holder;
  switch (const KeyState state = readKey(file, holder.key)) {
    case KeyState::Whole:  // another process put a new one there first
      return;
    case KeyState::Missing:
      createKey(file, holder.key);
      return;
    case KeyState::Damaged:
      break;
    default:  // never put in the place of what the user keeps there
      failInTheWay(state, "protect");
  }
  const std::string temp = writeNewKey(file, holder.key);
  if (::rename(temp.c_str(), file.c_str()) == 0) return;
  const int error = errno;
  ::unlink(temp.c_str());
  fail(EG_CREATE, "protect", "the key file cannot be replaced", error);
}

}  // namespace rt
