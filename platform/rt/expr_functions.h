#pragma once
// The functions of the expression language (internal to the expression compiler).

#include <string_view>

#include "platform/rt/expr_node.h"

namespace rt::expr {

struct Function {
  const char* name;
  int minArgs;
  int maxArgs;
  CallFn call;
  InPlaceFn inPlace = nullptr;  // for a function of one text that maps it in place
  bool fieldShape = false;      // of a field alone, takes its width and decimals (STR)
};

// The function of that name (any letter case), or nullptr. IIF is not among them: its
// branches are evaluated lazily by the compiler's own node.
const Function* findFunction(std::string_view name);

}  // namespace rt::expr
