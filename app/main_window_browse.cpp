// The main window as DBF browser: opening tables, dropped files, views and printing.

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QMainWindow>
#include <QPainter>
#include <QPrintDialog>

#include "app/main_window.h"
#include "platform/db/db_server.h"
#include "platform/gui/text.h"
#include "platform/gui/text_box.h"
#include "platform/rt/files.h"
#include "platform/rt/strings.h"

namespace app {

void StandardSDIWindow::registerBrowseCommands() {
  RegisterMethod("FileOpen", [this] { FileOpen(); });
  RegisterMethod("FileClose", [this] { FileClose(); });
  RegisterMethod("FilePrint", [this] { FilePrint(); });
  RegisterMethod("FilePrinterSetup", [this] { FilePrinterSetup(); });
  RegisterMethod("ViewForm", [this] { ViewForm(); });
  RegisterMethod("ViewTable", [this] { ViewTable(); });
}

void StandardSDIWindow::DoOpenFile(const std::string& fileName, bool readOnly) {
  if (fileName.size() <= 3 || rt::Upper(fileName.substr(fileName.size() - 4)) != ".DBF") {
    gui::Beep();
    gui::TextBox(this, "File Open Error", "Cannot open " + fileName + " - Not a DBF file",
                 gui::BoxOk)
        .Show();
    return;
  }
  if (Menu() != tableMenu_.get()) {
    Menu(tableMenu_.get());
    ViewForm();
  }
  auto server = std::make_shared<db::DbServer>(fileName, std::nullopt, readOnly);
  if (!server->Status().empty()) {
    gui::TextBox(this, "File Open Error",
                 "Cannot open " + fileName + " - " + server->Status().Caption(),
                 gui::BoxOk | gui::BoxIconHand)
        .Show();
    return;
  }
  Use(server);
  Caption("Browse Database: " + fileName);
}

void StandardSDIWindow::Drop(const std::vector<std::string>& files) {
  if (!files.empty() && rt::File(files.front())) DoOpenFile(files.front());
}

void StandardSDIWindow::FileOpen() {
  if (Server() &&
      gui::TextBox(this, "Warning", "A DBF file is already open!\nDo you want close it?",
                   gui::BoxOkCancel)
              .Show() != gui::BoxReplyOk)
    return;
  QFileDialog dialog(widget(), QString(), QString(), QStringLiteral("DBF files (*.dbf *.DBF)"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::DontUseNativeDialog);  // for the read-only check box
  dialog.selectFile(QStringLiteral("*.dbf"));
  auto* readOnly = new QCheckBox(QStringLiteral("Open as &read-only"), &dialog);
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
    grid->addWidget(readOnly, grid->rowCount(), 0, 1, -1);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  DoOpenFile(gui::fromQString(dialog.selectedFiles().front()), readOnly->isChecked());
}

void StandardSDIWindow::FileClose() {
  Use(nullptr);
}

void StandardSDIWindow::FilePrint() {
  QWidget* view = mainWindow()->centralWidget();
  QPainter painter;
  if (view->width() == 0 || view->height() == 0 || !painter.begin(printer_.get())) return;
  double scale = std::min(printer_->pageRect(QPrinter::DevicePixel).width() / view->width(),
                          printer_->pageRect(QPrinter::DevicePixel).height() / view->height());
  painter.scale(scale, scale);
  view->render(&painter);
}

void StandardSDIWindow::FilePrinterSetup() {
  QPrintDialog dialog(printer_.get(), widget());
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
