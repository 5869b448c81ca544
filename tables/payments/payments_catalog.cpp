#include "tables/payments/payments_catalog.h"

namespace tables {

// A new table class of this folder is listed here.
std::span<const TableSchema* const> PaymentsSchemas() {
  return {};
}

}  // namespace tables
