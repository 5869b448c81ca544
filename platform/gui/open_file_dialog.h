#pragma once
// The open-file dialog, in the program's names: it opens at a folder the program names, lists
// the drives by their letters and the folder's subfolders and files by their names, shows the
// folder as "C:\Taxes", and takes a typed name ("C:\Taxes\Dave.DBF", "Dave.dbf", a folder, or
// a pattern such as "*.dbf").

#include <QDialog>
#include <filesystem>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace gui {

class OpenFileDialog : public QDialog {
 public:
  // `folder` as the program names it (the working folder where it is no folder); `pattern`
  // the file name first shown, which chooses the files listed.
  OpenFileDialog(QWidget* parent, const std::string& folder, const std::string& pattern);

  // The chosen file as the program names it (programPath), once accepted.
  const std::string& FileName() const { return chosen_; }
  bool ReadOnly() const;
  // The folder shown, as the program names it.
  std::string Folder() const;

  void accept() override;

 private:
  void enter(const std::filesystem::path& folder);
  void activate(QListWidgetItem* item);
  void choose(const std::filesystem::path& file);

  std::filesystem::path folder_;  // host folder shown
  QString pattern_;
  std::string chosen_;
  QComboBox* drives_;
  QLabel* where_;
  QListWidget* entries_;
  QLineEdit* name_;
  QCheckBox* readOnly_;
};

}  // namespace gui
