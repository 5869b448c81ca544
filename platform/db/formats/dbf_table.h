#pragma once
// A DBF file (dBase III layout): header, field descriptors, records and the lock scheme.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/formats/field_info.h"
#include "platform/db/formats/memo_file.h"
#include "platform/db/write_path/file_io.h"
#include "platform/db/write_path/file_map.h"
#include "platform/db/write_path/journal.h"
#include "platform/db/write_path/lock_offsets.h"
#include "platform/db/write_path/read_ahead.h"
#include "platform/db/write_path/record_ranges.h"
#include "platform/db/write_path/staging.h"
#include "platform/rt/date.h"
#include "platform/rt/value.h"

namespace db {

struct DbfField {
  FieldInfo info;
  int offset = 0;  // within the record, after the deleted flag
};

class DbfTable {
 public:
  // Raises rt::RuntimeError: EG_OPEN (missing), EG_SHARED (held elsewhere), EG_CORRUPTION
  // (damaged).
  DbfTable(const std::filesystem::path& path, bool shared, bool readOnly);
  ~DbfTable();
  DbfTable(const DbfTable&) = delete;
  DbfTable& operator=(const DbfTable&) = delete;
  static void create(const std::filesystem::path& path, const std::vector<FieldInfo>& fields);
  // Checks a header image; returns the fields or raises EG_CORRUPTION. Exposed for fuzzing.
  static std::vector<DbfField> parseHeader(std::string_view header, uint64_t fileSize,
                                           uint32_t& recordCount, int& headerSize, int& recordSize);

  bool shared() const { return shared_; }
  bool readOnly() const { return readOnly_; }
  const std::string& path() const { return file_.path(); }
  FileIo& file() { return file_; }
  const std::vector<DbfField>& fields() const { return fields_; }
  int headerSize() const { return headerSize_; }
  int recordSize() const { return recordSize_; }
  rt::Date lastUpdate() const { return lastUpdate_; }

  // The record count as last read.
  uint32_t recordCount() const { return recordCount_; }
  // Both re-read the count another program may have changed. refresh(): in shared mode, outside
  // the header lock; a count past the file's end (a writer half way) keeps ours.
  uint32_t refresh();
  // refreshChecked(): for a holder of the header lock, the count, then the file's size; raises
  // EG_CORRUPTION when the file is shorter than its header's records at a second look too.
  uint32_t refreshChecked();

  void readRecord(uint32_t record, std::string& bytes) const;
  // Whether whole records are read more cheaply than parts of them: a file no other program
  // writes (opened exclusively, read-only) is read a chunk at a time.
  bool readsWholeRecords() const { return !shared_ && readOnly_; }
  // Reads one field's bytes (from 0) into its place in a record's bytes; false where the table
  // reads whole records, and nothing is read.
  bool readField(uint32_t record, int field, std::string& bytes) const;
  // Whether the record is flagged deleted (its first byte read alone).
  bool deleted(uint32_t record) const;
  // before: the record as read, when known (the journal's before-image in a batch).
  void writeRecord(uint32_t record, const std::string& bytes, std::string_view before = {});
  // Appends the record under the append (header) lock and the new record's lock, which it
  // keeps; 0 (nothing appended) when a lock is refused within the wait bound.
  uint32_t append(const std::string& bytes);
  std::string blankRecord() const;

  rt::Value getField(const std::string& record, int field) const;  // field from 0
  // The field's bytes as stored.
  std::string_view fieldBytes(std::string_view record, int field) const {
    return record.substr(fields_[field].offset, fields_[field].info.length);
  }
  // Appends the field's value when it is text (a character field as stored, a memo's text);
  // false for other fields.
  bool appendText(const std::string& record, int field, std::string& out) const;
  // Appends an image of the record's values, field by field: records whose fields hold equal
  // values give equal images, whatever their bytes (a blank number reads as 0).
  void appendValueImage(const std::string& record, std::string& out) const;
  // Raises EG_DATATYPE for a value of the wrong type, EG_DATAWIDTH when it does not fit. A
  // memo's text goes to the memo file, its first block to the field.
  void putField(std::string& record, int field, const rt::Value& value);

  // Record and file locks. In a batch a lock is kept until the batch ends, whatever is
  // unlocked meanwhile, and the records it appends are locked with it.
  bool lockRecord(uint32_t record);
  void unlockRecord(uint32_t record);
  bool lockFile();
  void unlockRecords();  // the file lock stays
  void unlockAll();
  bool recordLocked(uint32_t record) const;
  // Whether another user holds every record at once (the file lock).
  bool lockedAsAWhole() const;
  // Takes again the locks we hold, after a range unlock over them (a recovery).
  void relock();

  // A write batch: changes are staged (staging.h) until staged() hands them to the pager (memo
  // texts are written at once, memo_file.h, and forced to disk by staged()); endBatch keeps or
  // discards them and releases the batch's locks. The first append, or lockHeader
  // before it, takes the header lock (within the wait bound), reads the count under it and
  // holds it to the end; false when it is refused, EG_CORRUPTION when the file is shorter than
  // its header's records.
  void beginBatch();
  bool lockHeader();
  bool inBatch() const { return batch_ != Batch::none; }
  std::vector<StagedFile> staged();
  void endBatch(bool written);
  MemoFile* memo() { return memo_.get(); }

 private:
  void writeHeader(bool withCount);
  std::string headerBytes() const;  // date of the last update and record count
  void mapFile();
  // Raises EG_CORRUPTION when the file holds less.
  void readStored(uint64_t at, char* data, size_t size) const;
  // Bytes [from, from + size) of a record as the batch staged it, else as stored.
  void readPart(uint32_t record, size_t from, size_t size, char* out) const;
  bool lockBridging(uint32_t record);
  uint32_t appendInBatch(const std::string& bytes);
  uint64_t recordOffset(uint32_t record) const {
    return headerSize_ + static_cast<uint64_t>(record - 1) * recordSize_;
  }
  bool appendedInBatch(uint32_t record) const {
    return batch_ == Batch::counted && record > batchCount_ && record <= recordCount_;
  }
  FileIo file_;
  bool shared_ = false;
  bool readOnly_ = false;
  std::vector<DbfField> fields_;
  uint32_t recordCount_ = 0;
  int headerSize_ = 0;
  int recordSize_ = 0;
  rt::Date lastUpdate_;
  RecordRanges locks_;
  bool fileLocked_ = false;
  bool touched_ = false;  // records written: the header's date is updated at close
  // The file as other writers leave it, read without a system call.
  FileMap map_;
  mutable ReadAhead readAhead_;  // opened exclusively and read-only: no other writer
  // counted: the header lock is held (shared mode) and the count read under it.
  enum class Batch { none, open, counted };
  Batch batch_ = Batch::none;
  bool headerLocked() const { return shared_ && batch_ == Batch::counted; }
  uint32_t batchCount_ = 0;    // the record count when the batch began, or under the lock
  uint64_t batchSize_ = 0;     // the file's size under the header lock
  uint32_t appendLocked_ = 0;  // the records up to this one are locked for appends
  RecordRanges keptLocks_;     // held before the batch and not unlocked in it
  Staging staging_;            // the batch's records, and its header and end mark at commit
  std::unique_ptr<MemoFile> memo_;
};

}  // namespace db
