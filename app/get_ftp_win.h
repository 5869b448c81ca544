#pragma once
// The download dialog "Files to Download and/or Apply": the archives in the FTP exchange
// folder on the left, the archives chosen for download on the right, four buttons that move
// rows between the two lists and "DownLoad and Merge Files", which hands the chosen rows to
// the owner's GetFtp and closes the dialog.
//
// Both lists are EPArrayServer objects with the columns FileName "C" 32, ModDate "D" 8 and
// Size "N" 12, each shown whole at the dialog's size (the name takes what date and size
// leave). Rows taken out of a list are only flagged deleted. The counts naRecCnt and
// ncRecCnt are kept by "Copy >" and "< Copy" alone. "Copy >" moves the available list's
// current row, the last one too (no blank row stays); "< Copy" keeps the chosen row while
// the chosen count is 0. Neither does anything on a list without a current row.

#include <cstdint>
#include <memory>
#include <string>

#include "app/ep_array_server.h"
#include "platform/gui/data_browser.h"
#include "platform/gui/dialog.h"

namespace app {

// What the dialog needs of the main window.
class FtpDownloadOwner {
 public:
  virtual ~FtpDownloadOwner() = default;
  // Listing rows {name, size, date, ...} of the archives in the exchange folder; empty when
  // the server cannot be reached.
  virtual rt::ArrayRef ListFtpFiles() = 0;
  // Downloads the file list rows {name, date, size}, then opens the merge window on them.
  virtual void GetFtp(const rt::ArrayRef& files) = 0;
};

// A browse sub-window of the dialog over one of its lists: its window caption, the three
// columns, and the fields of the list's current row as properties.
class SubForm : public gui::DataBrowser {
 public:
  SubForm(std::string caption, bool preventAutoLayout);

  const std::string& Caption() const { return caption_; }
  // Only the three columns given, never one per field of the list.
  bool PreventAutoLayout() const { return preventAutoLayout_; }

  rt::Value FileName() const;
  rt::Value FileName(const rt::Value& value);
  rt::Value ModDate() const;
  rt::Value ModDate(const rt::Value& value);
  rt::Value Size() const;
  rt::Value Size(const rt::Value& value);

 protected:
  // A name the program cannot show is marked with its real one.
  QString LineMark() const override;

 private:
  std::string caption_;
  bool preventAutoLayout_;
};

class GetFTPWin : public gui::DataDialog {
 public:
  // Lists the exchange folder through `ftp` before it returns.
  GetFTPWin(gui::Window* owner, FtpDownloadOwner& ftp);
  ~GetFTPWin() override;

  void PushButton1();  // "DownLoad and Merge Files"
  void PushButton2();  // "Copy >"
  void PushButton3();  // "< Copy"
  void PushButton4();  // "All >>"
  void PushButton5();  // "<< All"

  SubForm& Sub_Form1() const { return *subForm1_; }  // over SwisAvail
  SubForm& Sub_Form2() const { return *subForm2_; }  // over SwisChoose

  rt::ArrayRef aFile;                         // the listing rows
  std::shared_ptr<EPArrayServer> SwisAvail;   // available archives
  std::shared_ptr<EPArrayServer> SwisChoose;  // chosen archives
  uint32_t naRecCnt = 0;                      // available count
  uint32_t ncRecCnt = 0;                      // chosen count

 private:
  void InitTax();
  void PostInit();

  FtpDownloadOwner& ftp_;
  std::unique_ptr<SubForm> subForm1_;
  std::unique_ptr<SubForm> subForm2_;
};

}  // namespace app
