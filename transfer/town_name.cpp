#include "transfer/town_name.h"

namespace transfer {

std::string townNameRefusal(std::string_view town) {
  return "The town name \"" + std::string(town) +
         "\" cannot be part of a file name: it is empty, \".\" or \"..\", or holds \\, /, : or a "
         "control character.";
}

}  // namespace transfer
