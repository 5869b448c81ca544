// A failed FTP or HTTP request leaves one error value: subsystem, method, the name involved,
// the request's code and text, which Error() and ErrorMsg() give as they always did.

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "platform/net/ftp.h"
#include "platform/net/ftp_stream.h"
#include "platform/net/http.h"
#include "platform/rt/paths.h"
#include "tests/support/ftp_server.h"
#include "tests/support/temp_root.h"

namespace net {
namespace {

namespace fs = std::filesystem;

void expectError(const rt::Error& error, const char* subSystem, const char* operation,
                 const std::string& fileName, int code) {
  EXPECT_EQ(error.subSystem, subSystem);
  EXPECT_EQ(error.operation, operation);
  EXPECT_EQ(error.fileName, fileName);
  EXPECT_EQ(error.subCode, code);
  EXPECT_NE(error.genCode, 0);
  EXPECT_FALSE(error.description.empty());
}

TEST(NetError, FtpFailuresNameTheMethodAndTheFile) {
  test::FtpServer server;
  test::TempRoot local;
  local.write(server.root() / "Vorna" / "Town.zip", "12345");
  CFtp ftp;
  ASSERT_TRUE(ftp.ConnectRemote(server.host(), server.user(), server.password(), server.port()));
  EXPECT_EQ(ftp.LastError().genCode, 0);

  EXPECT_FALSE(ftp.GetFile("/Vorna/Missing.zip", local.path() / "Missing.zip"));
  expectError(ftp.LastError(), "FTP", "GetFile", "/Vorna/Missing.zip", CURLE_REMOTE_FILE_NOT_FOUND);
  EXPECT_EQ(ftp.Error(), ftp.LastError().subCode);
  EXPECT_EQ(&ftp.ErrorMsg(), &ftp.LastError().description);

  // A local file that cannot be made is named, not the remote one.
  const fs::path nowhere = local.path() / "no folder" / "Town.zip";
  EXPECT_FALSE(ftp.GetFile("/Vorna/Town.zip", nowhere));
  expectError(ftp.LastError(), "FTP", "GetFile", rt::windowsPath(nowhere), CURLE_WRITE_ERROR);

  EXPECT_FALSE(ftp.RenameFile("/Vorna/Gone.zip", "/Vorna/New.zip"));
  expectError(ftp.LastError(), "FTP", "RenameFile", "/Vorna/Gone.zip", CURLE_QUOTE_ERROR);

  EXPECT_TRUE(ftp.SetCurDir("/Vorna"));  // a success leaves no error
  EXPECT_EQ(ftp.LastError().genCode, 0);
  EXPECT_EQ(ftp.ErrorMsg(), "");

  const auto opened = FtpStream::Open(ftp.Endpoint(), "/Vorna/Missing.zip", FtpAccess::Read);
  EXPECT_FALSE(opened.ok());
  expectError(opened.error(), "FTP", "Open", "/Vorna/Missing.zip", CURLE_REMOTE_FILE_NOT_FOUND);

  CHttp http;
  EXPECT_EQ(http.GetDocument("ftp://" + server.host() + "/x"), "");
  expectError(http.LastError(), "HTTP", "GetDocument", "ftp://" + server.host() + "/x",
              CURLE_UNSUPPORTED_PROTOCOL);
  EXPECT_EQ(http.ErrorMsg(), http.LastError().description);
}

}  // namespace
}  // namespace net
