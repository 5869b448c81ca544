#pragma once
// The town name names the town archive, town + ".zip", on the FTP server and on every office's
// machine, Windows ones among them. This one rule decides what it may be; the settings dialog,
// the back-up dialog and the uploads ask it.

#include <string>
#include <string_view>

namespace transfer {

// Why the town name cannot name the archive, for the user, naming the character or the name
// at fault; "" when it can. Refused: a blank name, "." and "..", control characters, the
// characters Windows file names cannot hold (\ / : * ? " < > |) and the names Windows keeps
// for devices (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with an extension too). A final "." or
// blank of the town stays: the archive's name goes on with ".zip" ("Zab CO., INC..zip").
std::string townNameProblem(std::string_view town);

}  // namespace transfer
