// Entry point: everything else lives in the taxsync_app library.
#include "app/start.h"
#include "platform/rt/files.h"

int main() {
  rt::refuseWritesPastTheSizeLimit();
  app::App().Start();
  return 0;
}
