// Entry point: everything else lives in the taxsync_app library.
#include "app/start.h"

int main() {
  app::App().Start();
  return 0;
}
