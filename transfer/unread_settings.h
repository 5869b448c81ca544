#pragma once
// A settings file that is there and cannot be read: said when its values are read, and never
// written over without asking once it can be.

#include <string>

#include "platform/rt/profile.h"

namespace gui {
class Window;
}

namespace transfer {

// When `file` (a profile file name) was there and not read (`read`): a box that names it,
// says what is in the way, what to do, then `then` ("start the program again. Until then
// ..."); true after such a box.
bool TellIfNotRead(const gui::Window* owner, const std::string& caption, const std::string& file,
                   const rt::IniText& read, const std::string& then);

// Before a save writes `file`, which could not be read when its values were read
// (`unreadThen`): true when the save may go on: the file was read then, it is still in the
// way (the save says why it fails) or gone, or the user agrees in a box that the save writes
// over what the file holds, unseen.
bool WriteOverAgreed(const gui::Window* owner, const std::string& caption, const std::string& file,
                     bool unreadThen);

}  // namespace transfer
