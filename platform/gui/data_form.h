#pragma once
// The form view of a data window: one record of a DataServer, a label and an edit per field.
// Edits write back through FieldPut when the user leaves them; the form follows the server.

#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

#include "platform/db/data_server.h"

class QLineEdit;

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
  QWidget* widget() const { return widget_; }
  // The text shown for a field (1-based), for tests.
  std::string FieldText(int field) const;

  rt::Value Notify(db::DataServer& server, int kind, const rt::Value& description) override;

 private:
  void build();
  void store(int field);

  std::shared_ptr<db::DataServer> server_;
  QPointer<QWidget> widget_;
  QPointer<QWidget> fields_;
  std::vector<QPointer<QLineEdit>> edits_;
  bool loading_ = false;
};

}  // namespace gui
