/*
 * Builds the back-up dialog from a fixed layout and tries once, in the constructor, to create the
 * zip control; a failure is kept as text rather than raised, so "Send File Only" still works. Both
 * buttons first call readyToSend, which reads the owner's data folder and town name at that moment
 * and builds hFileName. "Back Up and Send File" then marks every exchange table shared, compresses
 * them into the archive while the marks are held, and only on success calls sendArchive; "Send
 * File Only" uploads the archive already there. Every path ends in closeWithBox, so each press is
 * the dialog's last action.
 */
#include "transfer/bk_up_comp_plus.h"

#include <QIcon>
#include <QWidget>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/db/write_path/file_io.h"
#include "platform/gui/pointer.h"
#include "platform/gui/text_box.h"
#include "platform/ole/zip_control.h"
#include "platform/rt/dates.h"
#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/paths.h"
#include "platform/rt/symbol.h"
#include "tables/data_folder.h"
#include "tables/exchange.h"
#include "transfer/town_name.h"

namespace transfer {
namespace {

using gui::ControlKind;

constexpr int kIconSize = 64;  // the largest the program's icon is drawn in

// Status lines wrap: a long town name or data folder stays readable.
constexpr unsigned kStatusLine = gui::Visible | gui::WordWrap;

// The ids 100 to 106 must match the ones the constructor passes to ControlByID, which is how each
// member finds its control.
const gui::DialogTemplate& dialogResource() {
  // A function-local static: it is built on the first call and shared by every dialog made
  // afterwards.
  static const gui::DialogTemplate resource{
      "BkUpCompPlus",
      "",
      {12, 11, 272, 288},
      {},
      0,
      {
          {100,
           ControlKind::PushButton,
           "PushButton1",
           "Back Up and Send File",
           {100, 203, 133, 24},
           gui::Visible | gui::TabStop},
          {101, ControlKind::FixedIcon, "ZabIcon", "ICONZAB", {6, 12, 74, 49}, gui::Visible},
          {102,
           ControlKind::PushButton,
           "PushButton2",
           "Send File Only",
           {100, 246, 133, 24},
           gui::Visible | gui::TabStop},
          {103, ControlKind::FixedText, "cMsg1", "", {6, 80, 254, 24}, kStatusLine},
          {104, ControlKind::FixedText, "cMsg2", "", {6, 110, 254, 25}, kStatusLine},
          {105, ControlKind::FixedText, "cMsg3", "", {6, 141, 254, 25}, kStatusLine},
          {106, ControlKind::Custom, "OCX_COMPPLUS1", "", {160, 12, 66, 31}, 0},
      }};
  return resource;
}

std::string now() {
  return rt::DToC(rt::Today()) + " at " + rt::Time();
}

// Why the compression failed: the control's words, the file at fault (as the program shows
// paths) where it is not the archive itself, and the system's reason.
std::string compressionFailure(const rt::Error& error, const std::string& archive) {
  // Parts are added only when present: a path equal to the archive is left out, and an osCode of 0
  // means there is no system reason to add.
  std::string text = error.description;
  const std::string file = rt::shownPath(error.fileName);
  // Both sides are upper-cased, so a path that differs from the archive only in letter case still
  // counts as the archive and is not repeated.
  if (!file.empty() && rt::upperAscii(file) != rt::upperAscii(archive)) text += ": " + file;
  if (error.osCode != 0) text += " (" + std::string(std::strerror(error.osCode)) + ")";
  return text;
}

// Marks each table shared (its host file), as the office's programs mark an open; the name
// of the first one another program holds exclusively, or "" when every one is marked. A
// table that does not open is left to the compression, which names it.
std::string markTables(const rt::Array& tables, std::vector<db::FileIo>& marks) {
  // Errors other than EG_SHARED are swallowed and the loop moves on. Every mark opened so far
  // stays in the caller's vector until that vector is destroyed.
  for (const rt::Value& table : tables) {
    std::filesystem::path file;
    try {
      file = rt::hostPath(table.string());
      marks.push_back(db::FileIo::openShared(file, true, true));
    } catch (const rt::RuntimeError& error) {
      if (error.error().genCode == rt::EG_SHARED) return file.filename().string();
    }
  }
  return {};
}

}  // namespace

// Each control pointer comes from its id in dialogResource(); settings_ may be null, and
// readyToSend checks for that.
BkUpCompPlus::BkUpCompPlus(gui::Window* owner, BackUpOwner* settings)
    : gui::DataDialog(owner, dialogResource()),
      oCCPushButton1(ControlByID(100)),
      oDCZabIcon(ControlByID(101)),
      oCCPushButton2(ControlByID(102)),
      oDCcMsg1(ControlByID(103)),
      oDCcMsg2(ControlByID(104)),
      oDCcMsg3(ControlByID(105)),
      settings_(settings) {
  // A failure is stored in zipProblem_ instead of escaping the constructor, so the dialog still
  // opens. PushButton1 refuses to run while zipProblem_ is non-empty.
  try {
    oDCOCX_CompPlus1.CreateFromAppDocStorage(ole::kZipControlStorage);
  } catch (const rt::RuntimeError& error) {
    zipProblem_ = error.what();  // "Send File Only" still works
  }
  // "ICONZAB": the program's icon, as the window that opens the dialog shows it.
  oDCZabIcon->SetPicture(widget()->windowIcon().pixmap(kIconSize));
  Caption("Back up Files");
  HyperLabel(db::HyperLabel("BkUpCompPlus", "Back up Files"));
  // Binds the buttons' names to their handlers, so a press dispatched by name reaches them.
  RegisterMethod("PushButton1", [this] { PushButton1(); });
  RegisterMethod("PushButton2", [this] { PushButton2(); });
}

// Raises EG_NOMETHOD when no settings were given, which is the merge window's case. hFileName is
// built before the town name is checked, so the status lines can use it.
bool BkUpCompPlus::readyToSend() {
  if (!settings_)
    rt::raise(rt::EG_NOMETHOD, "BASE", "SendFtp", "the dialog was given no back-up settings");
  const std::string town = settings_->TownName();
  hFileName = tables::DownloadFolder(settings_->TaxDbfPath()) + town + ".zip";
  const rt::Result<> checked = checkTownName(town);
  if (checked.ok()) return true;
  // Ends the dialog, so the caller must return as soon as it gets false.
  closeWithBox(
      checked.error().description + " Change it under File Setup. Nothing was backed up or sent.",
      gui::BoxOk | gui::BoxIconHand);
  return false;
}

// Only the first match of the search is used. When no archive exists, a default-constructed entry
// supplies the date and time text.
std::string BkUpCompPlus::archiveStamp() const {
  auto found = rt::Directory(hFileName);
  rt::DirEntry entry = found.empty() ? rt::DirEntry{} : found.front();
  return rt::DToC(entry.date) + " " + entry.time;
}

void BkUpCompPlus::PushButton1() {
  if (!readyToSend()) return;
  if (!zipProblem_.empty()) {
    closeWithBox("The zip component could not be created: " + zipProblem_ +
                     ". Nothing was backed up or sent.",
                 gui::BoxOk | gui::BoxIconHand);
    return;
  }
  // Set inside the block and acted on after it, so the busy pointer and the table marks are
  // released before any message box appears.
  std::string failed;
  {
    gui::BusyPointer busy;
    const std::string folder = settings_->TaxDbfPath();
    auto paths = rt::makeArray();
    // Cleared on each press, so pressing again does not add the six paths a second time.
    hFileSpec.clear();
    for (const tables::ExchangeTable& table : tables::ExchangeTables()) {
      const std::string path =
          folder + tables::ArchiveFileName(table, tables::ArchiveFileUse::Backup);
      hFileSpec += path + " ";
      paths->push_back(path);
    }
    // Shows the stamp of the archive that is about to be replaced, taken before compression
    // rewrites it.
    oDCcMsg1->TextValue("Erase File " + hFileName + " " + archiveStamp());
    // Held until the archive is written, as the office's programs and the merge hold theirs.
    std::vector<db::FileIo> marks;
    // Returns before compression when any table is busy; the marks made so far are released as the
    // vector leaves scope.
    if (std::string busyTable = markTables(*paths, marks); !busyTable.empty()) {
      oDCcMsg2->TextValue("Backup FAILED " + hFileName);
      closeWithBox(busyTable +
                       " is open exclusively elsewhere: try again when the office's "
                       "program has finished. Nothing was backed up or sent.",
                   gui::BoxOk | gui::BoxIconHand);
      return;
    }
    rt::DirMake(
        tables::DownloadFolder(folder));  // the control does not create the archive's folder
    oDCOCX_CompPlus1.ZipFile(hFileName);
    oDCOCX_CompPlus1.DestPath(tables::DownloadFolder(folder));
    oDCOCX_CompPlus1.FileSpec(paths);  // a list: folder names may hold blanks
    oDCOCX_CompPlus1.Action(ZipActionCompress);
    // A non-zero status means the compression failed; LastError then holds the control's reason.
    if (oDCOCX_CompPlus1.Status().integer() != 0)
      failed = "Backup FAILED " + hFileName + ": " +
               compressionFailure(oDCOCX_CompPlus1.LastError(), hFileName);
  }
  if (!failed.empty()) {
    oDCcMsg2->TextValue(failed);
    closeWithBox(failed + ". The file was not sent.", gui::BoxOk | gui::BoxIconHand);
    return;
  }
  oDCcMsg2->TextValue("Create Backup " + hFileName + " " + archiveStamp());
  sendArchive();
}

void BkUpCompPlus::PushButton2() {
  if (!readyToSend()) return;
  oDCcMsg2->TextValue("Last Backup " + hFileName + " " + archiveStamp());
  // The stamp is shown before this check, so a missing archive still leaves its status line filled
  // in.
  if (!rt::File(hFileName)) {
    closeWithBox("The archive " + hFileName +
                     " is missing: use \"Back Up and Send File\" to make it and send it. "
                     "Nothing was sent.",
                 gui::BoxOk | gui::BoxIconHand);
    return;
  }
  sendArchive();
}

void BkUpCompPlus::sendArchive() {
  // Starts as a successful empty result; it is assigned inside the block so the busy pointer is
  // gone before the message box shows.
  rt::Result<std::string> result = std::string();
  {
    gui::BusyPointer busy;
    result = settings_->SendFtp();
    oDCcMsg3->TextValue((result.ok() ? "Uploaded File " : "Upload FAILED ") + hFileName + " on " +
                        now());
  }
  // On success, a non-empty note from SendFtp follows after a blank line. On failure, a non-empty
  // description follows after a colon.
  if (result.ok())
    closeWithBox("Uploaded File " + hFileName + " on " + now() +
                     (result.value().empty() ? "" : "\n\n" + result.value()),
                 gui::BoxOk | gui::BoxIconExclamation);
  else
    closeWithBox("Upload FAILED " + hFileName + " on " + now() +
                     (result.error().description.empty() ? "" : ": " + result.error().description),
                 gui::BoxOk | gui::BoxIconHand);
}

// The box is modal and shown before EndWindow, so the user reads the outcome before the dialog
// goes.
void BkUpCompPlus::closeWithBox(const std::string& text, int type) {
  gui::TextBox(this, "Sending File", text, type).Show();
  EndWindow();
}

}  // namespace transfer
