#pragma once
// A browse (table view) over any DataServer: one column per field (or per DataColumn given),
// one line per row the server shows when walked from GoTop with Skip until EoF. The browser
// is a client of its server: selecting a line moves the server there, and the view follows
// the server's moves, appends, deletes and resets.
//
// Walking moves the server, so the browser never walks inside a notification: changes of
// the row set are reloaded once control is back in the event loop (or by Refresh), with the
// server's notifications suspended and its position restored afterwards.

#include <QPointer>
#include <QTableView>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/servers/data_server.h"

namespace gui {

// One column of a browse: a field of the server under a caption, `width` characters wide.
struct DataColumn {
  rt::Value field;      // number, name or symbol
  std::string caption;  // empty: the field's caption, else its name
  int width = 0;        // characters; 0: as wide as the field (and the caption in any case)
};

class DataBrowser : public db::DataClient {
 public:
  explicit DataBrowser(QWidget* parent = nullptr);
  ~DataBrowser() override;
  DataBrowser(const DataBrowser&) = delete;
  DataBrowser& operator=(const DataBrowser&) = delete;

  // Columns shown; without any, every field of the server in field order.
  void AddColumn(DataColumn column);
  // Shows the server (null: nothing), registering as its client.
  void Use(std::shared_ptr<db::DataServer> server);
  const std::shared_ptr<db::DataServer>& Server() const { return server_; }
  // Walks the server again now.
  void Refresh();

  QTableView* widget() const { return view_; }
  int RowCount() const;
  int ColumnCount() const;
  std::string ColumnCaption(int column) const;  // 0-based
  std::string CellText(int row, int column) const;
  int32_t RecordAt(int row) const;  // the server's record number shown on that line
  int CurrentRow() const;           // the line of the server's current record, or -1

  rt::Value Notify(db::DataServer& server, int kind, const rt::Value& description) override;

 protected:
  // A mark of the server's current row: a tip for the user, which also sets the line in
  // italics; none by default.
  virtual QString LineMark() const { return {}; }

 private:
  class Model;
  struct Column {
    int field;
    std::string caption;
    int width;
    bool numeric;
  };

  void bindColumns();
  void fitColumns();
  std::string cellText(const Column& column) const;
  std::vector<std::string> readCells() const;
  void scheduleReload();
  void refreshCurrentRow();
  void selectCurrent();
  void rowSelected(int row);

  std::shared_ptr<db::DataServer> server_;
  std::vector<DataColumn> requested_;
  std::vector<Column> columns_;
  std::unique_ptr<Model> model_;
  QPointer<QTableView> view_;
  bool reloadPending_ = false;
  bool selecting_ = false;
};

}  // namespace gui
