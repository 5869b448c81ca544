#pragma once
// The form view of a data window: one record of a DataServer, a label and an edit per field
// (several lines for a memo). A text that is not a value of the field, or does not fit it, is
// refused with a box and the field shows the record again; the edits cut nothing. An edit is stored
// through FieldPut and written (Commit) when the user leaves it, and at the latest before the
// server moves or the window runs a command. A read-only table shows read-only edits. The form
// follows the server.

#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

#include "platform/db/servers/data_server.h"
#include "platform/gui/field_input.h"

namespace gui {

class DataForm : public db::DataClient {
 public:
  explicit DataForm(QWidget* parent = nullptr);
  ~DataForm() override;
  DataForm(const DataForm&) = delete;
  DataForm& operator=(const DataForm&) = delete;

  // Shows the server's current record (null: nothing), registering as its client.
  void Use(std::shared_ptr<db::DataServer> server);
  // Reads the current record again.
  void Refresh();
  // Stores every edit not yet stored. An error goes to the default error handler: retry
  // stores again, default drops the edit (the field shows the record again), abort keeps it
  // pending and gives false. A text refused with the "Invalid Entry" box gives false too: the
  // move or command that asked waits, and the record stays the one the box spoke of.
  bool StorePending();
  QWidget* widget() const { return widget_; }
  // The edit of a field (1-based), or null; and the text it shows.
  QWidget* FieldEdit(int field) const;
  std::string FieldText(int field) const;

  rt::Value Notify(db::DataServer& server, int kind, const rt::Value& description) override;

 private:
  class EditWatcher;
  struct Edit {
    QPointer<QWidget> widget;
    FieldShape shape;
    QPointer<EditWatcher> watcher;
  };

  void build();
  // Lets go of the edits: none is read or stored after this.
  void detachEdits();
  void show(int field);
  bool store(int field);

  std::shared_ptr<db::DataServer> server_;
  QPointer<QWidget> widget_;
  std::vector<Edit> edits_;
  bool loading_ = false;
  bool storing_ = false;
};

}  // namespace gui
