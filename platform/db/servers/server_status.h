#pragma once
// A server's Status label, made from the error of its last open or write.

#include <string>

#include "platform/db/servers/hyper_label.h"
#include "platform/rt/error.h"

namespace db {

// Sub code of an open that left columns a table class declares unbound: the table is open
// and the status names the columns it lacks (kind "ColumnMismatch").
inline constexpr int kColumnsMissing = 1;
// The operation recorded for an index file that does not open; its status names the file first.
inline constexpr const char* kSetIndexOperation = "DbServer:SetIndex";
// The operation recorded for a table that could not be settled (pager.h).
inline constexpr const char* kSettleOperation = "DbServer:Settle";

// The status text: "Damaged table: ...: roll.dbf", "t.ntx: Damaged index: ...", or the
// description alone where no file is involved.
std::string StatusText(const rt::Error& error);

// Empty for no error (genCode 0); otherwise named by its kind (NoTable, Damaged, InUse,
// Driver, Locked, ColumnMismatch or Failed), the status text as caption and description.
HyperLabel StatusLabel(const rt::Error& error);

}  // namespace db
