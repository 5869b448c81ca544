// The settings dialog: filled from the main window, "Save" and what it writes, the masked
// password and the town-name check.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/main_window.h"
#include "app/setup_window.h"
#include "platform/gui/text.h"
#include "platform/rt/paths.h"
#include "platform/rt/profile.h"
#include "platform/rt/secret.h"
#include "tests/support/child_process.h"
#include "tests/support/gui/box_clicker.h"
#include "tests/support/gui/box_recorder.h"
#include "tests/support/gui/screenshot.h"
#include "tests/support/temp_root.h"

namespace {

using app::SetUpWin;
using app::StandardSDIWindow;

using test::saveScreenshot;

std::string taxIni(const std::string& section, const std::string& key) {
  return rt::GetPrivateProfileString(section, key, "<missing>", app::TaxIniPath(), 512);
}

class SetUpWinTest : public ::testing::Test {
 protected:
  void SetUp() override { owner.GetDataPaths(); }
  // Sets an edit's text in the shown dialog and clicks "Save".
  static void typeAndSave(SetUpWin& setup, const char* control, const QString& typed) {
    setup.Show();
    qobject_cast<QLineEdit*>(setup.ControlByName(control)->widget())->setText(typed);
    QTest::mouseClick(setup.ControlByName("PushButton1")->widget(), Qt::LeftButton);
  }
  // Fills the shown dialog, types a new town name and password, and clicks "Save".
  static void typeNewTownAndPasswordAndSave(SetUpWin& setup) {
    setup.Scatter();
    setup.Show();
    setup.cName("New Town");
    setup.cPassword("typed");
    QTest::mouseClick(setup.ControlByName("PushButton1")->widget(), Qt::LeftButton);
  }
  test::TempRoot root;
  StandardSDIWindow owner;
  // As the main window opens the dialog: its settings in, the saved value back.
  std::function<void(const app::Settings&)> saved = [this](const app::Settings& settings) {
    owner.Settings(settings);
  };
};

TEST_F(SetUpWinTest, WithoutTaxIniShowsTheDefaultTownAndEmptyFields) {
  SetUpWin setup(&owner, owner.Settings(), saved);
  setup.Scatter();
  EXPECT_EQ(setup.Caption(), "Preferences");
  EXPECT_EQ(setup.cName(), "Zab CO., INC.");
  EXPECT_EQ(setup.cIP(), "");
  EXPECT_EQ(setup.cUserName(), "");
  EXPECT_EQ(setup.cPassword(), "");
  EXPECT_EQ(setup.hTaxDataPath, owner.Settings().TaxDbfPath);
}

TEST_F(SetUpWinTest, SaveCreatesTaxIniTrimmingAllButTheAddress) {
  SetUpWin setup(&owner, owner.Settings(), saved);
  setup.Scatter();
  setup.Show();
  setup.cName("  Springfield ");
  setup.cIP(" ftp.example.org ");
  setup.cUserName(" clerk ");
  setup.cPassword(" pa ss ");
  QTest::mouseClick(setup.ControlByName("PushButton1")->widget(), Qt::LeftButton);

  EXPECT_FALSE(setup.IsVisible());
  // This run goes on with the values the next start reads ("Eastsp .zip" was sent, and
  // "Eastsp.zip" after a restart).
  EXPECT_EQ(owner.Settings().TownName, "Springfield");
  EXPECT_EQ(owner.Settings().ServerIP, " ftp.example.org ");
  EXPECT_EQ(owner.Settings().UserName, "clerk");
  EXPECT_EQ(owner.Settings().PassWord, "pa ss");
  std::string file = test::readFile(root.workDir() / "Tax.Ini");
  EXPECT_NE(file.find("[Owner]"), std::string::npos);
  EXPECT_NE(file.find("IP= ftp.example.org "), std::string::npos);
  EXPECT_EQ(taxIni("Owner", "TownName"), "Springfield");
  EXPECT_EQ(taxIni("Owner", "UserName"), "clerk");
  // The password is stored protected, never in the clear.
  EXPECT_EQ(file.find("pa ss"), std::string::npos);
  EXPECT_EQ(taxIni("Owner", "PassWord").rfind("enc:", 0), 0u);
  EXPECT_EQ(app::readPassword(app::TaxIniPath()), "pa ss");

  StandardSDIWindow next;  // the next start
  next.GetDataPaths();
  EXPECT_EQ(next.Settings().TownName, "Springfield");
  EXPECT_EQ(next.Settings().PassWord, "pa ss");
}

TEST_F(SetUpWinTest, SaveKeepsTheRestOfAnExistingFile) {
  root.write(root.workDir() / "Tax.Ini",
             "; office settings\r\n[Owner]\r\nTownName=Old\r\n"
             "Extra=kept\r\n[Other]\r\nA=1\r\n");
  owner.GetDataPaths();
  SetUpWin setup(&owner, owner.Settings(), saved);
  setup.Scatter();
  setup.cName("New Town");
  setup.PushButton1();
  std::string file = test::readFile(root.workDir() / "Tax.Ini");
  EXPECT_NE(file.find("; office settings\r\n"), std::string::npos);
  EXPECT_NE(file.find("Extra=kept\r\n"), std::string::npos);
  EXPECT_NE(file.find("[Other]\r\nA=1\r\n"), std::string::npos);
  EXPECT_EQ(taxIni("Owner", "TownName"), "New Town");
}

// A file that cannot be written: the box names it as the program names files, "Mid…dleton"
// as it holds it (not "Midâ€¦dleton" of a host path taken for the code page), and why in the
// program's words where they say what to do (a folder named Tax.Ini, as ZQFTP.INI's Save
// Setup says it), else the system's; the dialog stays open.
TEST_F(SetUpWinTest, AFailedSaveSaysWhereAndWhyAndKeepsTheDialog) {
  const std::filesystem::path blocked = root.drive('c') / "blocked";
  root.write(blocked, "a file, not a folder");
  const std::filesystem::path folder = root.drive('c') / "Mid\u2026dleton";
  std::filesystem::create_directories(folder / "Tax.Ini");
  const struct {
    std::filesystem::path workDir;
    std::string told;
  } cases[] = {
      {blocked / "Mid\u2026dleton",
       "The settings could not be saved to C:\\blocked\\Mid\u2026dleton\\Tax.Ini: the system "
       "refused the write (Not a directory)."},
      {folder,
       "The settings could not be saved to C:\\Mid\u2026dleton\\Tax.Ini: a folder has that "
       "name; rename or remove the folder, then save again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.told);
    setenv("TAXSYNC_WORKDIR", c.workDir.c_str(), 1);
    test::BoxClicker boxes;
    SetUpWin setup(&owner, owner.Settings(), saved);
    setup.Scatter();
    setup.Show();
    setup.cName("Springfield");
    QTest::mouseClick(setup.ControlByName("PushButton1")->widget(), Qt::LeftButton);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text.toStdString(), c.told);
    EXPECT_TRUE(setup.IsVisible());
    EXPECT_EQ(owner.Settings().TownName, "Zab CO., INC.");
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder / "Tax.Ini"));
}

// A key file that cannot protect the password: damaged (five bytes), or gone while Tax.Ini
// holds a password protected with it. The start-up box names the key file and what to do;
// Save asks whether to make a new key, saying the passwords saved with the old one must be
// typed again. No saves nothing and keeps what was typed; Yes stores it under a new key.
TEST_F(SetUpWinTest, SaveWithAKeyThatCannotProtectAsksForANewKey) {
  const std::filesystem::path key = root.path() / "secret.key";
  const std::string before = "[Owner]\r\nTownName=Old\r\nPassWord=" + rt::protect("old") + "\r\n";
  const std::string keyName = rt::windowsPath(key);
  for (const bool damaged : {true, false}) {
    for (const int reply : {gui::BoxReplyNo, gui::BoxReplyYes}) {
      SCOPED_TRACE(std::string(damaged ? "damaged" : "missing") +
                   (reply == gui::BoxReplyYes ? ", yes" : ", no"));
      root.write(root.workDir() / "Tax.Ini", before);
      if (damaged)
        root.write(key, "12345");
      else
        std::filesystem::remove(key);
      test::BoxRecorder boxes(reply);
      StandardSDIWindow main;
      main.GetDataPaths();
      EXPECT_EQ(main.Settings().PassWord, "");
      SetUpWin setup(&main, main.Settings(), [&main](const app::Settings& s) { main.Settings(s); });
      typeNewTownAndPasswordAndSave(setup);

      ASSERT_EQ(boxes.boxes().size(), 2u);
      const std::string& start = boxes.boxes()[0].text;
      EXPECT_EQ(boxes.boxes()[0].caption, "Password");
      EXPECT_NE(start.find("Tax.Ini cannot be opened: the key file " + keyName +
                           (damaged ? " is damaged." : " it was protected with is not there")),
                std::string::npos)
          << start;
      EXPECT_NE(start.find("type it again and save it"), std::string::npos) << start;
      const gui::BoxRequest& ask = boxes.boxes()[1];
      EXPECT_EQ(ask.type, gui::BoxYesNo | gui::BoxIconQuestion);
      EXPECT_NE(ask.text.find(keyName), std::string::npos) << ask.text;
      EXPECT_NE(ask.text.find("Make a new key and save?"), std::string::npos) << ask.text;
      EXPECT_NE(ask.text.find("must be typed again"), std::string::npos) << ask.text;
      if (reply == gui::BoxReplyNo) {
        EXPECT_TRUE(setup.IsVisible());
        EXPECT_EQ(setup.cPassword(), "typed");
        EXPECT_EQ(setup.cName(), "New Town");
        EXPECT_EQ(test::readFile(root.workDir() / "Tax.Ini"), before);
        EXPECT_EQ(main.Settings().TownName, "Old");
        if (damaged) {
          EXPECT_EQ(test::readFile(key), "12345");
        }
      } else {
        EXPECT_FALSE(setup.IsVisible());
        EXPECT_EQ(taxIni("Owner", "TownName"), "New Town");
        EXPECT_EQ(app::readPassword(app::TaxIniPath()), "typed");
        EXPECT_EQ(main.Settings().PassWord, "typed");
      }
    }
  }
}

// Something other than a plain file in the key file's place, as a clerk may find it: a named
// pipe, a folder, a symbolic link (to a whole key), a key file the user cannot read. The start
// takes the password as empty with a box that names the key file, what stands there and what
// to do; Save in File Setup says so too, without offering a new key in its place, saves
// nothing and keeps what was typed; the thing stays. Each start runs in another process,
// bounded: on the pipe the splash stayed forever.
TEST_F(SetUpWinTest, WhatStandsInTheKeysPlaceIsToldAtStartAndAtSave) {
  namespace fs = std::filesystem;
  const fs::path key = root.path() / "secret.key";
  const fs::path whole = root.path() / "whole.key";
  const std::string before = "[Owner]\r\nTownName=Old\r\nPassWord=" + rt::protect("old") + "\r\n";
  root.write(root.workDir() / "Tax.Ini", before);
  fs::rename(key, whole);
  fs::permissions(root.path(), fs::perms::others_exec, fs::perm_options::add);
  const std::string keyFile = "the key file " + rt::windowsPath(key);
  const std::string stored = "The password stored in " + rt::shownPath(app::TaxIniPath()) +
                             " cannot be opened: " + keyFile;
  const std::string notSaved = "The password cannot be saved: " + keyFile;
  const std::string kept = " Nothing was saved; what you typed stays in the window.";
  const struct {
    const char* kind;
    std::function<void()> make;
    std::string atStart;
    std::string atSave;
    bool asAnotherUser = false;  // tests run as root, whom no file's mode keeps from reading
  } cases[] = {
      {"named pipe", [&] { ASSERT_EQ(::mkfifo(key.c_str(), 0600), 0); },
       " cannot be used: a named pipe (FIFO) has that name. It is taken as empty; remove the "
       "pipe, then type it again and save it.",
       " cannot be used: a named pipe (FIFO) has that name; remove the pipe, then save again."},
      {"folder", [&] { fs::create_directory(key); },
       " cannot be used: a folder has that name. It is taken as empty; rename or remove the "
       "folder, then type it again and save it.",
       // as ZQFTP.INI's Save Setup says it
       " cannot be used: a folder has that name; rename or remove the folder, then save again."},
      {"link to a whole key", [&] { fs::create_symlink(whole, key); },
       " cannot be used: it is a symbolic link, and the program reads its key only from a plain "
       "file. It is taken as empty; replace the link by the key file it points to, or remove "
       "it, then type it again and save it.",
       " cannot be used: it is a symbolic link, and the program reads its key only from a plain "
       "file; replace the link by the key file it points to, or remove it, then save again."},
      {"unreadable",
       [&] {
         fs::copy_file(whole, key);
         fs::permissions(key, fs::perms::none);
       },
       " cannot be read (Permission denied). It is taken as empty; make the key file readable "
       "for your user and start the program again.",
       " cannot be read (Permission denied). Make it readable for your user, then save again.",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    c.make();
    const fs::file_type type = fs::symlink_status(key).type();
    test::ChildProcess start([&](test::ChildProcess::Link& test) {
      if (c.asAnotherUser && !test::dropToUnprivilegedUser()) return 4;
      test::BoxRecorder boxes(gui::BoxReplyYes);
      StandardSDIWindow main;
      main.GetDataPaths();
      test.send(main.Settings().PassWord.empty() ? "empty" : "opened");
      SetUpWin setup(&main, main.Settings(), [&main](const app::Settings& s) { main.Settings(s); });
      typeNewTownAndPasswordAndSave(setup);
      for (const gui::BoxRequest& box : boxes.boxes()) test.send(box.caption + ": " + box.text);
      test.send(setup.IsVisible() && setup.cPassword() == "typed" ? "kept" : "gone");
      return 0;
    });
    const std::optional<std::string> password = start.readLine();
    if (!password) {
      start.kill();
      ADD_FAILURE() << "the start waits on the key file";
    } else {
      EXPECT_EQ(*password, "empty");
      EXPECT_EQ(start.readLine(), "Password: " + stored + c.atStart);
      EXPECT_EQ(start.readLine(), "Preferences: " + notSaved + c.atSave + kept);
      EXPECT_EQ(start.readLine(), "kept");
      EXPECT_EQ(start.finish(), 0);
    }
    EXPECT_EQ(test::readFile(root.workDir() / "Tax.Ini"), before);
    EXPECT_EQ(fs::symlink_status(key).type(), type);
    fs::remove(key);
  }
}

// A settings file that is there and cannot be read, as a clerk may find Tax.Ini or Dulex.ini:
// a named pipe, a link to a device, a folder, a file the user may not read (mode 000 in a
// writable folder). The start says so, naming the file, what is in the way, what to do and
// the settings the program goes on with; File Setup's Save says what is in the way and
// writes nothing. Each start runs in another process, bounded.
TEST_F(SetUpWinTest, ASettingsFileThatCannotBeReadIsToldAtStartAndAtSave) {
  namespace fs = std::filesystem;
  const fs::path taxFile = root.workDir() / "Tax.Ini";
  const fs::path dulexIni = root.drive('c') / "Windows" / "Dulex.ini";
  fs::create_directories(dulexIni.parent_path());
  fs::permissions(root.path(), fs::perms::others_exec, fs::perm_options::add);
  const std::string taxGoesOn =
      ", then start the program again. Until then the program works with the town name Zab CO., "
      "INC. and no FTP account; File Setup asks before it saves over the file.";
  const std::string pipe = "a named pipe (FIFO) has that name; remove the pipe";
  const struct {
    const char* kind;
    fs::path file;
    std::function<void(const fs::path&)> make;
    std::string inTheWay;
    bool asAnotherUser = false;
  } cases[] = {
      {"Tax.Ini a named pipe", taxFile,
       [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, pipe},
      {"Tax.Ini a link to /dev/zero", taxFile,
       [](const fs::path& at) { fs::create_symlink("/dev/zero", at); },
       "it is a symbolic link to a device or a socket; replace the link by the settings file, "
       "or remove it"},
      {"Tax.Ini a folder", taxFile, [](const fs::path& at) { fs::create_directory(at); },
       "a folder has that name; rename or remove the folder"},
      {"Tax.Ini at mode 000", taxFile,
       [&](const fs::path& at) {
         root.write(at, "[Owner]\r\nTownName=Easton\r\n");
         fs::permissions(at, fs::perms::none);
         fs::permissions(root.workDir(), fs::perms::all);
       },
       "your user may not read it; make it readable for your user", true},
      {"Dulex.ini a named pipe", dulexIni,
       [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, pipe},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    c.make(c.file);
    const fs::file_type type = fs::symlink_status(c.file).type();
    test::ChildProcess start([&](test::ChildProcess::Link& test) {
      if (c.asAnotherUser && !test::dropToUnprivilegedUser()) return 4;
      test::BoxRecorder boxes;
      StandardSDIWindow main;
      main.GetDataPaths();
      test.send("started");
      SetUpWin setup(&main, main.Settings(), [&main](const app::Settings& s) { main.Settings(s); });
      setup.Scatter();
      setup.Show();
      setup.cName("New Town");
      QTest::mouseClick(setup.ControlByName("PushButton1")->widget(), Qt::LeftButton);
      for (const gui::BoxRequest& box : boxes.boxes()) test.send(box.caption + ": " + box.text);
      return 0;
    });
    if (!start.readLine()) {
      start.kill();
      ADD_FAILURE() << "the start waits on the file";
    } else if (c.file == dulexIni) {
      EXPECT_EQ(start.readLine(),
                "Settings: C:\\Windows\\Dulex.ini could not be read: " + c.inTheWay +
                    ", then start the program again. Until then the program works with the data "
                    "folder C:\\Taxes\\ and the driver DBFNTX.");
      EXPECT_EQ(start.readLine(), std::nullopt);  // Tax.Ini saved
      EXPECT_EQ(taxIni("Owner", "TownName"), "New Town");
    } else {
      EXPECT_EQ(start.readLine(), "Settings: " + rt::shownPath(app::TaxIniPath()) +
                                      " could not be read: " + c.inTheWay + taxGoesOn);
      EXPECT_EQ(start.readLine(), "Preferences: The settings could not be saved to " +
                                      app::TaxIniPath() + ": " + c.inTheWay + ", then save again.");
    }
    start.kill();
    EXPECT_EQ(fs::symlink_status(c.file).type(), type);
    fs::permissions(root.workDir(), fs::perms::owner_all);
    fs::remove_all(c.file);
    fs::remove(taxFile);
  }
}

// A Tax.Ini that could not be read at start (a pipe then, the clerk's file now) is written
// over only when the user agrees: No leaves it byte for byte and the dialog open; Yes saves
// what the dialog shows and keeps the stored password, which nobody typed.
TEST_F(SetUpWinTest, ATaxIniUnreadAtStartIsWrittenOverOnlyWhenAsked) {
  namespace fs = std::filesystem;
  const fs::path file = root.workDir() / "Tax.Ini";
  const std::string real = "[Owner]\r\nTownName=Easton\r\nPassWord=" + rt::protect("real") + "\r\n";
  for (const int reply : {gui::BoxReplyNo, gui::BoxReplyYes}) {
    SCOPED_TRACE(reply);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    test::BoxRecorder boxes(reply);
    StandardSDIWindow main;
    main.GetDataPaths();
    EXPECT_TRUE(main.Settings().TaxIniUnread);
    fs::remove(file);
    root.write(file, real);
    SetUpWin setup(&main, main.Settings(), [&main](const app::Settings& s) { main.Settings(s); });
    setup.Scatter();
    setup.Show();
    setup.cName("New Town");
    QTest::mouseClick(setup.ControlByName("PushButton1")->widget(), Qt::LeftButton);
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(boxes.boxes()[1].type, gui::BoxYesNo | gui::BoxIconQuestion);
    EXPECT_TRUE(boxes.boxes()[1].text.starts_with(rt::shownPath(app::TaxIniPath()) +
                                                  " could not be read when its settings were read"))
        << boxes.boxes()[1].text;
    if (reply == gui::BoxReplyNo) {
      EXPECT_EQ(test::readFile(file), real);
      EXPECT_TRUE(setup.IsVisible());
    } else {
      EXPECT_EQ(taxIni("Owner", "TownName"), "New Town");
      EXPECT_EQ(app::readPassword(app::TaxIniPath()), "real");
      EXPECT_FALSE(main.Settings().TaxIniUnread);
    }
    fs::remove(file);
  }
}

// Tax.Ini and Dulex.ini saved "UTF-8" by an editor, with a byte-order mark: the start reads
// their sections as the clerk wrote them, an accent as the program holds it, and says nothing.
// Save writes into the one [Owner] section, keeps the mark (once) and writes UTF-8 as the rest
// of the file; the next start reads what was saved.
TEST_F(SetUpWinTest, SettingsFilesWithAByteOrderMarkReadAndSaveAsTheClerkWroteThem) {
  const std::string mark = "\xEF\xBB\xBF";
  const std::filesystem::path file = root.workDir() / "Tax.Ini";
  root.write(root.drive('c') / "Windows" / "Dulex.Ini",
             mark + "[Directories]\r\nTaxData=C:\\TownData\\\r\n");
  root.write(file, mark +
                       "[Owner]\r\nTownName=Saint-R\u00E9mi\r\nUserName=clerk\r\n"
                       "[Defaults]\r\nIP=ftp.example.org\r\n");
  test::BoxRecorder boxes;
  StandardSDIWindow main;
  main.GetDataPaths();
  EXPECT_TRUE(boxes.boxes().empty());
  EXPECT_EQ(main.Settings().TaxDbfPath, "C:\\TownData\\");
  EXPECT_EQ(main.Settings().TownName, "Saint-R\xE9mi");
  EXPECT_EQ(main.Settings().UserName, "clerk");
  EXPECT_EQ(main.Settings().ServerIP, "ftp.example.org");

  SetUpWin setup(&main, main.Settings(), [&main](const app::Settings& s) { main.Settings(s); });
  setup.Scatter();
  typeAndSave(setup, "cUserName", "office");
  EXPECT_FALSE(setup.IsVisible());
  EXPECT_TRUE(boxes.boxes().empty());
  const std::string saved = test::readFile(file);
  EXPECT_EQ(saved.rfind(mark + "[Owner]\r\nTownName=Saint-R\u00E9mi\r\n", 0), 0u) << saved;
  EXPECT_EQ(saved.find(mark, 1), std::string::npos) << saved;
  EXPECT_EQ(saved.find("[Owner]", 1), saved.rfind("[Owner]")) << saved;
  EXPECT_NE(saved.find("UserName=office\r\n"), std::string::npos) << saved;

  StandardSDIWindow next;
  next.GetDataPaths();
  EXPECT_EQ(next.Settings().TownName, "Saint-R\xE9mi");
  EXPECT_EQ(next.Settings().UserName, "office");
  EXPECT_EQ(next.Settings().ServerIP, "ftp.example.org");
}

// Tax.Ini or Dulex.ini a symbolic link to a file that is not there, as one kept on a share not
// connected today: the start says so, naming the link and what it names. Save writes where
// the link points when that folder is there, and the link stays; where it is not, Save says
// why and writes nothing.
TEST_F(SetUpWinTest, ASettingsFileLinkedToNowhereIsToldAtStartAndSavedWhereItPoints) {
  namespace fs = std::filesystem;
  const fs::path taxFile = root.workDir() / "Tax.Ini";
  const fs::path dulexIni = root.drive('c') / "Windows" / "Dulex.ini";
  fs::create_directories(dulexIni.parent_path());
  fs::create_directories(root.drive('c') / "Office");
  const std::string goesOn = ", then start the program again. Until then the program works with ";
  const struct {
    const char* kind;
    fs::path link;
    fs::path target;
    std::string inTheWay;
  } cases[] = {
      {"Tax.Ini to a folder not there", taxFile, root.drive('c') / "Share" / "Tax.Ini",
       "it is a symbolic link to C:\\Share\\Tax.Ini, in a folder that is not there; connect the "
       "drive or share it is on, or replace the link by the settings file"},
      {"Tax.Ini to a file not there", taxFile, root.drive('c') / "Office" / "Tax.Ini",
       "it is a symbolic link to C:\\Office\\Tax.Ini, a file that is not there; put the "
       "settings file there, or replace the link by the settings file"},
      {"Dulex.ini to a folder not there", dulexIni, root.drive('c') / "Share" / "Dulex.ini",
       "it is a symbolic link to C:\\Share\\Dulex.ini, in a folder that is not there; connect "
       "the drive or share it is on, or replace the link by the settings file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    fs::create_symlink(c.target, c.link);
    test::BoxRecorder boxes;
    StandardSDIWindow main;
    main.GetDataPaths();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    const std::string shownLink =
        rt::shownPath(c.link == taxFile ? app::TaxIniPath() : "C:\\Windows\\Dulex.ini");
    EXPECT_EQ(boxes.boxes()[0].text,
              shownLink + " could not be read: " + c.inTheWay + goesOn +
                  (c.link == taxFile ? "the town name Zab CO., INC. and no FTP account; File "
                                       "Setup asks before it saves over the file."
                                     : "the data folder C:\\Taxes\\ and the driver DBFNTX."));
    EXPECT_EQ(boxes.boxes()[0].type, gui::BoxOk | gui::BoxIconExclamation);
    SetUpWin setup(&main, main.Settings(), [&main](const app::Settings& s) { main.Settings(s); });
    setup.Scatter();
    typeAndSave(setup, "cName", "New Town");
    EXPECT_TRUE(fs::is_symlink(c.link));
    if (c.link != taxFile || fs::is_directory(c.target.parent_path())) {
      EXPECT_EQ(boxes.boxes().size(), 1u);
      EXPECT_FALSE(setup.IsVisible());
      EXPECT_EQ(taxIni("Owner", "TownName"), "New Town");
      if (c.link == taxFile) {
        EXPECT_TRUE(fs::is_regular_file(c.target));
      }
    } else {
      ASSERT_EQ(boxes.boxes().size(), 2u);
      EXPECT_EQ(boxes.boxes()[1].text, "The settings could not be saved to " + app::TaxIniPath() +
                                           ": " + c.inTheWay + ", then save again.");
      EXPECT_TRUE(setup.IsVisible());
      EXPECT_FALSE(fs::exists(c.target.parent_path()));
    }
    fs::remove(c.link);
    fs::remove(c.target);
    fs::remove(taxFile);
  }
}

// After the start-up box that takes the stored password as empty (the key file replaced by a
// link), a Save for another reason keeps the protected password as it stands in Tax.Ini; it
// opens again once the key file is back. A password typed anew still replaces it.
TEST_F(SetUpWinTest, ASaveAfterTheKeyBoxKeepsTheStoredPassword) {
  namespace fs = std::filesystem;
  const fs::path key = root.path() / "secret.key";
  const std::string stored = rt::protect("old");
  root.write(root.workDir() / "Tax.Ini", "[Owner]\r\nTownName=Old\r\nPassWord=" + stored + "\r\n");
  fs::rename(key, root.path() / "whole.key");
  fs::create_symlink(root.path() / "whole.key", key);
  test::BoxRecorder boxes;
  StandardSDIWindow main;
  main.GetDataPaths();
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_NE(boxes.boxes()[0].text.find("It is taken as empty"), std::string::npos);
  SetUpWin setup(&main, main.Settings(), [&main](const app::Settings& s) { main.Settings(s); });
  setup.Scatter();
  setup.Show();
  setup.cName("New Town");
  QTest::mouseClick(setup.ControlByName("PushButton1")->widget(), Qt::LeftButton);
  EXPECT_EQ(boxes.boxes().size(), 1u) << boxes.boxes().back().text;
  EXPECT_FALSE(setup.IsVisible());
  EXPECT_EQ(taxIni("Owner", "TownName"), "New Town");
  EXPECT_EQ(taxIni("Owner", "PassWord"), stored);
  fs::remove(key);
  fs::rename(root.path() / "whole.key", key);
  EXPECT_EQ(app::readPassword(app::TaxIniPath()), "old");

  SetUpWin next(&main, main.Settings(), [&main](const app::Settings& s) { main.Settings(s); });
  typeNewTownAndPasswordAndSave(next);
  EXPECT_EQ(app::readPassword(app::TaxIniPath()), "typed");
}

TEST_F(SetUpWinTest, ClosingWithoutSaveChangesNothing) {
  SetUpWin setup(&owner, owner.Settings(), saved);
  setup.Scatter();
  setup.cName("Elsewhere");
  setup.EndWindow();
  EXPECT_EQ(owner.Settings().TownName, "Zab CO., INC.");
  EXPECT_FALSE(std::filesystem::exists(root.workDir() / "Tax.Ini"));
}

// Each refused name, also with blanks before or after it: the check sees the name as the
// file will hold it, without them (" CON" was saved as "CON").
TEST_F(SetUpWinTest, TownNamesThatCannotNameTheArchiveAreRefused) {
  std::vector<std::string> typed;
  for (const std::string name : {"", "Town\\Sub", "Town/Sub", "C:Town", ".", "..", "Tab\tTown",
                                 "West*", "CON", "nul.txt", "LPT1"})
    for (const char* blanks : {"", " ", "  "})
      for (const std::string& around : {blanks + name, name + blanks, blanks + name + blanks})
        typed.push_back(around);
  for (const std::string& name : typed) {
    SCOPED_TRACE("\"" + name + "\"");
    test::BoxRecorder boxes;
    SetUpWin setup(&owner, owner.Settings(), saved);
    setup.Scatter();
    setup.Show();
    setup.cName(name);
    setup.PushButton1();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].caption, "Preferences");
    EXPECT_NE(boxes.boxes()[0].text.find("Municipal Name"), std::string::npos);
    EXPECT_TRUE(setup.IsVisible());
    EXPECT_EQ(owner.Settings().TownName, "Zab CO., INC.");
    EXPECT_FALSE(std::filesystem::exists(root.workDir() / "Tax.Ini"));
  }
}

// No FTP command carries a control character, a tab included: the server address, user name
// or password holding one is refused at Save by its field (a password's characters not
// shown), and nothing is saved. Stored, "de<TAB>mo" was refused later by every transfer.
TEST_F(SetUpWinTest, AnAccountValueNoFtpCommandCanCarryIsRefusedByItsField) {
  struct Case {
    const char* control;
    QString typed;
    std::string said;
  };
  const Case cases[] = {
      {"cIP", "ftp.example.org\t", "The FTP Server Address holds"},
      {"cUserName", "de\tmo", "The User Name holds"},
      {"cUserName", "demo\n", "The User Name holds"},
      {"cPassword", "s3\x01cret", "The User PassWord holds"},
      {"cPassword", "s3cret\t", "The User PassWord holds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    test::BoxClicker boxes;
    SetUpWin setup(&owner, owner.Settings(), saved);
    setup.Scatter();
    typeAndSave(setup, c.control, c.typed);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    const std::string said = boxes.boxes()[0].text.toStdString();
    EXPECT_EQ(said,
              c.said +
                  " a tab, a line end or another control character, which an FTP command cannot "
                  "carry. Nothing was saved.");
    EXPECT_TRUE(setup.IsVisible());
    EXPECT_EQ(setup.widget()->focusWidget(), setup.ControlByName(c.control)->widget());
    EXPECT_EQ(owner.Settings().UserName, "");
    EXPECT_FALSE(std::filesystem::exists(root.workDir() / "Tax.Ini"));
  }
}

// Blanks and tabs around the town name are dropped, as Tax.Ini drops them when it reads the
// name back: this run names the archive as the next start does, and no box speaks of quotes
// the name does not have. A name in quotes is told so.
TEST_F(SetUpWinTest, TheTownNameGoesOnAsTaxIniGivesItBack) {
  const std::pair<QString, std::string> saves[] = {
      {"Eastsp ", "Eastsp"},
      {"\tEastab\t", "Eastab"},
      {" \t Mid\u2026dleton \t",
       "Mid\x85"
       "dleton"},
  };
  for (const auto& [typed, town] : saves) {
    SCOPED_TRACE(typed.toStdString());
    test::BoxClicker boxes;
    SetUpWin setup(&owner, owner.Settings(), saved);
    setup.Scatter();
    typeAndSave(setup, "cName", typed);
    EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes().front().text.toStdString();
    EXPECT_FALSE(setup.IsVisible());
    EXPECT_EQ(owner.Settings().TownName, town);
    EXPECT_EQ(taxIni("Owner", "TownName"), town);
  }

  test::BoxClicker boxes;
  SetUpWin setup(&owner, owner.Settings(), saved);
  setup.Scatter();
  typeAndSave(setup, "cName", QStringLiteral(u"\t'Mid…dleton' "));
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text,
            QStringLiteral(u"The Municipal Name 'Mid…dleton' would be read back from Tax.Ini as "
                           u"Mid…dleton: Tax.Ini drops the quotes around a value, so after a "
                           u"restart it would name another archive. Type it without the quotes "
                           u"around it."));
  EXPECT_TRUE(setup.IsVisible());
  EXPECT_EQ(owner.Settings().TownName,
            "Mid\x85"
            "dleton");
}

// Typed key by key into the real edit and saved with the real button; the box stands and is
// clicked. Windows takes the superscripts 1 to 3 after COM and LPT for a port; a name longer
// than Tax.Ini gives back, or in quotes it drops, would name another archive after a restart
// ("CON" + 96 blanks + "x" came back as "CON" and blanks).
TEST_F(SetUpWinTest, TownNamesAreJudgedAsWindowsAndTaxIniTakeThem) {
  struct Case {
    QString typed;
    std::string said;  // in the box; empty: saved
  };
  const QString tooLong = "CON" + QString(96, ' ') + "x";
  const QString longest = QString(98, 'T') + "x";
  const Case cases[] = {
      {QStringLiteral(u"COM¹"), "a name Windows keeps for a device"},
      {QStringLiteral(u"com²"), "a name Windows keeps for a device"},
      {QStringLiteral(u"LPT³.zip"), "a name Windows keeps for a device"},
      {QStringLiteral(u" Lpt¹ "), "a name Windows keeps for a device"},
      {QStringLiteral(u"LPT² "), "a name Windows keeps for a device"},
      {tooLong, "The Municipal Name has 100 characters; Tax.Ini keeps 99 of them"},
      {"  " + tooLong, "The Municipal Name has 100 characters; Tax.Ini keeps 99 of them"},
      {QStringLiteral("'Town'"), "would be read back from Tax.Ini as Town"},
      {QStringLiteral(u"COM¹x"), ""},
      {QStringLiteral(u"Town¹"), ""},
      {"  " + longest + "  ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    std::filesystem::remove(root.workDir() / "Tax.Ini");
    owner.Settings(app::Settings{});
    owner.GetDataPaths();
    test::BoxClicker boxes;
    SetUpWin setup(&owner, owner.Settings(), saved);
    setup.Scatter();
    setup.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(setup.widget()));
    auto* edit = qobject_cast<QLineEdit*>(setup.ControlByName("cName")->widget());
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, c.typed);
    ASSERT_EQ(edit->text(), c.typed);
    QTest::mouseClick(setup.ControlByName("PushButton1")->widget(), Qt::LeftButton);
    if (c.said.empty()) {
      EXPECT_TRUE(boxes.boxes().empty());
      StandardSDIWindow next;  // the next start reads the name that was judged
      next.GetDataPaths();
      EXPECT_EQ(next.Settings().TownName, gui::fromQString(c.typed.trimmed()));
      continue;
    }
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].caption.toStdString(), "Preferences");
    EXPECT_NE(boxes.boxes()[0].text.toStdString().find(c.said), std::string::npos)
        << boxes.boxes()[0].text.toStdString();
    EXPECT_TRUE(setup.IsVisible());
    EXPECT_FALSE(std::filesystem::exists(root.workDir() / "Tax.Ini"));
  }
}

// What the code page cannot hold is refused, naming the characters (not a password's), and
// nothing is saved; "Łódź" was once saved as "?ód?" without a word.
TEST_F(SetUpWinTest, TextTheCodePageCannotHoldIsRefused) {
  struct Case {
    const char* control;
    QString typed;
    std::string said;  // UTF-8
  };
  const Case cases[] = {
      {"cName", QStringLiteral(u"Łódź"),
       "Municipal Name holds Ł and ź that the program cannot keep"},
      {"cIP", QStringLiteral(u"ftp.łódź.pl"), "FTP Server Address holds ł and"},
      {"cUserName", QStringLiteral(u"Paweł 😀"), "User Name holds ł and 😀"},
      {"cPassword", QStringLiteral(u"hasło"), "User PassWord holds characters that"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    test::BoxRecorder boxes;
    SetUpWin setup(&owner, owner.Settings(), saved);
    setup.Scatter();
    setup.Show();
    qobject_cast<QLineEdit*>(setup.ControlByName(c.control)->widget())->setText(c.typed);
    QTest::mouseClick(setup.ControlByName("PushButton1")->widget(), Qt::LeftButton);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    const gui::BoxRequest& box = boxes.boxes()[0];
    EXPECT_TRUE(box.utf8);
    EXPECT_NE(box.text.find(c.said), std::string::npos) << box.text;
    EXPECT_NE(box.text.find("Nothing was saved."), std::string::npos);
    EXPECT_EQ(box.text.find("ło"), std::string::npos);  // never a password's characters
    EXPECT_TRUE(setup.IsVisible());
    EXPECT_EQ(owner.Settings().TownName, "Zab CO., INC.");
    EXPECT_EQ(owner.Settings().PassWord, "");
    EXPECT_FALSE(std::filesystem::exists(root.workDir() / "Tax.Ini"));
  }
}

TEST_F(SetUpWinTest, PasswordEditIsMasked) {
  app::Settings settings = owner.Settings();
  settings.PassWord = "s3cret";
  owner.Settings(settings);
  SetUpWin setup(&owner, owner.Settings(), saved);
  setup.Scatter();
  auto* edit = qobject_cast<QLineEdit*>(setup.ControlByName("cPassword")->widget());
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(edit->displayText().contains(QStringLiteral("s3cret")));
  setup.cIP("192.168.1.20");
  setup.cUserName("clerk");
  setup.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(setup.widget()));
  saveScreenshot(setup.widget(), "setup_window");
}

TEST_F(SetUpWinTest, ControlsFollowTheTemplateInTabOrder) {
  SetUpWin setup(&owner, owner.Settings(), saved);
  const char* names[] = {"cName",      "cIP",        "cUserName",  "cPassword", "PushButton1",
                         "FixedText1", "FixedText2", "FixedText4", "FixedText3"};
  ASSERT_EQ(setup.Controls().size(), 9u);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(setup.Controls()[i]->ControlID(), 100 + i);
    EXPECT_EQ(setup.Controls()[i]->Name(), names[i]);
  }
  EXPECT_EQ(setup.ControlByID(104)->TextValue(), "Save");
  EXPECT_EQ(setup.ControlByID(105)->TextValue(), "Municipal Name");
  EXPECT_EQ(setup.ControlByID(108)->TextValue(), "User PassWord");
}

}  // namespace
