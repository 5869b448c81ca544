#pragma once
// Windows-style paths inside the program, host paths at the file-system boundary.
//
// Mapping (both "\" and "/" separate; repeated separators count as one):
//   "X:\rest"               -> $TAXSYNC_ROOT/drive_x/rest   (TAXSYNC_ROOT defaults to ~/.taxsync)
//   "X:rest"                -> relative to CurDir() when X is the current drive, else to X's root
//   "Z:\rest"               -> /rest: Z: stands for the host's root (no drive_z folder)
//   "\\server\share\rest"   -> $TAXSYNC_UNC/server/share/rest (TAXSYNC_UNC defaults to
//                              $TAXSYNC_ROOT/unc)
//   "\rest", "rest"         -> host path as it stands ("/srv/taxes/" is a host folder)
//   "\\?\" + host path      -> that host path, byte for byte (verbatimPath)
// ".." never climbs above a drive root or a network share, as on Windows.
// Names inside the program are code page 1252, host names UTF-8: mapping converts one way,
// windowsPath() the other.
// A path that cannot be mapped (NUL byte, empty TAXSYNC_ROOT, no home folder) raises
// rt::RuntimeError (EG_ARG).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace rt {

bool isPathSeparator(char c);
// True when the path begins with a drive: a letter (either case) and ":" ("C:\Taxes", "c:x.dbf";
// not "1:x.dbf", which names a file of the current folder).
bool hasDrive(std::string_view path);
// True for a Windows-style folder name that ".." does not climb above: a drive's root ("C:\")
// or a network share's root ("\\server\share").
bool isRootFolder(std::string_view folder);

// The drive letter that stands for the host's root, naming files outside the drives.
inline constexpr char kHostRootDrive = 'Z';

// The per-user root: $TAXSYNC_ROOT or ~/.taxsync.
std::filesystem::path userRoot();
// The host folder that stands for drive `letter` (either case); "/" for kHostRootDrive.
std::filesystem::path driveRoot(char letter);
// The letters of the drives whose folders stand under the root, in order, then
// kHostRootDrive.
std::string driveLetters();
// The host folder of network names.
std::filesystem::path uncRoot();

// Maps a Windows-style path without looking at the disk.
std::filesystem::path mapPath(std::string_view windowsPath);
// Maps and finds existing names without regard to letter case, folder by folder, where the
// exact name does not exist; parts that do not exist yet are kept as given. A host name with
// characters code page 1252 lacks is found only by its exact name, never by its "?" form.
std::filesystem::path hostPath(std::string_view windowsPath);
// The host path of the file `name` (UTF-8) of a host folder, found as hostPath finds the
// last part of a path: the exact name where it exists, else the folder's entry named like it
// without regard to letter case, else the name as given.
std::filesystem::path hostPathIn(const std::filesystem::path& folder, std::string_view name);
// The Windows-style name of a host path: "X:\..." under a drive root, "\\server\share\..."
// under the network root, otherwise "Z:\" and the host path ("Z:\tmp\x" for /tmp/x), which
// maps back to the same file. Never raises.
std::string windowsPath(const std::filesystem::path& hostPath);
// The same name in UTF-8, with the characters code page 1252 lacks as they are: the real name
// of a file the program cannot show, for its tip.
std::string windowsPathUtf8(const std::filesystem::path& hostPath);
// The name the program shows for a file name it holds, in code page 1252: a host path as
// windowsPath gives it (the characters code page 1252 lacks as "?"): "/..." as the file layers
// name files (UTF-8; bytes that are no UTF-8 taken as the page's), "\..." without a drive as
// the program names a host path, a verbatimPath; a name with a drive with its repeated
// separators as one backslash; any other name as it stands. Every window,
// box and log line names files through it. Never raises.
std::string shownPath(std::string_view name);

// A host path as a name the program can hand on where the code page cannot hold the path's
// names: "\\?\" and the path's own bytes, which mapping takes as they stand. Never shown.
std::string verbatimPath(const std::filesystem::path& host);
// The host path a verbatimPath names; none for any other name.
std::optional<std::filesystem::path> verbatimHost(std::string_view name);

// Current drive letter ("C"): the drive whose root holds the working folder; empty when the
// working folder lies under no drive root.
std::string CurDrive();
// Current folder without drive and leading backslash ("Taxes\Merge"). Under no drive root it
// is the host working folder with "/" turned into "\" ("home\ann\taxes"), so "\" + CurDir()
// names the working folder either way.
std::string CurDir();
// Program folder with closing backslash: $TAXSYNC_WORKDIR or the executable's folder.
std::string WorkDir();
// Windows folder with closing backslash: $TAXSYNC_WINDIR or "C:\Windows\".
std::string WindowsDir();
// Temporary folder with closing backslash: $TMPDIR or /tmp.
std::string TempDir();
// Creates a new empty file folder + first three characters of prefix + four hex digits +
// ".TMP" and returns its name (Windows style). When no file can be made the last name tried
// comes back all the same, as from the system's call; File() tells whether it exists.
std::string TempFileName(std::string_view folder, std::string_view prefix);

}  // namespace rt
