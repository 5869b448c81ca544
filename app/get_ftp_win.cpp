/*
 * Builds the download dialog from a static template and two empty lists that share one field
 * structure, then fills the available list from the owner's listing while the constructor runs.
 * The copy buttons move a row by appending a copy of it to the other list and flagging the
 * original deleted. "DownLoad and Merge Files" collects the chosen rows that are not flagged and
 * hands them to GetFtp. Each sub-form hosts a browser over one list inside its frame. LineMark
 * reads the stored row directly, since a real name kept past the three fields is not reachable
 * through FieldGet.
 */
#include "app/get_ftp_win.h"

#include <QHeaderView>
#include <string>

#include "app/ftp_transfers.h"
#include "platform/gui/text.h"

namespace app {
namespace {

constexpr const char* kCaption = "Files to Download and/or Apply";
// The width each column is added with; the header's resize modes in subForm then decide the widths
// shown.
constexpr int kColumnWidth = 17;

const gui::DialogTemplate& getFtpResource() {
  using gui::ControlKind;
  constexpr unsigned button = gui::Visible | gui::TabStop;
  constexpr unsigned frame = gui::Visible | gui::Border;
  // Built once on first call, then reused by every dialog; controls 105 and 106 are the frames the
  // constructor looks up to host the sub-forms.
  static const gui::DialogTemplate resource{
      "GetFTPWin",
      kCaption,
      {0, 0, 505, 291},
      {"MS Shell Dlg", 8, false},
      0,
      {
          {100,
           ControlKind::PushButton,
           "PushButton1",
           "DownLoad and Merge Files",
           {326, 252, 107, 24},
           button},
          {101, ControlKind::PushButton, "PushButton5", "<< All", {206, 147, 40, 13}, button},
          {102, ControlKind::PushButton, "PushButton4", "All >>", {206, 123, 40, 12}, button},
          {103, ControlKind::PushButton, "PushButton3", "< Copy", {206, 98, 40, 12}, button},
          {104, ControlKind::PushButton, "PushButton2", "Copy >", {206, 73, 40, 13}, button},
          {105, ControlKind::Frame, "Sub_Form1", "", {6, 24, 187, 203}, frame},
          {106, ControlKind::Frame, "Sub_Form2", "", {260, 24, 186, 203}, frame},
      }};
  return resource;
}

// Created once on first use and shared by the columns and the field access; the names must match
// the field names in InitTax.
const rt::Symbol& fileName() {
  static const rt::Symbol symbol("FileName");
  return symbol;
}
const rt::Symbol& modDate() {
  static const rt::Symbol symbol("ModDate");
  return symbol;
}
const rt::Symbol& size() {
  static const rt::Symbol symbol("Size");
  return symbol;
}

// A sub-window of the three columns over one list, filling its frame.
std::unique_ptr<SubForm> subForm(gui::Control& frame, const std::shared_ptr<EPArrayServer>& list,
                                 const char* caption, const char* sizeCaption,
                                 bool preventAutoLayout) {
  auto form = std::make_unique<SubForm>(caption, preventAutoLayout);
  form->AddColumn({fileName(), "File Name", kColumnWidth});
  form->AddColumn({modDate(), "File Date", kColumnWidth});
  form->AddColumn({size(), sizeCaption, kColumnWidth});
  form->Use(list);
  // Every column shows at the dialog's size: date and size as wide as their texts, the name
  // in the rest.
  QHeaderView& header = *form->widget()->horizontalHeader();
  header.setSectionResizeMode(QHeaderView::ResizeToContents);
  // Section 0 is FileName, the first column added: it takes the leftover width while date and size
  // fit their texts. Without setStretchLastSection(false), Size would take the rest instead.
  header.setSectionResizeMode(0, QHeaderView::Stretch);
  header.setStretchLastSection(false);
  frame.Host(form->widget());
  return form;
}

// A list's current row as it is stored: the three fields and, where the program cannot show
// the name, the real one after them (ftp_transfers.h).
const rt::Value& storedValue(const EPArrayServer& list) {
  // RecNo counts from 1, so record n is element n-1 of the data array. There must be a current
  // row: LineMark and the buttons check EoF before they get here.
  return (*list.Data())[list.RecNo() - 1];
}
rt::Array& storedRow(const EPArrayServer& list) {
  return *storedValue(list).array();
}

// The file list row {FileName, ModDate, Size[, real]} of a list's current row.
rt::ArrayRef currentRow(EPArrayServer& list) {
  auto row =
      rt::makeArray({list.FieldGet(fileName()), list.FieldGet(modDate()), list.FieldGet(size())});
  // A fourth stored element is the real name; it is copied along so the row keeps it in the other
  // list.
  if (const rt::Array& stored = storedRow(list); stored.size() > 3) row->push_back(stored[3]);
  return row;
}

void appendRow(EPArrayServer& list, rt::ArrayRef row) {
  // AppendArray takes a list of rows, so the single row is wrapped in a one-element array.
  list.AppendArray(rt::makeArray({std::move(row)}));
  list.Commit();
}

// Moves every row not flagged deleted, from the top, into the other list.
void moveAll(EPArrayServer& from, EPArrayServer& to) {
  // Each pass restarts from the top and skips flagged rows, so rows move in their order. For rows
  // A (flagged), B, C: B moves, then C moves, then every row is flagged and Skip reaches EoF.
  while (!from.EoF()) {
    if (from.Deleted()) {
      from.Skip(1);
      continue;
    }
    appendRow(to, currentRow(from));
    from.Delete();
    from.GoTop();
  }
}

}  // namespace

SubForm::SubForm(std::string caption, bool preventAutoLayout)
    : caption_(std::move(caption)), preventAutoLayout_(preventAutoLayout) {
  widget()->setWindowTitle(QString::fromStdString(caption_));
}

QString SubForm::LineMark() const {
  // Any other server, or no current row, gives no mark.
  const auto* list = dynamic_cast<const EPArrayServer*>(Server().get());
  if (!list || list->EoF()) return {};
  const std::string unshown = unshownName(storedValue(*list), 4);
  return unshown.empty() ? QString() : gui::unshownNameTip(unshown);
}

rt::Value SubForm::FileName() const {
  // Getters and setters act on the current row through the server; each setter returns the value
  // it was given.
  return Server()->FieldGet(fileName());
}
rt::Value SubForm::FileName(const rt::Value& value) {
  Server()->FieldPut(fileName(), value);
  return value;
}
rt::Value SubForm::ModDate() const {
  return Server()->FieldGet(modDate());
}
rt::Value SubForm::ModDate(const rt::Value& value) {
  Server()->FieldPut(modDate(), value);
  return value;
}
rt::Value SubForm::Size() const {
  return Server()->FieldGet(size());
}
rt::Value SubForm::Size(const rt::Value& value) {
  Server()->FieldPut(size(), value);
  return value;
}

GetFTPWin::GetFTPWin(gui::Window* owner, FtpDownloadOwner& ftp)
    : gui::DataDialog(owner, getFtpResource()), ftp_(ftp) {
  // Order matters: InitTax creates the lists that the sub-forms use, and PostInit fills the list
  // only after both are built.
  InitTax();
  RegisterMethod("PushButton1", [this] { PushButton1(); });
  RegisterMethod("PushButton2", [this] { PushButton2(); });
  RegisterMethod("PushButton3", [this] { PushButton3(); });
  RegisterMethod("PushButton4", [this] { PushButton4(); });
  RegisterMethod("PushButton5", [this] { PushButton5(); });
  Caption(kCaption);
  HyperLabel(db::HyperLabel("GetFTPWin", kCaption));
  subForm1_ = subForm(*ControlByID(105), SwisAvail, "File Name", "FileSize", false);
  subForm2_ = subForm(*ControlByID(106), SwisChoose, "Selected Files", "File Size", true);
  PostInit();
}

GetFTPWin::~GetFTPWin() = default;

void GetFTPWin::InitTax() {
  // Both lists get one structure; the field names must match the symbols FileName, ModDate and
  // Size above.
  rt::ArrayRef structure =
      rt::makeArray({rt::makeArray({"FileName", "C", 32, 0}), rt::makeArray({"ModDate", "D", 8, 0}),
                     rt::makeArray({"Size", "N", 12, 0})});
  SwisAvail = std::make_shared<EPArrayServer>(structure, rt::makeArray());
  SwisChoose = std::make_shared<EPArrayServer>(structure, rt::makeArray());
}

void GetFTPWin::PostInit() {
  aFile = ftp_.ListFtpFiles();
  // A missing listing is treated as an empty one, so the loop and the count below stay valid.
  if (!aFile) aFile = rt::makeArray();
  if (!aFile->empty()) {
    for (const rt::Value& listed : *aFile) {
      const rt::Array& entry = *listed.array();  // {name, size, date, ...}
      // Listing rows are {name, size, date, ...} but the list holds {FileName, ModDate, Size}, so
      // elements 0, 2 and 1 are taken: {"a.zip", 1200, d} becomes {"a.zip", d, 1200}.
      auto row = rt::makeArray({entry.at(0), entry.at(2), entry.at(1)});
      // A real name, element 6 of the listing row, goes into the fourth place that currentRow and
      // LineMark read.
      if (const std::string real = realName(listed, 6); !real.empty()) row->push_back(real);
      SwisAvail->AppendArray(rt::makeArray({row}));
    }
    SwisAvail->Commit();
  }
  // The available count starts as the listing's size; the chosen count starts at 0.
  naRecCnt = static_cast<uint32_t>(aFile->size());
  ncRecCnt = 0;
  SwisAvail->GoTop();
}

void GetFTPWin::PushButton2() {
  if (SwisAvail->EoF()) return;  // no row: nothing to copy, no blank row made
  appendRow(*SwisChoose, currentRow(*SwisAvail));
  ++ncRecCnt;
  SwisAvail->Delete();
  // The guard keeps the unsigned count from wrapping below 0.
  if (naRecCnt > 0) --naRecCnt;
  SwisAvail->GoTop();
}

void GetFTPWin::PushButton3() {
  if (SwisChoose->EoF()) return;
  appendRow(*SwisAvail, currentRow(*SwisChoose));
  ++naRecCnt;
  if (ncRecCnt > 0) {
    SwisChoose->Delete();
    --ncRecCnt;
  }
  SwisChoose->GoTop();
}

void GetFTPWin::PushButton4() {
  moveAll(*SwisAvail, *SwisChoose);
}

void GetFTPWin::PushButton5() {
  moveAll(*SwisChoose, *SwisAvail);
}

void GetFTPWin::PushButton1() {
  rt::ArrayRef files = rt::makeArray();
  // Rows moved back to the available list stay flagged in this list and are skipped, so only rows
  // still chosen are sent, in list order.
  SwisChoose->GoTop();
  while (!SwisChoose->EoF()) {
    if (!SwisChoose->Deleted()) files->push_back(currentRow(*SwisChoose));
    SwisChoose->Skip(1);
  }
  // GetFtp runs the downloads and opens the merge window before the dialog closes.
  ftp_.GetFtp(files);
  EndWindow();
}

}  // namespace app
