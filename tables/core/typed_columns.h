#pragma once
// Column lists as X-macros, so that one list gives a typed table both its schema columns and
// its typed column properties:
//
//   #define TAXSYNC_PARTNEW_COLUMNS(X) X(TELLER, 'C', 3, 0) X(BILLAMT, 'N', 12, 2) ...
//   constexpr ColumnDef kColumns[] = {TAXSYNC_PARTNEW_COLUMNS(TAXSYNC_COLUMN_DEF)};
//   class PARTNEW : public Table<kPartnewSchema> { TAXSYNC_PARTNEW_COLUMNS(TAXSYNC_TYPED_PROPERTY)
//   };

#include "tables/core/table_server.h"

#define TAXSYNC_COLUMN_DEF(name, type, length, decimals) {#name, type, length, decimals},

// Per column: the typed read name(), the typed write name(value) (FieldPut's result, as the
// column's type) and GetFieldInfo<name>().
#define TAXSYNC_TYPED_PROPERTY(name, type, length, decimals)         \
  ::tables::PropertyType<type, length, decimals> name() {            \
    return typedGet<type, length, decimals>(#name);                  \
  }                                                                  \
  ::tables::PropertyType<type, length, decimals> name(               \
      const ::tables::PropertyType<type, length, decimals>& value) { \
    return typedPut<type, length, decimals>(#name, value);           \
  }                                                                  \
  ::rt::ArrayRef GetFieldInfo##name() const {                        \
    return GetFieldInfo(#name);                                      \
  }
