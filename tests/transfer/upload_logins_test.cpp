// A refusal is an answer, not a cut: the one upload every road takes, and a download, log in
// once against vsftpd set up to refuse commands, whatever they end in.

#include <gtest/gtest.h>

#include "platform/net/ftp.h"
#include "tests/support/temp_root.h"
#include "tests/support/vsftpd_server.h"
#include "transfer/transfer_policy.h"

namespace {

namespace fs = std::filesystem;

TEST(UploadLogins, OneLoginAnUploadWhateverTheServerRefuses) {
  transfer::SetRetryPause(std::chrono::milliseconds(10));
  const struct {
    const char* denied;
    bool sent;
    const char* archive;  // what the server then holds under the archive's name
  } setups[] = {
      {"", true, "new"},
      {"RNTO", true, "new"},       // stored under its own name once the old one is gone
      {"RNTO,DELE", true, "new"},  // stored over its name: the account neither renames nor deletes
      {"RNFR,RNTO,DELE", true, "new"},
  };
  for (const auto& setup : setups) {
    SCOPED_TRACE(setup.denied);
    test::TempRoot local;
    const fs::path archive = local.write(local.path() / "Middleton.zip", "new");
    test::VsftpdServer server(
        *setup.denied ? std::vector<std::string>{std::string("cmds_denied=") + setup.denied}
                      : std::vector<std::string>{});
    const fs::path vorna = server.writableFolder("Vorna");
    server.writeOwnFile(vorna / "Middleton.zip", "old");
    net::CFtp ftp;
    ASSERT_TRUE(ftp.ConnectRemote(server.host(), server.user(), server.password(), server.port()));
    const rt::Result<std::string> sent =
        transfer::UploadReplacing(transfer::RemoteFilesOf(ftp), archive, "/Vorna/Middleton.zip");
    EXPECT_EQ(sent.ok(), setup.sent) << (sent.ok() ? "" : sent.error().description);
    EXPECT_EQ(test::readFile(vorna / "Middleton.zip"), setup.archive);
    EXPECT_EQ(server.logins(), 1);
  }
}

TEST(UploadLogins, OneLoginADownloadWithoutSizeOrDate) {
  test::TempRoot local;
  test::VsftpdServer server({"cmds_denied=SIZE,MDTM"});
  local.write(server.writableFolder("Vorna") / "Middleton.zip", "archive");
  net::CFtp ftp;
  ASSERT_TRUE(ftp.ConnectRemote(server.host(), server.user(), server.password(), server.port()));
  const auto listing = ftp.Directory("/Vorna/*.zip");
  ASSERT_EQ(listing.size(), 1u);
  EXPECT_TRUE(
      ftp.GetFile("/Vorna/Middleton.zip", local.path() / "Middleton.zip", {}, listing[0].size))
      << ftp.ErrorMsg();
  EXPECT_EQ(test::readFile(local.path() / "Middleton.zip"), "archive");
  EXPECT_EQ(server.logins(), 1);
}

}  // namespace
