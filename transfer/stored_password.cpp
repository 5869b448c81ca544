#include "transfer/stored_password.h"

#include "platform/gui/text_box.h"
#include "transfer/transfer_policy.h"

namespace transfer {

std::string ReadStoredPassword(std::string_view stored, const std::string& file) {
  if (auto password = OpenStoredPassword(stored)) return *std::move(password);
  gui::TextBox(nullptr, "Password",
               "The password stored in " + file +
                   " cannot be opened: it was saved by another user or on another machine, "
                   "or it is damaged. It is taken as empty; please type it again and save it.")
      .Show();
  return {};
}

}  // namespace transfer
