/*
 * Opens stored passwords for the windows and checks the key file before a new password is
 * protected. A value that does not open reads as empty, and whyNotOpened asks for the key file's
 * state to tell the user why, in text that follows "cannot be opened". KeyReadyToProtect uses the
 * same state to let a save go on, to refuse it with a box, or to offer a new key. Errors thrown as
 * rt::RuntimeError while the key is checked or made become box text and are not passed on.
 */
#include "transfer/stored_password.h"

#include <optional>

#include "platform/gui/text_box.h"
#include "platform/net/command_text.h"
#include "platform/rt/code_page.h"
#include "platform/rt/error.h"
#include "platform/rt/paths.h"
#include "platform/rt/secret.h"
#include "transfer/save_refusal.h"
#include "transfer/transfer_policy.h"

namespace transfer {
namespace {

std::string shownKeyFile() {
  return rt::shownPath(rt::keyFile().string());
}

// The system's reason where there is one.
std::string reason(const rt::Error& error) {
  // An osCode of zero means the system gave no error, so the error's own description is used.
  return error.osCode ? rt::systemErrorText(error.osCode) : error.description;
}

std::string unreadableKey(const rt::Error& error) {
  return "the key file " + shownKeyFile() + " cannot be read (" + reason(error) + ")";
}

// What stands in the key file's place when no plain file does, and what to do about it.
std::optional<InTheWay> inTheKeysPlace(rt::KeyState state) {
  // Only the four kinds of thing other than a plain file give a value. Damaged, Missing, Whole and
  // any other state give none and are worded by the callers. A link gets its own text because the
  // key is read only from a plain file.
  switch (state) {
    case rt::KeyState::Folder:
      return inTheWay({rt::IniNotRead::Folder});
    case rt::KeyState::Link:
      return InTheWay{"it is a symbolic link, and the program reads its key only from a plain file",
                      "replace the link by the key file it points to, or remove it"};
    case rt::KeyState::Pipe:
      return inTheWay({rt::IniNotRead::Pipe});
    case rt::KeyState::Special:
      return inTheWay({rt::IniNotRead::Device});
    default:
      return std::nullopt;
  }
}

std::string keyCannotBeUsed(const InTheWay& inPlace) {
  return "the key file " + shownKeyFile() + " cannot be used: " + inPlace.what;
}

// Why a protected value does not open, by what the key file holds now.
std::string whyNotOpened() {
  try {
    const rt::KeyState state = rt::keyState();
    // For a folder in the key's place this reads ": the key file K cannot be used: a folder has
    // that name. It is taken as empty; rename or remove the folder, then type it again and save
    // it."
    if (const auto inPlace = inTheKeysPlace(state))
      return ": " + keyCannotBeUsed(*inPlace) + ". It is taken as empty; " + inPlace->toDo +
             ", then type it again and save it.";
    switch (state) {
      case rt::KeyState::Damaged:
        return ": the key file " + shownKeyFile() +
               " is damaged. It is taken as empty; type it again and save it, and agree to make "
               "a new key.";
      case rt::KeyState::Missing:
        return ": the key file " + shownKeyFile() +
               " it was protected with is not there (it was saved by another user or on another "
               "machine, or the key file was removed). It is taken as empty; type it again and "
               "save it.";
      // The key file is whole, yet the value does not open with it.
      case rt::KeyState::Whole:
        return " with the key file " + shownKeyFile() +
               ": it was saved by another user or on another machine, or it is damaged. It is "
               "taken as empty; type it again and save it.";
      default:
        break;
    }
  } catch (const rt::RuntimeError& e) {
    return ": " + unreadableKey(e.error()) +
           ". It is taken as empty; make the key file readable for your user and start the "
           "program again.";
  }
  // Any other state adds no reason.
  return {};
}

}  // namespace

std::string ReadStoredPassword(std::string_view stored, const std::string& file) {
  // A value that opens shows no box.
  if (auto password = OpenStoredPassword(stored)) return *std::move(password);
  gui::TextBox(
      nullptr, "Password",
      "The password stored in " + rt::shownPath(file) + " cannot be opened" + whyNotOpened(),
      gui::BoxOk | gui::BoxIconExclamation)
      .Show();
  return {};
}

bool KeepsStoredPassword(std::string_view typed, std::string_view shown, std::string_view stored) {
  if (typed != shown) return false;
  // Example: stored does not open, and the window showed "" and still holds it, so the result is
  // true. Stored opens to "abc" and "abc" is still typed, so the result is false and the same text
  // is protected anew.
  const std::optional<std::string> opened = OpenStoredPassword(stored);
  // One that no FTP command can carry was left out of the window on purpose.
  return !opened || (*opened != typed && net::fitsCommand(*opened));
}

bool KeyReadyToProtect(const gui::Window* owner, const std::string& caption,
                       const std::string& file, std::string_view stored) {
  const std::string kept = " Nothing was saved; what you typed stays in the window.";
  const auto tell = [&](const std::string& text) {
    gui::TextBox(owner, caption, text + kept, gui::BoxOk | gui::BoxIconExclamation).Show();
    return false;
  };
  std::string why;
  try {
    const rt::KeyState state = rt::keyState();
    // A missing key blocks nothing while stored is not protected, since the stored value does not
    // depend on it.
    if (state == rt::KeyState::Whole ||
        (state == rt::KeyState::Missing && !rt::isProtected(stored)))
      return true;
    // Something other than a plain file holds the key's place, so no new key is offered until it
    // is cleared.
    if (const auto inPlace = inTheKeysPlace(state))
      return tell("The password cannot be saved: " + keyCannotBeUsed(*inPlace) + "; " +
                  inPlace->toDo + ", then save again.");
    // Damaged gets its own text, and every other state left here is told as a missing key.
    why = state == rt::KeyState::Damaged
              ? "The key file " + shownKeyFile() +
                    " that protects the stored passwords is damaged, so the password cannot be "
                    "saved in " +
                    rt::shownPath(file) + "."
              : "The key file " + shownKeyFile() + " that protected the password in " +
                    rt::shownPath(file) + " is not there.";
  } catch (const rt::RuntimeError& e) {
    return tell("The password cannot be saved: " + unreadableKey(e.error()) +
                ". Make it readable for your user, then save again.");
  }
  const int reply = gui::TextBox(owner, caption,
                                 why +
                                     "\n\nMake a new key and save? The passwords saved with the "
                                     "old key (in Tax.Ini and ZQFTP.INI) can then no longer be "
                                     "opened: each must be typed again and saved.\n\nNo saves "
                                     "nothing; what you typed stays in the window.",
                                 gui::BoxYesNo | gui::BoxIconQuestion)
                        .Show();
  // Only Yes goes on to make a new key.
  if (reply != gui::BoxReplyYes) return false;
  try {
    rt::makeNewKey();
  } catch (const rt::RuntimeError& e) {
    const rt::Error& error = e.error();
    // With a system code, a full drive reads ": the drive is full; free space on it, then save
    // again."
    return tell("A new key file " + shownKeyFile() + " could not be made: " +
                (error.osCode ? settingsNotSavedWhy(error.osCode) : error.description) + ".");
  }
  return true;
}

}  // namespace transfer
