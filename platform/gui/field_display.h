#pragma once
// What a numeric or logical field of a DBF record shows in the browser's form and table views
// (and so on the printed page): the characters the record stores, never a value converted on
// the way. An 18-digit number keeps its digits (a double would round them), and a logical
// field shows T or F, or nothing where the record holds neither.

#include <optional>
#include <string>

#include "platform/db/servers/data_server.h"

namespace gui {

// The text of field (1-based) of the server's current record: a number with the field's
// decimals, "T", "F" or "". Nothing for other fields, for a server that keeps values rather
// than records (the in-memory server), at the end, or where the stored text is not a number
// (the value then shows as it reads).
std::optional<std::string> storedFieldText(db::DataServer& server, int field);

}  // namespace gui
