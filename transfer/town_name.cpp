#include "transfer/town_name.h"

namespace transfer {

bool isUsableTownName(std::string_view town) {
  return !town.empty() && town.find_first_of("\\/:") == std::string_view::npos &&
         town.find("..") == std::string_view::npos;
}

}  // namespace transfer
