#pragma once
// One column of a table: what a new table is created with and what a header describes.

#include <string>

namespace db {

struct FieldInfo {
  std::string name;  // up to 10 characters
  char type = 'C';   // C, N, D, L or M
  int length = 0;
  int decimals = 0;
};

}  // namespace db
