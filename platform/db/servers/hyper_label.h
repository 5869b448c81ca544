/*
 * Holds a name symbol and three texts used for display and help. The string constructor only wraps
 * its name in a symbol and forwards to the symbol constructor. Each text has a getter and a setter
 * of the same name.
 */
#pragma once
// A label that names and describes a server, a field or a control.

#include <string>
#include <string_view>

#include "platform/rt/symbol.h"

namespace db {

class HyperLabel {
 public:
  HyperLabel() = default;
  explicit HyperLabel(rt::Symbol nameSym, std::string caption = {}, std::string description = {},
                      std::string helpContext = {})
      : nameSym_(std::move(nameSym)),
        caption_(std::move(caption)),
        description_(std::move(description)),
        helpContext_(std::move(helpContext)) {}
  // Both constructors are explicit, so a bare string or symbol never turns into a label by
  // implicit conversion.
  explicit HyperLabel(std::string_view name, std::string caption = {}, std::string description = {},
                      std::string helpContext = {})
      : HyperLabel(rt::Symbol(name), std::move(caption), std::move(description),
                   std::move(helpContext)) {}

  const rt::Symbol& NameSym() const { return nameSym_; }
  const std::string& Name() const { return nameSym_.name(); }
  const std::string& Caption() const { return caption_; }
  const std::string& Description() const { return description_; }
  const std::string& HelpContext() const { return helpContext_; }

  // Each setter overloads its getter's name, takes the new text by value and moves it in.
  void Caption(std::string caption) { caption_ = std::move(caption); }
  void Description(std::string description) { description_ = std::move(description); }
  void HelpContext(std::string helpContext) { helpContext_ = std::move(helpContext); }

  // No name and no caption: what a server's Status is after a successful open.
  bool empty() const { return nameSym_.empty() && caption_.empty(); }

 private:
  rt::Symbol nameSym_;
  std::string caption_;
  std::string description_;
  std::string helpContext_;
};

}  // namespace db
