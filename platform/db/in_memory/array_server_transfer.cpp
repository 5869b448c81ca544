// Import from and export to DBF tables and text files.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>

#include "platform/db/in_memory/array_fields.h"
#include "platform/db/in_memory/array_server.h"
#include "platform/db/in_memory/text_file.h"
#include "platform/db/servers/db_server.h"
#include "platform/db/servers/server_status.h"
#include "platform/rt/error.h"
#include "platform/rt/error_handler.h"
#include "platform/rt/files.h"
#include "platform/rt/strings.h"

namespace db {
namespace {

// Passed to LineReader as its limit: a text line longer than this many characters raises EG_LIMIT,
// which stops the import.
constexpr std::size_t kMaxLineLength = 1024;

bool tableExists(std::string_view name) {
  std::error_code ignored;
  // Errors are ignored, so a path whose state cannot be read counts as missing, and CopyDB then
  // tries to create the table there.
  return std::filesystem::exists(DbServer::TableFile(name), ignored);
}

// The field number in the table of each column, 0 where the table has no field of that name.
std::vector<int> matchFields(const std::vector<Column>& columns, const DbServer& table) {
  std::vector<int> positions;
  // Positions follow the order of the structure's columns, so position i of the result pairs with
  // element i+1 of a row.
  for (const Column& column : columns) positions.push_back(table.FieldPos(column.name));
  return positions;
}

// A server passed in, or one this operation opens on a file name and closes.
struct TableArgument {
  DbServer* table = nullptr;
  std::unique_ptr<DbServer> owned;
  // A server that is not in use stops the transfer as a table that does not open does.
  bool use(const rt::Value& given) {
    // When this returns false, the callers go on to treat the value as a file name if it is a
    // string.
    table = given.objectAs<DbServer>().get();
    return table != nullptr && table->Used();
  }
  bool open(std::string_view fileName, bool shared, bool readOnly) {
    // The server is created here and held by owned, so it closes when the TableArgument goes out
    // of scope after transfer has returned.
    owned = std::make_unique<DbServer>(fileName, shared, readOnly);
    table = owned.get();
    return table->Used();
  }
};

// The write batches of a copy into a table. Each batch begun here is ended on every path:
// kept when its rows are through, dropped when an error leaves it open (so no half-filled row
// is written). A batch the caller has open is the caller's, used as it stands.
class CopyBatches {
 public:
  // own_ is decided before begin(), so when the caller already has a batch open nothing is begun,
  // turned or ended here.
  explicit CopyBatches(DbServer& table) : table_(table), own_(!table.InBatch()) { begin(); }
  ~CopyBatches() {
    // After a successful end() no batch is open and nothing is aborted. An exception that leaves
    // CopyDB's row loop unwinds through here with the batch open, and that batch is dropped.
    if (!own_ || !table_.InBatch()) return;
    try {
      table_.AbortBatch();
    } catch (const rt::RuntimeError&) {
      // the table went away with its batch
    }
  }
  CopyBatches(const CopyBatches&) = delete;
  CopyBatches& operator=(const CopyBatches&) = delete;
  // Gives other users a turn when the batch has held its locks long enough.
  void turn() {
    // Each turn writes the finished rows (end) and takes the locks again (begin). Only a batch
    // begun here is turned.
    if (!own_ || !table_.BatchDue()) return;
    end();
    begin();
  }
  void end() {
    if (own_) check(table_.EndBatch(), "the rows could not be written");
  }

 private:
  void begin() {
    if (own_) check(table_.BeginBatch(), "the table could not be locked for writing");
  }
  void check(bool done, const char* what) {
    if (!done)
      rt::raise(rt::EG_WRITE, "BASE", "CopyDB", what + (": " + StatusText(table_.LastError())),
                table_.FileName());
  }
  DbServer& table_;
  const bool own_;
};

// Opens a text file marked for other programs as share says, waiting within the lock wait
// bound while another program's mark conflicts, and raises EG_SHARED when it still does. An
// invalid handle: the file cannot be opened (or created) at all.
rt::FileHandle openText(std::string_view fileName, int flags, rt::Share share,
                        const char* operation) {
  rt::FileHandle file;
  // The lambda returns true to stop retrying: either the file opened, or the failure is not a
  // conflict with another program, in which case an invalid handle comes back.
  if (retryWithinBound([&] {
        file = rt::FOpen(fileName, flags, share);
        return file.valid() || !rt::NetErr();
      }))
    return file;
  rt::Error error =
      rt::makeError(rt::EG_SHARED, "BASE", operation,
                    share == rt::Share::Exclusive ? "the file is in use by another program"
                                                  : "the file is being written by another program",
                    std::string(fileName));
  // Reached only when the wait bound ran out while the conflict lasted.
  error.osCode = EWOULDBLOCK;
  rt::raise(std::move(error));
}

bool isBlank(std::string_view text) {
  // An empty view also counts as blank.
  return text.find_first_not_of(' ') == std::string_view::npos;
}

}  // namespace

// open and move run in this order under trapErrors. If open returns false without an error, the
// result is true and no notification is sent; this happens for an empty text file.
bool ArrayServer::transfer(const std::function<bool()>& open, const std::function<void()>& move) {
  const uint32_t before = count();
  bool opened = false, suspended = false, failed = false;
  const bool finished = rt::trapErrors([&] {
    try {
      if (!open()) return;
      opened = true;
      Notify(NOTIFYINTENTTOMOVE);
      SuspendNotification();
      suspended = true;
      move();
    } catch (const rt::RuntimeError& e) {
      failed = true;
      rt::DefaultErrorHandler(e.error());
    }
  });
  // An error that trapErrors stopped outside the catch below also counts as a failure.
  failed = failed || !finished;
  if (!opened && !failed) return true;
  // Rows appended before a failure stay. The cursor moves to the last row: with 10 rows before and
  // 3 imported, current_ becomes 13.
  if (count() > before) {
    current_ = count();
    eof_ = bof_ = false;
    buffer_ = row(current_);
  }
  // FILECHANGE is sent after any run that opened its source or failed, whether or not it
  // succeeded.
  if (suspended) ResetNotification();
  Notify(NOTIFYFILECHANGE);
  return !failed;
}

void ArrayServer::appendImported(rt::ArrayRef row) {
  data_->push_back(std::move(row));
  // deleted_ holds one flag per row of data_, so both grow together.
  deleted_.push_back(false);
}

// Imports

bool ArrayServer::AppendDB(const rt::Value& source) {
  TableArgument from;
  return transfer(
      [&] {
        if (from.use(source)) return true;
        // A file name is opened shared and read-only.
        return source.isString() && from.open(source.string(), true, true);
      },
      [&] {
        DbServer& table = *from.table;
        const std::vector<int> fields = matchFields(columnsOf(*structure_, "AppendDB"), table);
        for (table.GoTop(); !table.EoF(); table.Skip(1)) {
          rt::ArrayRef values = rt::makeArray(fields.size());
          for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i] > 0) (*values)[i] = table.FieldGet(fields[i]);
          appendImported(std::move(values));
        }
      });
}

bool ArrayServer::importLines(std::string_view fileName, const char* operation,
                              const LineParser& parse) {
  rt::FileHandle file;
  return transfer(
      [&] {
        file = openText(fileName, O_RDONLY, rt::Share::DenyWrite, operation);
        struct stat info {};
        // A file that cannot be opened, or that is empty, makes open return false, so transfer
        // returns true without reading anything.
        return file.valid() && ::fstat(file.fd(), &info) == 0 && info.st_size > 0;
      },
      [&] {
        const std::vector<Column> columns = columnsOf(*structure_, operation);
        const rt::ArrayRef empty = EmptyRow();
        LineReader reader(file.fd(), kMaxLineLength, std::string(fileName), operation);
        for (std::string line; reader.next(line);) {
          if (line.empty()) continue;
          // Each row is its own copy of the empty row. Columns that the parser does not reach keep
          // the empty row's values.
          auto values = std::make_shared<rt::Array>(*empty);
          parse(line, columns, *values);
          appendImported(std::move(values));
        }
      });
}

bool ArrayServer::AppendDelimited(std::string_view fileName, std::string_view delimiter) {
  std::string separator(delimiter);
  return importLines(
      fileName, "AppendDelimited",
      [&](std::string& line, const std::vector<Column>& columns, rt::Array& values) {
        // separator is captured by reference, so once any line contains a quote, "|" stays the
        // separator for that line and all later lines of the file.
        if (line.find('"') != std::string::npos) {
          line = rt::StrTran(line, "\",\"", "|");
          separator = "|";
        }
        size_t start = 0;
        for (size_t i = 0;; ++i) {
          // With an empty separator, end is npos and the whole line becomes the first field.
          const size_t end = separator.empty() ? std::string::npos : line.find(separator, start);
          // Checked before writing: with 3 columns, the line "a,b,c,d" reaches i == 3 at "d" and
          // raises EG_BOUND.
          if (i >= columns.size())
            rt::raise(rt::EG_BOUND, "BASE", "AppendDelimited",
                      "a line has more fields than the " + std::to_string(columns.size()) +
                          " columns: " + line,
                      std::string(fileName));
          const std::string_view field = std::string_view(line).substr(start, end - start);
          values[i] = fieldValue(rt::AllTrim(field), columns[i]);
          if (end == std::string::npos) break;
          start = end + separator.size();
        }
      });
}

bool ArrayServer::AppendSDF(std::string_view fileName) {
  return importLines(fileName, "AppendSDF",
                     [](std::string& line, const std::vector<Column>& columns, rt::Array& values) {
                       // Fields are fixed-width slices taken in column order, each length wide. A
                       // negative length counts as 0. Columns after the slice where the rest of
                       // the line turns blank keep the empty row's values. Example: widths 2 and 3
                       // on "abcde" give "ab" and "cde".
                       std::erase(line, '"');
                       std::string_view rest = line;
                       for (size_t i = 0; i < columns.size() && !isBlank(rest); ++i) {
                         const auto width = static_cast<size_t>(std::max(columns[i].length, 0));
                         values[i] = fieldValue(rt::AllTrim(rest.substr(0, width)), columns[i]);
                         rest.remove_prefix(std::min(width, rest.size()));
                       }
                     });
}

// Exports

bool ArrayServer::CopyDB(const rt::Value& target) {
  TableArgument to;
  return transfer(
      [&] {
        if (to.use(target)) return true;
        if (!target.isString()) return false;
        // A missing table is created with this array's structure, then opened exclusive and
        // read-write.
        if (!tableExists(target.string())) DbServer::DBCreate(target.string(), *structure_);
        return to.open(target.string(), false, false);
      },
      [&] {
        DbServer& table = *to.table;
        const std::vector<int> fields = matchFields(columnsOf(*structure_, "CopyDB"), table);
        // Rows go out in write batches: whole rows, a few writes for many of them.
        CopyBatches batches(table);
        for (const rt::Value& item : *data_) {
          rt::Array& values = *item.array();
          if (!table.Append())
            rt::raise(rt::EG_APPENDLOCK, "BASE", "CopyDB", "a record could not be appended",
                      table.FileName());
          for (size_t i = 0; i < fields.size(); ++i) {
            const rt::Value& value = element(values, static_cast<int>(i) + 1, "CopyDB");
            // Nil elements and columns that have no matching field leave the appended record's
            // field as Append made it.
            if (fields[i] > 0 && !value.isNil()) table.FieldPut(fields[i], value);
          }
          // Each row is committed before turn(), so a batch that ends between rows holds only
          // whole rows.
          table.Commit();
          batches.turn();
        }
        // Writes the last batch. If an error stops the loop first, the destructor drops that batch
        // instead.
        batches.end();
      });
}

bool ArrayServer::exportLines(std::string_view fileName, const char* operation,
                              std::string_view delimiter) {
  rt::FileHandle file;
  return transfer(
      [&] {
        file = openText(fileName, O_RDWR | O_CREAT, rt::Share::Exclusive, operation);
        return file.valid();
      },
      [&] {
        const std::vector<Column> columns = columnsOf(*structure_, operation);
        // The file is cut to zero length here, after it has opened and the columns have been read.
        LineWriter writer(file.fd(), std::string(fileName), operation);
        std::string line;
        for (const rt::Value& item : *data_) {
          rt::Array& values = *item.array();
          line.clear();
          for (size_t i = 0; i < columns.size(); ++i) {
            const rt::Value text =
                fieldText(element(values, static_cast<int>(i) + 1, operation), columns[i]);
            if (!text.isString())
              rt::raise(rt::EG_ARG, "BASE", operation,
                        "argument error: field " + columns[i].name + " gives no text");
            // CopySDF passes an empty delimiter, so its field texts are joined without separators.
            if (i > 0) line += delimiter;
            line += text.string();
          }
          writer.line(line);
        }
        // Writes what remains under the 64 KiB block size. If an error is raised before this line,
        // those pending lines are never written.
        writer.flush();
      });
}

bool ArrayServer::CopyDelimited(std::string_view fileName, std::string_view delimiter) {
  return exportLines(fileName, "CopyDelimited", delimiter);
}

bool ArrayServer::CopySDF(std::string_view fileName) {
  return exportLines(fileName, "CopySDF", {});
}

// Field texts

rt::Value ArrayServer::String2Usual(std::string_view text, int field) const {
  // Uses the same conversion as the imports, so a text parses exactly as it would for that column
  // in AppendDelimited or AppendSDF.
  return fieldValue(text, columnOf(element(*structure_, field, "String2Usual"), "String2Usual"));
}

rt::Value ArrayServer::Usual2String(const rt::Value& value, int field) const {
  // Uses the same conversion as the text exports.
  return fieldText(value, columnOf(element(*structure_, field, "Usual2String"), "Usual2String"));
}

}  // namespace db
