/*
 * Presents a Windows-style Open dialog over host folders: a drive list, the folder's name, its
 * entries, a name edit and a read-only box. enter fills the list for a folder, and each item keeps
 * its host path and a folder flag under the two roles. activate opens a folder or chooses a file,
 * and choose stores the file's program path and closes the dialog. accept handles the name edit,
 * which can hold an item's name, a wildcard pattern, a folder or a file.
 */
#include "platform/gui/open_file_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>

#include "platform/gui/text.h"
#include "platform/gui/text_box.h"
#include "platform/rt/code_page.h"
#include "platform/rt/paths.h"

namespace gui {
namespace {

namespace fs = std::filesystem;

constexpr int kHostRole = Qt::UserRole;
constexpr int kFolderRole = Qt::UserRole + 1;

QString hostText(const fs::path& host) {
  return QFile::decodeName(QByteArray::fromStdString(host.string()));
}

// A typed name as Windows takes it: each name without its trailing dots and blanks
// ("dave.dbf." and "dave.dbf " name dave.dbf); "." and ".." stay.
std::string withoutTrailingDots(const std::string& typed) {
  std::string out;
  std::size_t start = 0;
  // Using <= handles the part after the last separator, even when it is empty; the loop ends at
  // size() + 1.
  while (start <= typed.size()) {
    const std::size_t end = std::min(typed.find_first_of("\\/", start), typed.size());
    std::string part = typed.substr(start, end - start);
    if (part != "." && part != "..")
      while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.pop_back();
    out += part;
    if (end < typed.size()) out += typed[end];
    start = end + 1;
  }
  return out;
}

// A name typed in the dialog as the program names it: one with a drive or a leading
// separator as it stands, any other below the folder shown.
std::string typedPath(const std::string& folder, const std::string& typed) {
  const std::string name = withoutTrailingDots(typed);
  // An empty name, such as "..." once its dots are cut, means the folder shown.
  if (name.empty()) return folder;
  if (rt::hasDrive(name) || rt::isPathSeparator(name[0])) return name;
  // For example, the folder "C:\DATA" and "x.dbf" give "C:\DATA\x.dbf".
  return rt::isPathSeparator(folder.back()) ? folder + name : folder + "\\" + name;
}

}  // namespace

OpenFileDialog::OpenFileDialog(QWidget* parent, const std::string& folder,
                               const std::string& pattern)
    : QDialog(parent),
      pattern_(toQString(pattern)),
      drives_(new QComboBox(this)),
      where_(new QLabel(this)),
      entries_(new QListWidget(this)),
      name_(new QLineEdit(toQString(pattern), this)),
      readOnly_(new QCheckBox(QStringLiteral("Open as &read-only"), this)) {
  setWindowTitle(QStringLiteral("Open"));
  name_->setObjectName(QStringLiteral("fileNameEdit"));
  // Each drive letter becomes one item, with the letter as its data.
  for (const char letter : rt::driveLetters())
    drives_->addItem(QString(QChar(letter)) + QStringLiteral(":"), QChar(letter));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Cancel, this);
  auto* layout = new QGridLayout(this);
  auto* lookIn = new QLabel(QStringLiteral("Look &in:"), this);
  lookIn->setBuddy(drives_);
  auto* fileName = new QLabel(QStringLiteral("File &name:"), this);
  fileName->setBuddy(name_);
  layout->addWidget(lookIn, 0, 0);
  layout->addWidget(drives_, 0, 1);
  layout->addWidget(where_, 0, 2);
  layout->addWidget(entries_, 1, 0, 1, 3);
  layout->addWidget(fileName, 2, 0);
  layout->addWidget(name_, 2, 1, 1, 2);
  layout->addWidget(readOnly_, 3, 0, 1, 3);
  layout->addWidget(buttons, 4, 0, 1, 3);
  layout->setColumnStretch(2, 1);
  connect(buttons, &QDialogButtonBox::accepted, this, &OpenFileDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(drives_, &QComboBox::activated, this, [this](int index) {
    enter(rt::driveRoot(drives_->itemData(index).toChar().toLatin1()));
  });
  connect(entries_, &QListWidget::itemActivated, this, &OpenFileDialog::activate);
  connect(entries_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
    // Picking a file copies its name into the edit; picking a folder leaves the edit alone.
    if (item && !item->data(kFolderRole).toBool()) name_->setText(item->text());
  });
  std::error_code ec;
  const fs::path start = folder.empty() ? fs::path() : rt::hostPath(folder);
  // A start folder that is missing or is not a directory falls back to the current directory; ec
  // keeps the check from throwing.
  enter(!start.empty() && fs::is_directory(start, ec) ? start : fs::current_path());
  name_->setFocus();
  resize(480, 320);
}

bool OpenFileDialog::ReadOnly() const {
  return readOnly_->isChecked();
}

std::string OpenFileDialog::Folder() const {
  return rt::windowsPath(folder_);
}

void OpenFileDialog::enter(const fs::path& folder) {
  folder_ = folder;
  const std::string name = Folder();
  where_->setText(toQString(name));
  // The drive letter at the start of the program path selects the matching drive; findData gives
  // -1 if there is none, and that clears the selection.
  drives_->setCurrentIndex(drives_->findData(QChar(name[0])));
  entries_->clear();
  const QStyle* look = style();
  // At a drive's root there is no ".." item; elsewhere ".." carries the parent's host path.
  if (!rt::isRootFolder(name)) {
    auto* up = new QListWidgetItem(look->standardIcon(QStyle::SP_DirIcon), "..", entries_);
    up->setData(kHostRole, hostText(folder_.parent_path()));
    up->setData(kFolderRole, true);
  }
  const QDir dir(hostText(folder_));
  // Under AllDirs the pattern filters only files, so every folder is listed, folders first and by
  // name regardless of case.
  for (const QFileInfo& entry :
       dir.entryInfoList({pattern_}, QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot,
                         QDir::DirsFirst | QDir::Name | QDir::IgnoreCase)) {
    // The round trip gives the name as the program spells it.
    const QString shown = toQString(fromQString(entry.fileName()));
    auto* item = new QListWidgetItem(
        look->standardIcon(entry.isDir() ? QStyle::SP_DirIcon : QStyle::SP_FileIcon), shown,
        entries_);
    item->setData(kHostRole, entry.absoluteFilePath());
    item->setData(kFolderRole, entry.isDir());
    // Names that rt::verbatimHost picks out get a different font and a tip.
    if (rt::verbatimHost(programPath(entry.absoluteFilePath()))) {
      item->setFont(unshownNameFont(item->font()));
      item->setToolTip(unshownNameTip(entry.fileName().toStdString()));
    }
  }
}

void OpenFileDialog::activate(QListWidgetItem* item) {
  // encodeName reverses the decodeName in hostText.
  const fs::path host(QFile::encodeName(item->data(kHostRole).toString()).toStdString());
  if (item->data(kFolderRole).toBool())
    enter(host);
  else
    choose(host);
}

void OpenFileDialog::choose(const fs::path& file) {
  chosen_ = programPath(hostText(file));
  QDialog::accept();
}

void OpenFileDialog::accept() {
  const QString typed = name_->text().trimmed();
  if (typed.isEmpty()) return;
  // The entry picked in the list: its own file, also where its name cannot be shown.
  if (QListWidgetItem* item = entries_->currentItem(); item && item->text() == typed) {
    activate(item);
    return;
  }
  // A wildcard replaces the filter and refreshes the list in the same folder.
  if (typed.contains('*') || typed.contains('?')) {
    pattern_ = typed;
    enter(folder_);
    return;
  }
  const std::string name = typedPath(Folder(), fromQString(typed));
  const fs::path host = rt::hostPath(name);
  std::error_code ec;
  if (fs::is_directory(host, ec)) {
    enter(host);
    // After a typed folder is entered, the edit shows the pattern again.
    name_->setText(pattern_);
  } else if (fs::is_regular_file(host, ec)) {
    choose(host);
  } else {
    // The dialog stays open after this message.
    TextBox(
        nullptr, "Open",
        rt::shownPath(name) + "\nFile not found.\nPlease verify the correct file name was given.",
        BoxOk | BoxIconExclamation)
        .Show();
  }
}

}  // namespace gui
