/*
 * Builds dialogs from templates. makeDialog creates a QDialog under the owner's widget, with frame
 * flags and font taken from the template. The constructor then sets its size from dialog units,
 * measured with the font's base units, may centre it on the primary screen, and creates one
 * Control for each template entry. Show places a dialog that is not centred over its owner, and a
 * modal dialog runs exec until it closes. DataDialog reads and writes the controls' text by label
 * name.
 */
#include "platform/gui/dialog.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>

#include "platform/gui/app.h"
#include "platform/gui/text.h"
#include "platform/rt/error.h"

namespace gui {
namespace {

QDialog* makeDialog(Window* owner, const DialogTemplate& resource) {
  ensureApplication();
  auto* dialog = new QDialog(owner ? owner->widget() : nullptr);
  Qt::WindowFlags flags = Qt::Dialog;
  // NoTitle takes precedence over Sizable; only a sizable dialog gets minimize and maximize
  // buttons.
  if (resource.style & NoTitle)
    flags |= Qt::FramelessWindowHint;
  else if (resource.style & Sizable)
    flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
             Qt::WindowCloseButtonHint;
  else
    flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  dialog->setWindowFlags(flags);
  dialog->setFont(Font(resource.font).qfont());
  dialog->setWindowTitle(toQString(resource.caption));
  return dialog;
}

}  // namespace

DialogWindow::DialogWindow(Window* owner, const DialogTemplate& resource, bool modal)
    : Window(owner, makeDialog(owner, resource)),
      modal_(modal),
      base_(baseUnits(widget()->font())) {
  HyperLabel(db::HyperLabel(resource.name, resource.caption));
  // Only the template's width and height are used; the window's position comes from centring or
  // from placeOverOwner.
  QSize size = toPixels({0, 0, resource.rect.width, resource.rect.height}, base_).size();
  if (resource.style & Sizable)
    widget()->resize(size);
  else
    widget()->setFixedSize(size);
  centred_ = resource.style & Centered;
  if (centred_) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect area = screen->availableGeometry();
      // The available area's centre minus half the dialog's size puts the dialog in the middle of
      // the screen.
      widget()->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    }
  }
  dialog()->setModal(modal);
  for (const ControlTemplate& spec : resource.controls)
    controls_.push_back(std::make_unique<Control>(*this, spec, base_));
}

DialogWindow::~DialogWindow() = default;

QDialog* DialogWindow::dialog() const {
  return static_cast<QDialog*>(widget());
}

void DialogWindow::placeOverOwner() {
  // The dialog is placed only before it is first visible, so showing it again keeps it where the
  // user moved it.
  if (!centred_ && Owner() && !widget()->isVisible()) placeOver(widget(), Owner()->widget());
}

void DialogWindow::Show(int showState) {
  if (programEnding()) return;
  if (showState != ShowHidden) placeOverOwner();
  if (modal_ && showState != ShowHidden) {
    Window::Show(showState);
    // exec runs a local event loop and returns only when the dialog closes, so the caller can then
    // read Result.
    dialog()->exec();
    return;
  }
  Window::Show(showState);
}

void DialogWindow::EndDialog(int result) {
  // result_ is set before EndWindow, so it can be read once a modal Show returns.
  result_ = result;
  EndWindow();
}

Control* DialogWindow::ControlByID(int id) const {
  // A linear search; for a repeated id, the first control in the template wins, as it does for
  // names.
  for (const auto& control : controls_)
    if (control->ControlID() == id) return control.get();
  return nullptr;
}

Control* DialogWindow::ControlByName(std::string_view name) const {
  for (const auto& control : controls_)
    if (rt::iequals(control->Name(), name)) return control.get();
  return nullptr;
}

Control& DialogWindow::ControlNamed(std::string_view name) const {
  if (Control* control = ControlByName(name)) return *control;
  rt::raise(rt::EG_NOVAR, "GUI", "ControlNamed",
            "No control named " + std::string(name) + " in " + HyperLabel().Name());
}

rt::Value DataDialog::FieldGet(std::string_view name) const {
  return ControlNamed(name).TextValue();
}

void DataDialog::FieldPut(std::string_view name, const rt::Value& value) {
  // Nil is accepted and clears the text; a string is set as it is.
  if (!value.isNil() && !value.isString())
    rt::raise(rt::EG_DATATYPE, "GUI", "FieldPut", "Text expected for " + std::string(name));
  ControlNamed(name).TextValue(value.isNil() ? std::string() : value.string());
}

}  // namespace gui
