/*
 * Gathers the staging folder's eight schemas into one list, in a fixed order that differs from the
 * order of the includes.
 */
#include "tables/staging/staging_catalog.h"

#include "tables/staging/autopay.h"
#include "tables/staging/libtmp.h"
#include "tables/staging/locnamefix.h"
#include "tables/staging/tarlm.h"
#include "tables/staging/tarlmyr.h"
#include "tables/staging/texmpt.h"
#include "tables/staging/tmp.h"
#include "tables/staging/ttaxes.h"

namespace tables {

// A new table class of this folder is listed here.
std::span<const TableSchema* const> StagingSchemas() {
  static constexpr const TableSchema* kSchemas[] = {
      &kLibtmpSchema, &kTarlmSchema,   &kTarlmyrSchema,    &kTexmptSchema,
      &kTtaxesSchema, &kAutopaySchema, &kLocnamefixSchema, &kTmpSchema,
  };
  // The array is static, so the span returned from it stays valid after the call.
  return kSchemas;
}

}  // namespace tables
