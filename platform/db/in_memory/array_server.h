#pragma once
// A two-dimensional array shown as a table: the rows are the creator's array (shared, never
// copied), every field read and write goes through a record buffer, and rows can be flagged
// deleted, hidden by a filter, sought and sorted. Data windows and browsers use it as any
// other DataServer.
//
// The record buffer is a shallow copy of the current row made by each move; moves (and
// Append, Commit, Close) store the buffer array itself back as that row. Rows flagged deleted
// are hidden while HideDeleted is on, rows the filter rejects while a filter is installed;
// GoTop, GoBottom, Skip, SetFilter, ClearFilter, Seek and Sort pass over hidden rows, GoTo and
// the field operations do not.
//
// The rows can also be filled from a DBF table or a text file and written to one (delimited
// text: fields joined by a delimiter; SDF text: fields at the widths of the structure). Text
// files are code page 1252 bytes with CR LF line ends. Each transfer suspends notifications and
// ends with one NOTIFYFILECHANGE; a run-time error inside goes to the default error handler and
// makes the result false. A source or target that cannot be opened is no failure.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/servers/data_server.h"
#include "platform/rt/value.h"

namespace db {

struct Column;

class ArrayServer : public DataServer, public std::enable_shared_from_this<ArrayServer> {
 public:
  static constexpr uint32_t kMaxAppendedRows = 65535;

  // structure: one {name, type letter, length, decimals} per field. data: the rows, each an
  // array with one value per field. Both are kept, not copied.
  ArrayServer(rt::ArrayRef structure, rt::ArrayRef data);
  std::string className() const override { return "ArrayServer"; }

  // A name string must match a field's name exactly; symbols and numbers as for any server.
  int FieldPos(const rt::Value& field) const override;
  // Fields. Where nothing can be read (no such field, end of file) the field's default.
  rt::Value FieldGet(const rt::Value& field) override;
  rt::Value FieldPut(const rt::Value& field, const rt::Value& value) override;
  rt::Value FieldGetFormatted(const rt::Value& field);
  // By the field's type letter: "" (C, M), 0 (N), the empty date (D), false (L), else nil.
  rt::Value DefaultValue(const rt::Value& field) const;
  // A new row: blanks of the field's length for C, otherwise as DefaultValue.
  rt::ArrayRef EmptyRow() const;
  rt::ArrayRef DBStruct() const override { return structure_; }
  const rt::ArrayRef& Data() const { return data_; }

  // Position. RecNo is 0 without rows and RecCount() + 1 at end of file.
  int32_t RecCount() const override { return static_cast<int32_t>(count()); }
  int32_t RecNo() const override { return static_cast<int32_t>(current_); }
  int32_t RecNo(int32_t record);  // GoTo, then the position
  bool BoF() const override { return bof_; }
  bool EoF() const override { return eof_; }
  bool GoTop() override;
  bool GoBottom() override;
  bool GoTo(int32_t record) override;
  // Refused or not, ends by reloading the buffer (unless at end of file) and RowChanged.
  bool Skip(int32_t count = 1) override;
  bool Refresh();
  // False when a client refuses or kMaxAppendedRows rows are held.
  bool Append() override;
  bool Commit() override;
  bool Close() override;

  // A false answer to NOTIFYINTENTTOMOVE refuses the move; no logic answer (or suspended
  // notifications) grants it.
  rt::Value Notify(int kind, const rt::Value& description = {}) override;
  DataServer& SuspendNotification() override;  // raises past the 16-bit counter
  DataServer& ResetNotification() override;

  // Filter: a code block called with the server and the data array while RecNo stands on the
  // row under test, or a text over the fields of that row. Installed only on a server with
  // rows.
  const std::string& Filter() const { return filterText_; }
  const std::string& Filter(const rt::Value& filter);  // a text or a block
  bool SetFilter(rt::CodeBlockRef block, std::string text = {});
  bool ClearFilter();

  bool HideDeleted() const { return hideDeleted_; }
  // A logic value sets the switch, goes to the top and sends NOTIFYFILECHANGE; others do
  // nothing.
  bool HideDeleted(const rt::Value& on);

  // The first row whose first value = key (texts: begins with it), or for which the key
  // block, called with the row array, gives true. False when it ends at end of file.
  bool Seek(const rt::Value& key);
  // Orders the rows in place, ascending by the field; deleted flags move with their rows.
  bool Sort(const rt::Value& field);

  bool Delete() override;
  bool Deleted() const override;
  bool Recall() override;
  bool RecallAll();
  // Removes the flagged rows from the data array, dropping changes not yet written back.
  bool Pack();

  // Imports append rows (without the row limit of Append) and stand on the last one appended.
  // AppendDB takes a DbServer or the name of a DBF file (opened shared, read-only); fields
  // are matched by name. Text lines are at most 1024 characters.
  bool AppendDB(const rt::Value& source);
  bool AppendDelimited(std::string_view fileName, std::string_view delimiter = ",");
  bool AppendSDF(std::string_view fileName);
  // Exports write every row of the data array, flagged and hidden rows too, and do not move.
  // CopyDB appends to a DbServer or to a DBF file (opened exclusive, created from the structure
  // when missing). A text file is replaced.
  bool CopyDB(const rt::Value& target);
  bool CopyDelimited(std::string_view fileName, std::string_view delimiter = ",");
  bool CopySDF(std::string_view fileName);
  // A field's value from its text and its text from a value, by the field's type letter.
  rt::Value String2Usual(std::string_view text, int field) const;
  rt::Value Usual2String(const rt::Value& value, int field) const;

 protected:
  // The step operations of Skip.
  ArrayServer& GoForward(uint32_t count);
  ArrayServer& GoBackward(uint32_t count);
  std::vector<bool>& deletedFlags() { return deleted_; }
  void setBuffer(rt::ArrayRef row);

 private:
  class Suspended;

  uint32_t count() const { return static_cast<uint32_t>(deleted_.size()); }
  bool passesOver() const { return hideDeleted_ || filter_ != nullptr; }
  bool hidden(uint32_t row);
  const rt::ArrayRef& row(uint32_t n) const;
  rt::ArrayRef copyOf(uint32_t n) const { return std::make_shared<rt::Array>(*row(n)); }
  bool moveGranted();
  void writeBack();
  void reload();  // the buffer := a copy of the current row, unless at end of file
  void land(uint32_t n);
  void landOnFirstVisible(uint32_t n);
  void runToEnd();
  rt::Value& bufferSlot(int field) const;
  char typeOf(int field) const;
  // The frame of the transfers: `open` gives false when there is nothing to do; otherwise
  // MoveRequest, suspended notifications and `move`, then the closing steps.
  bool transfer(const std::function<bool()>& open, const std::function<void()>& move);
  void appendImported(rt::ArrayRef row);
  // Each line that is not empty becomes a row: parse fills a copy of EmptyRow from it.
  using LineParser =
      std::function<void(std::string& line, const std::vector<Column>& columns, rt::Array& row)>;
  bool importLines(std::string_view fileName, const char* operation, const LineParser& parse);
  bool exportLines(std::string_view fileName, const char* operation, std::string_view delimiter);

  rt::ArrayRef data_;
  uint32_t current_ = 0;
  std::vector<bool> deleted_;
  bool eof_ = true;
  bool bof_ = true;
  rt::ArrayRef buffer_;
  bool hideDeleted_ = false;
  rt::ArrayRef defaults_;
  rt::ArrayRef structure_;
  rt::CodeBlockRef filter_;
  std::string filterText_;
};

}  // namespace db
