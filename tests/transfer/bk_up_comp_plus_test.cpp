/*
 * Tests the back-up dialog BkUpCompPlus against a FakeOwner that supplies the data path and town
 * name and counts uploads, a temporary drive C:, and a BoxRecorder that collects every message
 * box. The first button packs the six tables of the data folder into "DnLoad\<town>.zip" and then
 * calls the owner's SendFtp; the second only sends an archive that already exists. The tests check
 * the three status lines, the recorded boxes and the archive's members. They also check that a
 * missing table, an unwritable archive folder, an exclusive hold by another process, an unusable
 * town name or a missing zip storage file ends with nothing sent. Some tests call the button
 * handlers directly; others show the dialog and click its buttons.
 */
#include "transfer/bk_up_comp_plus.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <functional>

#include "platform/gui/text_box.h"
#include "platform/rt/dates.h"
#include "platform/rt/error.h"
#include "tests/platform/ole/zip_test_archives.h"
#include "tests/support/gui/box_recorder.h"
#include "tests/support/gui/screenshot.h"
#include "tests/support/peer_process.h"
#include "tests/transfer/back_up_fixture.h"

namespace fs = std::filesystem;

namespace {

// The BackUpFixture base is built before the members, so the zip control's storage file already
// exists when owner and boxes are made. archive() is the host path for "C:\My Taxes\DnLoad\Vorna
// Town.zip", the name the owner's default dataPath and town lead to.
class BkUpCompPlusTest : public ::testing::Test, public test::BackUpFixture {
 protected:
  fs::path archive() const { return root.drive('c') / "My Taxes" / "DnLoad" / "Vorna Town.zip"; }

  test::FakeOwner owner;
  test::BoxRecorder boxes;
};

TEST_F(BkUpCompPlusTest, ConstructionBuildsTheControlsAndTheZipControl) {
  // The dialog is built but not shown, as the final check confirms; a Status of 0 from the zip
  // control is taken to mean that the control was created.
  transfer::BkUpCompPlus dialog(&owner, owner.settings());
  EXPECT_EQ(dialog.Caption(), "Back up Files");
  EXPECT_EQ(dialog.HyperLabel().Name(), "BkUpCompPlus");
  EXPECT_EQ(dialog.oCCPushButton1->TextValue(), "Back Up and Send File");
  EXPECT_EQ(dialog.oCCPushButton2->HyperLabel().Name(), "PushButton2");
  EXPECT_EQ(dialog.oDCcMsg3->TextValue(), "");
  // Control 106 exists on the dialog but must stay hidden even though the dialog is its parent.
  EXPECT_FALSE(dialog.ControlByID(106)->widget()->isVisibleTo(dialog.widget()));
  EXPECT_EQ(dialog.ZipControl().Status(), rt::Value(0));
  EXPECT_FALSE(dialog.IsVisible());
}

// The icon control "ICONZAB" shows the program's icon as the window that opens the dialog
// shows it; it stood empty.
TEST_F(BkUpCompPlusTest, TheIconControlShowsTheProgramsIcon) {
  // A plain dark-blue 32x32 picture makes the check simple: the centre pixel of the icon label
  // must have the same colour as the owner's icon.
  QPixmap picture(32, 32);
  picture.fill(Qt::darkBlue);
  owner.Icon(QIcon(picture));
  transfer::BkUpCompPlus dialog(&owner, owner.settings());
  const auto* icon = qobject_cast<QLabel*>(dialog.oDCZabIcon->widget());
  ASSERT_NE(icon, nullptr);
  const QImage shown = icon->pixmap().toImage();
  ASSERT_FALSE(shown.isNull());
  EXPECT_EQ(shown.pixelColor(shown.rect().center()), QColor(Qt::darkBlue));
}

TEST_F(BkUpCompPlusTest, BackUpAndSendPacksTheSixTablesAndUploads) {
  auto data = writeTables();
  // An older archive: status line 1 reports its stamp, line 2 the new one's.
  fs::create_directories(data / "DnLoad");
  test::writeArchive(archive(), {{"old.dbf", "old"}});
  fs::last_write_time(archive(), fs::last_write_time(archive()) - std::chrono::days(400));
  bool archiveWasThere = false;
  // onUpload runs inside SendFtp. Counting 6 members there, where the old archive had 1, proves
  // the new archive was complete before the upload began.
  owner.onUpload = [&] { archiveWasThere = test::readArchive(archive()).size() == 6; };

  transfer::BkUpCompPlus dialog(&owner, owner.settings());
  dialog.oDCcMsg1->TextValue("Back up File : ");
  EXPECT_TRUE(dialog.Dispatch("pushbutton1"));  // as the button calls it

  const std::string name = "C:\\My Taxes\\DnLoad\\Vorna Town.zip";
  const std::string today = rt::DToC(rt::Today());
  EXPECT_EQ(dialog.hFileName, name);
  // The file spec spells the six tables in a fixed mixed case, whatever case the host files use
  // ("DAVE.DBF" becomes "Dave.Dbf"), and puts a blank after each name, the last one included.
  EXPECT_EQ(dialog.hFileSpec,
            "C:\\My Taxes\\Dave.Dbf C:\\My Taxes\\DaveYr.Dbf C:\\My Taxes\\Exmpt.Dbf "
            "C:\\My Taxes\\Taxes.Dbf C:\\My Taxes\\Partial.Dbf C:\\My Taxes\\PartNew.Dbf ");
  EXPECT_TRUE(dialog.oDCcMsg1->TextValue().starts_with("Erase File " + name + " "));
  EXPECT_EQ(dialog.oDCcMsg1->TextValue().find(today), std::string::npos);
  EXPECT_TRUE(
      dialog.oDCcMsg2->TextValue().starts_with("Create Backup " + name + " " + today + " "));
  EXPECT_TRUE(
      dialog.oDCcMsg3->TextValue().starts_with("Uploaded File " + name + " on " + today + " at "));
  EXPECT_EQ(owner.uploads, 1);
  EXPECT_TRUE(archiveWasThere);

  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].caption, "Sending File");
  EXPECT_TRUE(boxes.boxes()[0].text.starts_with("Uploaded File " + name + " on " + today + " at "));
  EXPECT_EQ(boxes.boxes()[0].type, 48);

  auto members = test::readArchive(archive());
  ASSERT_EQ(members.size(), 6u);
  EXPECT_EQ(members[0], (test::Members::value_type{"Dave.Dbf", "rows of DAVE.DBF"}));
  EXPECT_EQ(members[5].first, "PartNew.Dbf");
  // Running the standard unzip tool in test mode checks that the archive is readable outside the
  // program's own zip code; an exit code of 0 means every member passed.
  EXPECT_EQ(std::system(("unzip -tq '" + archive().string() + "' >/dev/null").c_str()), 0);
}

TEST_F(BkUpCompPlusTest, FailedUploadIsReportedAsFailed) {
  writeTables();
  owner.result = rt::makeError(rt::EG_WRITE, "FTP", "SendFtp", "the server did not answer");
  transfer::BkUpCompPlus dialog(&owner, owner.settings());
  dialog.PushButton1();
  EXPECT_TRUE(fs::exists(archive()));  // "DnLoad" was made for it
  EXPECT_TRUE(dialog.oDCcMsg3->TextValue().starts_with("Upload FAILED "));
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text.find("Uploaded"), std::string::npos);
  EXPECT_NE(boxes.boxes()[0].text.find("the server did not answer"), std::string::npos);
  EXPECT_EQ(boxes.boxes()[0].type, gui::BoxIconHand);
}

// A failed compression sends nothing, and its box names the host files at fault and the
// system's reason: a table that is missing (the whole data folder, or one file), an archive
// folder that cannot be written (here a file stands in its place).
TEST_F(BkUpCompPlusTest, FailedCompressionSaysWhatAndWhyAndSendsNothing) {
  const fs::path data = root.drive('c') / "My Taxes";
  const std::string zip = "C:\\My Taxes\\DnLoad\\Vorna Town.zip";
  const std::string missing = "The file to compress does not exist or cannot be read: ";
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string why;
  };
  // Each case starts from a deleted data folder, and its own BoxRecorder keeps the boxes of one
  // case from counting in the next. The third case writes a file where the "DnLoad" folder should
  // be.
  const Case cases[] = {
      {"no data folder", [] {}, missing + "C:\\My Taxes\\Dave.Dbf (No such file or directory)"},
      {"a table missing", [&] { fs::remove(writeTables() / "TAXES.DBF"); },
       missing + "C:\\My Taxes\\Taxes.Dbf (No such file or directory)"},
      {"the archive folder refused",
       [&] { root.write(writeTables() / "DnLoad", "a file, not a folder"); },
       "Cannot write Vorna Town.zip (Not a directory)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(data);
    c.arrange();
    test::BoxRecorder told;
    transfer::BkUpCompPlus dialog(&owner, owner.settings());
    dialog.Show();
    QTest::mouseClick(dialog.oCCPushButton1->widget(), Qt::LeftButton);
    EXPECT_EQ(owner.uploads, 0);
    // No archive file may be left behind after a failed compression.
    EXPECT_FALSE(fs::is_regular_file(data / "DnLoad" / "Vorna Town.zip"));
    const std::string failed = "Backup FAILED " + zip + ": " + c.why;
    EXPECT_EQ(dialog.oDCcMsg2->TextValue(), failed);
    EXPECT_EQ(dialog.oDCcMsg3->TextValue(), "");
    ASSERT_EQ(told.boxes().size(), 1u);
    EXPECT_EQ(told.boxes()[0].text, failed + ". The file was not sent.");
  }
}

// Another program that holds a table exclusively (a pack, a reindex) stops the back-up
// before anything is packed; its shared opens do not, and our shared marks end with the
// compression.
TEST_F(BkUpCompPlusTest, ATableHeldExclusivelyElsewhereStopsTheBackUp) {
  // The first part checks that an exclusive hold on DAVE.DBF stops the back-up before "DnLoad" is
  // even created. The second part swaps it for a shared open, which must not block. During the
  // upload the peer must then be able to take PARTNEW exclusively, which shows that the dialog's
  // own shared holds were released after compression and before SendFtp.
  const fs::path data = writeTables("Taxes");  // the peer takes names without blanks
  owner.dataPath = "C:\\Taxes\\";
  test::Peer peer;
  ASSERT_EQ(peer.run("open " + (data / "DAVE.DBF").string() + " exclusive"), "ok");
  {
    transfer::BkUpCompPlus dialog(&owner, owner.settings());
    dialog.Show();
    QTest::mouseClick(dialog.oCCPushButton1->widget(), Qt::LeftButton);
    EXPECT_EQ(owner.uploads, 0);
    EXPECT_FALSE(fs::exists(data / "DnLoad"));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text,
              "DAVE.DBF is open exclusively elsewhere: try again when the office's program has "
              "finished. Nothing was backed up or sent.");
    EXPECT_EQ(boxes.boxes()[0].type, gui::BoxOk | gui::BoxIconHand);
  }
  ASSERT_EQ(peer.run("close " + (data / "DAVE.DBF").string()), "ok");
  ASSERT_EQ(peer.run("open " + (data / "DAVE.DBF").string() + " shared"), "ok");
  std::string exclusiveDuringUpload;
  owner.onUpload = [&] {
    exclusiveDuringUpload = peer.run("open " + (data / "PARTNEW.dbf").string() + " exclusive");
  };
  transfer::BkUpCompPlus dialog(&owner, owner.settings());
  dialog.PushButton1();
  EXPECT_EQ(owner.uploads, 1);
  EXPECT_EQ(test::readArchive(data / "DnLoad" / "Vorna Town.zip").size(), 6u);
  EXPECT_EQ(exclusiveDuringUpload, "ok");  // the marks went with the compression
}

TEST_F(BkUpCompPlusTest, UnusableTownNamesAreRefused) {
  writeTables();
  // Nine names, each tried with both buttons, give the 18 boxes counted below. The last name is
  // split into two literals so that "\xF3" is not read together with the following "d" as one
  // longer hex escape.
  for (std::string town : {"", ".", "..", "..\\Other", "a/b", "C:town", "x\\y", "West*",
                           "?\xF3"
                           "d?"}) {
    SCOPED_TRACE(town);
    owner.town = town;
    for (int button : {1, 2}) {
      transfer::BkUpCompPlus dialog(&owner, owner.settings());
      button == 1 ? dialog.PushButton1() : dialog.PushButton2();
    }
  }
  EXPECT_EQ(owner.uploads, 0);
  EXPECT_FALSE(fs::exists(root.drive('c') / "My Taxes" / "DnLoad"));
  ASSERT_EQ(boxes.boxes().size(), 18u);
  for (const auto& box : boxes.boxes())
    EXPECT_NE(box.text.find("Change it under File Setup"), std::string::npos) << box.text;
  // The last box must quote the offending part of the last name ("holds ?"), so the user can see
  // which character is refused.
  EXPECT_NE(boxes.boxes().back().text.find("holds ?"), std::string::npos);
}

TEST_F(BkUpCompPlusTest, SendFileOnlyUploadsTheExistingArchive) {
  auto data = writeTables();
  fs::create_directories(data / "DnLoad");
  test::writeArchive(archive(), {{"Dave.Dbf", "x"}});
  transfer::BkUpCompPlus dialog(&owner, owner.settings());
  dialog.oDCcMsg1->TextValue("Back up File : ");
  dialog.PushButton2();
  const std::string name = "C:\\My Taxes\\DnLoad\\Vorna Town.zip";
  const std::string today = rt::DToC(rt::Today());
  EXPECT_EQ(dialog.oDCcMsg1->TextValue(), "Back up File : ");
  EXPECT_TRUE(dialog.oDCcMsg2->TextValue().starts_with("Last Backup " + name + " " + today + " "));
  EXPECT_TRUE(dialog.oDCcMsg3->TextValue().starts_with("Uploaded File " + name));
  EXPECT_EQ(dialog.hFileSpec, "");
  EXPECT_EQ(dialog.ZipControl().ZipFile(), rt::Value(""));
  EXPECT_EQ(test::readArchive(archive()).size(), 1u);
  EXPECT_EQ(owner.uploads, 1);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].type, 48);
}

// "Send File Only" without an archive sends nothing and says, in the program's path, what to
// press instead.
TEST_F(BkUpCompPlusTest, SendFileOnlyWithoutAnArchiveSaysToBackUpFirst) {
  writeTables();
  transfer::BkUpCompPlus dialog(&owner, owner.settings());
  dialog.Show();
  QTest::mouseClick(dialog.oCCPushButton2->widget(), Qt::LeftButton);
  EXPECT_EQ(owner.uploads, 0);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text,
            "The archive C:\\My Taxes\\DnLoad\\Vorna Town.zip is missing: use \"Back Up and "
            "Send File\" to make it and send it. Nothing was sent.");
  EXPECT_EQ(boxes.boxes()[0].type, gui::BoxOk | gui::BoxIconHand);
  // After the box the dialog is no longer visible.
  EXPECT_FALSE(dialog.IsVisible());
}

// With a very long town name, every status line must word-wrap, and the height the text needs at
// the label's width must fit within the label's actual height. The screenshot keeps a picture for
// manual inspection.
TEST_F(BkUpCompPlusTest, StatusLinesWrapForALongTownName) {
  auto data = writeTables();
  owner.town = "The Incorporated Village of Saint Mary Under the Hill Upon Avon";
  transfer::BkUpCompPlus dialog(&owner, owner.settings());
  dialog.oDCcMsg1->TextValue("Back up File : ");
  dialog.PushButton1();
  for (gui::Control* line : {dialog.oDCcMsg1, dialog.oDCcMsg2, dialog.oDCcMsg3}) {
    auto* label = qobject_cast<QLabel*>(line->widget());
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->wordWrap());
    EXPECT_LE(label->heightForWidth(label->width()), label->height())
        << label->text().toStdString();
  }
  dialog.Show();
  test::saveScreenshot(dialog.widget(), "back_up_long_town");
}

TEST_F(BkUpCompPlusTest, WithoutTheStorageFileOnlySendFileOnlyWorks) {
  auto data = writeTables();
  fs::create_directories(data / "DnLoad");
  test::writeArchive(archive(), {{"Dave.Dbf", "x"}});
  // With Zabftp.MDF removed, the dialog reports the problem by name and the first button only
  // shows a box. A second dialog's "Send File Only" still uploads, so the storage file matters
  // only for compression. The current folder is moved to the temporary root and restored at the
  // end.
  fs::remove(root.workDir() / "Zabftp.MDF");
  auto here = fs::current_path();
  fs::current_path(root.path());
  {
    transfer::BkUpCompPlus dialog(&owner, owner.settings());
    EXPECT_NE(dialog.ZipControlProblem().find("Zabftp.MDF"), std::string::npos)
        << dialog.ZipControlProblem();
    dialog.PushButton1();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_NE(boxes.boxes()[0].text.find("The zip component could not be created"),
              std::string::npos)
        << boxes.boxes()[0].text;
    EXPECT_EQ(owner.uploads, 0);
    EXPECT_EQ(test::readArchive(archive()).size(), 1u);  // untouched
  }
  transfer::BkUpCompPlus dialog(&owner, owner.settings());
  dialog.PushButton2();
  EXPECT_EQ(owner.uploads, 1);
  ASSERT_EQ(boxes.boxes().size(), 2u);
  EXPECT_TRUE(boxes.boxes()[1].text.starts_with("Uploaded File ")) << boxes.boxes()[1].text;
  fs::current_path(here);
}

}  // namespace
