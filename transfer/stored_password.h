#pragma once
// The stored password of a settings file as the windows take it. Read: a protected value that
// cannot be opened reads as "", and a "Password" box says why, naming the key file, and tells
// the user to type it again. Saved: a key file that cannot protect it is replaced only when
// the user agrees.

#include <string>
#include <string_view>

namespace gui {
class Window;
}

namespace transfer {

std::string ReadStoredPassword(std::string_view stored, const std::string& file);

// Whether a save keeps the password stored now (`stored`) as it stands: the password the window
// showed (`shown`) is still what it holds (`typed`), and `stored` does not open to it, as after
// a key file that could not be used took it as empty; not where it opens to text no FTP
// command can carry, which the window left out. Only a password typed anew replaces it.
bool KeepsStoredPassword(std::string_view typed, std::string_view shown, std::string_view stored);

// Before a password is protected for `file`, whose password is `stored` now: true when the
// key file can protect it. A damaged key file, or a missing one that `stored` was protected
// with, is replaced by a new key when the user agrees in a box that says the passwords saved
// with the old key must then be typed again; false, after a box, when the user does not or
// the key cannot be made or read. Nothing is saved then, and what was typed stays.
bool KeyReadyToProtect(const gui::Window* owner, const std::string& caption,
                       const std::string& file, std::string_view stored);

}  // namespace transfer
