#pragma once
// Another process holding one record's lock of a shared table, as a user of another program
// in the office would, until it lets go.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/db/db_server.h"

namespace test {

class RecordHolder {
 public:
  RecordHolder(const std::string& table, int32_t record) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(letGo_) != 0) return;
    child_ = fork();
    if (child_ == 0) {  // the child touches nothing but the table
      db::DbServer other(table, true);
      char answer = other.Status().empty() && other.RLock(record) ? 'y' : 'n';
      (void)!write(ready[1], &answer, 1);
      (void)!read(letGo_[0], &answer, 1);
      _exit(0);
    }
    char answer = 'n';
    holding_ = read(ready[0], &answer, 1) == 1 && answer == 'y';
    close(ready[0]);
    close(ready[1]);
  }
  ~RecordHolder() { Release(); }
  RecordHolder(const RecordHolder&) = delete;
  RecordHolder& operator=(const RecordHolder&) = delete;

  bool Holding() const { return holding_; }
  // Lets go of the lock: the other process ends.
  void Release() {
    if (child_ <= 0) return;
    const char go = 'x';
    (void)!write(letGo_[1], &go, 1);
    waitpid(child_, nullptr, 0);
    close(letGo_[0]);
    close(letGo_[1]);
    child_ = -1;
    holding_ = false;
  }

 private:
  int letGo_[2] = {-1, -1};
  pid_t child_ = -1;
  bool holding_ = false;
};

}  // namespace test
