// Dialogs from templates: dialog units, controls by id and name, push buttons by name,
// fields, adopted windows, dialog classes by name.

#include <gtest/gtest.h>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSysInfo>
#include <QTest>
#include <QUrl>

#include "platform/gui/dialog.h"
#include "platform/gui/pointer.h"
#include "platform/gui/text.h"
#include "platform/rt/error.h"

namespace {

const gui::DialogTemplate& sample() {
  // One static template shared by every SampleDialog: a client area of 200 by 100 dialog units and
  // four controls with ids 100 to 103. The tests reach these controls by id and by name, so the
  // ids and names here must stay as they are.
  static const gui::DialogTemplate resource{
      "Sample",
      "Sample Dialog",
      {0, 0, 200, 100},
      {"MS Shell Dlg", 8, false},
      0,
      {
          {100,
           gui::ControlKind::SingleLineEdit,
           "cName",
           "",
           {10, 10, 100, 13},
           gui::Visible | gui::TabStop},
          {101,
           gui::ControlKind::SingleLineEdit,
           "cSecret",
           "",
           {10, 30, 100, 13},
           gui::Visible | gui::TabStop | gui::Password},
          {102,
           gui::ControlKind::PushButton,
           "PushButton1",
           "Go",
           {140, 80, 50, 14},
           gui::Visible | gui::TabStop},
          {103, gui::ControlKind::FixedText, "FixedText1", "Label", {10, 50, 80, 10}, gui::Visible},
      }};
  return resource;
}

class SampleDialog : public gui::DataDialog {
 public:
  explicit SampleDialog(gui::Window* owner = nullptr) : gui::DataDialog(owner, sample()) {
    // Registered in lower case, while the template calls the button "PushButton1"; the click in
    // PushButtonCallsTheMethodOfItsName only counts if the name lookup ignores case.
    RegisterMethod("pushbutton1", [this] { ++pressed; });
  }
  int pressed = 0;
};

TEST(DialogUnits, ConvertWithTheFontsBaseUnits) {
  gui::BaseUnits base{6, 13};
  struct Case {
    gui::DialogRect dlu;
    QRect px;
  } cases[] = {
      {{0, 0, 4, 8}, {0, 0, 6, 13}},
      {{100, 18, 133, 13}, {150, 29, 200, 21}},
      {{292, 147, 54, 19}, {438, 239, 81, 31}},
  };
  // With base units 6 by 13, x values are scaled by 6/4 and y values by 13/8, rounded to nearest.
  // For example {100, 18, 133, 13} gives 150, 18*13/8 = 29.25 giving 29, 133*6/4 = 199.5 giving
  // 200, and 13*13/8 = 21.125 giving 21.
  for (const auto& c : cases) EXPECT_EQ(gui::toPixels(c.dlu, base), c.px);
}

TEST(DialogUnits, BaseUnitsGrowWithTheFont) {
  SampleDialog dialog;
  gui::BaseUnits normal = gui::baseUnits(gui::Font("MS Shell Dlg", 8).qfont());
  gui::BaseUnits large = gui::baseUnits(gui::Font("MS Shell Dlg", 16).qfont());
  EXPECT_GT(normal.x, 0);
  EXPECT_GT(large.x, normal.x);
  EXPECT_GT(large.y, normal.y);
  // The dialog's client area is its template size in dialog units.
  EXPECT_EQ(dialog.widget()->size(), gui::toPixels({0, 0, 200, 100}, dialog.Units()).size());
}

TEST(Dialog, ControlsAreFoundByIdAndByNameWithoutRegardToCase) {
  SampleDialog dialog;
  EXPECT_EQ(dialog.Caption(), "Sample Dialog");
  ASSERT_NE(dialog.ControlByID(103), nullptr);
  EXPECT_EQ(dialog.ControlByID(103), dialog.ControlByName("fixedtext1"));
  EXPECT_EQ(dialog.ControlByID(103)->TextValue(), "Label");
  EXPECT_EQ(dialog.ControlByID(999), nullptr);
  // An unknown id gives null from ControlByID, but ControlNamed throws instead of returning null.
  EXPECT_THROW(dialog.ControlNamed("nothing"), rt::RuntimeError);
}

TEST(Dialog, PushButtonCallsTheMethodOfItsName) {
  SampleDialog dialog;
  dialog.Show();
  auto* button = qobject_cast<QPushButton*>(dialog.ControlByID(102)->widget());
  ASSERT_NE(button, nullptr);
  // The dialog is shown first so the mouse click reaches the button; Dispatch with the name in
  // upper case then finds the same method.
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(dialog.pressed, 1);
  EXPECT_TRUE(dialog.Dispatch("PUSHBUTTON1"));
  EXPECT_EQ(dialog.pressed, 2);
  EXPECT_FALSE(dialog.Dispatch("NoSuchMethod"));
}

TEST(Dialog, FieldsReadAndWriteTheEditOfThatName) {
  SampleDialog dialog;
  dialog.FieldPut("cName", "Zab CO., INC.");
  EXPECT_EQ(dialog.FieldGet("CNAME"), rt::Value("Zab CO., INC."));
  // An empty Value clears the edit, and it reads back as an empty string; a number is refused with
  // a RuntimeError rather than converted.
  dialog.FieldPut("cName", rt::Value());
  EXPECT_EQ(dialog.FieldGet("cName"), rt::Value(""));
  EXPECT_THROW(dialog.FieldPut("cName", 5), rt::RuntimeError);
  // Typed text reads back as typed.
  auto* edit = qobject_cast<QLineEdit*>(dialog.ControlByID(100)->widget());
  dialog.Show();
  // The leading and trailing blanks that were typed are kept in what FieldGet returns.
  QTest::keyClicks(edit, " Town ");
  EXPECT_EQ(dialog.FieldGet("cName"), rt::Value(" Town "));
}

TEST(Dialog, PasswordEditShowsMaskingCharacters) {
  SampleDialog dialog;
  dialog.FieldPut("cSecret", "s3cret");
  auto* edit = qobject_cast<QLineEdit*>(dialog.ControlByID(101)->widget());
  EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
  // The display shows one mask character for each of the six characters, while FieldGet still
  // returns the text as it was put.
  EXPECT_EQ(edit->displayText().size(), 6);
  EXPECT_FALSE(edit->displayText().contains(QStringLiteral("s3cret")));
  EXPECT_EQ(dialog.FieldGet("cSecret"), rt::Value("s3cret"));
}

TEST(Dialog, AdoptedWindowIsDestroyedAfterItCloses) {
  SampleDialog owner;
  // Adopt takes ownership of the child and hands back a plain pointer to it. The QPointer turns
  // null once the widget is deleted, and QTRY_VERIFY keeps processing events until that has
  // happened.
  auto* child = owner.Adopt(std::make_unique<SampleDialog>(&owner));
  QPointer<QWidget> widget = child->widget();
  child->Show();
  child->EndWindow();
  EXPECT_FALSE(widget->isVisible());
  QTRY_VERIFY(widget.isNull());
}

TEST(Dialog, UserClosingReleasesTheWindowToo) {
  SampleDialog owner;
  auto* child = owner.Adopt(std::make_unique<SampleDialog>(&owner));
  QPointer<QWidget> widget = child->widget();
  child->Show();
  // Closing the widget directly, as a user would, instead of calling EndWindow.
  widget->close();
  QTRY_VERIFY(widget.isNull());
}

TEST(Dialog, CommandNamedAfterADialogClassOpensIt) {
  int made = 0;
  // The factory is registered under a class name; dispatching that name in lower case calls it
  // exactly once.
  gui::registerDialogClass("SampleDialog", [&made](gui::Window& owner) {
    ++made;
    return std::make_unique<SampleDialog>(&owner);
  });
  SampleDialog owner;
  EXPECT_TRUE(owner.Dispatch("sampledialog"));
  EXPECT_EQ(made, 1);
  bool shown = false;
  // The owner has the same title, so it is skipped; only another visible top-level window with
  // that caption counts as opened.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != owner.widget() && w->isVisible() && w->windowTitle() == "Sample Dialog") shown = true;
  EXPECT_TRUE(shown);
}

TEST(Text, AnsiCodePageRoundTrips) {
  std::string ansi = "Caf\xE9 \x80 \x93quoted\x94";
  // The expected QString is written in the code: the page's bytes turn into those characters and
  // back again unchanged.
  QString text = gui::toQString(ansi);
  EXPECT_EQ(text, QString::fromUtf8("Café € “quoted”"));
  EXPECT_EQ(gui::fromQString(text), ansi);
  // A character the code page cannot hold comes back as "?".
  EXPECT_EQ(gui::fromQString(QString::fromUtf8("日")), "?");
}

class DropTarget : public SampleDialog {
 public:
  void Drop(const std::vector<std::string>& files) override { dropped = files; }
  std::vector<std::string> dropped;
};

TEST(Window, DroppedFilesReachDropInOrder) {
  DropTarget target;
  target.EnableDragDropClient(true);
  QMimeData mime;
  // Local paths under /data are expected to arrive as Z:\data names, in the order they were
  // dragged.
  mime.setUrls({QUrl::fromLocalFile("/data/a.dbf"), QUrl::fromLocalFile("/data/b.dbf")});
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target.widget(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target.widget(), &drop);
  EXPECT_EQ(target.dropped, (std::vector<std::string>{"Z:\\data\\a.dbf", "Z:\\data\\b.dbf"}));
}

// Whatever form the drag source gave the names in, the files reach Drop; a drop that names
// no file of this machine is not taken.
TEST(Window, DropsCarryFilesInEveryFormOfTheirSources) {
  // The same two files in each form a source may give: a CRLF URI list with a percent-encoded
  // blank, and below it a UTF-16 moz list alternating each URL with its title line.
  const QByteArray list = "file:///data/a.dbf\r\nfile:///data/b%20c.dbf\r\n";
  const QString moz = QStringLiteral("file:///data/a.dbf\na.dbf\nfile:///data/b%20c.dbf\nb c.dbf");
  // File URLs naming localhost or this machine's host name count as local files; any other host,
  // or a non-file scheme, leaves the drop untaken.
  const QByteArray host = QSysInfo::machineHostName().toUtf8();
  const struct {
    const char* format;
    QByteArray data;
    bool taken;
  } cases[] = {
      {"text/uri-list", "# from a file manager\r\n" + list + QByteArray(1, '\0'), true},
      {"text/plain", list, true},
      {"text/plain;charset=utf-8", "file:///data/a.dbf\nfile:///data/b c.dbf", true},
      {"x-special/gnome-copied-files", "copy\n" + list, true},
      {"application/x-kde4-urilist", list, true},
      {"text/x-moz-url", QByteArray(reinterpret_cast<const char*>(moz.utf16()), moz.size() * 2),
       true},
      {"text/uri-list", "file://localhost/data/a.dbf\r\nfile://" + host + "/data/b%20c.dbf", true},
      {"text/plain", "/data/a.dbf\n/data/b c.dbf", false},  // text, not file names
      {"text/uri-list", "file://elsewhere/data/a.dbf\r\nhttp://x/b.dbf", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + c.data.toStdString());
    // A fresh target for each case, so dropped starts empty and an untaken drop leaves it empty.
    DropTarget target;
    target.EnableDragDropClient(true);
    QMimeData mime;
    mime.setData(c.format, c.data);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target.widget(), &enter);
    EXPECT_EQ(enter.isAccepted(), c.taken);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target.widget(), &drop);
    const std::vector<std::string> files = {"Z:\\data\\a.dbf", "Z:\\data\\b c.dbf"};
    EXPECT_EQ(target.dropped, c.taken ? files : std::vector<std::string>{});
  }
}

TEST(Window, OneShotTimerCallsTimerOnce) {
  struct Timed : SampleDialog {
    void Timer() override { ++fired; }
    int fired = 0;
  } timed;
  // The test waits up to 120 seconds for the first call, then a further 1.5 seconds, after which
  // fired must still be 1.
  timed.RegisterTimer(1, true);
  EXPECT_TRUE(QTest::qWaitFor([&timed] { return timed.fired > 0; }, 120000));
  QTest::qWait(1500);  // a repeating timer would have fired again by now
  EXPECT_EQ(timed.fired, 1);
}

TEST(Pointer, BusyPointerShowsUntilItEnds) {
  {
    // The busy pointer sets the wait cursor as the application's override only while it is in
    // scope; once it ends, no override is left.
    gui::BusyPointer busy;
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  }
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  // The hourglass pointer maps to the wait cursor, and a default-constructed Pointer maps to the
  // arrow.
  EXPECT_EQ(gui::Pointer(gui::PointerHourglass).cursor().shape(), Qt::WaitCursor);
  EXPECT_EQ(gui::Pointer().cursor().shape(), Qt::ArrowCursor);
}

}  // namespace
