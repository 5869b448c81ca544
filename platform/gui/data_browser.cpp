/*
 * Shows a DataServer as a read-only table. bindColumns turns the requested columns into field
 * positions, captions and widths. Refresh walks the server from GoTop into a vector of lines held
 * by the Qt model, and the view reads only that snapshot. Selecting a line moves the server with
 * GoTo and then reselects wherever the server stands. Server notifications either update the
 * current line in place or schedule one reload for the next event-loop turn.
 */
#include "platform/gui/data_browser.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "platform/db/servers/field_spec.h"
#include "platform/gui/app.h"
#include "platform/gui/field_display.h"
#include "platform/gui/text.h"
#include "platform/rt/dates.h"
#include "platform/rt/error_handler.h"
#include "platform/rt/strings.h"

namespace gui {

class DataBrowser::Model : public QAbstractTableModel {
 public:
  // One row of the server: its record number, the texts of the columns and its mark.
  struct Line {
    int32_t record;
    std::vector<std::string> cells;
    QString mark;
  };

  // Keeps a reference to the browser's columns_, so a column change must happen inside reset for
  // views to see a consistent column count.
  explicit Model(const std::vector<Column>& columns) : columns_(columns) {}

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(lines.size());
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    // Indexes come from rowCount and columnCount, and every line holds one cell per column because
    // lines are cleared whenever columns are rebound and refilled from the same columns_.
    const Line& line = lines[index.row()];
    if (role == Qt::DisplayRole) return toQString(line.cells[index.column()]);
    if (role == Qt::ToolTipRole && !line.mark.isEmpty()) return line.mark;
    if (role == Qt::FontRole && !line.mark.isEmpty()) return unshownNameFont(QFont());
    if (role == Qt::TextAlignmentRole)
      return QVariant::fromValue(
          Qt::AlignVCenter | (columns_[index.column()].numeric ? Qt::AlignRight : Qt::AlignLeft));
    return {};
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole &&
        section < static_cast<int>(columns_.size()))
      return toQString(columns_[section].caption);
    return {};
  }

  // Changes rows or columns between the reset's brackets.
  void reset(const std::function<void()>& change) {
    beginResetModel();
    change();
    endResetModel();
  }
  void replace(std::vector<Line> replacement) {
    reset([&] { lines = std::move(replacement); });
  }
  void update(int row, std::vector<std::string> cells, QString mark) {
    lines[row].cells = std::move(cells);
    lines[row].mark = std::move(mark);
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
  }

  std::vector<Line> lines;

 private:
  const std::vector<Column>& columns_;
};

namespace {

// Work started by Qt rather than by a caller: a run-time error goes to the default handler.
void handled(const std::function<void()>& work) {
  rt::withErrorHandler(
      [&work] {
        work();
        return true;
      },
      false);
}

// Characters a field's text takes: its length, a date as the user's format writes it.
int dataWidth(const std::shared_ptr<const db::FieldSpec>& spec) {
  if (!spec) return 10;
  // A date column is as wide as today's date in the user's format, for example 10 characters for
  // day, month and a four-digit year with two separators.
  if (spec->ValType() == 'D') return static_cast<int>(rt::DToC(rt::Date::today()).size());
  return std::max(1, spec->Length());
}

// Keeps the server's notifications suspended, also when an error unwinds.
class Quiet {
 public:
  explicit Quiet(db::DataServer& server) : server_(server) { server_.SuspendNotification(); }
  ~Quiet() { server_.ResetNotification(); }
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;

 private:
  db::DataServer& server_;
};

}  // namespace

// columns_ is declared before model_, so the reference the model keeps names an already
// constructed vector.
DataBrowser::DataBrowser(QWidget* parent) : model_(std::make_unique<Model>(columns_)) {
  ensureApplication();
  view_ = new QTableView(parent);
  view_->setModel(model_.get());
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setAlternatingRowColors(true);
  view_->setWordWrap(false);
  view_->verticalHeader()->hide();
  view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 6);
  view_->horizontalHeader()->setHighlightSections(false);
  view_->horizontalHeader()->setStretchLastSection(true);
  // The model is the connection's context; invalid indexes, as when the selection is cleared, are
  // skipped.
  QObject::connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, model_.get(),
                   [this](const QModelIndex& current) {
                     if (current.isValid()) handled([&] { rowSelected(current.row()); });
                   });
}

// Unregisters first, so the server stops notifying a browser being destroyed; detaching the model
// keeps the view, which its parent may keep alive, from reading the destroyed model.
DataBrowser::~DataBrowser() {
  if (server_) server_->UnRegisterClient(this);
  if (view_) view_->setModel(nullptr);
}

void DataBrowser::AddColumn(DataColumn column) {
  requested_.push_back(std::move(column));
  bindColumns();
  Refresh();
}

void DataBrowser::Use(std::shared_ptr<db::DataServer> server) {
  if (server_) server_->UnRegisterClient(this);
  server_ = std::move(server);
  if (server_) server_->RegisterClient(this);
  bindColumns();
  Refresh();
}

void DataBrowser::bindColumns() {
  std::vector<Column> columns;
  // Without a server nothing is bound and the table stays empty; with one and no requested
  // columns, fields 1 to FCount are shown under their own captions and widths.
  std::vector<DataColumn> wanted = server_ ? requested_ : std::vector<DataColumn>{};
  if (server_ && wanted.empty())
    for (int n = 1; n <= server_->FCount(); ++n) wanted.push_back({n, {}, 0});
  for (const DataColumn& c : wanted) {
    const int n = server_->FieldPos(c.field);
    // A requested field the server does not know (position 0) is left out rather than failing.
    if (n == 0) continue;
    const auto& field = server_->DataField(n);
    const auto& spec = field->FieldSpec();
    std::string caption = c.caption;
    if (caption.empty())
      caption =
          field->HyperLabel().Caption().empty() ? field->Name() : field->HyperLabel().Caption();
    const int width = c.width > 0 ? c.width : dataWidth(spec);
    columns.push_back({n, std::move(caption), width, spec && spec->ValType() == 'N'});
  }
  // Lines are cleared in the same reset because they hold cells for the old columns; both callers
  // refill them with Refresh right after.
  model_->reset([&] {
    model_->lines.clear();
    columns_ = std::move(columns);
  });
  fitColumns();
}

// Each column as wide as its field's text and its caption.
void DataBrowser::fitColumns() {
  const QFontMetrics cells(view_->font());
  // Twice the focus-frame margin plus one, plus 4: with a margin of 2 that is 2*(2+1)+4 = 10
  // pixels.
  const int padding =
      2 * (view_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view_) + 1) + 4;
  for (int i = 0; i < static_cast<int>(columns_.size()); ++i) {
    const Column& c = columns_[i];
    // Measured on a run of '9's for numbers or 'X's for text, both wide characters; the header's
    // size hint wins when the caption is wider.
    const int text = cells.horizontalAdvance(QString(c.width, c.numeric ? QChar('9') : QChar('X')));
    view_->setColumnWidth(i,
                          std::max(text + padding, view_->horizontalHeader()->sectionSizeHint(i)));
  }
}

// A cell's text: a number or logical value as the record stores it, another field as its spec
// shows it; a memo whole, its lines on one line.
std::string DataBrowser::cellText(const Column& column) const {
  if (auto stored = storedFieldText(*server_, column.field)) return *stored;
  const rt::Value value = server_->FieldGet(column.field);
  const auto& spec = server_->DataField(column.field)->FieldSpec();
  if (spec && spec->ValType() == 'M' && value.isString())
    return rt::RTrim(rt::StrTran(rt::StrTran(value.string(), "\r\n", " "), "\n", " "));
  const std::string text = spec ? spec->Transform(value) : std::string();
  return column.numeric ? rt::AllTrim(text) : rt::RTrim(text);
}

std::vector<std::string> DataBrowser::readCells() const {
  std::vector<std::string> cells;
  for (const Column& c : columns_) cells.push_back(cellText(c));
  return cells;
}

void DataBrowser::Refresh() {
  reloadPending_ = false;
  std::vector<Model::Line> lines;
  if (server_ && !columns_.empty()) {
    Quiet quiet(*server_);
    // The walk moves the server, so its record is restored with GoTo afterwards, and Quiet keeps
    // those moves from notifying this browser back.
    const int32_t start = server_->RecNo();
    server_->GoTop();
    while (!server_->EoF()) {
      const int32_t record = server_->RecNo();
      lines.push_back({record, readCells(), LineMark()});
      server_->Skip(1);
      // If Skip(1) leaves the record number unchanged without reaching EoF, the loop would never
      // end, so the walk stops there.
      if (server_->RecNo() == record) break;  // a server that does not move
    }
    server_->GoTo(start);
  }
  model_->replace(std::move(lines));  // the header starts anew
  fitColumns();
  selectCurrent();
}

void DataBrowser::scheduleReload() {
  if (reloadPending_) return;
  reloadPending_ = true;
  QTimer::singleShot(0, model_.get(), [this] {
    // Checked again when the timer fires, because a Refresh or a close in between clears the flag
    // and makes this reload needless.
    if (reloadPending_) handled([this] { Refresh(); });
  });
}

int DataBrowser::CurrentRow() const {
  if (!server_ || server_->EoF()) return -1;
  const int32_t record = server_->RecNo();
  const auto& lines = model_->lines;
  // A linear search by record number; a record missing from the snapshot, such as one appended
  // since the last walk, gives -1.
  auto it = std::find_if(lines.begin(), lines.end(),
                         [record](const Model::Line& line) { return line.record == record; });
  return it == lines.end() ? -1 : static_cast<int>(it - lines.begin());
}

void DataBrowser::refreshCurrentRow() {
  const int row = CurrentRow();
  if (row >= 0) model_->update(row, readCells(), LineMark());
}

void DataBrowser::selectCurrent() {
  if (!view_) return;
  // selecting_ makes rowSelected ignore the currentRowChanged these calls emit, so reselecting
  // never moves the server.
  selecting_ = true;
  const int row = CurrentRow();
  if (row < 0) {
    view_->selectionModel()->clear();
  } else {
    view_->selectRow(row);
    view_->selectionModel()->setCurrentIndex(model_->index(row, 0), QItemSelectionModel::NoUpdate);
  }
  selecting_ = false;
}

void DataBrowser::rowSelected(int row) {
  if (selecting_ || !server_ || row >= RowCount()) return;
  if (row != CurrentRow()) server_->GoTo(model_->lines[row].record);
  selectCurrent();  // where the server stands, also when it refused
}

rt::Value DataBrowser::Notify(db::DataServer&, int kind, const rt::Value&) {
  switch (kind) {
    // A field or record change touches only the current row, so it is redrawn in place at once,
    // reading the current record without moving the server.
    case db::NOTIFYFIELDCHANGE:
    case db::NOTIFYRECORDCHANGE:
      refreshCurrentRow();
      selectCurrent();
      break;
    // These change which rows exist or their order, which needs a full walk, so the reload is
    // deferred to the event loop.
    case db::NOTIFYGOTOP:
    case db::NOTIFYGOBOTTOM:
    case db::NOTIFYAPPEND:
    case db::NOTIFYDELETE:
    case db::NOTIFYFILECHANGE:
      scheduleReload();
      break;
    case db::NOTIFYCLOSE:
      // The pending reload is dropped and the table emptied; the columns stay until Use or
      // AddColumn binds them again.
      reloadPending_ = false;
      model_->replace({});
      break;
    default:
      break;
  }
  return {};
}

int DataBrowser::RowCount() const {
  return model_->rowCount();
}

int DataBrowser::ColumnCount() const {
  return static_cast<int>(columns_.size());
}

std::string DataBrowser::ColumnCaption(int column) const {
  return columns_.at(column).caption;
}

std::string DataBrowser::CellText(int row, int column) const {
  return model_->lines.at(row).cells.at(column);
}

int32_t DataBrowser::RecordAt(int row) const {
  return model_->lines.at(row).record;
}

}  // namespace gui
