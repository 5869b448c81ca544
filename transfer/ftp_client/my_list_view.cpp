/*
 * Fills a QTreeWidget with one FileItem per ListRow; each item holds the shown cell texts, a sort
 * value per column and the row itself. kColumns supplies labels, width shares and alignments to
 * the header, the cells and FitColumns. ColumnName keeps the sort column and direction, and
 * SortItems reorders the items with MySort. MySort picks a primary and secondary key for the
 * column and hands them to Compare. FillUsing and every resize refit the columns to the viewport.
 */
#include "transfer/ftp_client/my_list_view.h"

#include <QHeaderView>
#include <algorithm>

#include "platform/gui/text.h"
#include "platform/rt/dates.h"
#include "platform/rt/symbol.h"

namespace transfer {
namespace {

struct ColumnSpec {
  const char* label;
  int width;  // share of the list's width
  Qt::Alignment alignment;
};

// The shares add up to 34 units, so a 340-pixel viewport gives Name 80 and Attr 30 before any
// column's texts are weighed.
constexpr ColumnSpec kColumns[MyListView::ColumnCount] = {
    {"Name", 8, Qt::AlignLeft}, {"Ext", 4, Qt::AlignLeft},  {"Size", 7, Qt::AlignRight},
    {"Date", 6, Qt::AlignLeft}, {"Time", 6, Qt::AlignLeft}, {"Attr", 3, Qt::AlignLeft},
};

// One row: shown texts in the cells, sort values beside them, and the row itself.
class FileItem : public QTreeWidgetItem {
 public:
  // Indexed by Column. The Name value is the whole name, extension included, though the Name cell
  // shows only the part before the dot.
  std::array<MyListView::SortValue, MyListView::ColumnCount> values;
  ListRow row;
};

// Name and extension as the Name and Ext columns show them: split at the first "." unless
// the name holds "[" (folders and the parent row).
std::pair<std::string, std::string> splitName(const std::string& name) {
  // A bracketed name such as "[docs]" or "[..]" keeps its dots, while "archive.tar.gz" splits into
  // "archive" and "tar.gz".
  if (name.find('[') != std::string::npos) return {name, ""};
  const std::size_t dot = name.find('.');
  if (dot == std::string::npos) return {name, ""};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

// The run time's "=" on two keys: numbers by value; a text equals another that begins
// with the second (an empty second text equals every text).
bool softEqual(const MyListView::SortValue& a, const MyListView::SortValue& b) {
  // Values of different kinds are never equal. For texts, "report.txt" equals "report" but
  // "report" does not equal "report.txt".
  if (a.index() != b.index()) return false;
  if (const auto* text = std::get_if<std::string>(&a))
    return text->starts_with(std::get<std::string>(b));
  return a == b;
}

int threeWay(const MyListView::SortValue& a, const MyListView::SortValue& b) {
  return a < b ? -1 : b < a ? 1 : 0;
}

}  // namespace

MyListView::MyListView(QWidget* parent) : QTreeWidget(parent) {
  setColumnCount(ColumnCount);
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);  // full-row select
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  QStringList labels;
  for (const ColumnSpec& column : kColumns) labels << column.label;
  setHeaderLabels(labels);
  for (int i = 0; i < ColumnCount; ++i)
    headerItem()->setTextAlignment(i, kColumns[i].alignment | Qt::AlignVCenter);
  header()->setSectionsClickable(true);
  header()->setSortIndicatorShown(true);
  header()->setStretchLastSection(false);
  // The sort column starts empty, so this call sorts by Name ascending.
  ColumnName("Name");
}

void MyListView::resizeEvent(QResizeEvent* event) {
  QTreeWidget::resizeEvent(event);
  FitColumns();
}

void MyListView::FitColumns() {
  // The width the texts of a column take: every column shows them whole.
  std::array<int, ColumnCount> needed{};
  for (int i = 0; i < ColumnCount; ++i)
    needed[i] = std::max(header()->sectionSizeHint(i), sizeHintForColumn(i));
  // The columns share the width in the proportions of their widths; one whose share is below
  // what it takes gets that, and the others share the rest.
  std::array<bool, ColumnCount> fixed{};
  // Each share comes from the width left after the fixed columns, split among the unfixed ones by
  // their units. Both are clamped, so a narrow viewport does not go negative and an all-fixed set
  // does not divide by zero.
  const auto share = [&](int column) {
    int width = viewport()->width(), units = 0;
    for (int i = 0; i < ColumnCount; ++i) {
      if (fixed[i])
        width -= needed[i];
      else
        units += kColumns[i].width;
    }
    return kColumns[column].width * std::max(width, 0) / std::max(units, 1);
  };
  // Fixing one column shrinks what the others get, so the pass repeats until nothing changes.
  // Example: with 340 pixels, a Name needing 120 is fixed, and Ext then gets 4 × 220 / 26 = 33.
  for (bool changed = true; changed;) {
    changed = false;
    for (int i = 0; i < ColumnCount; ++i)
      if (!fixed[i] && share(i) < needed[i]) changed = fixed[i] = true;
  }
  for (int i = 0; i < ColumnCount; ++i) header()->resizeSection(i, fixed[i] ? needed[i] : share(i));
}

const char* MyListView::ColumnLabel(int column) {
  return kColumns[column].label;
}

// The cast relies on every item having come from AddItem as a FileItem.
const MyListView::SortValue& MyListView::Value(const QTreeWidgetItem& item, int column) {
  return static_cast<const FileItem&>(item).values[column];
}

QString MyListView::NameTip(NameShown how, std::string_view hostName) {
  if (how == NameShown::AsItIs) return {};
  if (how == NameShown::Unshowable) return gui::unshownNameTip(hostName);
  return QString::fromUtf8(hostName.data(), static_cast<qsizetype>(hostName.size())) +
         QStringLiteral(
             ": the server does not say how it writes names, and this one is not UTF-8; it is "
             "shown as code page 1252 reads it, which may not be what the server means. The "
             "commands act on this file.");
}

void MyListView::FillUsing(const std::vector<ListRow>& rows) {
  // The rows are not sorted here; their order holds until the next ColumnName call.
  clear();
  for (const ListRow& row : rows) AddItem(row);
  FitColumns();
}

void MyListView::AddItem(const ListRow& row) {
  auto* item = new FileItem;
  const auto [name, ext] = splitName(row.name);
  const std::string date = rt::DToC(row.date);
  // A row without a size is a folder. Its cell shows "<Dir>" and its Size sort value is 0, so
  // folders sort among empty files.
  const std::string size = row.size ? std::to_string(*row.size) : "<Dir>";
  const std::string shown[ColumnCount] = {name, ext, size, date, row.time, row.attributes};
  item->values = {row.name, ext, row.size.value_or(0), date, row.time, row.attributes};
  item->row = row;
  for (int i = 0; i < ColumnCount; ++i) {
    item->setText(i, gui::toQString(shown[i]));
    item->setTextAlignment(i, kColumns[i].alignment | Qt::AlignVCenter);
  }
  if (row.shown != NameShown::AsItIs) {
    for (int i : {Name, Ext}) {
      item->setFont(i, gui::unshownNameFont(font()));
      item->setToolTip(i, NameTip(row.shown, row.hostName()));
    }
  }
  addTopLevelItem(item);
}

void MyListView::ColumnName(const std::string& column) {
  if (rt::iequals(column, sortColumn_)) {
    sortAscending_ = !sortAscending_;
  } else {
    sortColumn_ = column;
    sortAscending_ = true;
  }
  SortItems();
}

void MyListView::SortItems() {
  // The items are taken out and put back, so the selected item is remembered first and made
  // current again afterwards.
  QTreeWidgetItem* selected = selectedItems().value(0);
  std::vector<QTreeWidgetItem*> items;
  while (topLevelItemCount() > 0) items.push_back(takeTopLevelItem(0));
  // A stable sort keeps rows that compare equal in their previous order; when sorting by Attr,
  // that is every row.
  std::stable_sort(items.begin(), items.end(),
                   [this](QTreeWidgetItem* a, QTreeWidgetItem* b) { return MySort(*a, *b) < 0; });
  for (QTreeWidgetItem* item : items) addTopLevelItem(item);
  if (selected) setCurrentItem(selected);
  for (int i = 0; i < ColumnCount; ++i)
    if (rt::iequals(sortColumn_, kColumns[i].label))
      header()->setSortIndicator(i, sortAscending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
}

int MyListView::MySort(const QTreeWidgetItem& a, const QTreeWidgetItem& b) const {
  // Primary and secondary key of each column; Attr orders nothing.
  static constexpr std::pair<int, int> kKeys[] = {
      {Name, Ext}, {Ext, Name}, {Size, -1}, {Date, Time}, {Time, Date}};
  for (const auto& [primary, secondary] : kKeys) {
    if (!rt::iequals(sortColumn_, kColumns[primary].label)) continue;
    if (secondary < 0) return Compare(Value(a, primary), Value(b, primary));
    return Compare(Value(a, primary), Value(b, primary), Value(a, secondary), Value(b, secondary));
  }
  return 0;
}

int MyListView::Compare(const SortValue& a1, const SortValue& a2,
                        const std::optional<SortValue>& b1,
                        const std::optional<SortValue>& b2) const {
  int result = 0;
  // When the primary keys are soft-equal, the secondary keys decide, and without them the pair
  // counts as equal; otherwise the variant's own ordering decides. Example: by Name, "a.txt"
  // against "b.txt" gives -1 ascending and 1 descending.
  if (softEqual(a1, a2))
    result = b1 && b2 ? threeWay(*b1, *b2) : 0;
  else
    result = a1 < a2 ? -1 : 1;
  return sortAscending_ ? result : -result;
}

int MyListView::CurrentItemNo() const {
  QTreeWidgetItem* selected = selectedItems().value(0);
  return selected ? indexOfTopLevelItem(selected) + 1 : 0;
}

void MyListView::CurrentItemNo(std::optional<int> n) {
  // Positions count from 1, so n = 1 selects the first item. A position of 0 or past the end
  // clears both the selection and the current item.
  const int position = n.value_or(1);
  if (position >= 1 && position <= topLevelItemCount()) {
    setCurrentItem(topLevelItem(position - 1));
  } else {
    clearSelection();
    setCurrentItem(nullptr);
  }
}

std::string MyListView::GetItemValue(int) const {
  QTreeWidgetItem* selected = selectedItems().value(0);
  return selected ? std::get<std::string>(Value(*selected, Name)) : std::string();
}

const ListRow* MyListView::SelectedRow() const {
  QTreeWidgetItem* selected = selectedItems().value(0);
  // Points into the item, so it stays valid only while that item is in the list.
  return selected ? &static_cast<const FileItem*>(selected)->row : nullptr;
}

}  // namespace transfer
