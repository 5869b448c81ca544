#pragma once
// A control of a dialog, created from its template and reached by id or by label name.

#include <QPointer>
#include <QWidget>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

#include "platform/db/servers/hyper_label.h"
#include "platform/gui/font.h"
#include "platform/gui/resource.h"

class QPixmap;

namespace gui {

class DialogWindow;
class Window;

class Control {
 public:
  // Creates the control's widget on the dialog's surface; a push button calls the dialog's
  // method of its label name.
  Control(DialogWindow& owner, const ControlTemplate& spec, BaseUnits base);
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  int ControlID() const { return id_; }
  ControlKind Kind() const { return kind_; }
  const std::string& Name() const { return label_.Name(); }
  const db::HyperLabel& HyperLabel() const { return label_; }
  void HyperLabel(db::HyperLabel label) { label_ = std::move(label); }
  QWidget* widget() const { return widget_; }

  // The text shown: a button's or label's caption, an edit's contents.
  std::string TextValue() const;
  void TextValue(std::string_view text);
  // The same as Qt holds it: every character typed, also those the code page lacks.
  QString TypedText() const;
  // Lines of a text's label (numbered from 0, lines ending in CR LF) shown in italics, with
  // their tips in the label's tip, line by line: names the program cannot show
  // (unshownNameTip). The text stays as set; the marks hold for later texts until replaced.
  void MarkLines(std::map<int, QString> tips);
  const std::map<int, QString>& LineMarks() const { return marks_; }

  void Font(const gui::Font& font);
  void SetPicture(const QPixmap& picture);  // icons and pictures, scaled to the control
  void Host(QWidget* child);                // a frame's sub-window, filling it
  void Show();
  void Hide();
  void Enable(bool on = true);
  void SetFocus();

 private:
  int id_;
  ControlKind kind_;
  void showMarkedText();

  db::HyperLabel label_;
  QPointer<QWidget> widget_;
  std::map<int, QString> marks_;
  QString markedText_;  // a marked label's text as set
};

// An edit and the name the user knows it by (its label), for checkTypedText.
struct TypedField {
  Control& edit;
  std::string_view label;
  bool secret = false;  // a password: its characters are not named
};

// Refuses the first field whose text the code page cannot hold: a box (the caption, the
// problem and `then`) names the characters, and the field takes the focus. False then; true
// when the page holds every field's text.
bool checkTypedText(const Window* owner, const std::string& caption,
                    std::initializer_list<TypedField> fields, std::string_view then);

}  // namespace gui
