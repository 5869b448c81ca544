#pragma once
// MyListView: a file list of the FTP client in six columns (Name, Ext, Size, Date, Time,
// Attr). Each cell keeps a value beside its shown text, and each row its entry's real name; a
// click on a header sorts by that column's values, a second click on the same header reverses
// the order. Filling keeps the rows in the given order. A name the program cannot show as it
// is ("??????.txt" for "Привет.txt"), or one read in a code page the server may not mean, is
// set in italics, and its tip tells so. The columns share the list's width in the
// proportions of their widths, each at least as wide as its texts. Names are not
// edited in place.

#include <QTreeWidget>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "transfer/ftp_client/list_rows.h"

namespace transfer {

class MyListView : public QTreeWidget {
 public:
  // A sort value: a number (Size) or a text.
  using SortValue = std::variant<int64_t, std::string>;
  enum Column { Name, Ext, Size, Date, Time, Attr, ColumnCount };

  explicit MyListView(QWidget* parent = nullptr);

  void FillUsing(const std::vector<ListRow>& rows);

  // Sorts by the column of that name ("Name", "Ext", "Size", "Date", "Time", "Attr"): the same
  // column again reverses the order, another one sorts ascending.
  void ColumnName(const std::string& column);

  // Position of the selected row in the shown order, from 1; 0 when none is selected.
  int CurrentItemNo() const;
  // Selects the n-th row (none for 0 or a position outside the list); nothing means 1.
  void CurrentItemNo(std::optional<int> n);
  // The whole name of the selected row ("[..]", "[docs]", "report.txt"), or "". The number is
  // not used: callers pass what CurrentItemNo gave them.
  std::string GetItemValue(int n) const;
  // The selected row, or none.
  const ListRow* SelectedRow() const;

  // The sort routine: negative when a goes first, 0 when equal, positive when b does.
  int MySort(const QTreeWidgetItem& a, const QTreeWidgetItem& b) const;
  // Three-way comparison of primary keys, then of secondary keys where both are given;
  // reversed for a descending order.
  int Compare(const SortValue& a1, const SortValue& a2, const std::optional<SortValue>& b1 = {},
              const std::optional<SortValue>& b2 = {}) const;

  static const char* ColumnLabel(int column);
  // The tip of a name not shown as it is, naming it as the host holds it (UTF-8); none for a
  // name shown as it is.
  static QString NameTip(NameShown how, std::string_view hostName);
  // The value of a cell.
  static const SortValue& Value(const QTreeWidgetItem& item, int column);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void SortItems();
  void AddItem(const ListRow& row);
  // Sizes the columns to the list's width and their texts.
  void FitColumns();

  std::string sortColumn_;
  bool sortAscending_ = false;
};

}  // namespace transfer
