#pragma once
// An icon of the program's own pictures, for windows and icon controls.

#include <QIcon>
#include <utility>

namespace gui {

class Icon {
 public:
  explicit Icon(QIcon icon) : icon_(std::move(icon)) {}
  virtual ~Icon() = default;
  const QIcon& qicon() const { return icon_; }

 private:
  QIcon icon_;
};

}  // namespace gui
