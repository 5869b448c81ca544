// taxsync_demo_setup DEMO_ROOT: writes (or resets) the demo environment under DEMO_ROOT.
// The FTP password comes from TAXSYNC_DEMO_PASSWORD, the account name from TAXSYNC_DEMO_USER
// (default "demo"), the server address for "Tax.Ini" from TAXSYNC_DEMO_SERVER (default
// 127.0.0.1, "host:port" for another port than 21).

#include <cstdlib>
#include <exception>
#include <iostream>

#include "scripts/demo/demo_setup.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: taxsync_demo_setup DEMO_ROOT\n";
    return 2;
  }
  demo::Settings settings;
  const char* password = std::getenv("TAXSYNC_DEMO_PASSWORD");
  if (!password || !*password) {
    std::cerr << "taxsync_demo_setup: set TAXSYNC_DEMO_PASSWORD to the FTP user's password\n";
    return 2;
  }
  settings.password = password;
  if (const char* user = std::getenv("TAXSYNC_DEMO_USER"); user && *user) settings.userName = user;
  if (const char* server = std::getenv("TAXSYNC_DEMO_SERVER"); server && *server)
    settings.serverAddress = server;
  settings.zabftpMdf = TAXSYNC_DEMO_MDF;
  try {
    const demo::Layout layout{std::filesystem::absolute(argv[1])};
    demo::useLayout(layout);
    demo::SetUp(layout, settings);
    std::cout << "Demo environment written to " << layout.root.string() << "\n";
  } catch (const std::exception& e) {
    std::cerr << "taxsync_demo_setup: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
