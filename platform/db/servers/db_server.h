#pragma once
// A server over a DBF table (dBase III layout) with its NTX indexes, shared or exclusive.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/formats/field_info.h"
#include "platform/db/servers/data_server.h"
#include "platform/db/servers/open_servers.h"
#include "platform/db/write_path/file_io.h"
#include "platform/rt/value.h"

namespace db {

class DbfTable;
class Pager;

// The program-wide soft-seek switch: a failed Seek stops on the next key instead of the end.
// The setter returns the old state.
bool SetSoftSeek();
bool SetSoftSeek(bool on);
// How long a batch holds its locks before others get a turn (DbServer::BatchDue), program-wide;
// the setter returns the old turn.
std::chrono::milliseconds SetBatchTurn(std::chrono::milliseconds turn);

class NtxIndex;

// Columns of a copy between the records of two tables (DbServer::CopyPlan): `fields` fields
// of the receiving table from `field` on, from the source's from `sourceField` on. Their bytes
// lie together in both records (`length` bytes at `from`, going to `to`); one column that
// is wider in the receiving table (`width` there, a text filled with blanks after, a number
// before) or a memo stands alone.
struct ColumnCopy {
  int field = 0;  // from 1
  int fields = 1;
  int sourceField = 0;
  char type = 'C';
  uint32_t from = 0;
  uint32_t length = 0;
  uint32_t to = 0;
  uint32_t width = 0;
};

class DbServer : public DataServer {
 public:
  // Opens the table; Status() tells whether that succeeded. shared: unset = the program-wide
  // exclusive switch decides. driver: "DBFNTX" or "AXDBFNTX" (same layout); empty = "DBFNTX".
  // indexes: the table's index files (plain names in its folder) its opener will open: a
  // journal left by a writer that died is applied to no other index (pager.h).
  explicit DbServer(std::string_view fileName, std::optional<bool> shared = std::nullopt,
                    bool readOnly = false, std::string_view driver = {},
                    std::vector<std::string> indexes = {});
  ~DbServer() override;
  std::string className() const override { return "DbServer"; }

  // (Re)opens on a closed or never opened server; false (with Status set) on failure.
  bool Init(std::string_view fileName, std::optional<bool> shared = std::nullopt,
            bool readOnly = false, std::string_view driver = {},
            std::vector<std::string> indexes = {});
  bool Used() const;
  bool Shared() const;
  bool ReadOnly() const;
  const std::string& FileName() const;  // the host file path
  std::string Driver() const;

  // The host file a table name opens: ".dbf" added where the name has no extension (an existing
  // file found in any letter case).
  static std::filesystem::path TableFile(std::string_view fileName);
  // Creates an empty table (replacing any file of that name); raises rt::RuntimeError.
  static void DBCreate(std::string_view fileName, const std::vector<FieldInfo>& fields);
  static void DBCreate(std::string_view fileName, const rt::Array& structure);

  rt::ArrayRef DBStruct() const override;
  rt::Value FieldGet(const rt::Value& field) override;
  // The field's characters as the current record holds them, unconverted (a memo's block
  // number): the digits of a number as stored, where FieldGet gives a double.
  std::string StoredText(const rt::Value& field);
  rt::Value FieldPut(const rt::Value& field, const rt::Value& value) override;

  // The current record as the file holds it: the deletion flag, then each field's bytes in
  // its place (blank at the end of the file). Valid until the record or its buffer changes.
  std::string_view RecordBytes() const;
  // A field's bytes in the current record (field from 1; raises EG_NOVAR out of range).
  std::string_view FieldBytes(int field) const;
  // Appends an image of the current record's values: records whose fields hold equal values
  // (as FieldGet reads them: a blank number and 0 agree) give equal images.
  void AppendValueImage(std::string& out) const;

  // A copy of columns from `source`'s records, matched once for every row: field i of this
  // table takes source field columns[i - 1] (0: none). Each pair must have one type and
  // decimals, and the source field must be no longer; raises EG_DATATYPE naming the field.
  std::vector<ColumnCopy> CopyPlan(const DbServer& source, std::span<const int> columns) const;
  // Stores the columns of source's current record into the current record, as FieldPut of
  // FieldGet would (the record's lock taken when not held): their bytes as they stand, a text
  // filled with blanks after and a number with blanks before, a memo through its text.
  void CopyColumns(DbServer& source, std::span<const ColumnCopy> plan);

  bool GoTop() override;
  bool GoBottom() override;
  bool GoTo(int32_t record) override;
  bool Skip(int32_t count = 1) override;
  bool EoF() const override;
  bool BoF() const override;
  int32_t RecNo() const override;
  int32_t RecCount() const override;
  // Appends a blank record and makes it current; in shared mode it takes the append lock and
  // then the new record's lock, which it keeps, and appends nothing (false, NetErr set) when
  // either is refused within the wait bound.
  bool Append() override;
  bool Delete() override;
  bool Recall() override;
  bool Deleted() const override;
  // Writes the record buffer and the index pages it changed to the operating system
  // (write(2)); nothing is forced to disk (no fsync).
  bool Commit() override;
  // Closes the table. A batch still open is dropped (never committed): false then, with Status
  // saying so.
  bool Close() override;

  // Write batches (the protocol is pager.h's). BeginBatch takes no lock; it first recovers
  // a journal a writer left when it died, and settles an unsettled table (Settle) (false, with
  // Status naming the file and NetErr set when a lock it needs stays refused). In the batch each
  // change takes what it changes, as single
  // writes would, and holds it to the end: a record's lock, the header lock from the first
  // append, an index's lock from its first page change (EG_LOCK, or an append that fails,
  // when refused within the wait bound); changes stay in memory. EndBatch journals what they
  // overwrite, writes them, forces them to disk, removes the journal and releases the locks;
  // false when the batch is not written (the files are then as before it; EG_CORRUPTION when
  // another program cut one of them short, for the table the error of a table shorter than its
  // header's records where it is). Once the journal is removed the batch is written: a failure
  // after that (the folder's sync) is logged and left in LastError as a warning, and EndBatch
  // answers true. Unlock keeps the batch's locks to its end.
  bool BeginBatch();
  bool EndBatch();
  // Drops the batch: its changes and the record buffer's are discarded, nothing is written,
  // and the locks the batch took are released.
  void AbortBatch();
  bool InBatch() const;
  // Whether the batch has held its locks long enough that others should get a turn.
  bool BatchDue() const;
  // In a batch: takes the header (append) lock now, as the first append would, so that a row
  // looked up after it cannot be appended by another user before the batch ends. False, with
  // Status set, when it is refused within the wait bound or the file is shorter than its
  // header's records.
  bool LockAppends();
  // Brings an unsettled table (its last batch could be neither kept whole nor undone, pager.h)
  // in line: every index it has open, and every index its kept journal names, holds exactly the
  // keys of the table's rows. True when nothing was pending or it is settled now; false, with
  // Status saying why (NetErr set when a lock stays refused), when it is still unsettled.
  bool Settle();
  // Whether the table is unsettled (its kept journal is pending): an index of it may be damaged
  // until it is settled.
  bool Unsettled() const;

  // Indexes: opened in order; order numbers count from 1, 0 = natural order. A missing file
  // gives false; one that exists and does not open gives false with Status naming the file
  // and the reason.
  bool SetIndex(std::string_view fileName);
  // By number or by name (the tag, else the file's base name; any letter case).
  bool SetOrder(const rt::Value& order);
  int IndexOrd() const;
  std::string IndexKey(int order = 0) const;  // 0 = the controlling order
  int OrderCount() const;
  // Builds an index file from the table's records, opens it and makes it controlling.
  bool CreateOrder(std::string_view fileName, std::string_view keyExpression,
                   std::string_view forCondition = {}, bool unique = false,
                   bool descending = false);

  // Seeks in the controlling order. softSeek unset = the program-wide switch.
  bool Seek(const rt::Value& key, std::optional<bool> softSeek = std::nullopt);
  // Seek with a key given as the order's bytes (a character key, or its beginning).
  bool SeekKey(std::string_view key, std::optional<bool> softSeek = std::nullopt);
  bool Found() const;

  // Locks (in shared mode; always granted in exclusive mode). A change to a record that is
  // not locked takes its lock (within the wait bound; EG_LOCK, which allows retry and
  // default, when refused); Commit or a move releases a lock taken so.
  bool LockCurrentRecord();
  bool RLock(int32_t record);
  bool FLock();
  // Whether another user holds the whole table locked (its file lock), so that no record lock
  // can be had.
  bool LockedAsAWhole() const;
  // Releases every record and file lock; in a batch the record locks go when it ends and the
  // file lock stays until an Unlock outside it.
  bool Unlock();

  // Header values.
  rt::Date LastUpdate() const;
  int HeaderSize() const;
  int RecSize() const;

 protected:
  // Not open until Init (derived table servers choose their file first).
  DbServer();

 private:
  class Record;
  // Records the failure as LastError, under the server's operation; sets NetErr when another
  // user holds what it needed. False.
  bool fail(rt::Error error, std::string_view operation);
  void requireOpen(const char* operation) const;
  void requireWritable(const char* operation) const;
  const std::string& record() const;
  std::string& recordToChange();
  void position(int32_t record);
  void positionEof();
  int fieldNumber(const rt::Value& field, const char* operation) const;
  bool setDeletedFlag(char flag);
  void lockForChange(const char* operation);
  void flushRecord();
  void writeIndexes(uint32_t rec);
  void updateUnique(NtxIndex& index, const std::string* before, const std::string* after,
                    uint32_t rec);
  bool moveAllowed();
  NtxIndex* controlling() const;
  bool visible() const;
  bool beyondTheTable() const;
  bool syncOrder(NtxIndex& index);
  bool step(int direction);
  bool land(NtxIndex* index);
  bool fromEnd(bool top);
  bool goEnd(bool top);
  void bindIndex(NtxIndex& index);
  void recoverJournal();
  void openBatch();
  void closeBatch(bool written);
  rt::Error cutShort(const rt::Error& error);
  void settleIndexes();
  // Whether the index holds exactly the entries (a damaged tree does not); sorts them.
  bool inLine(NtxIndex& index, std::vector<std::pair<std::string, uint32_t>>& entries);
  // Blanks and deletes each of records 1 to count the disk lost (zeros, the old end mark at most)
  // or tore (part zeros where the kept journal's batch wrote other bytes); puts back the
  // before-image of each the batch changed that a power cut tore (db_server_settle.cpp).
  void blankLostRows(uint32_t count);
  // The entries of records 1 to count the index takes (for a unique index, the first record of
  // each key), in record order.
  std::vector<std::pair<std::string, uint32_t>> entriesOf(NtxIndex& index, uint32_t count);

  ServerTracking tracking_{*this};  // first in, last out
  std::unique_ptr<DbfTable> table_;
  std::unique_ptr<Pager> pager_;
  std::vector<std::unique_ptr<NtxIndex>> indexes_;
  std::string driver_;
  std::vector<std::string> indexNames_;  // the index files the opener named
  int order_ = 0;
  int32_t recNo_ = 0;
  bool eof_ = true;  // on the blank record past the last
  bool bof_ = true;
  bool skippedBack_ = false;  // a backward Skip ended on the blank record: EoF() is false there
  bool found_ = false;
  bool dirty_ = false;     // the buffer differs from the file
  bool appended_ = false;  // the buffer is a new record not yet in the indexes
  bool synced_ = false;    // the controlling index's cursor stands on the current record
  uint32_t autoLock_ = 0;  // the record lock a change took by itself
  std::chrono::steady_clock::time_point batchStart_;
  mutable bool loaded_ = false;
  mutable std::string record_;    // the current record's bytes
  mutable std::string original_;  // the record as read (its old keys), while it is changed
  // A record's keys in each index before and after a change, kept for the next record.
  struct KeyChange {
    std::string before, after;
    bool hasBefore = false, hasAfter = false;
  };
  std::vector<KeyChange> keyChanges_;
};

}  // namespace db
