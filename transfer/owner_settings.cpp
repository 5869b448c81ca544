/*
 * Joins the program folder and kTaxIni into the settings file's path.
 */
#include "transfer/owner_settings.h"

#include "platform/rt/paths.h"

namespace transfer {

std::string TaxIniPath() {
  return rt::WorkDir() + kTaxIni;
}

}  // namespace transfer
