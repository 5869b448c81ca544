/*
 * Tells the user about a settings file that is there but could not be read, and asks before a save
 * writes over one. The box text comes from inTheWay, which turns the read failure into what is in
 * the way and what to do.
 */
#include "transfer/unread_settings.h"

#include "platform/gui/text_box.h"
#include "platform/rt/paths.h"
#include "transfer/save_refusal.h"

namespace transfer {

bool TellIfNotRead(const gui::Window* owner, const std::string& caption, const std::string& file,
                   const rt::IniText& read, const std::string& then) {
  // A file that was read, or was not there, needs no box, so the caller gets false.
  if (!read.notRead) return false;
  const InTheWay why = inTheWay(*read.notRead);
  gui::TextBox(
      owner, caption,
      rt::shownPath(file) + " could not be read: " + why.what + "; " + why.toDo + ", then " + then,
      gui::BoxOk | gui::BoxIconExclamation)
      .Show();
  return true;
}

bool WriteOverAgreed(const gui::Window* owner, const std::string& caption, const std::string& file,
                     bool unreadThen) {
  if (!unreadThen) return true;
  // The file is read again now. If it is gone, or still cannot be read, the save goes on without a
  // box. Only a file that can now be read, and so holds settings the window never showed, needs
  // the user's Yes.
  const rt::IniText now = rt::readProfileFile(file);
  if (!now.present || now.notRead) return true;
  return gui::TextBox(owner, caption,
                      rt::shownPath(file) +
                          " could not be read when its settings were read, so the window does "
                          "not show what it holds. Save writes over its settings with what the "
                          "window shows.\n\nSave over it? No saves nothing; what you typed stays "
                          "in the window.",
                      gui::BoxYesNo | gui::BoxIconQuestion)
             .Show() == gui::BoxReplyYes;
}

}  // namespace transfer
