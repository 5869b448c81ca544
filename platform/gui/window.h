#pragma once
// Base of every window and dialog: caption and label, showing and closing, pointer, timer,
// topmost state, dropped files, and late-bound commands (methods and dialog classes by name).

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/db/servers/hyper_label.h"
#include "platform/gui/pointer.h"
#include "platform/rt/symbol.h"

class QIcon;
class QTimer;

namespace gui {

enum ShowState : int { ShowHidden = 0, ShowNormal = 1, ShowMinimized = 2, ShowMaximized = 3 };

class Window;
using DialogFactory = std::function<std::unique_ptr<Window>(Window& owner)>;

// Moves a window so that it stands centred over the window of `owner`, inside its screen.
void placeOver(QWidget* window, const QWidget* owner);

// Dialog classes reachable by name from menu commands (case-insensitive).
void registerDialogClass(std::string name, DialogFactory factory);
const DialogFactory* findDialogClass(std::string_view name);

class Window {
 public:
  // The window takes ownership of widget (made after ensureApplication()).
  Window(Window* owner, QWidget* widget);
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  QWidget* widget() const { return widget_; }
  Window* Owner() const { return owner_; }

  std::string Caption() const;
  void Caption(std::string_view caption);
  const db::HyperLabel& HyperLabel() const { return label_; }
  void HyperLabel(db::HyperLabel label) { label_ = std::move(label); }

  // Nothing shows once the program is ending (programEnding).
  virtual void Show(int showState = ShowNormal);
  void Hide();
  bool IsVisible() const;
  // Closes the window. A window adopted by its owner is destroyed once control is back in
  // the event loop; a window with QuitOnClose ends the event loop (endEventLoop), whatever
  // other windows and boxes stand open, also when the window manager asks it to close while
  // a modal box blocks it.
  virtual void EndWindow();
  void QuitOnClose(bool on);
  bool QuitOnClose() const { return quitOnClose_; }

  void Size(int width, int height);  // pixels
  void Icon(const QIcon& icon);
  void SetPointer(const Pointer& pointer);
  void SetTopmost(bool on);
  void SetFocus();

  // Called after the window's size changed.
  virtual void Resize() {}

  // A timer that calls Timer() every `seconds` (once when oneShot); 0 stops it.
  void RegisterTimer(int seconds, bool oneShot = false);
  virtual void Timer() {}

  // Files dropped on the window reach Drop() with their host paths as the program names them
  // (programPath: a path the code page cannot hold comes as rt::verbatimPath), in drop order.
  void EnableDragDropClient(bool on = true);
  virtual void Drop(const std::vector<std::string>& files) { (void)files; }

  // Runs the command `name`: this window's method of that name, else a new dialog of that
  // class with this window as owner, shown. False when neither exists.
  virtual bool Dispatch(std::string_view name);

  // Takes ownership of a window this one opened; it lives until it closes.
  template <class T>
  T* Adopt(std::unique_ptr<T> child) {
    T* raw = child.get();
    adopted_.push_back(std::move(child));
    return raw;
  }

 protected:
  // Methods reachable by name (menu commands, push buttons). Errors they raise go to the
  // default error handler; a method that traps errors ends on abort, any other ends the
  // program.
  void RegisterMethod(std::string name, std::function<void()> method, bool trapsErrors = false);
  // Before the window closes, by EndWindow or by the user: false keeps it open (the user was
  // told why).
  virtual bool QueryClose() { return true; }
  // After the window closed, by EndWindow or by the user.
  virtual void Closed() {}
  // Derived windows report a close here.
  void notifyClosed();
  // Destroys the windows this one adopted; an owner whose children use its members calls it
  // first in its destructor.
  void destroyAdopted() { adopted_.clear(); }

 private:
  class EventWatcher;
  class DropRelay;
  void releaseAdopted(Window* child);

  Window* owner_;
  QPointer<QWidget> widget_;
  db::HyperLabel label_;
  bool quitOnClose_ = false;
  bool closing_ = false;
  QTimer* timer_ = nullptr;
  QPointer<QObject> dropRelay_;
  struct Method {
    std::function<void()> run;
    bool trapsErrors = false;
  };
  std::unordered_map<std::string, Method, rt::CaseInsensitiveHash, rt::CaseInsensitiveEqual>
      methods_;
  std::vector<std::unique_ptr<Window>> adopted_;
};

}  // namespace gui
