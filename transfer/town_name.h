#pragma once
// The town name names the town archive, town + ".zip", on the FTP server and on every office's
// machine, Windows ones among them. This one rule decides what it may be; the settings dialog,
// the back-up dialog and the uploads ask it.

#include <string_view>

#include "platform/rt/result.h"

namespace transfer {

// Whether the town name can name the archive, or why not for the user (the error's
// description), naming the character or the name at fault. Refused: a blank name, "." and "..",
// control characters, the characters Windows file names cannot hold (\ / : * ? " < > |) and the
// names Windows keeps for devices (CON, PRN, AUX, NUL, COM0-9, LPT0-9, COM and LPT with the
// superscripts 1 to 3 of the code page, with an extension too). A final "." of the town stays:
// the archive's name goes on with ".zip" ("Zab CO., INC..zip"). The settings dialog drops the
// blanks and tabs around a name before it asks.
rt::Result<> checkTownName(std::string_view town);

}  // namespace transfer
