/*
 * Implements the generic table server. The constructor seeds the members from the schema, and init
 * applies the arguments. init then runs preInit for folder and driver, resolves the file, opens it
 * through DbServer::Init with the index list, labels the table, binds the columns and opens the
 * indexes. Afterwards Get, Put and GetFieldInfo reach columns by name through the body schema,
 * which is the base of a derived table. Typed tables convert values to each column's type.
 */
#include "tables/core/table_server.h"

#include "platform/db/servers/data_field.h"
#include "platform/db/servers/hyper_label.h"
#include "platform/db/servers/server_status.h"
#include "platform/rt/error.h"
#include "platform/rt/paths.h"
#include "platform/rt/strings.h"
#include "platform/rt/switches.h"
#include "tables/core/column_class.h"
#include "tables/core/data_location.h"

namespace tables {
namespace {

// The file's name and extension in a folder.
rt::FileSpec inFolder(const std::string& folder, std::string_view name) {
  // Whatever folder the name holds is dropped; only its file name and extension are kept and
  // placed in the given folder.
  const rt::FileSpec file(name);
  return rt::FileSpec(folder + file.FileName() + file.Extension());
}

std::string driverName(const rt::Value& driver) {
  // A driver given as an array passes an empty driver name.
  return driver.isString() ? driver.string() : std::string();
}

rt::Value asColumnType(const ColumnDef& column, const rt::Value& value) {
  return convertTo(kindOf(column.type, column.length, column.decimals), column.decimals, value);
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  // Joins the names as "A, B, C".
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

TableServer::TableServer(const TableSchema& schema, const rt::Value& cDBF, const rt::Value& lShare,
                         const rt::Value& lReadOnly, const rt::Value& xDriver)
    : schema_(schema) {
  // These are the defaults before init. The shared mode is set only when the schema fixes it and
  // otherwise stays nil for init to decide.
  self_.cName = std::string(schema.fileName);
  self_.xDriver = rt::Value("DBFNTX");
  if (schema.sharedMode) self_.lSharedMode = rt::Value(*schema.sharedMode);
  self_.nOrder = schema.order;
  init(cDBF, lShare, lReadOnly, xDriver);
}

void TableServer::init(const rt::Value& cDBF, const rt::Value& lShare, const rt::Value& lReadOnly,
                       const rt::Value& xDriver) {
  // For these variants a string cDBF is only the file name; the folder comes from preInit.
  const bool nameOnly =
      schema_.open == OpenVariant::FileNameOnly || schema_.open == OpenVariant::Derived;
  if (nameOnly && cDBF.isString()) self_.cName = cDBF.string();
  // An explicit logic argument wins, then the schema's value. With neither, the table is shared
  // exactly when the program-wide exclusive switch is off.
  if (lShare.isLogic())
    self_.lSharedMode = lShare;
  else if (!self_.lSharedMode.isLogic())
    self_.lSharedMode = rt::Value(!rt::SetExclusive());
  if (lReadOnly.isLogic()) self_.lReadOnlyMode = lReadOnly.logic();
  if (xDriver.isString() || xDriver.isArray()) self_.xDriver = xDriver;
  preInit(cDBF);

  // resolve sets this flag when the given name points at the default file. The flag then lets
  // index entries use their own folders.
  bool sameFile = false;
  const rt::FileSpec file =
      nameOnly ? inFolder(self_.cDBFPath, self_.cName) : resolve(cDBF, sameFile);
  std::vector<std::string> indexes;
  // The list is built after resolve, so folders and table-named files follow the resolved cDBFPath
  // and cName.
  for (const IndexEntry& entry : IndexList()) indexes.push_back(entry.file);
  DbServer::Init(file.FullPath(), self_.lSharedMode.logic(), self_.lReadOnlyMode,
                 driverName(self_.xDriver), std::move(indexes));
  const TableSchema& table = body();
  // The label is set even when the open failed.
  HyperLabel(db::HyperLabel(table.className, std::string(table.caption),
                            std::string(table.description), std::string(table.caption)));
  // A failed open stops here: nothing is bound, no index is opened, and LastError is kept.
  if (LastError().genCode != 0) return;

  bindColumns();
  openIndexes(sameFile);
  try {
    GoTop();
  } catch (const rt::RuntimeError& e) {
    // The interrupted batch of an unsettled table may have left an index's tree damaged:
    // settling rebuilds it, and the table opens at its end meanwhile.
    if (e.error().genCode != rt::EG_CORRUPTION || !Unsettled()) throw;
    GoTo(0);
  }
  // The missing-columns warning replaces LastError only after the indexes are opened and the table
  // is positioned.
  if (!missing_.empty()) LastError(columnMismatch());
}

void TableServer::preInit(const rt::Value& cDBF) {
  if (schema_.preInit == PreInitVariant::ProgramFolder) {
    // The program-folder variant ignores both the configured folder and the configured driver.
    self_.cDBFPath = rt::WorkDir();
    self_.xDriver = rt::Value("DBFNTX");
    return;
  }
  self_.cDBFPath = GetDaveDbfPath();
  if (schema_.preInit == PreInitVariant::Subfolder) self_.cDBFPath += schema_.subfolder;
  // Any configured driver other than "AXDBFNTX" becomes "DBFNTX".
  self_.xDriver = rt::Value(GetDaveDriver() == "AXDBFNTX" ? "AXDBFNTX" : "DBFNTX");
  // A name of blanks only is ignored; any other given name is kept untrimmed.
  if (schema_.preInit == PreInitVariant::GivenName && cDBF.isString() &&
      !rt::AllTrim(cDBF.string()).empty())
    self_.cName = cDBF.string();
}

rt::FileSpec TableServer::resolve(const rt::Value& cDBF, bool& sameFile) {
  if (!cDBF.isString()) return inFolder(self_.cDBFPath, self_.cName);
  const rt::FileSpec defaultFile(self_.cDBFPath + self_.cName);
  rt::FileSpec given(cDBF.string());
  // Missing parts are filled from the current drive, the current directory and cName before the
  // comparison below.
  if (given.Drive().empty()) given.Drive(rt::CurDrive());
  if (given.Path().empty()) given.Path("\\" + rt::CurDir());
  if (given.FileName().empty()) given.FileName(self_.cName);
  // The comparison is exact, letter case included; a match keeps the default folder and name.
  if (given.FullPath() == defaultFile.FullPath()) {
    sameFile = true;
    return given;
  }
  const bool network =
      schema_.open == OpenVariant::NetworkAware && cDBF.string().starts_with("\\\\");
  // A name starting with "\\" keeps a path without a drive in the network-aware variant.
  self_.cDBFPath = network ? given.Path() : given.Drive() + given.Path();
  self_.cName = given.FileName() + given.Extension();
  return rt::FileSpec(self_.cDBFPath + self_.cName);
}

void TableServer::bindColumns() {
  for (FieldEntry& entry : FieldDesc()) {
    // A position of 0 means the file lacks the column. Such a column is noted for the warning and
    // left unbound.
    const int position = FieldPos(rt::Value(entry.name));
    if (position == 0)
      missing_.push_back(entry.name);
    else
      SetDataField(position, std::make_shared<db::DataField>(entry.symbol, entry.column));
  }
}

// An index entry's own folder counts only while the same-file flag holds (always, in the
// file-name-only open). The order is asked for only when an index file actually opened.
void TableServer::openIndexes(bool sameFile) {
  const bool nameOnly = schema_.open == OpenVariant::FileNameOnly;
  bool opened = false;
  for (const IndexEntry& entry : IndexList()) {
    // An entry's own folder counts only in the file-name-only open or while sameFile holds;
    // otherwise the table's folder is used.
    const bool ownFolder = (nameOnly || sameFile) && !entry.folder.empty();
    const rt::FileSpec index = inFolder(ownFolder ? entry.folder : self_.cDBFPath, entry.file);
    if (nameOnly) {
      // In the file-name-only open, every entry is tried even if it is missing, and any success
      // counts.
      opened = openIndex(index) || opened;
    } else if (index.Find()) {
      // Here each index file that is found overwrites both flags. A failed open turns off own
      // folders for later entries, and only the last found file decides whether an order is set.
      sameFile = openIndex(index);
      opened = sameFile;
    }
  }
  // An order of 0 or less leaves the table without a selected order.
  if (opened && (nameOnly || sameFile) && self_.nOrder > 0) SetOrder(rt::Value(self_.nOrder));
}

bool TableServer::openIndex(const rt::FileSpec& index) {
  // The error is saved before SetIndex so that a failed index leaves the table's own error state
  // as it was.
  const rt::Error before = LastError();
  if (SetIndex(index.FullPath())) return true;
  // A missing file is skipped silently; only a file that exists but does not open is recorded.
  if (index.Find()) {
    const std::string& reason = LastError().description;
    indexFailures_.push_back({index.FullPath(),
                              reason.empty() ? "the file could not be read as an index" : reason,
                              LastError().genCode, LastError().osCode});
  }
  LastError(before);  // the table itself is open
  return false;
}

// The table is open without the columns its file lacks.
rt::Error TableServer::columnMismatch() const {
  // For example, "The table lacks the columns A, B" as a warning with subcode kColumnsMissing.
  rt::Error error = rt::makeError(rt::EG_NOVAR, "DBFNTX", className() + ":Init",
                                  "The table lacks the columns " + joined(missing_));
  error.severity = rt::Severity::Warning;
  error.subCode = db::kColumnsMissing;
  return error;
}

std::vector<FieldEntry> TableServer::FieldDesc() const {
  const TableSchema& table = body();
  std::vector<FieldEntry> entries;
  entries.reserve(table.columns.size());
  // Each call makes new column objects; bindColumns binds those from its own call.
  for (const ColumnDef& column : table.columns)
    entries.push_back({rt::Symbol(column.name), std::string(column.name),
                       NewColumnObject(DescribeColumn(table, column))});
  return entries;
}

std::vector<IndexEntry> TableServer::IndexList() const {
  std::vector<IndexEntry> entries;
  for (const IndexDef& index : body().indexes) {
    // WorkDir entries use the program folder; the others use the current cDBFPath.
    const std::string folder =
        index.folder == IndexFolder::WorkDir ? rt::WorkDir() : self_.cDBFPath;
    if (index.namedAfterTable)
      entries.push_back(
          {self_.cName + ".NTX", folder, {{.tag = self_.cName, .key = std::string(index.key)}}});
    else
      entries.push_back({std::string(index.file),
                         folder,
                         {{.tag = std::string(index.tag), .key = std::string(index.key)}}});
  }
  return entries;
}

const ColumnDef& TableServer::columnDef(std::string_view column) const {
  // Matching ignores letter case, and the first matching column wins.
  for (const ColumnDef& def : body().columns)
    if (rt::iequals(def.name, column)) return def;
  rt::raise(rt::EG_NOMETHOD, "BASE", std::string(column),
            "no exported method " + std::string(column) + " in " + className());
}

rt::Value TableServer::Get(std::string_view column) {
  const ColumnDef& def = columnDef(column);
  const rt::Value value = FieldGet(rt::Value(def.name));
  // Typed tables convert the value read to the column's type; plain tables return it unchanged.
  return body().typed ? asColumnType(def, value) : value;
}

rt::Value TableServer::Put(std::string_view column, const rt::Value& value) {
  const ColumnDef& def = columnDef(column);
  if (!body().typed) return FieldPut(rt::Value(def.name), value);
  // Typed tables convert both the value written and the value FieldPut returns.
  return asColumnType(def, FieldPut(rt::Value(def.name), asColumnType(def, value)));
}

rt::ArrayRef TableServer::GetFieldInfo(std::string_view column) const {
  const TableSchema& table = body();
  const ColumnDef& def = columnDef(column);
  // An unknown column has already raised EG_NOMETHOD in columnDef, before this typed check.
  if (!table.typed)
    rt::raise(rt::EG_NOMETHOD, "BASE", "GetFieldInfo" + std::string(column),
              "no exported method GetFieldInfo" + std::string(column) + " in " + className());
  const ColumnClass described = DescribeColumn(table, def);
  // A four-element array: symbol, caption, an empty string, then the help text.
  return rt::makeArray({rt::Value(rt::Symbol(def.name)), rt::Value(described.caption),
                        rt::Value(std::string()), rt::Value(described.helpText)});
}

}  // namespace tables
