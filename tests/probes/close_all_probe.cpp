// Runs as a program of its own: starts the application object, changes the first record of
// the table named by its argument without committing it, and then raises an error that no
// operation traps; the error box is answered with Abort as a user would. The program ends
// with the error's general code; whether the table was closed first is for the caller to see.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "app/start.h"
#include "platform/db/servers/db_server.h"
#include "platform/gui/error_box.h"

int main(int argc, char** argv) {
  if (argc != 2) return 100;
  app::App application;
  db::DbServer table(argv[1], true);
  if (!table.Used()) return 101;
  table.FieldPut("NAME", rt::Value("CHANGED"));
  QTimer::singleShot(0, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
      box->button(QMessageBox::Abort)->click();
  });
  // A number for a character column: the platform raises, the default handler takes it.
  gui::handleErrors([&table] { table.FieldPut("NAME", rt::Value(5)); });
  return 102;  // abort outside any trap never comes back
}
