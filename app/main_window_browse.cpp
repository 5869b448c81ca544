// The main window as DBF browser: opening tables, dropped files, views and printing.

#include <QDialogButtonBox>
#include <QMainWindow>
#include <QPainter>
#include <QPicture>
#include <QPrintDialog>
#include <QPushButton>
#include <filesystem>
#include <optional>

#include "app/main_window.h"
#include "platform/db/servers/db_server.h"
#include "platform/db/servers/server_status.h"
#include "platform/gui/data_form.h"
#include "platform/gui/error_box.h"
#include "platform/gui/open_file_dialog.h"
#include "platform/gui/text.h"
#include "platform/gui/text_box.h"
#include "platform/rt/code_page.h"
#include "platform/rt/error_handler.h"
#include "platform/rt/files.h"
#include "platform/rt/paths.h"
#include "platform/rt/strings.h"

namespace app {

namespace {

namespace fs = std::filesystem;

// The error of an open that failed, as the table server recorded it; it reads as the server's
// status, names the files as the program shows them, and may be retried or passed over.
rt::Error openError(const db::DbServer& server, const std::string& shownName) {
  rt::Error error = server.LastError();
  error.fileName = rt::shownPath(error.fileName);
  error.description = db::StatusText(error);
  error.fileName = shownName;
  error.canRetry = error.canDefault = true;
  return error;
}

}  // namespace

void StandardSDIWindow::registerBrowseCommands() {
  const bool traps = true;
  RegisterMethod(
      "FileOpen", [this] { FileOpen(); }, traps);
  RegisterMethod(
      "FileClose", [this] { FileClose(); }, traps);
  RegisterMethod(
      "FilePrint", [this] { FilePrint(); }, traps);
  RegisterMethod(
      "FilePrinterSetup", [this] { FilePrinterSetup(); }, traps);
  RegisterMethod(
      "ViewForm", [this] { ViewForm(); }, traps);
  RegisterMethod(
      "ViewTable", [this] { ViewTable(); }, traps);
}

void StandardSDIWindow::DoOpenFile(const std::string& fileName, bool readOnly) {
  // A name the code page cannot hold (rt::verbatimPath) opens its own file and shows as the
  // program can show it, marked with the real one.
  const std::optional<fs::path> real = rt::verbatimHost(fileName);
  const std::string shown = rt::shownPath(fileName);
  if (fileName.size() <= 3 || rt::Upper(fileName.substr(fileName.size() - 4)) != ".DBF") {
    gui::Beep();
    gui::TextBox(this, "File Open Error", "Cannot open " + shown + " - Not a DBF file", gui::BoxOk)
        .Show();
    return;
  }
  if (Menu() != tableMenu_.get()) {
    Menu(tableMenu_.get());
    ViewForm();
  }
  // A failed open goes to the default error handler: retry opens again, abort ends here,
  // default goes on with the table that did not open.
  auto server = std::make_shared<db::DbServer>(fileName, std::nullopt, readOnly);
  while (server->LastError().genCode != 0 &&
         rt::DefaultErrorHandler(openError(*server, shown)) == rt::ErrorChoice::Retry)
    server = std::make_shared<db::DbServer>(fileName, std::nullopt, readOnly);
  Use(server);
  if (server->LastError().genCode != 0) {  // passed over: the window shows no table
    Caption(kCaption);
    if (StatusBar())
      StatusBar()->Note(gui::toQString("No table is open: " + shown + " did not open."));
    return;
  }
  Caption("Browse Database: " + shown);
  if (StatusBar())
    StatusBar()->Note(real ? gui::unshownNameTip(rt::windowsPathUtf8(*real)) : QString());
}

void StandardSDIWindow::Drop(const std::vector<std::string>& files) {
  if (files.empty() || !rt::File(files.front()) || !Form().StorePending()) return;
  gui::trapped([&] { DoOpenFile(files.front()); });
}

void StandardSDIWindow::FileOpen() {
  if (HoldsTable() &&
      gui::TextBox(this, "Warning", "A DBF file is already open!\nDo you want close it?",
                   gui::BoxOkCancel)
              .Show() != gui::BoxReplyOk)
    return;
  gui::OpenFileDialog dialog(widget(), settings_.TaxDbfPath, "*.dbf");
  if (dialog.exec() != QDialog::Accepted || dialog.FileName().empty()) return;
  DoOpenFile(dialog.FileName(), dialog.ReadOnly());
}

void StandardSDIWindow::FileClose() {
  Use(nullptr);
}

void StandardSDIWindow::FilePrint() {
  const bool toFile = printer_->outputFormat() == QPrinter::PdfFormat;
  if (toFile ? printer_->outputFileName().isEmpty() : !printer_->isValid()) {
    gui::TextBox(this, "Print",
                 "No printer is installed.\nChoose a printer, or \"Print to File (PDF)\", in "
                 "Print Setup.",
                 gui::BoxOk | gui::BoxIconExclamation)
        .Show();
    return;
  }
  QWidget* view = mainWindow()->centralWidget();
  QPainter painter;
  if (!painter.begin(printer_.get())) {
    gui::TextBox(
        this, "Print",
        toFile ? "Cannot write " + rt::shownPath(gui::programPath(printer_->outputFileName()))
               : "The printer " + gui::fromQString(printer_->printerName()) + " cannot print now.",
        gui::BoxOk | gui::BoxIconExclamation)
        .Show();
    return;
  }
  const QRect page = printer_->pageLayout().paintRectPixels(printer_->resolution());
  const double scale = std::min({1.0 * page.width() / std::max(1, view->width()),
                                 1.0 * page.height() / std::max(1, view->height())});
  // Recorded first: a widget drawn straight onto a printer becomes a picture of itself, and
  // its text could no longer be found or copied in the file.
  QPicture picture;
  QPainter recorder(&picture);
  view->render(&recorder);
  recorder.end();
  painter.scale(scale, scale);
  painter.drawPicture(0, 0, picture);
  painter.end();
}

void StandardSDIWindow::FilePrinterSetup() {
  // The printer's own dialog, which stores the choice for Print rather than printing.
  QPrintDialog dialog(printer_.get(), widget());
  dialog.setWindowTitle(QStringLiteral("Print Setup"));
  if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
    if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) ok->setText(QStringLiteral("OK"));
  dialog.exec();
}

void StandardSDIWindow::ViewForm() {
  TableMenu().ToolBar()->PressItem(IDM_ViewTable, false);
  TableMenu().ToolBar()->PressItem(IDM_ViewForm, true);
  ViewAs(View::Form);
}

void StandardSDIWindow::ViewTable() {
  TableMenu().ToolBar()->PressItem(IDM_ViewForm, false);
  TableMenu().ToolBar()->PressItem(IDM_ViewTable, true);
  ViewAs(View::Browse);
}

}  // namespace app
