#pragma once
// A headless setting for the back-up dialog: a temporary drive C: with the data folder, the
// zip control's storage file in the program folder, and an owner that records the uploads.

#include <QWidget>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/gui/app.h"
#include "platform/gui/window.h"
#include "platform/ole/zip_control.h"
#include "tests/support/temp_root.h"
#include "transfer/back_up_owner.h"

namespace test {

inline QWidget* headlessWidget() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  gui::ensureApplication();
  return new QWidget;
}

// A plain window, as the merge window is to the hidden dialog.
class PlainWindow : public gui::Window {
 public:
  PlainWindow() : gui::Window(nullptr, headlessWidget()) {}
};

// The main window as the dialog sees it: its settings and an upload that is recorded.
class FakeOwner : public PlainWindow, public transfer::BackUpOwner {
 public:
  transfer::BackUpOwner* settings() { return this; }
  std::string TaxDbfPath() const override { return dataPath; }
  std::string TownName() const override { return town; }
  std::string ServerIP() const override { return {}; }
  rt::Result<std::string> SendFtp() override {
    ++uploads;
    if (onUpload) onUpload();
    return result;
  }

  std::string dataPath = "C:\\My Taxes\\";
  std::string town = "Vorna Town";
  rt::Result<std::string> result = std::string();  // done
  int uploads = 0;
  std::function<void()> onUpload;
};

class BackUpFixture {
 public:
  BackUpFixture() { ole::writeZipControlStorage(root.workDir()); }

  // Host folder of "C:\My Taxes\" (or another folder of C:), with the six tables named in
  // mixed case.
  std::filesystem::path writeTables(const std::string& folder = "My Taxes") {
    auto data = root.drive('c') / folder;
    for (const char* name :
         {"DAVE.DBF", "daveyr.dbf", "Exmpt.dbf", "TAXES.DBF", "Partial.dbf", "PARTNEW.dbf"})
      root.write(data / name, std::string("rows of ") + name);
    return data;
  }

  TempRoot root;
};

}  // namespace test
