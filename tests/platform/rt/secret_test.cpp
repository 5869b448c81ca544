#include "platform/rt/secret.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>

#include "platform/rt/error.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_root.h"

namespace fs = std::filesystem;

namespace {

TEST(Secret, ProtectedValuesRoundTripUnderAPrivateKey) {
  test::TempRoot root;
  for (std::string plain :
       {std::string("s3cret pass"), std::string(200, 'x'), std::string("caf\xe9\0=\r\n", 8)}) {
    std::string stored = rt::protect(plain);
    EXPECT_TRUE(stored.starts_with("enc:"));
    EXPECT_EQ(stored.find(plain), std::string::npos);
    EXPECT_EQ(stored.find_first_of(std::string("\r\n\0", 3)), std::string::npos);
    EXPECT_NE(rt::protect(plain), stored);  // a fresh nonce each time
    EXPECT_EQ(rt::unprotect(stored), plain);
  }
  fs::path key = root.path() / "secret.key";
  EXPECT_EQ(fs::status(key).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(rt::protect(""), "");
}

TEST(Secret, PlainValuesStillRead) {
  test::TempRoot root;
  EXPECT_EQ(rt::unprotect("old plain password"), "old plain password");
  EXPECT_EQ(rt::unprotect(""), "");
  EXPECT_FALSE(fs::exists(root.path() / "secret.key"));
}

TEST(Secret, DamagedValuesOrAnotherKeyRaise) {
  test::TempRoot root;
  std::string stored = rt::protect("pw");
  std::string tampered = stored;
  tampered[10] = tampered[10] == 'A' ? 'B' : 'A';
  EXPECT_THROW(rt::unprotect(tampered), rt::RuntimeError);
  EXPECT_THROW(rt::unprotect("enc:not base64!"), rt::RuntimeError);
  EXPECT_THROW(rt::unprotect("enc:QUJD"), rt::RuntimeError);

  fs::remove(root.path() / "secret.key");
  EXPECT_THROW(rt::unprotect(stored), rt::RuntimeError);  // no key: not made on reading
  rt::protect("other");                                   // a new key ...
  try {
    rt::unprotect(stored);
    FAIL() << "opened with another key";
  } catch (const rt::RuntimeError& e) {
    EXPECT_EQ(std::string(e.what()).find("pw"), std::string::npos);
  }
}

// The key file is named as the program names files, in its code page: a folder "Mid…dleton"
// is not shown as "Midâ€¦dleton".
TEST(Secret, AKeyFileThatCannotBeMadeIsNamedInTheCodePage) {
  test::TempRoot root;
  const fs::path folder = root.path() / "Mid\u2026dleton";
  fs::create_directories(folder / "secret.key");  // a folder where the key file goes
  setenv("TAXSYNC_ROOT", folder.c_str(), 1);
  try {
    rt::protect("pw");
    FAIL() << "protected without a key file";
  } catch (const rt::RuntimeError& e) {
    EXPECT_TRUE(
        e.error().fileName.ends_with("Mid\x85"
                                     "dleton\\secret.key"))
        << e.error().fileName;
  }
}

// A key file of another length than a key's is damaged: nothing is protected with it until a
// new key takes its place, and what the old key protected no longer opens.
TEST(Secret, ADamagedKeyIsToldAndReplacedOnlyWhenAsked) {
  test::TempRoot root;
  EXPECT_EQ(rt::keyState(), rt::KeyState::Missing);
  const std::string stored = rt::protect("pw");
  EXPECT_TRUE(rt::isProtected(stored));
  EXPECT_FALSE(rt::isProtected("pw"));
  EXPECT_EQ(rt::keyState(), rt::KeyState::Whole);
  rt::makeNewKey();  // a whole key stays
  EXPECT_EQ(rt::unprotect(stored), "pw");

  const fs::path key = root.path() / "secret.key";
  EXPECT_EQ(rt::keyFile(), key);
  root.write(key, "12345");
  EXPECT_EQ(rt::keyState(), rt::KeyState::Damaged);
  EXPECT_THROW(rt::protect("new"), rt::RuntimeError);
  EXPECT_EQ(test::readFile(key), "12345");

  rt::makeNewKey();
  EXPECT_EQ(rt::keyState(), rt::KeyState::Whole);
  EXPECT_EQ(fs::status(key).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(rt::unprotect(rt::protect("new")), "new");
  EXPECT_THROW(rt::unprotect(stored), rt::RuntimeError);
  for (const auto& entry : fs::directory_iterator(root.path()))  // no working file left
    EXPECT_FALSE(entry.path().filename().string().starts_with(".secret.key")) << entry.path();

  fs::remove(key);
  rt::makeNewKey();
  EXPECT_EQ(rt::keyState(), rt::KeyState::Whole);
}

// Whatever stands in the key file's place, the key is read from a plain file only and never
// waited for: a named pipe nobody writes to, a folder, a socket and a symbolic link (also one
// to a whole key) are told by their kind; nothing is protected or opened with them, no new
// key takes their place, and they stay as they were. Each runs in another process, bounded:
// an open that waits on the pipe never returns.
TEST(Secret, WhatStandsInTheKeysPlaceIsToldAndLeftAsItIs) {
  test::TempRoot root;
  const fs::path key = root.path() / "secret.key";
  const std::string stored = rt::protect("pw");
  const fs::path whole = root.path() / "whole.key";
  fs::rename(key, whole);
  const auto makeSocket = [&] {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(key.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, key.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  };
  const struct {
    const char* kind;
    std::function<void()> make;
    rt::KeyState state;
  } cases[] = {
      {"named pipe", [&] { ASSERT_EQ(::mkfifo(key.c_str(), 0600), 0); }, rt::KeyState::Pipe},
      {"folder", [&] { fs::create_directory(key); }, rt::KeyState::Folder},
      {"socket", makeSocket, rt::KeyState::Special},
      {"link to a whole key", [&] { fs::create_symlink(whole, key); }, rt::KeyState::Link},
      {"link to nothing", [&] { fs::create_symlink(root.path() / "gone", key); },
       rt::KeyState::Link},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    c.make();
    const fs::file_type type = fs::symlink_status(key).type();
    test::ChildProcess child([&](test::ChildProcess::Link& test) {
      const auto outcome = [](const std::function<void()>& call) -> std::string {
        try {
          call();
          return "done";
        } catch (const rt::RuntimeError& e) {
          return e.error().fileName.ends_with("\\secret.key") ? "refused" : "refused unnamed";
        }
      };
      test.send(std::to_string(static_cast<int>(rt::keyState())));
      test.send(outcome([&] { rt::unprotect(stored); }) + " " +
                outcome([] { rt::protect("new"); }) + " " + outcome([] { rt::makeNewKey(); }));
      return 0;
    });
    const std::optional<std::string> state = child.readLine(std::chrono::seconds(5));
    if (!state) {
      child.kill();
      ADD_FAILURE() << "the key file's reader waits";
    } else {
      EXPECT_EQ(*state, std::to_string(static_cast<int>(c.state)));
      EXPECT_EQ(child.readLine(), "refused refused refused");
      EXPECT_EQ(child.finish(), 0);
    }
    EXPECT_EQ(fs::symlink_status(key).type(), type);
    fs::remove(key);
  }
  EXPECT_EQ(test::readFile(whole).size(), 32u);
}

}  // namespace
