// Runs as a program file of its own: makes a LogFile from its arguments and prints what it
// decided, one property a line. Arguments: name, server-log flag, append flag; "-" leaves one
// out, "T" and "F" are logic values.

#include <iostream>
#include <string>

#include "app/log_file.h"

namespace {

rt::Value argument(const std::string& text) {
  if (text == "-") return {};
  if (text == "T" || text == "F") return text == "T";
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  rt::Value args[3];
  for (int i = 1; i < argc && i <= 3; ++i) args[i - 1] = argument(argv[i]);
  app::LogFile log(args[0], args[1], args[2]);
  std::cout << log.FName() << '\n'
            << log.BackupName() << '\n'
            << log.ServerPath() << '\n'
            << (log.Append() ? "T" : "F") << '\n'
            << (log.Log2File() ? "T" : "F") << '\n';
  return 0;
}
