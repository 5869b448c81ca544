#include "platform/db/formats/dbf_table.h"
#include "platform/db/formats/header_read.h"
#include "platform/db/write_path/le_bytes.h"
#include "platform/db/write_path/pager.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/rt/error.h"
#include "platform/rt/numbers.h"
#include "platform/rt/scope_guards.h"
#include "platform/rt/symbol.h"

namespace db {
namespace {

constexpr int kFieldDescriptorSize = 32;
constexpr char kTerminator = 0x0D;
constexpr char kEofMarker = 0x1A;
constexpr int kMaxFields = 1024;
constexpr int kMaxFieldDecimals = 15;  // of a numeric field: no program of the office makes more
// Record locks beyond would leave the file lock's range.
constexpr uint32_t kMaxRecords = kFileLockLength;
// The records a batch locks at once as it appends, past the end: no other program appends while
// the batch holds the header lock, and one call serves this many appends.
constexpr uint32_t kAppendLockAhead = 1024;

[[noreturn]] void damaged(const std::string& what, const std::string& path = {}) {
  rt::raise(rt::EG_CORRUPTION, "DBFNTX", "open", "Damaged table: " + what, path);
}

bool validName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return s;
}

// The number a field's text holds, as the other programs read it: its digits (up to 19) as
// one whole number, then divided by the power of ten of its decimals. Up to 15 digits that is
// what std::from_chars gives; beyond, it may differ in the last bit, and their keys follow it.
// The digits are kept, scaled to the field's decimals, so that the text is given back as it
// stands.
rt::Float numberOf(std::string_view text, int fieldDecimals) {
  text = trimBlanks(text);
  if (text.empty()) return {0, fieldDecimals};
  if (text.front() == '+') text.remove_prefix(1);
  const bool negative = !text.empty() && text.front() == '-';
  uint64_t digits = 0;
  int count = 0, decimals = -1;
  bool plain = true;
  for (char c : text.substr(negative ? 1 : 0)) {
    if (c >= '0' && c <= '9') {
      digits = digits * 10 + static_cast<uint64_t>(c - '0');
      ++count;
      decimals += decimals >= 0;
    } else if (c == '.' && decimals < 0) {
      decimals = 0;
    } else {
      plain = false;
      break;
    }
  }
  static constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                     1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
  if (plain && count > 0 && count <= 19) {
    const double value = static_cast<double>(digits) / kTens[std::max(decimals, 0)];
    rt::Float number{negative ? -value : value, fieldDecimals};
    const int scale = fieldDecimals - std::max(decimals, 0);
    if (count > 15 && count + scale <= 19 && scale >= 0)
      number.exactDigits = digits * static_cast<uint64_t>(kTens[scale]);
    return number;
  }
  rt::Float number{0, fieldDecimals};
  std::from_chars(text.data(), text.data() + text.size(), number.value);
  return number;
}

// A whole number's field reads as an integer where one holds it.
bool readsAsInteger(double value, int decimals) {
  return decimals == 0 && std::abs(value) < 2147483647.0;
}

rt::Value parseNumber(std::string_view text, int decimals) {
  const rt::Float number = numberOf(text, decimals);
  if (readsAsInteger(number.value, decimals)) return rt::Value(static_cast<int32_t>(number.value));
  return rt::Value(number);
}

// parseNumber(text, decimals).number(), without the value.
double numberValue(std::string_view text, int decimals) {
  const double value = numberOf(text, decimals).value;
  return readsAsInteger(value, decimals) ? static_cast<int32_t>(value) : value;
}

rt::Date dateOf(std::string_view raw) {
  int y = 0, m = 0, d = 0;
  auto num = [&](size_t at, size_t n, int& out) {
    return std::from_chars(raw.data() + at, raw.data() + at + n, out).ptr == raw.data() + at + n;
  };
  if (num(0, 4, y) && num(4, 2, m) && num(6, 2, d)) return rt::Date::fromYmd(y, m, d);
  return rt::Date();
}

bool logicOf(char flag) {
  return flag == 'T' || flag == 't' || flag == 'Y' || flag == 'y';
}

std::string formatDate(rt::Date d) {
  if (d.empty()) return std::string(8, ' ');
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year() % 10000, d.month(), d.day());
  return buf;
}

[[noreturn]] void badValue(int genCode, const DbfField& f) {
  rt::raise(
      genCode, "DBFNTX", "FieldPut",
      (genCode == rt::EG_DATATYPE ? "Data type error: " : "Data width error: ") + f.info.name);
}

// The memo file beside the table: its base name with ".dbt" in any letter case. The
// extension starts at the name's last ".", so ".dbf" is all extension and its memo ".dbt".
std::filesystem::path memoPath(const std::filesystem::path& table) {
  const std::string name = table.filename().string();
  std::filesystem::path memo = table;
  memo.replace_filename(name.substr(0, name.rfind('.')) + ".dbt");
  std::error_code error;
  const std::filesystem::path folder = table.has_parent_path() ? table.parent_path() : ".";
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    if (rt::iequals(entry.path().filename().string(), memo.filename().string()))
      return entry.path();
  return memo;
}

}  // namespace

std::vector<DbfField> DbfTable::parseHeader(std::string_view h, uint64_t fileSize,
                                            uint32_t& recordCount, int& headerSize,
                                            int& recordSize) {
  if (h.size() < 32) damaged("header shorter than 32 bytes");
  recordCount = get32(h.data() + 4);
  headerSize = get16(h.data() + 8);
  recordSize = get16(h.data() + 10);
  if (headerSize < 32 + kFieldDescriptorSize + 1 || static_cast<size_t>(headerSize) > h.size())
    damaged("header size out of range");
  std::vector<DbfField> fields;
  int offset = 1;
  size_t at = 32;
  for (; at + kFieldDescriptorSize <= static_cast<size_t>(headerSize) && h[at] != kTerminator;
       at += kFieldDescriptorSize) {
    if (fields.size() >= kMaxFields) damaged("too many fields");
    std::string_view d = h.substr(at, kFieldDescriptorSize);
    DbfField f;
    f.info.name = std::string(d.substr(0, std::min<size_t>(d.substr(0, 11).find('\0'), 11)));
    f.info.type = static_cast<char>(std::toupper(static_cast<unsigned char>(d[11])));
    f.info.length = static_cast<unsigned char>(d[16]);
    f.info.decimals = static_cast<unsigned char>(d[17]);
    if (f.info.type == 'C') {  // long character fields keep the high byte in the decimals
      f.info.length += f.info.decimals * 256;
      f.info.decimals = 0;
    }
    if (!validName(f.info.name)) damaged("bad field name");
    if (std::string_view("CNDLMF").find(f.info.type) == std::string_view::npos)
      damaged("unknown field type in " + f.info.name);
    if (f.info.length <= 0 || (f.info.type == 'D' && f.info.length != 8) ||
        (f.info.type == 'L' && f.info.length != 1))
      damaged("bad field length in " + f.info.name);
    if (f.info.type == 'F') f.info.type = 'N';
    if (f.info.type == 'N' && f.info.decimals > kMaxFieldDecimals)
      damaged("more than 15 decimals in " + f.info.name);
    f.offset = offset;
    offset += f.info.length;
    fields.push_back(std::move(f));
  }
  if (fields.empty()) damaged("no fields");
  if (at >= static_cast<size_t>(headerSize) || h[at] != kTerminator)
    damaged("field list not terminated");
  if (offset != recordSize) damaged("record size does not match the fields");
  if (recordCount > kMaxRecords) damaged("record count past " + std::to_string(kMaxRecords));
  if (static_cast<uint64_t>(headerSize) + static_cast<uint64_t>(recordCount) * recordSize >
      fileSize)
    damaged("record count beyond the end of the file");
  return fields;
}

DbfTable::DbfTable(const std::filesystem::path& path, bool shared, bool readOnly)
    : file_(FileIo::openShared(path, shared, readOnly)),
      shared_(shared),
      readOnly_(readOnly),
      staging_(file_) {
  std::string header;
  try {
    readHeaderAndSize(
        file_, !shared_, "The table's header",
        [&] {
          header.assign(32, '\0');
          if (file_.readAt(0, header.data(), 32) < 32) damaged("file shorter than its header");
          header.resize(std::max<size_t>(get16(header.data() + 8), 32));
          file_.readAt(0, header.data(), header.size());
        },
        [&](uint64_t size) {
          fields_ = parseHeader(header, size, recordCount_, headerSize_, recordSize_);
        });
  } catch (rt::RuntimeError& e) {
    if (!e.error().fileName.empty()) throw;
    rt::Error err = e.error();
    err.fileName = path.string();
    throw rt::RuntimeError(err);
  }
  mapFile();
  if (std::any_of(fields_.begin(), fields_.end(),
                  [](const DbfField& f) { return f.info.type == 'M'; }))
    memo_ = std::make_unique<MemoFile>(memoPath(path), shared, readOnly);
  lastUpdate_ = rt::Date::fromYmd(1900 + static_cast<unsigned char>(header[1]),
                                  static_cast<unsigned char>(header[2]),
                                  static_cast<unsigned char>(header[3]));
}

// Maps the file as far as it reaches now; records beyond are read with pread.
void DbfTable::mapFile() {
  map_.map(file_.descriptor(), file_.size());
}

void DbfTable::create(const std::filesystem::path& path, const std::vector<FieldInfo>& fields) {
  if (fields.empty() || fields.size() > kMaxFields)
    rt::raise(rt::EG_CREATE, "DBFNTX", "DBCreate", "A table needs 1 to 1024 fields", path.string());
  // As the other programs write it: the field list ends with 0x0D 0x00, an empty table with
  // the end-of-file mark.
  int headerSize = 32 + kFieldDescriptorSize * static_cast<int>(fields.size()) + 2;
  std::string h(headerSize + 1, '\0');
  int recordSize = 1;
  for (size_t i = 0; i < fields.size(); ++i) {
    FieldInfo f = fields[i];
    f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(f.type)));
    if (f.type == 'D') f.length = 8;
    if (f.type == 'L') f.length = 1;
    if (f.type == 'M') f.length = 10;
    bool ok = validName(f.name) && f.name.size() <= 10 &&
              std::string_view("CNDLM").find(f.type) != std::string_view::npos && f.length > 0 &&
              f.length <= (f.type == 'C'   ? 65535
                           : f.type == 'N' ? 19
                                           : 255) &&
              f.decimals >= 0 && f.decimals <= kMaxFieldDecimals &&
              (f.decimals == 0 || f.decimals < f.length - 1);
    if (!ok) rt::raise(rt::EG_CREATE, "DBFNTX", "DBCreate", "Bad field: " + f.name, path.string());
    char* d = h.data() + 32 + kFieldDescriptorSize * i;
    std::string name = rt::upperAscii(f.name);
    std::memcpy(d, name.data(), name.size());
    d[11] = f.type;
    d[16] = static_cast<char>(f.length & 0xFF);
    d[17] = static_cast<char>(f.type == 'C' ? f.length >> 8 : f.decimals);
    recordSize += f.length;
  }
  if (recordSize > 65535) rt::raise(rt::EG_CREATE, "DBFNTX", "DBCreate", "Record too long");
  bool memo = std::any_of(fields.begin(), fields.end(), [](const FieldInfo& f) {
    return std::toupper(static_cast<unsigned char>(f.type)) == 'M';
  });
  rt::Date today = rt::Date::today();
  h[0] = memo ? static_cast<char>(0x83) : 0x03;
  h[1] = static_cast<char>(today.year() - 1900);
  h[2] = static_cast<char>(today.month());
  h[3] = static_cast<char>(today.day());
  put16(h.data() + 8, headerSize);
  put16(h.data() + 10, recordSize);
  h[headerSize - 2] = kTerminator;
  h[headerSize] = kEofMarker;
  FileIo file = FileIo::create(path);  // the table first: refused while another has it open
  file.writeAt(0, h.data(), h.size());
  if (memo) MemoFile::create(memoPath(path));
}

uint32_t DbfTable::refresh() {
  if (!shared_ || headerLocked()) return recordCount_;
  if (map_.faulted()) mapFile();  // shortened under us: map what is there now
  char count[4];
  if (!map_.read(4, count, 4) && file_.readAt(4, count, 4) != 4) return recordCount_;
  uint32_t n = get32(count);
  if (n == recordCount_) return n;
  // A count that runs past the end of the file is another writer half way; keep ours. One past
  // the bound is no writer's: the checked refresh calls it damaged.
  if (n > kMaxRecords) return recordCount_;
  uint64_t end = static_cast<uint64_t>(headerSize_) + static_cast<uint64_t>(n) * recordSize_;
  if (end > map_.size()) mapFile();
  if (end <= map_.size() || end <= file_.size()) recordCount_ = n;
  return recordCount_;
}

uint32_t DbfTable::refreshChecked() {
  uint32_t n = 0;
  uint64_t end = 0;
  readHeaderAndSize(
      file_, true, "The table's header",
      [&] {
        char count[4];
        if (file_.readAt(4, count, 4) != 4) damaged("file shorter than its header", path());
        n = get32(count);
        end = static_cast<uint64_t>(headerSize_) + static_cast<uint64_t>(n) * recordSize_;
      },
      [&](uint64_t size) {
        if (n > kMaxRecords)
          rt::raise(rt::EG_CORRUPTION, "DBFNTX", "append",
                    "Damaged table: record count past " + std::to_string(kMaxRecords), path());
        if (end > size)
          rt::raise(rt::EG_CORRUPTION, "DBFNTX", "append",
                    "File shorter than its header's " + std::to_string(n) + " records", path());
      });
  recordCount_ = n;
  if (end > map_.size()) mapFile();
  return n;
}

void DbfTable::readRecord(uint32_t record, std::string& bytes) const {
  const uint64_t at = recordOffset(record);
  if (inBatch()) {
    if (const StagedBytes* staged = staging_.find(at)) {
      bytes.assign(*staged);
      return;
    }
  }
  bytes.resize(recordSize_);
  readStored(at, bytes.data(), bytes.size());
}

bool DbfTable::readField(uint32_t record, int field, std::string& bytes) const {
  if (readsWholeRecords()) return false;
  const DbfField& f = fields_[field];
  bytes.resize(recordSize_);
  readPart(record, f.offset, f.info.length, bytes.data() + f.offset);
  return true;
}

bool DbfTable::deleted(uint32_t record) const {
  char flag = ' ';
  readPart(record, 0, 1, &flag);
  return flag == '*';
}

void DbfTable::readPart(uint32_t record, size_t from, size_t size, char* out) const {
  const uint64_t at = recordOffset(record);
  if (inBatch()) {
    if (const StagedBytes* staged = staging_.find(at)) {
      staged->copy(out, size, from);
      return;
    }
  }
  readStored(at + from, out, size);
}

// A file no other program writes is read a chunk at a time, others through the mapping, which
// shows what another program wrote a moment ago.
void DbfTable::readStored(uint64_t at, char* data, size_t size) const {
  if (readsWholeRecords() && readAhead_.read(file_, at, data, size)) return;
  if (map_.read(at, data, size)) return;
  if (file_.readAt(at, data, size) != size)
    rt::raise(rt::EG_CORRUPTION, "DBFNTX", "read", "Record beyond the end of the file", path());
}

void DbfTable::writeRecord(uint32_t record, const std::string& bytes, std::string_view before) {
  if (inBatch()) {
    staging_.stage(recordOffset(record), appendedInBatch(record) ? std::string_view() : before) =
        bytes;
    return;
  }
  touched_ = true;
  file_.writeAt(recordOffset(record), bytes.data(), bytes.size());
}

// Under the header lock and the new record's lock, which it keeps; guards release what an
// error leaves.
uint32_t DbfTable::append(const std::string& bytes) {
  if (inBatch()) return appendInBatch(bytes);
  RangeLock header, newRecord;
  if (shared_ && !retryWithinBound([&] {
        RangeLock h(file_, kLockBase, 1, false);
        if (!h.held()) return false;
        refreshChecked();
        RangeLock r;
        if (!fileLocked_ && !(r = RangeLock(file_, kLockBase + recordCount_ + 1, 1, false)).held())
          return false;
        header = std::move(h);
        newRecord = std::move(r);
        return true;
      }))
    return 0;
  const uint32_t record = recordCount_ + 1;
  char eof = kEofMarker;
  const iovec data[] = {{const_cast<char*>(bytes.data()), bytes.size()}, {&eof, 1}};
  file_.writeAt(headerSize_ + static_cast<uint64_t>(recordCount_) * recordSize_, data);
  recordCount_ = record;
  {
    const rt::OnFailure uncount([&] { recordCount_ = record - 1; });
    writeHeader(true);
  }
  if (newRecord.held()) {
    newRecord.keep();
    locks_.insert(record, record);
  }
  return record;
}

// The header lock is taken at the first append and the count read under it; a new record is
// locked with the next few as one stretch (fewer lock calls) where no other user holds one of
// them, else alone.
uint32_t DbfTable::appendInBatch(const std::string& bytes) {
  if (!lockHeader()) return 0;
  const uint32_t record = recordCount_ + 1;
  if (shared_ && !fileLocked_ && record > appendLocked_) {
    // Many records at once, fewer where another user's lock lies among them, else this one.
    const uint64_t room = record <= kMaxRecords ? kMaxRecords - record + 1 : 1;
    uint32_t locked = 0;
    for (const uint32_t ahead : {kAppendLockAhead, kBatchLockBridge})
      if (locked == 0 && ahead <= room && file_.lock(kLockBase + record, ahead)) locked = ahead;
    if (locked == 0 && file_.lockWithin(kLockBase + record, 1)) locked = 1;
    if (locked == 0) return 0;
    appendLocked_ = record + locked - 1;
  }
  recordCount_ = record;
  staging_.stage(recordOffset(record)) = bytes;
  return record;
}

bool DbfTable::lockHeader() {
  if (batch_ == Batch::counted) return true;
  RangeLock header;
  if (shared_ && !(header = RangeLock(file_, kLockBase, 1)).held()) return false;
  refreshChecked();
  batchCount_ = recordCount_;
  batchSize_ = file_.size();
  batch_ = Batch::counted;
  header.keep();
  return true;
}

std::string DbfTable::headerBytes() const {
  rt::Date today = rt::Date::today();
  char h[7];
  h[0] = static_cast<char>(today.year() - 1900);
  h[1] = static_cast<char>(today.month());
  h[2] = static_cast<char>(today.day());
  put32(h + 3, recordCount_);
  return std::string(h, sizeof h);
}

// The date of the last update, and the record count with it (only under the header lock).
void DbfTable::writeHeader(bool withCount) {
  std::string h = headerBytes();
  file_.writeAt(1, h.data(), withCount ? 7 : 3);
  lastUpdate_ = rt::Date::today();
}

void DbfTable::beginBatch() {
  if (memo_) memo_->beginBatch();
  batch_ = Batch::open;
  staging_.clear();
  batchCount_ = refresh();
  keptLocks_ = locks_;
}

std::vector<StagedFile> DbfTable::staged() {
  std::vector<StagedFile> files;
  if (memo_) memo_->syncBatch();  // the texts the records name, on disk before them
  if (staging_.empty()) return files;
  if (recordCount_ > batchCount_ && batch_ == Batch::counted) {  // the count under the header lock
    staging_.stage(recordOffset(recordCount_ + 1)) = std::string(1, kEofMarker);
    staging_.stage(1) = headerBytes();
  }
  StagedFile& table =
      files.emplace_back(staging_.staged(batch_ == Batch::counted ? batchSize_ : file_.size()));
  table.onlyChanges = true;  // other programs write a record whole
  if (!shared_ || fileLocked_)
    table.held.emplace_back(headerSize_, table.originalSize);
  else
    for (const auto& [first, last] : locks_.ranges())
      table.held.emplace_back(recordOffset(first), recordOffset(last + 1));
  return files;
}

void DbfTable::endBatch(bool written) {
  if (written && !staging_.empty()) {
    lastUpdate_ = rt::Date::today();
    touched_ = true;
  }
  if (!written && batch_ == Batch::counted) recordCount_ = batchCount_;
  staging_.clear();
  // The record locks go in ranges around those held before the batch and not unlocked in it.
  uint32_t last = appendLocked_;
  last = std::max(last, locks_.last());
  uint32_t from = 1;
  for (const auto& [first, end] : keptLocks_.ranges()) {
    if (shared_ && !fileLocked_ && first > from) file_.unlock(kLockBase + from, first - from);
    from = end + 1;
  }
  if (shared_ && !fileLocked_ && last >= from) file_.unlock(kLockBase + from, last - from + 1);
  locks_ = std::move(keptLocks_);
  keptLocks_.clear();
  appendLocked_ = 0;
  if (headerLocked()) file_.unlock(kLockBase, 1);
  batch_ = Batch::none;
  uint64_t end =
      static_cast<uint64_t>(headerSize_) + static_cast<uint64_t>(recordCount_) * recordSize_;
  if (end > map_.size()) mapFile();
}

DbfTable::~DbfTable() {
  try {
    if (touched_ && !readOnly_) writeHeader(false);
  } catch (const rt::RuntimeError&) {
    // the records are written; only the date of the last update is lost
  }
  unlockAll();
  if (headerLocked()) file_.unlock(kLockBase, 1);
}

std::string DbfTable::blankRecord() const {
  return std::string(recordSize_, ' ');
}

rt::Value DbfTable::getField(const std::string& record, int field) const {
  const DbfField& f = fields_[field];
  std::string_view raw(record.data() + f.offset, f.info.length);
  switch (f.info.type) {
    case 'C':
      return rt::Value(std::string(raw));
    case 'N':
      return parseNumber(raw, f.info.decimals);
    case 'D':
      return rt::Value(dateOf(raw));
    case 'L':
      return rt::Value(logicOf(raw[0]));
    default:  // memo: the first block of its text, or blank
      return rt::Value(memo_ ? memo_->readField(raw) : std::string());
  }
}

bool DbfTable::appendText(const std::string& record, int field, std::string& out) const {
  switch (fields_[field].info.type) {
    case 'C':
      out += fieldBytes(record, field);
      return true;
    case 'M':
      out += getField(record, field).string();
      return true;
    default:
      return false;
  }
}

void DbfTable::appendValueImage(const std::string& record, std::string& out) const {
  size_t text = 0, textEnd = 0;  // character fields next to each other go as one
  for (size_t i = 0; i < fields_.size(); ++i) {
    const DbfField& f = fields_[i];
    if (f.info.type == 'C') {
      if (textEnd != static_cast<size_t>(f.offset)) text = static_cast<size_t>(f.offset);
      textEnd = static_cast<size_t>(f.offset + f.info.length);
      if (i + 1 < fields_.size() && fields_[i + 1].info.type == 'C') continue;
      out.append(record, text, textEnd - text);
      continue;
    }
    const std::string_view raw = fieldBytes(record, static_cast<int>(i));
    switch (f.info.type) {
      case 'N': {
        const double number = numberValue(raw, f.info.decimals) + 0.0;  // -0 is 0
        out.append(reinterpret_cast<const char*>(&number), sizeof number);
        break;
      }
      case 'D': {
        const rt::Date date = dateOf(raw);
        if (date.empty())
          out.append(8, ' ');
        else
          out += formatDate(date);
        break;
      }
      case 'L':
        out += logicOf(raw[0]) ? 'T' : 'F';
        break;
      default: {  // memo: its text, with its length first
        const std::string value = getField(record, static_cast<int>(i)).string();
        out += std::to_string(value.size()) + ':' + value;
        break;
      }
    }
  }
}

void DbfTable::putField(std::string& record, int field, const rt::Value& value) {
  const DbfField& f = fields_[field];
  char* out = record.data() + f.offset;
  size_t len = static_cast<size_t>(f.info.length);
  switch (f.info.type) {
    case 'C': {
      if (!value.isString()) badValue(rt::EG_DATATYPE, f);
      const std::string& s = value.string();
      std::memset(out, ' ', len);
      std::memcpy(out, s.data(), std::min(len, s.size()));
      return;
    }
    case 'N': {
      if (!value.isNumeric()) badValue(rt::EG_DATATYPE, f);
      const std::optional<std::string> text =
          rt::NumberFieldText(value, f.info.length, f.info.decimals);
      if (!text) badValue(rt::EG_DATAWIDTH, f);  // the field keeps its value
      std::memcpy(out, text->data(), len);
      return;
    }
    case 'D': {
      if (!value.isDate()) badValue(rt::EG_DATATYPE, f);
      std::memcpy(out, formatDate(value.date()).data(), 8);
      return;
    }
    case 'L':
      if (!value.isLogic()) badValue(rt::EG_DATATYPE, f);
      *out = value.logic() ? 'T' : 'F';
      return;
    default: {
      if (!value.isString()) badValue(rt::EG_DATATYPE, f);
      std::string block;
      if (!value.string().empty()) block = std::to_string(memo_->write(value.string()));
      std::memset(out, ' ', len);
      std::memcpy(out + len - block.size(), block.data(), block.size());
      return;
    }
  }
}

bool DbfTable::lockRecord(uint32_t record) {
  if (recordLocked(record)) return true;
  if (inBatch() && lockBridging(record)) return true;
  if (!file_.lock(kLockBase + record, 1)) return false;
  locks_.insert(record, record);
  return true;
}

// A batch that changes records a few apart locks the records between with the record, so that
// the kernel keeps one lock entry for the stretch (each lock call walks all the entries of the
// file); one that walks up the table so locks the next few records too, so that its next
// changes find them held without a call. False, nothing locked, when there is nothing to
// bridge or another user holds a record in between.
bool DbfTable::lockBridging(uint32_t record) {
  const uint32_t below = locks_.below(record), above = locks_.above(record);
  const bool walking = below > 0 && record - below <= kBatchLockBridge;
  const uint32_t from = walking ? below + 1 : record;
  const uint32_t to = above > 0 && above - record <= kBatchLockBridge ? above - 1 : record;
  const uint32_t ahead = walking && to == record
                             ? std::max(record, std::min(record + kBatchLockBridge, batchCount_))
                             : to;
  if (ahead > to && file_.lock(kLockBase + from, ahead - from + 1)) {
    locks_.insert(from, ahead);
    return true;
  }
  if (from == to || !file_.lock(kLockBase + from, to - from + 1)) return false;
  locks_.insert(from, to);
  return true;
}

void DbfTable::unlockRecord(uint32_t record) {
  if (inBatch()) {  // kept to the end of the batch
    keptLocks_.erase(record);
    return;
  }
  if (!locks_.erase(record)) return;
  file_.unlock(kLockBase + record, 1);
}

bool DbfTable::lockFile() {
  if (!shared_ || fileLocked_) return true;
  if (!inBatch()) unlockAll();
  fileLocked_ = file_.lock(kLockBase + 1, kFileLockLength);
  return fileLocked_;
}

void DbfTable::unlockRecords() {
  if (inBatch()) {
    keptLocks_.clear();
    return;
  }
  if (fileLocked_) {  // the file lock covers the records: unlocking one would open a hole
    locks_.clear();
    return;
  }
  for (const auto& [first, last] : locks_.ranges())
    file_.unlock(kLockBase + first, last - first + 1);
  locks_.clear();
}

void DbfTable::unlockAll() {
  unlockRecords();
  if (inBatch()) return;
  if (fileLocked_) file_.unlock(kLockBase + 1, kFileLockLength);
  fileLocked_ = false;
}

bool DbfTable::recordLocked(uint32_t record) const {
  return !shared_ || fileLocked_ || (record > batchCount_ && record <= appendLocked_) ||
         locks_.contains(record);
}

bool DbfTable::lockedAsAWhole() const {
  const std::optional<FileIo::Range> held = file_.heldElsewhere(kLockBase + 1, 1);
  const uint64_t end = kLockBase + 1 + kFileLockLength;
  return held && held->offset <= kLockBase + 1 &&
         (held->length == 0 || held->offset + held->length >= end);
}

void DbfTable::relock() {
  if (!shared_) return;
  if (headerLocked()) file_.lock(kLockBase, 1);
  if (fileLocked_) file_.lock(kLockBase + 1, kFileLockLength);
  for (const auto& [first, last] : locks_.ranges()) file_.lock(kLockBase + first, last - first + 1);
}

}  // namespace db
