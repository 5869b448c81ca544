#include "platform/rt/secret.h"

#include <gtest/gtest.h>

#include "platform/rt/error.h"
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

}  // namespace
