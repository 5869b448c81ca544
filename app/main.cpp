// Entry point: everything else lives in the taxsync_app library.
#include "app/start.h"
#include "platform/rt/files.h"
#include "platform/rt/heap.h"

int main() {
  rt::refuseWritesPastTheSizeLimit();
  rt::keepFreedMemory();
  app::App().Start();
  return 0;
}
