/*
 * Tests the FTP session class against fixed tables and a local test server. It covers the status
 * texts reported through the owner's FTPStatus for each numeric status, the mapping of libcurl
 * failure codes to the program's own codes, and the wording of failure and error texts. It also
 * checks the order of status texts each session call produces, and the arguments an HTTP session
 * keeps.
 */
#include "transfer/ftp_client/my_ftp.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <QWidget>

#include "platform/gui/window.h"
#include "tests/support/ftp_server.h"
#include "transfer/ftp_client/my_http.h"

namespace transfer {
namespace {

// Keeps every status text in arrival order, so a test can compare the whole sequence a call
// produced.
struct StatusRecorder : FtpStatusLine {
  void FTPStatus(const std::string& text) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

TEST(MyFtp, StatusCodesHaveTheirTexts) {
  // The expected texts are checked verbatim. Codes not in the mapping, here 0 and 999, all give
  // the same fallback text.
  const std::pair<int, const char*> table[] = {
      {10, "Resolving Name ... "},
      {11, "Name resolved"},
      {20, "Connecting to Server ... "},
      {21, "Connected to Server"},
      {30, "Sending Request ... "},
      {31, "Request sent"},
      {40, "Receiving response ..."},
      {41, "Response received"},
      {42, "CTL Response received"},
      {43, "Prefetch"},
      {50, "Closing Connection ..."},
      {51, "Connection closed"},
      {60, "Handle created"},
      {70, "Closing handle ..."},
      {100, "Request complete"},
      {110, "Redirect"},
      {0, "Unkown FTP Status"},
      {999, "Unkown FTP Status"},
  };
  StatusRecorder owner;
  MyFtp session(&owner, "agent");
  for (const auto& [code, text] : table) {
    // Each call reports exactly one text to the owner, so the last recorded text is the one for
    // this code.
    session.InternetStatus(code);
    EXPECT_EQ(owner.texts.back(), text) << code;
  }
  EXPECT_EQ(session.Owner(), &owner);
  EXPECT_EQ(session.Agent(), "agent");
}

// A box's caption gives the program's code of a failure's kind, never the library's number.
TEST(MyFtp, FailuresHaveTheProgramsCodes) {
  // Several library codes share one program code, 0 stays 0, and kInvalidOperation passes through
  // unchanged.
  const std::pair<int, int> table[] = {{0, 0},
                                       {CURLE_LOGIN_DENIED, 12015},
                                       {CURLE_QUOTE_ERROR, 12003},
                                       {CURLE_REMOTE_FILE_NOT_FOUND, 12003},
                                       {CURLE_PARTIAL_FILE, 12030},
                                       {CURLE_RECV_ERROR, 12030},
                                       {CURLE_WRITE_ERROR, kInvalidOperation},
                                       {CURLE_OPERATION_TIMEDOUT, 12002},
                                       {CURLE_COULDNT_CONNECT, 12029},
                                       {CURLE_COULDNT_RESOLVE_HOST, 12007},
                                       {CURLE_URL_MALFORMAT, 12005},
                                       {kInvalidOperation, kInvalidOperation}};
  // Compares each library code in the table with the program code ProgramErrorCode gives for it.
  for (const auto& [library, program] : table) EXPECT_EQ(ProgramErrorCode(library), program);
}

// Every box names the action and the file, then why; a text naming its own action stays.
TEST(MyFtp, FailureTextsNameTheAction) {
  // Builds a read failure in the "FTP" group for the file drop.zip, varying only the operation and
  // the description.
  const auto error = [](const char* operation, const char* description) {
    return rt::makeError(rt::EG_READ, "FTP", operation, description, "drop.zip");
  };
  // GetFile becomes "Could not receive" and DeleteFile becomes "Could not delete". A description
  // starting "The" is lowered to "the", while one starting with a reply number is kept as is.
  const std::pair<rt::Error, std::string> table[] = {
      {error("GetFile", "The connection closed after 2 of the 5 bytes it listed for drop.zip"),
       "Could not receive drop.zip: the connection closed after 2 of the 5 bytes it listed for "
       "drop.zip"},
      {error("DeleteFile", "550 No such file."), "Could not delete drop.zip: 550 No such file."},
      {error("GetFile", "the connection to the server closed"),
       "Could not receive drop.zip: the connection to the server closed"},
      {error("GetFile", "Cannot write C:\\Work\\drop.zip: Is a directory"),
       "Cannot write C:\\Work\\drop.zip: Is a directory"}};
  for (const auto& [failure, text] : table) EXPECT_EQ(FailureText(failure), text);
}

TEST(MyFtp, ErrorTextsComeFromLibcurlOrNameTheCode) {
  // Zero gives an empty text and a libcurl code gives libcurl's own text. Any other code is
  // written as an unsigned decimal, so 0xFFFFFFFF shows as 4294967295, not a negative number.
  EXPECT_EQ(FtpErrorText(0), "");
  EXPECT_EQ(FtpErrorText(CURLE_PARTIAL_FILE), curl_easy_strerror(CURLE_PARTIAL_FILE));
  EXPECT_EQ(FtpErrorText(12016), "Internet Error 12016");
  EXPECT_EQ(FtpErrorText(2147483648u), "Internet Error 2147483648");
  EXPECT_EQ(FtpErrorText(0xFFFFFFFFu), "Internet Error 4294967295");
}

TEST(MyFtp, EveryStepOfTheSessionReachesTheStatusLine) {
  test::FtpServer server;
  StatusRecorder owner;
  MyFtp session(&owner, "agent");
  // The malformed address fails before any status text reaches the owner. Its code is the program
  // code mapped from CURLE_URL_MALFORMAT in the table above.
  EXPECT_FALSE(session.ConnectRemote("bad host:x", server.user(), server.password()));
  EXPECT_EQ(session.Error(), 12005);  // the program's code of a malformed address
  EXPECT_TRUE(owner.texts.empty());

  ASSERT_TRUE(session.ConnectRemote(server.host() + ":" + std::to_string(server.port()),
                                    server.user(), server.password()))
      << session.ErrorMsg();
  // A successful connect reports exactly these two texts.
  EXPECT_EQ(owner.texts,
            (std::vector<std::string>{"Connecting to Server ... ", "Connected to Server"}));
  owner.texts.clear();
  // A delete the server refuses still reports both texts, and its code matches the one the table
  // gives for a remote refusal.
  EXPECT_FALSE(session.DeleteFile("missing.txt"));
  EXPECT_EQ(session.Error(), 12003);  // the server refused
  EXPECT_EQ(owner.texts, (std::vector<std::string>{"Sending Request ... ", "Request complete"}));
  // A successful call resets the stored error to 0.
  EXPECT_TRUE(session.CreateDir("made"));
  EXPECT_EQ(session.Error(), 0);
  // After setting kInvalidOperation with a message, Error() reads back 12016 and ErrorMsg() reads
  // back the message as given.
  session.Error(kInvalidOperation, "why");
  EXPECT_EQ(session.Error(), 12016);
  EXPECT_EQ(session.ErrorMsg(), "why");
  owner.texts.clear();
  // Closing reports exactly these two texts.
  session.CloseRemote();
  EXPECT_EQ(owner.texts, (std::vector<std::string>{"Closing Connection ...", "Connection closed"}));
}

TEST(MyHttp, KeepsItsOwnerAndAllowsFtpAddresses) {
  gui::Window owner(nullptr, new QWidget);
  // The constructor's owner, agent, port and flags are read back unchanged, and FTP addresses are
  // allowed.
  MyHttp http(&owner, "agent", 8080, 1);
  EXPECT_EQ(http.Owner(), &owner);
  EXPECT_EQ(http.Agent(), "agent");
  EXPECT_EQ(http.Port(), 8080);
  EXPECT_EQ(http.Flags(), 1u);
  EXPECT_TRUE(http.FtpRequest());
}

}  // namespace
}  // namespace transfer
