// File Open as the clerk meets it: where ".." stops, names typed as Windows takes them, one
// rule for a drive, and names the code page cannot hold.

#include "platform/gui/open_file_dialog.h"

#include <gtest/gtest.h>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "platform/gui/text.h"
#include "tests/support/gui/box_recorder.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;

const char* const kNotFound = "\nFile not found.\nPlease verify the correct file name was given.";

class FileOpen : public ::testing::Test {
 protected:
  // The dialog shown at `folder` (the program's name) for "*.dbf".
  static std::unique_ptr<gui::OpenFileDialog> open(const std::string& folder) {
    auto dialog = std::make_unique<gui::OpenFileDialog>(nullptr, folder, "*.dbf");
    dialog->show();
    return dialog;
  }
  // Types a name (code page 1252) and presses Open.
  static void type(gui::OpenFileDialog& dialog, const std::string& typed) {
    dialog.findChild<QLineEdit*>("fileNameEdit")->setText(gui::toQString(typed));
    QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open),
                      Qt::LeftButton);
  }
  static QListWidget& list(gui::OpenFileDialog& dialog) {
    return *dialog.findChild<QListWidget*>();
  }
  static QStringList entries(gui::OpenFileDialog& dialog) {
    QStringList texts;
    for (int i = 0; i < list(dialog).count(); ++i) texts << list(dialog).item(i)->text();
    return texts;
  }
  // Goes to the entry of that text and presses Enter.
  static void activate(gui::OpenFileDialog& dialog, const QString& text) {
    QListWidget& entries = list(dialog);
    const QList<QListWidgetItem*> found = entries.findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    entries.setCurrentItem(found[0]);
    QTest::keyClick(&entries, Qt::Key_Return);
  }

  test::TempRoot root;
  test::BoxRecorder boxes;
};

// ".." climbs to a drive's root and to a network share's root and no higher, in the list and
// typed alike; the folder keeps its name on the way.
TEST_F(FileOpen, DotDotStopsAtADrivesRootAndAtAShareRoot) {
  fs::create_directories(root.drive('c') / "Taxes");
  fs::create_directories(root.path() / "unc" / "server" / "share" / "dir");
  const struct {
    std::string start, parent;
  } cases[] = {{"C:\\Taxes", "C:\\"}, {"\\\\server\\share\\dir", "\\\\server\\share"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    auto dialog = open(c.start);
    ASSERT_EQ(dialog->Folder(), c.start);
    activate(*dialog, "..");
    EXPECT_EQ(dialog->Folder(), c.parent);
    EXPECT_FALSE(entries(*dialog).contains("..")) << entries(*dialog).join(' ').toStdString();
    type(*dialog, "..");
    EXPECT_EQ(dialog->Folder(), c.parent);
    type(*dialog, "..\\..");
    EXPECT_EQ(dialog->Folder(), c.parent);
  }
  EXPECT_TRUE(boxes.boxes().empty());
}

// A typed name as Windows takes it: trailing dots and blanks dropped, a drive only where a
// letter stands before the colon, one backslash after a drive's root.
TEST_F(FileOpen, ATypedNameIsTakenAsWindowsTakesIt) {
  root.write(root.drive('c') / "Taxes" / "Dave.DBF", "x");
  // What "1:x.dbf" names as a host path, should it be taken as one: a file of the working
  // folder.
  const struct WorkingFolder {
    explicit WorkingFolder(const fs::path& folder) { fs::current_path(folder); }
    ~WorkingFolder() { fs::current_path(saved); }
    fs::path saved = fs::current_path();
  } working(root.workDir());
  root.write(root.workDir() / "1:x.dbf", "x");
  const struct {
    std::string folder, typed, chosen, told;
  } cases[] = {
      {"C:\\Taxes", "dave.dbf.", "C:\\Taxes\\Dave.DBF", ""},
      {"C:\\Taxes", "dave.dbf. .", "C:\\Taxes\\Dave.DBF", ""},
      {"C:\\", "Taxes.\\Dave.dbf ..", "C:\\Taxes\\Dave.DBF", ""},
      {"C:\\Taxes", "1:x.dbf", "", "C:\\Taxes\\1:x.dbf"},
      {"C:\\", "nosuch.dbf", "", "C:\\nosuch.dbf"},
      {"C:\\", "C:\\\\nosuch.dbf", "", "C:\\nosuch.dbf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder + " " + c.typed);
    test::BoxRecorder told;
    auto dialog = open(c.folder);
    type(*dialog, c.typed);
    EXPECT_EQ(dialog->FileName(), c.chosen);
    if (c.told.empty()) {
      EXPECT_TRUE(told.boxes().empty());
    } else {
      ASSERT_EQ(told.boxes().size(), 1u);
      EXPECT_EQ(told.boxes()[0].text, c.told + kNotFound);
    }
  }
}

// A name the code page cannot hold is in italics, with its real name as its tip, as in every
// other list of the program.
TEST_F(FileOpen, ANameThePageCannotHoldIsInItalics) {
  const std::string privet = "\u041f\u0440\u0438\u0432\u0435\u0442.dbf";
  root.write(root.drive('c') / "Taxes" / privet, "x");
  root.write(root.drive('c') / "Taxes" / "Dave.dbf", "x");
  auto dialog = open("C:\\Taxes");
  const auto item = [&](const char* text) {
    const QList<QListWidgetItem*> found = list(*dialog).findItems(text, Qt::MatchExactly);
    return found.size() == 1 ? found[0] : nullptr;
  };
  ASSERT_NE(item("??????.dbf"), nullptr) << entries(*dialog).join(' ').toStdString();
  ASSERT_NE(item("Dave.dbf"), nullptr);
  EXPECT_TRUE(item("??????.dbf")->font().italic());
  EXPECT_EQ(item("??????.dbf")->toolTip(), gui::unshownNameTip(privet));
  EXPECT_FALSE(item("Dave.dbf")->font().italic());
  EXPECT_TRUE(item("Dave.dbf")->toolTip().isEmpty());
}

}  // namespace
