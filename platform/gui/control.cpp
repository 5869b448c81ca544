/*
 * Builds the Qt widget for each dialog control template on the dialog's surface and wraps it in a
 * Control that reads and writes its text whatever the widget kind. Template style bits pick
 * alignment, frame, read-only, password echo, focus, enabled and visible state, and a push
 * button's click calls the dialog's Dispatch with the control's name. A label can carry per-line
 * marks: its text is then kept in markedText_ and shown as rich text with tips, and later texts go
 * through that copy. checkTypedText checks edits' TypedText against the code page.
 */
#include "platform/gui/control.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTextEdit>
#include <QVBoxLayout>

#include "platform/gui/dialog.h"
#include "platform/gui/text.h"
#include "platform/gui/text_box.h"

namespace gui {
namespace {

// Wrapping texts start at the top; single lines stand level with the edits beside them.
Qt::Alignment alignmentOf(unsigned style) {
  // A wrapping right-aligned text gets AlignRight|AlignTop, a single-line one
  // AlignRight|AlignVCenter; center wins when both center and right bits are set.
  Qt::Alignment vertical = (style & WordWrap) ? Qt::AlignTop : Qt::AlignVCenter;
  if (style & AlignCenter) return Qt::AlignHCenter | vertical;
  if (style & AlignRight) return Qt::AlignRight | vertical;
  return Qt::AlignLeft | vertical;
}

void setFrame(QFrame* frame, unsigned style) {
  if (style & (StaticEdge | SunkenEdge | Border))
    frame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
}

QWidget* makeWidget(DialogWindow& owner, const ControlTemplate& spec) {
  QWidget* surface = owner.surface();
  QString caption = toQString(spec.caption);
  switch (spec.kind) {
    case ControlKind::PushButton: {
      auto* button = new QPushButton(caption, surface);
      button->setDefault(spec.style & DefaultButton);
      // Without auto-default, focusing a button does not make it the one Enter presses; only the
      // template's DefaultButton is.
      button->setAutoDefault(false);
      QObject::connect(button, &QPushButton::clicked, button,
                       [&owner, name = spec.name] { owner.Dispatch(name); });
      return button;
    }
    case ControlKind::FixedText: {
      auto* label = new QLabel(caption, surface);
      label->setAlignment(alignmentOf(spec.style));
      label->setWordWrap(spec.style & WordWrap);
      // Plain text, so a caption with markup characters shows as written; MarkLines switches the
      // label to rich text.
      label->setTextFormat(Qt::PlainText);
      setFrame(label, spec.style);
      return label;
    }
    case ControlKind::SingleLineEdit: {
      auto* edit = new QLineEdit(caption, surface);
      edit->setReadOnly(spec.style & ReadOnly);
      if (spec.style & Password) edit->setEchoMode(QLineEdit::Password);
      if (spec.style & AlignRight) edit->setAlignment(Qt::AlignRight);
      return edit;
    }
    case ControlKind::MultiLineEdit: {
      auto* edit = new QPlainTextEdit(caption, surface);
      edit->setReadOnly(spec.style & ReadOnly);
      return edit;
    }
    case ControlKind::RichEdit: {
      auto* edit = new QTextEdit(surface);
      edit->setPlainText(caption);
      edit->setReadOnly(spec.style & ReadOnly);
      edit->setAcceptRichText(true);
      return edit;
    }
    case ControlKind::FixedIcon:
    case ControlKind::FixedPicture: {
      auto* picture = new QLabel(surface);
      picture->setAlignment(Qt::AlignCenter);
      setFrame(picture, spec.style);
      return picture;
    }
    case ControlKind::Frame: {
      auto* frame = new QFrame(surface);
      frame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
      auto* layout = new QVBoxLayout(frame);
      layout->setContentsMargins(1, 1, 1, 1);
      return frame;
    }
    case ControlKind::Custom:
      return new QWidget(surface);
  }
  // Reached only for a kind value outside the enumerators; it still yields an empty widget, so the
  // control always has one.
  return new QWidget(surface);
}

}  // namespace

Control::Control(DialogWindow& owner, const ControlTemplate& spec, BaseUnits base)
    : id_(spec.id),
      kind_(spec.kind),
      label_(spec.name, spec.caption),
      widget_(makeWidget(owner, spec)) {
  widget_->setObjectName(QString::fromStdString(spec.name));
  widget_->setGeometry(toPixels(spec.rect, base));
  // Focus follows TabStop, but fixed texts, icons, pictures and frames get NoFocus whatever their
  // style.
  widget_->setFocusPolicy((spec.style & TabStop) ? Qt::StrongFocus : Qt::ClickFocus);
  if (spec.kind == ControlKind::FixedText || spec.kind == ControlKind::FixedIcon ||
      spec.kind == ControlKind::FixedPicture || spec.kind == ControlKind::Frame)
    widget_->setFocusPolicy(Qt::NoFocus);
  widget_->setEnabled(!(spec.style & Disabled));
  widget_->setVisible(spec.style & Visible);
}

std::string Control::TextValue() const {
  return fromQString(TypedText());
}

QString Control::TypedText() const {
  if (auto* button = qobject_cast<QPushButton*>(widget_)) return button->text();
  // A marked label displays generated HTML, so its text is the copy set aside, not label->text().
  if (auto* label = qobject_cast<QLabel*>(widget_))
    return marks_.empty() ? label->text() : markedText_;
  if (auto* edit = qobject_cast<QLineEdit*>(widget_)) return edit->text();
  if (auto* edit = qobject_cast<QPlainTextEdit*>(widget_)) return edit->toPlainText();
  if (auto* edit = qobject_cast<QTextEdit*>(widget_)) return edit->toPlainText();
  return {};
}

void Control::TextValue(std::string_view text) {
  QString value = toQString(text);
  // The casts target distinct widget classes, so at most one matches and only the widget's own
  // kind is set.
  if (auto* button = qobject_cast<QPushButton*>(widget_)) button->setText(value);
  if (auto* label = qobject_cast<QLabel*>(widget_)) {
    if (marks_.empty()) {
      label->setText(value);
    } else {
      markedText_ = value;
      showMarkedText();
    }
  }
  if (auto* edit = qobject_cast<QLineEdit*>(widget_)) edit->setText(value);
  if (auto* edit = qobject_cast<QPlainTextEdit*>(widget_)) edit->setPlainText(value);
  if (auto* edit = qobject_cast<QTextEdit*>(widget_)) edit->setPlainText(value);
}

void Control::MarkLines(std::map<int, QString> tips) {
  auto* label = qobject_cast<QLabel*>(widget_);
  if (!label) return;
  // The text is read before marks_ changes, since TypedText returns markedText_ while marks exist;
  // an empty map returns the label to plain text with no tip.
  const QString text = TypedText();
  marks_ = std::move(tips);
  markedText_ = text;
  if (!marks_.empty()) {
    showMarkedText();
    return;
  }
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setToolTip({});
}

void Control::showMarkedText() {
  // Only reached with marks set on a QLabel (MarkLines and TextValue check the cast first), so the
  // unchecked cast holds.
  auto* label = static_cast<QLabel*>(widget_.data());
  label->setTextFormat(Qt::RichText);
  label->setText(markedLinesHtml(markedText_, marks_));
  label->setToolTip(markTips(marks_));
}

void Control::Font(const gui::Font& font) {
  widget_->setFont(font.qfont());
}

void Control::SetPicture(const QPixmap& picture) {
  auto* label = qobject_cast<QLabel*>(widget_);
  if (!label) return;
  // A picture fills its area; an icon keeps its proportions.
  Qt::AspectRatioMode mode =
      kind_ == ControlKind::FixedPicture ? Qt::IgnoreAspectRatio : Qt::KeepAspectRatio;
  // Scaled once to the current contents area; a later resize of the label does not rescale the
  // picture.
  label->setPixmap(picture.scaled(label->contentsRect().size(), mode, Qt::SmoothTransformation));
}

void Control::Host(QWidget* child) {
  child->setParent(widget_);
  // Among the widgets makeWidget builds, only a Frame has a layout, so only there does the child
  // fill it; elsewhere it keeps its own geometry.
  if (widget_->layout()) widget_->layout()->addWidget(child);
  child->show();
}

void Control::Show() {
  widget_->show();
}
void Control::Hide() {
  widget_->hide();
}
void Control::Enable(bool on) {
  widget_->setEnabled(on);
}
void Control::SetFocus() {
  widget_->setFocus();
}

bool checkTypedText(const Window* owner, const std::string& caption,
                    std::initializer_list<TypedField> fields, std::string_view then) {
  for (const TypedField& field : fields) {
    // Fields are checked in the order given and the first problem returns, so later fields go
    // unchecked.
    const std::string problem = typedTextProblem(field.label, field.edit.TypedText(), field.secret);
    if (problem.empty()) continue;
    TextBox::Unicode(owner, caption, problem + " " + std::string(then), BoxOk | BoxIconExclamation)
        .Show();
    field.edit.SetFocus();
    return false;
  }
  return true;
}

}  // namespace gui
