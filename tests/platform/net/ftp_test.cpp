#include "platform/net/ftp.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "platform/rt/code_page.h"
#include "platform/rt/paths.h"
#include "tests/support/ftp_server.h"
#include "tests/support/temp_root.h"

namespace net {
namespace {

namespace fs = std::filesystem;

class FtpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(server.root() / "Vorna");
    ASSERT_TRUE(connect()) << ftp.ErrorMsg();
  }
  bool connect() {
    return ftp.ConnectRemote(server.host(), server.user(), server.password(), server.port());
  }
  fs::path remote(const std::string& name) const { return server.root() / "Vorna" / name; }

  test::FtpServer server;
  test::TempRoot local;
  CFtp ftp;
};

TEST_F(FtpTest, ListsMatchingFilesWithSizesAndDates) {
  local.write(remote("Town.zip"), "12345");
  local.write(remote("other.ZIP"), "");
  local.write(remote("notes.txt"), "x");
  local.write(remote("with blank.zip"), "ab");
  fs::create_directory(remote("Folder.zip"));

  auto entries = ftp.Directory("/Vorna/*.zip");
  EXPECT_EQ(ftp.Error(), 0);
  std::map<std::string, FtpEntry> byName;
  for (const auto& e : entries) byName[e.name] = e;
  ASSERT_EQ(byName.size(), 4u);
  EXPECT_EQ(byName["Town.zip"].size, 5);
  EXPECT_EQ(byName["Town.zip"].date, rt::Date::today());
  EXPECT_EQ(byName["other.ZIP"].size, 0);
  EXPECT_EQ(byName["with blank.zip"].size, 2);
  EXPECT_TRUE(byName["Folder.zip"].isFolder());

  EXPECT_EQ(ftp.Directory("/Vorna/").size(), 5u);
  EXPECT_TRUE(ftp.Directory("/Vorna/*.arj").empty());
  EXPECT_EQ(ftp.Error(), 0);
  EXPECT_TRUE(ftp.Directory("/Missing/*.zip").empty());
  EXPECT_NE(ftp.Error(), 0);
}

TEST_F(FtpTest, DownloadsWholeFilesByteForByte) {
  std::string bytes;
  for (int i = 0; i < 300000; ++i) bytes += static_cast<char>(i * 7);
  bytes += "\r\n\n\r\x1a";
  local.write(remote("Town.zip"), bytes);
  local.write(remote("empty.zip"), "");
  local.write(remote("a b.zip"), "blank");

  const fs::path target = local.path() / "Town.zip";
  int64_t seen = 0;
  ASSERT_TRUE(ftp.GetFile("/Vorna/Town.zip", target, [&](int64_t done, int64_t) {
    seen = done;
    return true;
  })) << ftp.ErrorMsg();
  EXPECT_EQ(test::readFile(target), bytes);
  EXPECT_EQ(seen, static_cast<int64_t>(bytes.size()));

  ASSERT_TRUE(ftp.GetFile("/Vorna/empty.zip", local.path() / "empty.zip"));
  EXPECT_TRUE(fs::exists(local.path() / "empty.zip"));
  EXPECT_EQ(fs::file_size(local.path() / "empty.zip"), 0u);
  ASSERT_TRUE(ftp.GetFile("/Vorna/a b.zip", local.path() / "a b.zip"));
  EXPECT_EQ(test::readFile(local.path() / "a b.zip"), "blank");
}

TEST_F(FtpTest, ActiveModeWorksToo) {
  local.write(remote("Town.zip"), "active");
  ftp.SetPassive(false);
  ASSERT_TRUE(ftp.GetFile("/Vorna/Town.zip", local.path() / "Town.zip")) << ftp.ErrorMsg();
  EXPECT_EQ(test::readFile(local.path() / "Town.zip"), "active");
  EXPECT_EQ(ftp.Directory("/Vorna/*").size(), 1u);
}

TEST_F(FtpTest, FailedDownloadLeavesNoFile) {
  const fs::path target = local.write(local.path() / "Gone.zip", "old");
  EXPECT_FALSE(ftp.GetFile("/Vorna/Gone.zip", target));
  EXPECT_EQ(ftp.Error(), CURLE_REMOTE_FILE_NOT_FOUND);
  EXPECT_EQ(test::readFile(target), "old");
  EXPECT_FALSE(fs::exists(local.path() / "Gone.zip.part"));

  local.write(remote("Big.zip"), std::string(1 << 20, 'x'));
  EXPECT_FALSE(ftp.GetFile("/Vorna/Big.zip", local.path() / "Big.zip",
                           [](int64_t done, int64_t) { return done == 0; }));
  EXPECT_EQ(ftp.ErrorMsg(), "Transfer cancelled");
  EXPECT_FALSE(fs::exists(local.path() / "Big.zip"));
  // the session goes on after a failure
  local.write(remote("Next.zip"), "next");
  EXPECT_TRUE(ftp.GetFile("Vorna/Next.zip", local.path() / "Next.zip", {}, 4)) << ftp.ErrorMsg();
  // a local file that cannot be made
  const fs::path nowhere = local.path() / "missing" / "Next.zip";
  EXPECT_FALSE(ftp.GetFile("/Vorna/Next.zip", nowhere));
  EXPECT_EQ(ftp.ErrorMsg(),
            "Cannot create " + rt::windowsPath(nowhere) + ": " + rt::systemErrorText(ENOENT));
}

// What stands at the ".part" name (the user's own file, a planted link, a folder) is never
// written through nor removed: the download works under a name no file has.
TEST_F(FtpTest, DownloadsNeverTouchWhatStandsAtThePartName) {
  local.write(remote("Easton.zip"), "archive");
  const fs::path victim = local.write(local.path() / "victim.txt", "keep me");
  const fs::path target = local.path() / "Easton.zip";
  fs::create_symlink(victim, local.path() / "Easton.zip.part");
  local.write(local.path() / "Easton.zip.1.part", "the user's own file");
  fs::create_directory(local.path() / "Easton.zip.2.part");
  ASSERT_TRUE(ftp.GetFile("/Vorna/Easton.zip", target)) << ftp.ErrorMsg();
  EXPECT_EQ(test::readFile(victim), "keep me");
  EXPECT_EQ(test::readFile(target), "archive");
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_TRUE(fs::is_symlink(local.path() / "Easton.zip.part"));
  EXPECT_EQ(test::readFile(local.path() / "Easton.zip.1.part"), "the user's own file");
  EXPECT_TRUE(fs::is_directory(local.path() / "Easton.zip.2.part"));
  EXPECT_FALSE(fs::exists(local.path() / "Easton.zip.3.part"));

  // A failed download removes its own working file only.
  EXPECT_FALSE(ftp.GetFile("/Vorna/Missing.zip", target));
  EXPECT_EQ(test::readFile(target), "archive");
  EXPECT_EQ(test::readFile(local.path() / "Easton.zip.1.part"), "the user's own file");
  EXPECT_FALSE(fs::exists(local.path() / "Easton.zip.3.part"));
}

TEST_F(FtpTest, UploadsRenamesAndDeletes) {
  const fs::path source = local.write(local.path() / "Town.zip", std::string(70000, 'z'));
  ASSERT_TRUE(ftp.PutFile(source, "/Vorna/Town.zip.tmp")) << ftp.ErrorMsg();
  local.write(remote("Town.zip"), "old");
  ASSERT_TRUE(ftp.RenameFile("/Vorna/Town.zip.tmp", "/Vorna/Town.zip")) << ftp.ErrorMsg();
  EXPECT_EQ(test::readFile(remote("Town.zip")), std::string(70000, 'z'));
  EXPECT_FALSE(fs::exists(remote("Town.zip.tmp")));

  EXPECT_TRUE(ftp.DeleteFile("/Vorna/Town.zip"));
  EXPECT_FALSE(fs::exists(remote("Town.zip")));
  EXPECT_FALSE(ftp.DeleteFile("/Vorna/Town.zip"));
  EXPECT_EQ(ftp.Error(), CURLE_QUOTE_ERROR);
  EXPECT_FALSE(ftp.PutFile(local.path() / "missing.zip", "/Vorna/x.zip"));
  EXPECT_EQ(ftp.Error(), CURLE_READ_ERROR);
}

// What the server says of a name now, and whether an upload made its file: a refused STOR
// made none.
TEST_F(FtpTest, TellsWhatItHoldsAndWhetherAnUploadMadeItsFile) {
  local.write(remote("Town.zip"), "x");
  EXPECT_EQ(ftp.Holds("/Vorna/Town.zip").size, 1);
  EXPECT_TRUE(ftp.Holds("Vorna/Town.zip").there());
  EXPECT_TRUE(ftp.Holds("/Vorna/Gone.zip").notThere());
  EXPECT_EQ(ftp.Error(), 0);
  const fs::path source = local.write(local.path() / "Town.zip", "new");
  EXPECT_TRUE(ftp.PutFile(source, "/Vorna/New.zip"));
  EXPECT_TRUE(ftp.PutMadeFile());
  EXPECT_FALSE(ftp.PutFile(source, "/Vorna/Missing/New.zip"));
  EXPECT_FALSE(ftp.PutMadeFile());
}

// Three answers: there (with its size), not there (550 or the server's "no such file"), or
// unknown: any other refusal, a drop. A SIZE refused for good for a name says nothing of the
// server's SIZE: MDTM is asked of that name, and a listing (which may leave a file out) only
// gives the size of a file the server says is there; where MDTM is refused for good too, the
// listing is the server's only word.
TEST(FtpHolds, AFailedCheckIsNoAnswer) {
  struct Case {
    std::vector<std::string> options;
    Presence::Answer town;  // Town.zip, 4 bytes
    Presence::Answer gone;  // no such file
    int64_t townSize = 4;
  };
  const Case cases[] = {
      {{"no-size"}, Presence::There, Presence::NotThere},
      {{"when=SIZE:421 Service not available"}, Presence::Unknown, Presence::Unknown},
      {{"when=SIZE:450 Busy"}, Presence::Unknown, Presence::Unknown},
      {{"when=SIZE:451 No such file here"}, Presence::NotThere, Presence::NotThere},
      {{"when=SIZE:550 Permission denied"}, Presence::There, Presence::NotThere},
      {{"when=SIZE:500 Unknown command", "hide=Town.zip"}, Presence::There, Presence::NotThere, -1},
      {{"no-size", "reply=LIST:450 Busy"}, Presence::There, Presence::NotThere, -1},
      {{"no-size", "hide=Town.zip"}, Presence::There, Presence::NotThere, -1},
      {{"no-size", "unreadable=Town.zip"}, Presence::There, Presence::NotThere, -1},
      {{"when=SIZE:550 Permission denied", "when2=MDTM:550 Permission denied"},
       Presence::There,
       Presence::NotThere},
      {{"no-size", "when=MDTM:502 Not implemented"}, Presence::There, Presence::NotThere},
      {{"no-size", "when=MDTM:502 Not implemented", "unreadable=Town.zip"},
       Presence::Unknown,
       Presence::NotThere},
      {{"no-size", "when=MDTM:502 Not implemented", "reply=LIST:450 Busy"},
       Presence::Unknown,
       Presence::Unknown},
      {{"no-size", "when=MDTM:421 Service not available"}, Presence::Unknown, Presence::Unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    test::FtpServer server(c.options);
    test::TempRoot local;
    local.write(server.root() / "Town.zip", "town");
    CFtp ftp;
    ASSERT_TRUE(ftp.ConnectRemote(server.host(), server.user(), server.password(), server.port()));
    const Presence town = ftp.Holds("/Town.zip");
    EXPECT_EQ(town.answer, c.town) << ftp.ErrorMsg();
    if (town.there()) {
      EXPECT_EQ(town.size, c.townSize);
    }
    if (town.unknown()) {
      EXPECT_NE(ftp.Error(), 0);
    }
    EXPECT_EQ(ftp.Holds("/Gone.zip").answer, c.gone);
  }
  test::FtpServer server(std::vector<std::string>{"home=/Vorna", "reply=PWD:257 \"\" is current"});
  std::filesystem::create_directory(server.root() / "Vorna");
  CFtp ftp;
  ASSERT_TRUE(ftp.ConnectRemote(server.host(), server.user(), server.password(), server.port()));
  EXPECT_FALSE(ftp.LoginFolderKnown());
}

// A PASV that names another address: the data still goes to the host the session connected
// to.
TEST(FtpConnect, DataGoesToTheControlHostWhateverPasvNames) {
  test::FtpServer server(std::vector<std::string>{"no-epsv", "pasv-address=192.0.2.1"});
  test::TempRoot local;
  local.write(server.root() / "Town.zip", "archive");
  CFtp ftp;
  // Bounded, should the data go to the named address; generous for a loaded machine.
  ftp.SetTimeouts({.connect = std::chrono::seconds(30), .stall = std::chrono::seconds(30)});
  ASSERT_TRUE(ftp.ConnectRemote(server.host(), server.user(), server.password(), server.port()));
  EXPECT_EQ(ftp.Directory("/*").size(), 1u) << ftp.ErrorMsg();
  EXPECT_TRUE(ftp.GetFile("/Town.zip", local.path() / "Town.zip")) << ftp.ErrorMsg();
  EXPECT_TRUE(ftp.PutFile(local.path() / "Town.zip", "/Copy.zip")) << ftp.ErrorMsg();
  EXPECT_EQ(test::readFile(server.root() / "Copy.zip"), "archive");
}

TEST_F(FtpTest, FoldersAndCurrentFolder) {
  EXPECT_EQ(ftp.GetCurDir(), "/");
  ASSERT_TRUE(ftp.CreateDir("New Dir"));
  EXPECT_TRUE(fs::is_directory(server.root() / "New Dir"));
  ASSERT_TRUE(ftp.SetCurDir("New Dir"));
  EXPECT_EQ(ftp.GetCurDir(), "/New Dir");
  EXPECT_FALSE(ftp.SetCurDir("nowhere"));
  EXPECT_EQ(ftp.GetCurDir(), "/New Dir");

  const fs::path source = local.write(local.path() / "f.zip", "f");
  ASSERT_TRUE(ftp.PutFile(source, "f.zip"));
  EXPECT_TRUE(fs::exists(server.root() / "New Dir" / "f.zip"));
  EXPECT_EQ(ftp.Directory("*.*").size(), 1u);
  EXPECT_FALSE(ftp.RemoveDir("/New Dir"));  // not empty
  ASSERT_TRUE(ftp.DeleteFile("f.zip"));
  ASSERT_TRUE(ftp.SetCurDir(".."));
  EXPECT_EQ(ftp.GetCurDir(), "/");
  EXPECT_TRUE(ftp.RemoveDir("New Dir"));
  EXPECT_FALSE(fs::exists(server.root() / "New Dir"));
}

TEST_F(FtpTest, RefusesNamesThatWouldBreakTheCommand) {
  local.write(remote("a.zip"), "a");
  for (const char* name : {"/Vorna/a.zip\r\nDELE /Vorna/a.zip", "/Vorna/\x01.zip"}) {
    EXPECT_FALSE(ftp.DeleteFile(name));
    EXPECT_EQ(ftp.Error(), CURLE_URL_MALFORMAT);
    EXPECT_FALSE(ftp.GetFile(name, local.path() / "x"));
  }
  EXPECT_TRUE(fs::exists(remote("a.zip")));
}

// Names inside the program are code page 1252; the server gets them in UTF-8 when it
// announces UTF8, else in the code page. Either way every name survives the round trip.
TEST(FtpNames, AccentedNamesSurviveBothKindsOfServer) {
  for (const bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8 ? "UTF-8 server" : "code page server");
    auto server = utf8 ? std::make_unique<test::FtpServer>()
                       : std::make_unique<test::FtpServer>(std::vector<std::string>{"no-utf8"});
    test::TempRoot local;
    const fs::path home = server->root();
    local.write(home / "Vorna" / "Z\u00fcrich.txt", "zurich");  // host names are UTF-8
    CFtp ftp;
    ASSERT_TRUE(
        ftp.ConnectRemote(server->host(), server->user(), server->password(), server->port()))
        << ftp.ErrorMsg();
    EXPECT_EQ(ftp.Utf8(), utf8);
    const auto entries = ftp.Directory("/Vorna/*.txt");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "Z\xfcrich.txt");
    EXPECT_EQ(ftp.Directory("/Vorna/Z\xfc*").size(), 1u);

    ASSERT_TRUE(ftp.GetFile("/Vorna/Z\xfcrich.txt", local.path() / "z.txt", {}, 6))
        << ftp.ErrorMsg();
    EXPECT_EQ(test::readFile(local.path() / "z.txt"), "zurich");
    const fs::path source = local.write(local.path() / "u.txt", "uber");
    ASSERT_TRUE(ftp.PutFile(source,
                            "/Vorna/\xdc"
                            "ber.txt"))
        << ftp.ErrorMsg();
    EXPECT_EQ(test::readFile(home / "Vorna" / "\u00dcber.txt"), "uber");
    ASSERT_TRUE(
        ftp.RenameFile("/Vorna/\xdc"
                       "ber.txt",
                       "/Vorna/Sankt P\xf6lten.zip"));
    EXPECT_TRUE(fs::exists(home / "Vorna" / "Sankt P\u00f6lten.zip"));
    ASSERT_TRUE(
        ftp.CreateDir("/Gr\xf6\xdf"
                      "e"));
    ASSERT_TRUE(
        ftp.SetCurDir("/Gr\xf6\xdf"
                      "e"));
    EXPECT_EQ(ftp.GetCurDir(),
              "/Gr\xf6\xdf"
              "e");
    EXPECT_TRUE(fs::is_directory(home / "Gr\u00f6\u00dfe"));
    EXPECT_TRUE(ftp.DeleteFile("/Vorna/Sankt P\xf6lten.zip")) << ftp.ErrorMsg();
  }
}

// "Привет.txt" is listed as "??????.txt" beside a real "??????.txt", with its own bytes
// (wire), which reach that file and no other; the server's replies show names as the program
// keeps them.
TEST_F(FtpTest, TheServersOwnBytesReachTheirFile) {
  const std::string privet = "\u041f\u0440\u0438\u0432\u0435\u0442.txt";
  local.write(remote(privet), "privet");
  local.write(remote("??????.txt"), "qmarks!");
  std::vector<FtpEntry> entries = ftp.Directory("/Vorna/*.txt");
  ASSERT_EQ(entries.size(), 2u);
  if (entries[0].wire != privet) std::swap(entries[0], entries[1]);
  EXPECT_EQ(entries[0].name, "??????.txt");
  EXPECT_EQ(entries[0].wire, privet);
  EXPECT_EQ(entries[1].name, "??????.txt");
  EXPECT_EQ(entries[1].wire, "??????.txt");

  ASSERT_TRUE(ftp.SetCurDir("/Vorna"));
  ASSERT_TRUE(ftp.GetFile(RemoteName::Wire(privet), local.path() / "got.txt", {}, 6));
  EXPECT_EQ(test::readFile(local.path() / "got.txt"), "privet");
  ASSERT_TRUE(ftp.DeleteFile(RemoteName::Wire(privet)));
  EXPECT_FALSE(fs::exists(remote(privet)));
  EXPECT_EQ(test::readFile(remote("??????.txt")), "qmarks!");

  EXPECT_FALSE(ftp.GetFile(RemoteName::Wire(privet), local.path() / "gone.txt"));
  EXPECT_EQ(ftp.LastError().fileName, "??????.txt");
  EXPECT_EQ(ftp.ErrorMsg().find('\xD0'), std::string::npos) << ftp.ErrorMsg();  // no UTF-8
}

// A failure the server replied to carries the server's own words.
TEST_F(FtpTest, FailuresCarryTheServersReply) {
  EXPECT_FALSE(ftp.DeleteFile("/Vorna/missing.zip"));
  EXPECT_TRUE(ftp.ErrorMsg().starts_with("550 ")) << ftp.ErrorMsg();
  EXPECT_FALSE(ftp.GetFile("/Vorna/missing.zip", local.path() / "m.zip"));
  EXPECT_TRUE(ftp.ErrorMsg().starts_with("550 ")) << ftp.ErrorMsg();
  EXPECT_FALSE(ftp.RenameFile("/Vorna/missing.zip", "/Vorna/other.zip"));
  EXPECT_TRUE(ftp.ErrorMsg().starts_with("550 ")) << ftp.ErrorMsg();
}

// A server that ends a file early, with SIZE refused: the download fails against the size the
// listing gave and the earlier copy stays.
TEST(FtpDownload, AFileEndingShortOfItsListedSizeFails) {
  test::FtpServer server(std::vector<std::string>{"short=Easton.zip"});
  test::TempRoot local;
  local.write(server.root() / "Easton.zip", std::string(22, 'z'));
  const fs::path target = local.write(local.path() / "Easton.zip", "earlier copy");
  CFtp ftp;
  ASSERT_TRUE(ftp.ConnectRemote(server.host(), server.user(), server.password(), server.port()));
  const auto listed = ftp.Directory("/*.zip");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_FALSE(ftp.GetFile("/Easton.zip", target, {}, listed[0].size));
  EXPECT_EQ(ftp.Error(), CURLE_PARTIAL_FILE);
  EXPECT_EQ(ftp.ErrorMsg(), "The server sent 11 of the 22 bytes it listed for /Easton.zip");
  EXPECT_EQ(test::readFile(target), "earlier copy");
  EXPECT_FALSE(fs::exists(local.path() / "Easton.zip.part"));
}

// A server that sends its file twice over while the listing and SIZE give its size (as a file
// still being written grows under RETR): the download fails whether the caller knows the
// listed size or only the server's SIZE tells it, and the earlier copy stays. The size quoted
// says where it came from: SIZE gave it each time (a listing that agrees, or one of 5,000
// bytes over SIZE's 1,234, changes nothing).
TEST(FtpDownload, BytesPastTheToldSizeFailTheDownload) {
  test::FtpServer server(std::vector<std::string>{"long=Easton.zip"});
  test::TempRoot local;
  local.write(server.root() / "Easton.zip", std::string(1234, 'z'));
  local.write(server.root() / "Other.zip", "other");
  const fs::path target = local.write(local.path() / "Easton.zip", "earlier copy");
  CFtp ftp;
  ASSERT_TRUE(ftp.ConnectRemote(server.host(), server.user(), server.password(), server.port()));
  for (const int64_t listed : {int64_t{1234}, int64_t{-1}, int64_t{5000}}) {
    SCOPED_TRACE(listed);
    EXPECT_FALSE(ftp.GetFile("/Easton.zip", target, {}, listed));
    EXPECT_EQ(ftp.Error(), CURLE_FILESIZE_EXCEEDED);
    EXPECT_EQ(ftp.ErrorMsg(),
              "The server sent more than the 1,234 bytes its SIZE answer gave for /Easton.zip");
    EXPECT_EQ(test::readFile(target), "earlier copy");
    EXPECT_FALSE(fs::exists(local.path() / "Easton.zip.part"));
  }
  // A file sent as it is comes whole, its size known or not.
  EXPECT_TRUE(ftp.GetFile("/Other.zip", local.path() / "Other.zip")) << ftp.ErrorMsg();
  EXPECT_EQ(test::readFile(local.path() / "Other.zip"), "other");
}

// A server refusal that closes the connection (421) is shown in the server's words, never as
// a stall of the client's.
TEST(FtpListing, A421IsTheServersWordNotAStall) {
  test::FtpServer server(
      std::vector<std::string>{"reply=LIST:421 Service not available, closing control connection"});
  CFtp ftp;
  ASSERT_TRUE(ftp.ConnectRemote(server.host(), server.user(), server.password(), server.port()));
  EXPECT_TRUE(ftp.Directory("/").empty());
  EXPECT_EQ(ftp.ErrorMsg(), "421 Service not available, closing control connection");
  EXPECT_EQ(ftp.LastError().fileName, "/");
}

// A 421 has a code of its own, not the client's time-out.
TEST(FtpListing, A421HasItsOwnCode) {
  test::FtpServer server(std::vector<std::string>{"when=SIZE:421 Service not available"});
  CFtp ftp;
  ASSERT_TRUE(ftp.ConnectRemote(server.host(), server.user(), server.password(), server.port()));
  EXPECT_TRUE(ftp.Holds("/Town.zip").unknown());
  EXPECT_EQ(ftp.Error(), kServerClosedSession);
  EXPECT_EQ(ftp.ErrorMsg(), "421 Service not available");
}

// A connection cut with no reply is told as a cut connection, never as a refusal the client
// got over before it (EPSV refused, then PASV).
TEST(FtpListing, ACutConnectionIsNoEarlierRefusal) {
  test::FtpServer server(std::vector<std::string>{"no-epsv", "when=PASV:cut"});
  CFtp ftp;
  ASSERT_TRUE(ftp.ConnectRemote(server.host(), server.user(), server.password(), server.port()));
  EXPECT_TRUE(ftp.Directory("/").empty());
  EXPECT_EQ(ftp.ErrorMsg(), "the connection to the server closed");
}

// A name answered "not there" keeps the connection: a session logs in once for every check,
// store and rename of an upload.
TEST(FtpHolds, NotThereKeepsTheConnection) {
  test::TempRoot local;
  const fs::path log = local.path() / "commands.log";
  test::FtpServer server(std::vector<std::string>{"log=" + log.string()});
  const fs::path source = local.write(local.path() / "Town.zip", "archive");
  CFtp ftp;
  ASSERT_TRUE(ftp.ConnectRemote(server.host(), server.user(), server.password(), server.port()));
  for (const char* name : {"/Town.zip.tmp", "/Town.zip", "/Gone.zip"})
    EXPECT_TRUE(ftp.Holds(name).notThere()) << name;
  ASSERT_TRUE(ftp.PutFile(source, "/Town.zip.tmp")) << ftp.ErrorMsg();
  ASSERT_TRUE(ftp.RenameFile("/Town.zip.tmp", "/Town.zip")) << ftp.ErrorMsg();
  EXPECT_TRUE(ftp.Holds("/Town.zip.tmp").notThere());
  const std::string commands = test::readFile(log);
  std::size_t logins = 0;
  for (std::size_t at = 0; (at = commands.find("USER ", at)) != std::string::npos; ++at) ++logins;
  EXPECT_EQ(logins, 1u) << commands;
}

// A connection that closes under a download is said as such, also where a refusal came
// before it that the client got over (EPSV refused, PASV taken).
TEST(FtpDownload, AConnectionThatClosesUnderADownloadIsSaid) {
  for (const bool noEpsv : {false, true}) {
    SCOPED_TRACE(noEpsv ? "EPSV refused" : "EPSV taken");
    std::vector<std::string> options{"drop=Easton.zip"};
    if (noEpsv) options.push_back("no-epsv");
    test::FtpServer server(options);
    test::TempRoot local;
    local.write(server.root() / "Easton.zip", std::string(10000, 'e'));
    CFtp ftp;
    ASSERT_TRUE(ftp.ConnectRemote(server.host(), server.user(), server.password(), server.port()));
    EXPECT_FALSE(ftp.GetFile("/Easton.zip", local.path() / "Easton.zip", {}, 10000));
    EXPECT_EQ(ftp.ErrorMsg(),
              "The connection closed after 5,000 of the 10,000 bytes it listed for /Easton.zip");
    EXPECT_FALSE(fs::exists(local.path() / "Easton.zip"));
  }
}

// A server that takes the connection and never answers: the wait asks its progress function
// a few times a second, which can end it.
TEST(FtpConnect, ASilentServerCanBeLeftWhileWaitedFor) {
  test::SilentServer silent;
  CFtp ftp;
  int asked = 0;
  EXPECT_FALSE(ftp.ConnectRemote("127.0.0.1", "u", "p", silent.port(),
                                 [&](int64_t, int64_t) { return ++asked < 5; }));
  EXPECT_EQ(asked, 5);
  EXPECT_EQ(ftp.Error(), CURLE_ABORTED_BY_CALLBACK);
  EXPECT_EQ(ftp.ErrorMsg(), "Transfer cancelled");
  EXPECT_FALSE(ftp.IsConnected());
}

// A listing that trickles in ends when the caller says so, or at the listing time-out.
TEST(FtpListing, ATricklingListingCanBeCancelledAndIsBoundedInTime) {
  test::FtpServer server(std::vector<std::string>{"trickle"});
  test::TempRoot local;
  local.write(server.root() / "Easton.zip", "e");
  CFtp ftp;
  ASSERT_TRUE(ftp.ConnectRemote(server.host(), server.user(), server.password(), server.port()));
  int reports = 0;
  EXPECT_TRUE(ftp.Directory("/*.zip", [&](int64_t, int64_t) { return ++reports < 3; }).empty());
  EXPECT_EQ(ftp.ErrorMsg(), "Transfer cancelled");

  ftp.SetTimeouts({.connect = std::chrono::seconds(5),
                   .stall = std::chrono::seconds(30),
                   .lowSpeed = 1,
                   .listing = std::chrono::seconds(1)});
  EXPECT_TRUE(ftp.Directory("/*.zip").empty());
  EXPECT_EQ(ftp.Error(), CURLE_OPERATION_TIMEDOUT);
  EXPECT_EQ(ftp.ErrorMsg(), "The folder listing took longer than 1 seconds");

  // One that stalls before its time limit says so, in the stall's own words.
  ftp.SetTimeouts({.connect = std::chrono::seconds(5),
                   .stall = std::chrono::seconds(1),
                   .lowSpeed = 1000,
                   .listing = std::chrono::seconds(120)});
  EXPECT_TRUE(ftp.Directory("/*.zip").empty());
  EXPECT_EQ(ftp.Error(), CURLE_OPERATION_TIMEDOUT);
  EXPECT_TRUE(ftp.ErrorMsg().starts_with("The folder listing stalled: ")) << ftp.ErrorMsg();
  EXPECT_EQ(ftp.ErrorMsg().find("longer"), std::string::npos);
}

TEST(FtpConnect, RefusedLoginClosedPortAndBadAddress) {
  test::FtpServer server;
  CFtp ftp;
  EXPECT_FALSE(ftp.ConnectRemote(server.host(), server.user(), "wrong", server.port()));
  EXPECT_EQ(ftp.Error(), CURLE_LOGIN_DENIED);
  EXPECT_EQ(ftp.ErrorMsg().find("wrong"), std::string::npos);
  EXPECT_FALSE(ftp.IsConnected());
  EXPECT_TRUE(ftp.Directory("/*").empty());
  EXPECT_EQ(ftp.ErrorMsg(), "Not connected");

  EXPECT_FALSE(ftp.ConnectRemote("127.0.0.1", "u", "p", test::closedPort()));
  EXPECT_EQ(ftp.Error(), CURLE_COULDNT_CONNECT);

  EXPECT_FALSE(ftp.ConnectRemote("::1", "u", "p", test::closedPort()));
  EXPECT_NE(ftp.Error(), CURLE_URL_MALFORMAT);

  EXPECT_FALSE(ftp.ConnectRemote("evil.example/x@127.0.0.1", "u", "p", server.port()));
  EXPECT_EQ(ftp.Error(), CURLE_URL_MALFORMAT);

  ASSERT_TRUE(ftp.ConnectRemote(server.host(), server.user(), server.password(), server.port()));
  ftp.CloseRemote();
  EXPECT_FALSE(ftp.IsConnected());
}

// A value with a line end or another control character would carry a command of its own to
// the server: the session refuses it by its field, and the server hears nothing at all.
TEST(FtpConnect, ValuesThatWouldBreakACommandAreRefusedBeforeAnythingIsSent) {
  test::TempRoot local;
  const fs::path log = local.path() / "commands.log";
  test::FtpServer server(std::vector<std::string>{"log=" + log.string()});
  fs::create_directory(server.root() / "Vorna");
  local.write(server.root() / "Vorna" / "a.zip", "a");
  struct Case {
    const char* field;
    std::string host, user, password, proxy;
  };
  const std::string host = server.host(), user = server.user(), pass = server.password();
  std::vector<Case> cases;
  const std::string tails[] = {"\r\nDELE /Vorna/a.zip", "\nDELE /Vorna/a.zip",
                               "\rDELE /Vorna/a.zip",   "\t",
                               std::string(1, '\0'),    "\x7f"};
  for (const std::string& tail : tails) {
    cases.push_back({"The server address", host + tail, user, pass, ""});
    cases.push_back({"The user name", host, user + tail, pass, ""});
    cases.push_back({"The password", host, user, pass + tail, ""});
    cases.push_back({"The proxy", host, user, pass, "127.0.0.1:1" + tail});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(
        ::testing::PrintToString(c.host + "|" + c.user + "|" + c.password + "|" + c.proxy));
    CFtp ftp;
    ftp.SetProxy(c.proxy);
    EXPECT_FALSE(ftp.ConnectRemote(c.host, c.user, c.password, server.port()));
    EXPECT_FALSE(ftp.IsConnected());
    EXPECT_EQ(ftp.Error(), CURLE_URL_MALFORMAT);
    EXPECT_TRUE(ftp.ErrorMsg().starts_with(std::string(c.field) + " holds a tab, a line end"))
        << ftp.ErrorMsg();
    EXPECT_EQ(ftp.ErrorMsg().find(pass), std::string::npos);
    EXPECT_EQ(ftp.ErrorMsg().find("DELE"), std::string::npos);
  }
  CFtp named;
  EXPECT_FALSE(named.GetFile("/Vorna/a.zip\r\nDELE /Vorna/a.zip", server.root() / "a.zip"));
  EXPECT_TRUE(named.ErrorMsg().starts_with("The remote name holds a tab, a line end"));
  EXPECT_FALSE(fs::exists(log)) << test::readFile(log);
  EXPECT_TRUE(fs::exists(server.root() / "Vorna" / "a.zip"));

  // The same server hears a sound login.
  CFtp ftp;
  ASSERT_TRUE(ftp.ConnectRemote(host, user, pass, server.port())) << ftp.ErrorMsg();
  EXPECT_NE(test::readFile(log).find("PASS " + pass + "\r\n"), std::string::npos);
}

}  // namespace
}  // namespace net
