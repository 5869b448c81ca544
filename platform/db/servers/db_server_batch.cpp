// The table server's record and file locks and its write batches.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/db/formats/dbf_table.h"
#include "platform/db/formats/memo_file.h"
#include "platform/db/formats/ntx_index.h"
#include "platform/db/servers/db_server.h"
#include "platform/db/servers/db_server_detail.h"
#include "platform/db/write_path/pager.h"
#include "platform/rt/error.h"
#include "platform/rt/scope_guards.h"

namespace db {
namespace {

std::atomic<std::chrono::milliseconds::rep> batchTurn{kBatchTurn.count()};

}  // namespace

std::chrono::milliseconds SetBatchTurn(std::chrono::milliseconds turn) {
  return std::chrono::milliseconds(batchTurn.exchange(turn.count()));
}

// ---- locks

bool DbServer::LockCurrentRecord() {
  requireOpen("LockCurrentRecord");
  if (eof_) return false;
  return RLock(recNo_);
}

bool DbServer::RLock(int32_t target) {
  requireOpen("RLock");
  if (target < 1) return false;
  if (!table_->lockRecord(static_cast<uint32_t>(target))) return false;
  if (autoLock_ == static_cast<uint32_t>(target)) autoLock_ = 0;  // held on purpose now
  if (target == recNo_ && !dirty_) loaded_ = false;               // read what the last holder wrote
  return true;
}

bool DbServer::FLock() {
  requireOpen("FLock");
  flushRecord();
  if (!table_->lockFile()) return false;
  if (!dirty_) loaded_ = false;
  return true;
}

bool DbServer::LockedAsAWhole() const {
  return table_ && table_->lockedAsAWhole();
}

bool DbServer::Unlock() {
  requireOpen("Unlock");
  flushRecord();
  if (InBatch())
    table_->unlockRecords();
  else
    table_->unlockAll();
  return true;
}

// ---- write batches

bool DbServer::InBatch() const {
  return pager_ && pager_->state() == Pager::State::Open;
}

bool DbServer::BatchDue() const {
  return InBatch() && std::chrono::steady_clock::now() - batchStart_ >=
                          std::chrono::milliseconds(batchTurn.load());
}

// Recovers the journal a writer left when it died, or our own written batch's left, through
// our own descriptors; the locks the recovery took over ours are taken again and the caches
// discarded.
void DbServer::recoverJournal() {
  auto held = [this](const std::filesystem::path& path) -> FileIo* {
    auto same = [&](const std::string& open) {
      std::error_code error;
      return std::filesystem::equivalent(path, open, error);
    };
    if (same(table_->path())) return &table_->file();
    if (table_->memo() && same(table_->memo()->path())) return &table_->memo()->file();
    for (auto& index : indexes_)
      if (same(index->path())) return &index->file();
    return nullptr;
  };
  try {
    std::vector<std::string> named = indexNames_;
    for (auto& index : indexes_)
      named.push_back(std::filesystem::path(index->path()).filename().string());
    if (!Pager::recover(table_->path(), held, named)) return;
  } catch (...) {
    table_->relock();
    throw;
  }
  table_->relock();
  table_->refresh();
  for (auto& index : indexes_) index->reload();
  loaded_ = synced_ = false;
}

bool DbServer::BeginBatch() {
  requireOpen("BeginBatch");
  if (pager_->state() == Pager::State::Failed)
    return fail(detail::serverError(rt::EG_WRITE, pager_->failure()), "DbServer:BeginBatch");
  requireWritable("BeginBatch");
  if (InBatch()) return true;
  flushRecord();
  try {
    recoverJournal();
  } catch (const rt::RuntimeError& e) {
    rt::Error error = e.error();
    if (error.genCode == rt::EG_LOCK) error.description = "Locked by another user";
    return fail(std::move(error), "DbServer:BeginBatch");
  }
  if (!Settle()) return false;
  openBatch();
  if (!dirty_) loaded_ = false;  // read the record again
  synced_ = false;
  return true;
}

// The pager's batch, and the table's and its indexes' staging for it: a batch of BeginBatch or
// of settling, ended by EndBatch or AbortBatch.
void DbServer::openBatch() {
  pager_->begin();
  const rt::OnFailure idle([this] { pager_->abort(); });
  table_->beginBatch();
  for (auto& index : indexes_) index->beginStaging();
  batchStart_ = std::chrono::steady_clock::now();
}

bool DbServer::EndBatch() {
  requireOpen("EndBatch");
  if (!InBatch()) return true;
  bool written = true;
  try {
    flushRecord();
    std::vector<StagedFile> files = table_->staged();
    for (auto& index : indexes_) files.push_back(index->staged());
    pager_->commit(table_->file(), std::move(files));
    if (pager_->notice()) {  // written: told, not failed
      rt::Error notice = *pager_->notice();
      notice.operation = "DbServer:EndBatch";
      LastError(std::move(notice));
    }
  } catch (const rt::RuntimeError& e) {
    written = false;
    pager_->abort();
    fail(cutShort(e.error()), "DbServer:EndBatch");
  }
  closeBatch(written);
  return written;
}

// A batch not written because another program cut a file short: for the table, the error of a
// table shorter than its header's records, where it is; for an index, in use where another
// program is rewriting it.
rt::Error DbServer::cutShort(const rt::Error& error) {
  std::error_code differs;
  if (error.genCode != rt::EG_CORRUPTION) return error;
  for (auto& index : indexes_)
    if (std::filesystem::equivalent(error.fileName, index->path(), differs))
      return index->whyCutShort(error);
  if (!std::filesystem::equivalent(error.fileName, table_->path(), differs)) return error;
  try {
    table_->refreshChecked();
  } catch (const rt::RuntimeError& e) {
    return e.error();
  }
  return error;
}

void DbServer::AbortBatch() {
  requireOpen("AbortBatch");
  if (!InBatch()) return;
  pager_->abort();
  closeBatch(false);
}

bool DbServer::LockAppends() {
  requireOpen("LockAppends");
  if (!InBatch())
    return fail(detail::serverError(rt::EG_ARG, "No batch is open"), "DbServer:LockAppends");
  try {
    if (table_->lockHeader()) return true;
  } catch (const rt::RuntimeError& e) {
    return fail(detail::namingFile(e.error(), table_->path()), "DbServer:LockAppends");
  }
  return fail(detail::serverError(rt::EG_APPENDLOCK, "Append lock refused", table_->path()),
              "DbServer:LockAppends");
}

// After the pager's batch has ended: keeps what it wrote or drops what it staged, with the record
// buffer; releases the batch's locks.
void DbServer::closeBatch(bool written) {
  table_->endBatch(written);
  for (auto& index : indexes_) index->endStaging(written);
  if (!written) {
    dirty_ = appended_ = false;
    loaded_ = synced_ = false;
    autoLock_ = 0;
    if (recNo_ > static_cast<int32_t>(table_->recordCount())) positionEof();
  }
}

}  // namespace db
