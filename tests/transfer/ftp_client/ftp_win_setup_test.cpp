// The client window's settings on their way to the server: ZQFTP.INI read by its lines,
// whatever they end in, and no value that would break an FTP command ever sent or saved.

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

#include "platform/rt/paths.h"
#include "platform/rt/strings.h"
#include "tests/support/child_process.h"
#include "tests/support/gui/box_clicker.h"
#include "tests/transfer/ftp_client/ftp_win_fixture.h"
#include "transfer/ftp_client/zqftp_ini.h"

namespace {

namespace fs = std::filesystem;

class FtpWinSetupTest : public test::FtpWinFixture {
 protected:
  FtpWinSetupTest() {
    server = std::make_unique<test::FtpServer>(std::vector<std::string>{"log=" + log.string()});
    root.write(remote("Vorna") / "Easton.zip", "archive");
  }
  // The lines the server heard, split at any line end.
  std::vector<std::string> heard() const {
    std::vector<std::string> lines;
    std::string text = fs::exists(log) ? test::readFile(log) : "";
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
      if (end > at) lines.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return lines;
  }
  static bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  fs::path log = root.path() / "commands.log";
};

// A line after the password or the user, in a file whose other lines end in CR LF, is a
// line of its own: the window logs in with the value alone and the server hears no DELE.
TEST_F(FtpWinSetupTest, ALineAfterAValueNeverReachesTheServer) {
  const std::string pass = server->password(), user = server->user();
  const std::pair<std::string, std::string> cases[] = {
      {"USER=" + user + "\r\nPASSWORD=" + pass + "\nDELE /Vorna/Easton.zip\r\n", "PASS"},
      {"USER=" + user + "\nDELE /Vorna/Easton.zip\r\nPASSWORD=" + pass + "\r\n", "USER"},
      {"USER=" + user + "\rDELE /Vorna/Easton.zip\r\nPASSWORD=" + pass + "\rDELE /x\r\n", "both"},
  };
  for (const auto& [values, after] : cases) {
    SCOPED_TRACE(after);
    fs::remove(log);
    root.write(work() / "ZQFTP.INI",
               "[FTP]\r\n" + values + "DIRECTORY=/Vorna\r\nSERVER=" + serverText() + "\r\n");
    auto win = open();
    EXPECT_EQ(win->oDCFTPUser->TextValue(), user);
    EXPECT_EQ(win->oDCFTPPassword->TextValue(), pass);
    click(win->oCCFTPConnect);
    EXPECT_TRUE(win->Connected());
    EXPECT_EQ(rows(*win->oDCFileBox), (std::vector<std::string>{"[..]", "Easton.zip"}));
    const std::vector<std::string> lines = heard();
    EXPECT_TRUE(has(lines, "USER " + user)) << ::testing::PrintToString(lines);
    EXPECT_TRUE(has(lines, "PASS " + pass)) << ::testing::PrintToString(lines);
    for (const std::string& line : lines) EXPECT_FALSE(line.starts_with("DELE")) << line;
    EXPECT_TRUE(fs::exists(remote("Vorna") / "Easton.zip"));
  }
  EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes().front().text;
}

// A field holding a line end or another control character is refused by its name before
// anything is sent (Connect) or written (Save Setup); the password's characters are never
// shown.
TEST_F(FtpWinSetupTest, AFieldThatWouldBreakACommandIsRefusedByName) {
  root.write(work() / "ZQFTP.INI", "[FTP]\r\nUSER=old\r\n");
  const std::string before = test::readFile(work() / "ZQFTP.INI");
  const std::pair<const char*, gui::Control * transfer::FtpWin::*> fields[] = {
      {"Server", &transfer::FtpWin::oDCFTPServer},
      {"Proxy", &transfer::FtpWin::oDCFTPProxy},
      {"User ID", &transfer::FtpWin::oDCFTPUser},
      {"Password", &transfer::FtpWin::oDCFTPPassword},
      {"Remote folder", &transfer::FtpWin::oDCRemoteDir},
  };
  for (const auto& [label, field] : fields) {
    for (const std::string tail : {"\nDELE /Vorna/Easton.zip", "\x01"}) {
      SCOPED_TRACE(std::string(label) + ::testing::PrintToString(tail));
      auto win = open();
      win->oDCFTPServer->TextValue(serverText());
      win->oDCFTPUser->TextValue(server->user());
      win->oDCFTPPassword->TextValue("Zq" + server->password());
      win->oDCRemoteDir->TextValue("/Vorna");
      gui::Control& edit = *((*win).*field);
      edit.TextValue(edit.TextValue() + "Zq" + tail);
      test::BoxRecorder told;
      click(win->oCCFTPConnect);
      click(win->oCCSaveSetup);
      EXPECT_FALSE(win->Connected());
      ASSERT_EQ(told.boxes().size(), 2u);
      for (const gui::BoxRequest& box : told.boxes()) {
        EXPECT_TRUE(box.text.starts_with(std::string(label) + " holds a tab, a line end"))
            << box.text;
        EXPECT_EQ(box.text.find("Zq"), std::string::npos) << box.text;
        EXPECT_EQ(box.text.find("DELE"), std::string::npos) << box.text;
      }
      EXPECT_NE(told.boxes()[0].text.find("Not connected."), std::string::npos);
      EXPECT_NE(told.boxes()[1].text.find("Nothing was saved."), std::string::npos);
    }
  }
  EXPECT_FALSE(fs::exists(log)) << test::readFile(log);
  EXPECT_EQ(test::readFile(work() / "ZQFTP.INI"), before);
}

// A value in ZQFTP.INI that no FTP command can carry (a control character, in the "bytes:"
// form of a folder too) is refused by its field when the window opens and left out: Connect
// sends nothing of it, and Save Setup saves the fields as they stand.
TEST_F(FtpWinSetupTest, AFileValueThatWouldBreakACommandIsRefusedWhenTheWindowOpens) {
  struct Case {
    std::string line;
    const char* field;
    gui::Control* transfer::FtpWin::*edit;
  };
  const Case cases[] = {
      {"DIRECTORY=bytes:/Vorna%0ADELE%20/Vorna/Easton.zip", "Remote folder",
       &transfer::FtpWin::oDCRemoteDir},
      {"DIRECTORY=bytes:/Vorna%09", "Remote folder", &transfer::FtpWin::oDCRemoteDir},
      {"DIRECTORY=/Vorna\t", "Remote folder", &transfer::FtpWin::oDCRemoteDir},
      {"PROXY=proxy\x01:3128", "Proxy", &transfer::FtpWin::oDCFTPProxy},
      {"SERVER=" + serverText() + "\x7f", "Server", &transfer::FtpWin::oDCFTPServer},
      {"USER=" + server->user() + "\t", "User ID", &transfer::FtpWin::oDCFTPUser},
      {"PASSWORD=" + server->password() + "\t", "Password", &transfer::FtpWin::oDCFTPPassword},
      {"USER=" + server->user() + "\t\r\nPROXY=\x01", "User ID and the Proxy",
       &transfer::FtpWin::oDCFTPProxy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.line));
    fs::remove(log);
    // The case's line comes first: the reader takes a key's first line.
    root.write(work() / "ZQFTP.INI", "[FTP]\r\n" + c.line + "\r\nUSER=" + server->user() +
                                         "\r\nPASSWORD=" + server->password() +
                                         "\r\nSERVER=" + serverText() + "\r\n");
    test::BoxClicker told;
    auto win = open();
    ASSERT_EQ(told.boxes().size(), 1u);
    const std::string said = told.boxes()[0].text.toStdString();
    EXPECT_NE(
        said.find(std::string("ZQFTP.INI holds a tab, a line end or another control character in "
                              "the ") +
                  c.field),
        std::string::npos)
        << said;
    EXPECT_NE(said.find(" again, then click Save Setup."), std::string::npos) << said;
    EXPECT_EQ(said.find(server->password()), std::string::npos) << said;
    EXPECT_EQ(said.find("DELE"), std::string::npos) << said;
    EXPECT_EQ(((*win).*c.edit)->TextValue(), "");

    click(win->oCCFTPConnect);
    click(win->oCCSaveSetup);
    for (const test::BoxClicker::Shown& box : told.boxes())
      EXPECT_FALSE(box.text.contains("Invalid argument")) << box.text.toStdString();
    for (const std::string& line : heard()) {
      EXPECT_FALSE(line.starts_with("DELE")) << line;
      EXPECT_EQ(line.find(server->password() + "\t"), std::string::npos) << line;
    }
    EXPECT_TRUE(fs::exists(remote("Vorna") / "Easton.zip"));
    const std::string saved = test::readFile(work() / "ZQFTP.INI");
    EXPECT_EQ(rt::StrTran(saved, "\r\n", "").find_first_of(std::string("\r\n\t\x01\x7f")),
              std::string::npos)
        << saved;
    EXPECT_EQ(saved.find("%0A"), std::string::npos) << saved;
  }
}

// Started in a folder outside the drives, the window keeps its ZQFTP.INI where its list
// starts, in C:\, and leaves a file of that name in the starting folder alone.
TEST_F(FtpWinSetupTest, StartedOutsideTheDrivesTheSettingsLieWhereTheListStarts) {
  const fs::path outside = root.path() / "outside";
  fs::create_directories(outside);
  fs::current_path(outside);
  const std::string left = "[FTP]\r\nUSER=elsewhere\r\n";
  root.write(outside / "ZQFTP.INI", left);
  auto win = open();
  EXPECT_EQ(win->LocalDir(), "C:\\");
  EXPECT_EQ(rt::hostPath(win->IniFile()), root.drive('c') / "ZQFTP.INI");
  EXPECT_EQ(win->oDCFTPUser->TextValue(), "");
  win->oDCFTPUser->TextValue("ann");
  click(win->oCCSaveSetup);
  EXPECT_EQ(transfer::ReadFtpSetupIni(win->IniFile())[0], "ann");
  EXPECT_EQ(test::readFile(outside / "ZQFTP.INI"), left);
}

// "Save Setup" over a file whose lines end in CR LF, LF, a lone CR or a mix of them: the
// window reads each field as its line, and the next window reads back what each field held
// at the save. Other lines stay.
TEST_F(FtpWinSetupTest, SaveSetupThenReopenGivesBackEveryFieldWhateverTheLineEnds) {
  const std::vector<const char*> cases[] = {
      {"\r\n", "\r\n", "\r\n", "\r\n", "\r\n", "\r\n", "\r\n", "\r\n", "\r\n"},
      {"\n", "\n", "\n", "\n", "\n", "\n", "\n", "\n", "\n"},
      {"\r", "\r", "\r", "\r", "\r", "\r", "\r", "\r", "\r"},
      {"\n", "\r", "\r\n", "\n", "\r", "\r\n", "\n", "\r", ""},
  };
  const char* lines[] = {"[FTP]",
                         "USER=ann",
                         "PASSWORD=pass word",
                         "; a comment",
                         "DIRECTORY=/pub",
                         "SERVER=ftp.example:2121",
                         "PROXY=proxy:3128",
                         "USEHTTP=1",
                         "XKEY=1"};
  for (const auto& ends : cases) {
    std::string text;
    for (std::size_t i = 0; i < std::size(lines); ++i) text += std::string(lines[i]) + ends[i];
    SCOPED_TRACE(::testing::PrintToString(text));
    root.write(work() / "ZQFTP.INI", text);
    const auto expect = [](transfer::FtpWin& win, const std::string& user,
                           const std::string& password, const std::string& folder) {
      EXPECT_EQ(win.oDCFTPUser->TextValue(), user);
      EXPECT_EQ(win.oDCFTPPassword->TextValue(), password);
      EXPECT_EQ(win.oDCRemoteDir->TextValue(), folder);
      EXPECT_EQ(win.oDCFTPServer->TextValue(), "ftp.example:2121");
      EXPECT_EQ(win.oDCFTPProxy->TextValue(), "proxy:3128");
      EXPECT_TRUE(win.oDCUseHTTP->isChecked());
    };
    {
      auto win = open();
      expect(*win, "ann", "pass word", "/pub");
      click(win->oCCSaveSetup);  // as read
    }
    {
      auto win = open();
      expect(*win, "ann", "pass word", "/pub");
      win->oDCFTPUser->TextValue("bob");
      win->oDCFTPPassword->TextValue("new pass");
      win->oDCRemoteDir->TextValue("/in");
      click(win->oCCSaveSetup);  // as typed
    }
    auto win = open();
    expect(*win, "bob", "new pass", "/in");
    const std::string saved = test::readFile(work() / "ZQFTP.INI");
    EXPECT_NE(saved.find("\r\n; a comment\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\r\nXKEY=1"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("new pass"), std::string::npos);
    EXPECT_EQ(rt::StrTran(saved, "\r\n", "").find_first_of("\r\n"), std::string::npos) << saved;
  }
  EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes().front().text;
}

// A file that cannot be written is said in the program's words, not passed over, and named
// as the program names files: one backslash at a drive's root.
TEST_F(FtpWinSetupTest, ASaveThatFailsIsSaidInTheProgramsWords) {
  const std::string folderThere =
      ": a folder has that name; rename or remove the folder, then "
      "save again.";
  const struct {
    fs::path folder;
    bool removed;  // the folder removed after the window opened; else ZQFTP.INI a folder
    std::string told;
  } cases[] = {
      {work(), true,
       "The setup could not be saved in C:\\Work\\ZQFTP.INI: its folder is no longer there; open "
       "the window again from a folder that exists."},
      {work(), false, "The setup could not be saved in C:\\Work\\ZQFTP.INI" + folderThere},
      {root.drive('c'), false, "The setup could not be saved in C:\\ZQFTP.INI" + folderThere},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.told);
    fs::create_directories(c.folder);
    fs::current_path(c.folder);
    auto win = open();
    fs::remove(c.folder / "ZQFTP.INI");
    if (c.removed) {
      fs::current_path(root.path());
      fs::remove_all(c.folder);
    } else {
      fs::create_directory(c.folder / "ZQFTP.INI");
    }
    test::BoxRecorder told;
    win->oDCFTPUser->TextValue("ann");
    click(win->oCCSaveSetup);
    ASSERT_EQ(told.boxes().size(), 1u);
    EXPECT_EQ(told.boxes()[0].text, c.told);
    fs::current_path(root.path());
    fs::remove_all(c.folder / "ZQFTP.INI");
  }
}

// A damaged key file: Save Setup asks before it makes a new key, as File Setup does; No
// leaves ZQFTP.INI as it was and the password typed in its field, Yes saves it under the new key.
TEST_F(FtpWinSetupTest, ADamagedKeyFileIsReplacedOnlyWhenTheUserAgrees) {
  const fs::path key = root.path() / "secret.key";
  for (const int reply : {gui::BoxReplyNo, gui::BoxReplyYes}) {
    SCOPED_TRACE(reply);
    root.write(key, "12345");
    root.write(work() / "ZQFTP.INI", "[FTP]\r\nUSER=ann\r\n");
    test::BoxRecorder answers(reply);
    auto win = open();
    win->oDCFTPPassword->TextValue("typed");
    click(win->oCCSaveSetup);
    ASSERT_EQ(answers.boxes().size(), 1u);
    EXPECT_EQ(answers.boxes()[0].type, gui::BoxYesNo | gui::BoxIconQuestion);
    EXPECT_NE(answers.boxes()[0].text.find(rt::windowsPath(key) + " that protects"),
              std::string::npos)
        << answers.boxes()[0].text;
    EXPECT_EQ(win->oDCFTPPassword->TextValue(), "typed");
    const transfer::FtpSetup saved = transfer::ReadFtpSetupIni("ZQFTP.INI");
    if (reply == gui::BoxReplyNo) {
      EXPECT_EQ(test::readFile(key), "12345");
      EXPECT_EQ(saved[1], "");
    } else {
      EXPECT_EQ(transfer::unprotectPassword(saved[1]), "typed");
    }
  }
}

// ZQFTP.INI that is no plain file the user may read: the window opens at once with empty
// fields and a box that says what is in the way and what to do; Save Setup says it again and
// leaves it as it is. Each window opens in another process, bounded: on the pipe it never
// opened, on /dev/zero it read without end; the mode-000 file as a user whom its mode keeps out.
TEST_F(FtpWinSetupTest, ASetupFileThatIsNoPlainReadableFileIsSaidAndLeftAsItIs) {
  const fs::path ini = work() / "ZQFTP.INI";
  fs::permissions(root.path(), fs::perms::others_exec, fs::perm_options::add);
  const std::string aLink =
      "it is a symbolic link to a device or a socket; replace the link by the settings file, or "
      "remove it";
  const struct {
    const char* kind;
    std::function<void()> make;
    std::string inTheWay;
    bool asAnotherUser = false;
  } cases[] = {
      {"named pipe", [&] { ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0); },
       "a named pipe (FIFO) has that name; remove the pipe"},
      {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", ini); }, aLink},
      {"link to /dev/null", [&] { fs::create_symlink("/dev/null", ini); }, aLink},
      {"folder", [&] { fs::create_directory(ini); },
       "a folder has that name; rename or remove the folder"},
      {"mode 000 in a writable folder",
       [&] {
         root.write(ini, "[FTP]\r\nUSER=ann\r\n");
         fs::permissions(ini, fs::perms::none);
         fs::permissions(work(), fs::perms::all);
       },
       "your user may not read it; make it readable for your user", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    c.make();
    const fs::file_type type = fs::symlink_status(ini).type();
    test::ChildProcess window([&](test::ChildProcess::Link& test) {
      if (c.asAnotherUser && !test::dropToUnprivilegedUser()) return 4;
      test::BoxRecorder told;
      auto win = open();
      test.send(win->oDCFTPUser->TextValue().empty() ? "empty" : "filled");
      win->oDCFTPUser->TextValue("bob");
      click(win->oCCSaveSetup);
      for (const gui::BoxRequest& box : told.boxes()) test.send(box.text);
      return 0;
    });
    const std::optional<std::string> opened = window.readLine();
    if (!opened) {
      window.kill();
      ADD_FAILURE() << "the window waits on ZQFTP.INI";
    } else {
      EXPECT_EQ(*opened, "empty");
      EXPECT_EQ(window.readLine(), "C:\\Work\\ZQFTP.INI could not be read: " + c.inTheWay +
                                       ", then open the window again. The fields are left empty; "
                                       "Save Setup asks before it saves over the file.");
      EXPECT_EQ(window.readLine(), "The setup could not be saved in C:\\Work\\ZQFTP.INI: " +
                                       c.inTheWay + ", then save again.");
      EXPECT_EQ(window.finish(), 0);
    }
    EXPECT_EQ(fs::symlink_status(ini).type(), type);
    fs::permissions(work(), fs::perms::owner_all);
    fs::remove_all(ini);
  }
}

// A ZQFTP.INI that could not be read when the window opened (a pipe then, the clerk's file
// now) is written over only when the user agrees: No leaves it byte for byte.
TEST_F(FtpWinSetupTest, ASetupFileUnreadWhenTheWindowOpenedIsWrittenOverOnlyWhenAsked) {
  const fs::path ini = work() / "ZQFTP.INI";
  const std::string real = "[FTP]\r\nUSER=ann\r\nSERVER=office\r\n";
  for (const int reply : {gui::BoxReplyNo, gui::BoxReplyYes}) {
    SCOPED_TRACE(reply);
    ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0);
    test::ChildProcess window([&](test::ChildProcess::Link& test) {
      test::BoxRecorder told(reply);
      auto win = open();
      fs::remove(ini);
      root.write(ini, real);
      click(win->oCCSaveSetup);
      for (const gui::BoxRequest& box : told.boxes()) test.send(rt::StrTran(box.text, "\n", "|"));
      return 0;
    });
    EXPECT_NE(window.readLine().value_or("").find("could not be read"), std::string::npos);
    const std::string asked = window.readLine().value_or("");
    EXPECT_TRUE(
        asked.starts_with("C:\\Work\\ZQFTP.INI could not be read when its settings were "
                          "read"))
        << asked;
    EXPECT_NE(asked.find("Save over it?"), std::string::npos) << asked;
    EXPECT_EQ(window.finish(), 0);
    if (reply == gui::BoxReplyNo)
      EXPECT_EQ(test::readFile(ini), real);
    else
      EXPECT_EQ(transfer::ReadFtpSetupIni("ZQFTP.INI")[3], "");
    fs::remove(ini);
  }
}

// After the start-up box that takes the stored password as empty (the key file replaced by a
// link), Save Setup for another reason keeps the protected password as it stands; it opens
// again once the key file is back.
TEST_F(FtpWinSetupTest, ASaveAfterTheKeyBoxKeepsTheStoredPassword) {
  const fs::path key = root.path() / "secret.key";
  const std::string stored = transfer::protectPassword("kept");
  root.write(work() / "ZQFTP.INI", "[FTP]\r\nUSER=ann\r\nPASSWORD=" + stored + "\r\n");
  fs::rename(key, root.path() / "whole.key");
  fs::create_symlink(root.path() / "whole.key", key);
  {
    test::BoxRecorder told;
    auto win = open();
    ASSERT_EQ(told.boxes().size(), 1u);
    EXPECT_NE(told.boxes()[0].text.find("taken as empty"), std::string::npos);
    EXPECT_EQ(win->oDCFTPPassword->TextValue(), "");
    win->oDCFTPServer->TextValue("office");
    click(win->oCCSaveSetup);
    EXPECT_EQ(told.boxes().size(), 1u) << told.boxes().back().text;
  }
  const transfer::FtpSetup saved = transfer::ReadFtpSetupIni("ZQFTP.INI");
  EXPECT_EQ(saved[3], "office");
  EXPECT_EQ(saved[1], stored);
  fs::remove(key);
  fs::rename(root.path() / "whole.key", key);
  EXPECT_EQ(transfer::unprotectPassword(saved[1]), "kept");
}

}  // namespace
