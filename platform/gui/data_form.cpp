#include "platform/gui/data_form.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "platform/db/data_field.h"
#include "platform/gui/error_box.h"
#include "platform/gui/text.h"
#include "platform/rt/dates.h"
#include "platform/rt/numbers.h"
#include "platform/rt/strings.h"

namespace gui {
namespace {

// A field's value from the text typed, by the field's type letter.
rt::Value fromText(char type, const std::string& text) {
  switch (type) {
    case 'N':
      return rt::Val(text);
    case 'D':
      return rt::CToD(text);
    case 'L': {
      std::string t = rt::Upper(rt::AllTrim(text));
      return t == ".T." || t == "T" || t == "Y";
    }
    default:
      return text;
  }
}

}  // namespace

DataForm::DataForm(QWidget* parent) : widget_(new QScrollArea(parent)) {
  static_cast<QScrollArea*>(widget_.data())->setWidgetResizable(true);
}

DataForm::~DataForm() {
  if (server_) server_->UnRegisterClient(this);
  delete widget_.data();
}

void DataForm::Use(std::shared_ptr<db::DataServer> server) {
  if (server_) server_->UnRegisterClient(this);
  server_ = std::move(server);
  if (server_) server_->RegisterClient(this);
  build();
  Refresh();
}

void DataForm::build() {
  edits_.clear();
  auto* fields = new QWidget;
  auto* layout = new QFormLayout(fields);
  if (server_) {
    for (int i = 1; i <= server_->FCount(); ++i) {
      auto* edit = new QLineEdit;
      edit->setMaxLength(std::max(1, server_->FieldLen(i)));
      QObject::connect(edit, &QLineEdit::editingFinished, edit, [this, i] { store(i); });
      layout->addRow(toQString(server_->FieldName(i)), edit);
      edits_.emplace_back(edit);
    }
  }
  static_cast<QScrollArea*>(widget_.data())->setWidget(fields);  // deletes the last one
  fields_ = fields;
}

void DataForm::Refresh() {
  if (!server_) return;
  loading_ = true;
  bool atEnd = server_->EoF();
  for (int i = 1; i <= static_cast<int>(edits_.size()); ++i) {
    rt::Value value = atEnd ? rt::Value("") : server_->FieldGet(i);
    std::string text = value.isString() ? rt::Trim(value.string()) : rt::AsString(value);
    edits_[i - 1]->setText(toQString(text));
    edits_[i - 1]->setEnabled(!atEnd);
  }
  loading_ = false;
}

std::string DataForm::FieldText(int field) const {
  if (field < 1 || field > static_cast<int>(edits_.size())) return {};
  return fromQString(edits_[field - 1]->text());
}

void DataForm::store(int field) {
  if (loading_ || !server_ || server_->EoF()) return;
  QLineEdit* edit = edits_[field - 1];
  if (!edit->isModified()) return;
  edit->setModified(false);
  const rt::Array& row = *(*server_->DBStruct())[field - 1].array();
  rt::Value value = fromText(row[1].string().front(), fromQString(edit->text()));
  handleErrors([&] { server_->FieldPut(field, value); });
}

rt::Value DataForm::Notify(db::DataServer&, int kind, const rt::Value&) {
  if (kind == db::NOTIFYCLOSE) {
    server_.reset();
    build();
  } else if (kind != db::NOTIFYINTENTTOMOVE && kind != db::NOTIFYFIELDCHANGE) {
    Refresh();
  }
  return {};
}

}  // namespace gui
