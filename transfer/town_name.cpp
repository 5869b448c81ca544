#include "transfer/town_name.h"

#include "platform/rt/files.h"

namespace transfer {

bool isUsableTownName(std::string_view town) {
  return rt::isPlainFileName(town);
}

}  // namespace transfer
