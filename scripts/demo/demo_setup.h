#pragma once
// The demo environment: a drive root of its own with the data folder "C:\Taxes\" and the
// Windows folder, a program folder with "Tax.Ini" and "Zabftp.MDF", and the home folder of
// a loopback FTP user holding two town archives in "Vorna/".

#include <filesystem>
#include <string>

#include "platform/rt/date.h"

namespace demo {

// Where everything lies under the demo root.
struct Layout {
  std::filesystem::path root;

  std::filesystem::path drives() const { return root / "drives"; }  // TAXSYNC_ROOT
  std::filesystem::path windowsDir() const { return drives() / "drive_c" / "Windows"; }
  std::filesystem::path programDir() const { return root / "program"; }  // TAXSYNC_WORKDIR
  std::filesystem::path ftpRoot() const { return root / "ftp"; }         // "/" of the FTP user
};

struct Settings {
  std::string userName = "demo";
  std::string password;  // of the FTP user; stored protected in "Tax.Ini"
  std::string serverAddress = "127.0.0.1";
  std::filesystem::path zabftpMdf;  // copied into the program folder
  rt::Date today = rt::Date::today();
};

// Points TAXSYNC_ROOT, TAXSYNC_WINDIR and TAXSYNC_WORKDIR of this process into the layout.
void useLayout(const Layout& layout);

// Removes what an earlier set-up made and writes the demo afresh (after useLayout). Refuses a
// folder that holds anything but an earlier demo. Throws std::exception on failure.
void SetUp(const Layout& layout, const Settings& settings);

}  // namespace demo
