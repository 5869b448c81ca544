#include "platform/gui/data_form.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "platform/db/servers/db_server.h"
#include "platform/gui/error_box.h"
#include "platform/gui/field_display.h"
#include "platform/gui/field_input.h"
#include "platform/gui/text.h"
#include "platform/gui/text_box.h"
#include "platform/rt/code_page.h"
#include "platform/rt/strings.h"

namespace gui {
namespace {

constexpr int kMemoLines = 6;

// The text an edit shows for a value; the empty date shows nothing, so a date can be typed in.
std::string toText(char type, const rt::Value& value) {
  if (value.isDate() && value.date().empty()) return {};
  if (value.isLogic()) return value.logic() ? "T" : "F";
  if (!value.isString()) return rt::AsString(value);
  return type == 'M' ? rt::StrTran(value.string(), "\r\n", "\n") : rt::Trim(value.string());
}

QString editText(QWidget* edit) {
  if (auto* line = qobject_cast<QLineEdit*>(edit)) return line->text();
  return static_cast<QPlainTextEdit*>(edit)->toPlainText();
}

bool isModified(QWidget* edit) {
  if (auto* line = qobject_cast<QLineEdit*>(edit)) return line->isModified();
  return static_cast<QPlainTextEdit*>(edit)->document()->isModified();
}

void setModified(QWidget* edit, bool on) {
  if (auto* line = qobject_cast<QLineEdit*>(edit))
    line->setModified(on);
  else
    static_cast<QPlainTextEdit*>(edit)->document()->setModified(on);
}

void setEditText(QWidget* edit, const QString& text) {
  if (auto* line = qobject_cast<QLineEdit*>(edit))
    line->setText(text);
  else
    static_cast<QPlainTextEdit*>(edit)->setPlainText(text);
  setModified(edit, false);
}

void setReadOnly(QWidget* edit, bool on) {
  if (auto* line = qobject_cast<QLineEdit*>(edit))
    line->setReadOnly(on);
  else
    static_cast<QPlainTextEdit*>(edit)->setReadOnly(on);
}

bool isReadOnly(const db::DataServer& server) {
  auto* table = dynamic_cast<const db::DbServer*>(&server);
  return table && table->ReadOnly();
}

}  // namespace

// Stores a field's edit when the edit loses the focus or Return is pressed in it, until the
// form lets go of the edit.
class DataForm::EditWatcher : public QObject {
 public:
  EditWatcher(DataForm& form, int field, QWidget* edit)
      : QObject(edit), form_(form), field_(field) {
    edit->installEventFilter(this);
    if (auto* line = qobject_cast<QLineEdit*>(edit))
      QObject::connect(line, &QLineEdit::returnPressed, this, [this] { form_.store(field_); });
  }
  // The edit stays on screen a moment longer (its focus goes as it is deleted); nothing it
  // does reaches the form any more.
  void Detach() {
    parent()->removeEventFilter(this);
    QObject::disconnect(parent(), nullptr, this, nullptr);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    // A menu opening takes the focus for a while; its command stores first anyway.
    if (event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
      form_.store(field_);
    return false;
  }

 private:
  DataForm& form_;
  int field_;
};

DataForm::DataForm(QWidget* parent) : widget_(new QScrollArea(parent)) {
  static_cast<QScrollArea*>(widget_.data())->setWidgetResizable(true);
}

DataForm::~DataForm() {
  if (server_) server_->UnRegisterClient(this);
  detachEdits();
  delete widget_.data();
}

void DataForm::detachEdits() {
  for (Edit& edit : edits_)
    if (edit.watcher) edit.watcher->Detach();
  edits_.clear();
}

void DataForm::Use(std::shared_ptr<db::DataServer> server) {
  if (server_) server_->UnRegisterClient(this);
  server_ = std::move(server);
  if (server_) server_->RegisterClient(this);
  build();
  Refresh();
}

void DataForm::build() {
  detachEdits();  // before the old edits go: the focused one stores on its way out
  auto* fields = new QWidget;
  auto* column = new QVBoxLayout(fields);
  auto* layout = new QFormLayout;
  column->addLayout(layout);
  column->addStretch();  // the fields stand together at the top
  if (server_) {
    const bool readOnly = isReadOnly(*server_);
    const rt::ArrayRef structure = server_->DBStruct();
    for (int i = 1; i <= server_->FCount(); ++i) {
      const rt::ArrayRef column = (*structure)[i - 1].array();
      const FieldShape shape{column->at(1).string().front(), column->at(2).integer(),
                             column->at(3).integer()};
      QWidget* edit = nullptr;
      if (shape.type == 'M') {
        auto* memo = new QPlainTextEdit;
        memo->setTabChangesFocus(true);
        memo->setFixedHeight(memo->fontMetrics().lineSpacing() * kMemoLines +
                             2 * memo->frameWidth() + 8);
        edit = memo;
      } else {
        edit = new QLineEdit;  // no length: a text too long is refused, never cut
      }
      setReadOnly(edit, readOnly);
      auto* watcher = new EditWatcher(*this, i, edit);
      layout->addRow(toQString(server_->FieldName(i)), edit);
      edits_.push_back({edit, shape, watcher});
    }
  }
  static_cast<QScrollArea*>(widget_.data())->setWidget(fields);  // deletes the last one
}

void DataForm::Refresh() {
  if (!server_) return;
  for (int i = 1; i <= static_cast<int>(edits_.size()); ++i) show(i);
}

void DataForm::show(int field) {
  const Edit& edit = edits_[field - 1];
  const bool atEnd = server_->EoF();
  loading_ = true;
  std::string text;
  if (!atEnd) {
    const auto stored = storedFieldText(*server_, field);
    text = stored ? *stored : toText(edit.shape.type, server_->FieldGet(field));
  }
  setEditText(edit.widget, toQString(text));
  edit.widget->setEnabled(!atEnd);
  loading_ = false;
}

QWidget* DataForm::FieldEdit(int field) const {
  if (field < 1 || field > static_cast<int>(edits_.size())) return nullptr;
  return edits_[field - 1].widget;
}

std::string DataForm::FieldText(int field) const {
  QWidget* edit = FieldEdit(field);
  return edit ? fromQString(editText(edit)) : std::string();
}

bool DataForm::StorePending() {
  for (int i = 1; i <= static_cast<int>(edits_.size()); ++i)
    if (!store(i)) return false;
  return true;
}

bool DataForm::store(int field) {
  if (loading_ || storing_ || !server_ || server_->EoF()) return true;
  const Edit& edit = edits_[field - 1];
  if (!isModified(edit.widget)) return true;
  const QString typed = editText(edit.widget);
  std::string problem = typedTextProblem(server_->FieldName(field), typed);  // UTF-8
  FieldInput input;
  if (problem.empty()) {
    input = readFieldInput(edit.shape, fromQString(typed));
    if (!input.ok()) problem = rt::ansiToUtf8(server_->FieldName(field) + ": " + input.problem);
  }
  if (!problem.empty()) {
    show(field);  // the record's value stays
    TextBox::Unicode(nullptr, "Invalid Entry", problem + " The field keeps its value.",
                     BoxOk | BoxIconExclamation)
        .Show();
    return false;  // the move or command that stored it waits: the user saw the box here
  }
  const rt::Value& value = input.value;
  storing_ = true;
  // Written at once: the change is in the file and the record free for others again.
  const bool finished = trapped([&] {
    server_->FieldPut(field, value);
    server_->Commit();
  });
  storing_ = false;
  if (!finished) return false;  // aborted: the edit stays pending
  show(field);                  // what the record holds now, stored or not
  return true;
}

rt::Value DataForm::Notify(db::DataServer&, int kind, const rt::Value&) {
  if (storing_) return {};  // the store shows its field; other edits keep what was typed
  switch (kind) {
    case db::NOTIFYINTENTTOMOVE:
      return StorePending();
    case db::NOTIFYFIELDCHANGE:
      return {};
    case db::NOTIFYCLOSE:
      server_.reset();
      build();
      return {};
    default:
      Refresh();
      return {};
  }
}

}  // namespace gui
