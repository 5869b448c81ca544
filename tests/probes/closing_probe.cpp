// Runs as the program itself, on a display of the caller's: starts the application as the
// program does and, once the main window shows, takes it into the state its first argument
// names. Says on its output, one line each:
//   "ready WINDOW"  in that state: the X window of the main window, for the caller to close
//   "shown TITLE"   a window or box that shows after that (a box is then answered as a user
//                   would, with its default button)
//   "says TEXT"     after a box's "shown": its text, line ends as " | "
//   "answered TITLE" after that: the box's default button was clicked
//   "ended"         the program's start returned: the process ends.
// States: "box" (the download's connection failure box is up), "download" (a download is
// under way, its first bytes in), "edit" (the table of the second argument dropped, "abc"
// typed into its first numeric field), "browse" (that table open in the browse view),
// "setup" (File Setup open), "merge" ("Merge Files Only" open; "Merge Files" is pressed once
// it shows).

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <iostream>
#include <set>
#include <string>

#include "app/start.h"
#include "platform/gui/data_form.h"
#include "platform/rt/files.h"
#include "platform/rt/value.h"

namespace {

constexpr int kArchiveSize = 1 << 20;  // "Easton.zip" on the server of the "download" state

void say(const std::string& line) {
  std::cout << line << std::endl;
}

// Types the text into the widget, key by key.
void type(QWidget* widget, const QString& text) {
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
  }
}

// The first numeric field's edit of the form.
QWidget* numericField(app::StandardSDIWindow& main) {
  const rt::ArrayRef structure = main.Server()->DBStruct();
  for (std::size_t i = 0; i < structure->size(); ++i)
    if ((*structure)[i].array()->at(1).string() == "N")
      return main.Form().FieldEdit(static_cast<int>(i) + 1);
  return nullptr;
}

// Starts the state; gives the test that says it stands.
std::function<bool()> enter(const std::string& state, const std::string& table,
                            app::StandardSDIWindow& main) {
  if (state == "box" || state == "download") {
    QTimer::singleShot(0, [state, &main] {
      if (state == "box")
        main.Dispatch("FileReceive");
      else
        main.GetFtp(rt::makeArray({rt::makeArray({"Easton.zip", rt::Value(), kArchiveSize})}));
    });
    if (state == "box")
      return [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        return box && box->isVisible();
      };
    return [] {  // the file's first bytes are in
      auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
      return progress && progress->isVisible() && progress->labelText().startsWith("Downloading") &&
             progress->value() > 0;
    };
  }
  if (state == "merge") {
    // Ready once the merge window shows; the merge starts once its button is there to press.
    auto* press = new QTimer(main.widget());
    QObject::connect(press, &QTimer::timeout, [press] {
      for (QWidget* window : QApplication::topLevelWidgets())
        for (QPushButton* button : window->findChildren<QPushButton*>())
          if (window->isVisible() && window->windowTitle() == "Merge Files" &&
              button->isEnabled() && button->text() == "Merge Files") {
            press->stop();
            press->deleteLater();
            return button->click();
          }
    });
    QTimer::singleShot(0, [&main, press] {
      press->start(20);
      main.Dispatch("FileMerge");
    });
    return [] {
      for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowTitle() == "Merge Files") return true;
      return false;
    };
  }
  if (state == "setup") {
    main.Dispatch("FileSetup");
    return [] { return true; };
  }
  main.Drop({table});
  if (state == "browse") main.Dispatch("ViewTable");
  if (state == "edit") {
    QWidget* field = numericField(main);
    if (!field) return [] { return false; };
    field->setFocus();
    qobject_cast<QLineEdit*>(field)->selectAll();
    type(field, "abc");
  }
  return [] { return true; };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 100;
  rt::refuseWritesPastTheSizeLimit();
  const std::string state = argv[1];
  const std::string table = argc > 2 ? argv[2] : "";
  app::App program;
  std::function<bool()> stands;
  bool ready = false;
  std::set<QWidget*> seen;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    app::StandardSDIWindow* main = program.MainWindow();
    if (!main || !main->IsVisible()) return;
    if (!stands) stands = enter(state, table, *main);
    if (!ready && stands()) {
      ready = true;
      for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible()) seen.insert(window);
      say("ready " + std::to_string(main->widget()->winId()));
    }
    if (!ready) return;
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (!window->isVisible() || !seen.insert(window).second) continue;
      say("shown " + window->windowTitle().toStdString());
      if (auto* box = qobject_cast<QMessageBox*>(window)) {
        say("says " + box->text().replace("\r\n", " | ").toStdString());
        QTimer::singleShot(300, box, [box] {
          const std::string title = box->windowTitle().toStdString();
          box->defaultButton()->click();
          say("answered " + title);
        });
      }
    }
  });
  watch.start(20);
  program.Start();
  say("ended");
  return 0;
}
