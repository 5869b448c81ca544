/*
 * Exercises FtpStream against the scripted FTP server: opening a remote file for reading or
 * writing, moving it in blocks, finishing on Close, and failing on a missing file, a refused
 * upload, a wrong password, a cancel from the idle function or a server that goes away. Each test
 * gets a fresh server from the fixture, and tests may replace or reset it. Every open goes through
 * take, which records the error's code and text for the checks that follow.
 */
#include "platform/net/ftp_stream.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "tests/support/ftp_server.h"
#include "tests/support/temp_root.h"

namespace net {
namespace {

namespace fs = std::filesystem;

class FtpStreamTest : public ::testing::Test {
 protected:
  FtpEndpoint endpoint() const {
    return {server->host(), server->port(), server->user(), server->password(), "", true, {}};
  }
  std::unique_ptr<FtpStream> open(const std::string& path, FtpAccess access) {
    return take(FtpStream::Open(endpoint(), path, access));
  }
  // The opened file; the error's code and text stay for the checks.
  std::unique_ptr<FtpStream> take(rt::Result<std::unique_ptr<FtpStream>> opened) {
    // The error is read even when the open succeeded; ReadsWholeBlocksUntilTheEnd expects its code
    // then to be 0.
    error = opened.error().subCode;
    errorText = opened.error().description;
    return opened.ok() ? std::move(opened).value() : nullptr;
  }
  // The block sizes of reading the whole file 2,500 bytes at a time, the last one included.
  std::vector<long> readBlocks(FtpStream& file, std::string& bytes) {
    std::vector<long> blocks;
    char buffer[2500];
    // Starting at 2500 makes the loop run at least once; it stops at the first short block, so a
    // 5000-byte file gives 2500, 2500, 0 and an empty file gives only 0. A -1 also ends the loop
    // and is recorded without appending anything.
    long n = 2500;
    while (n == 2500) {
      n = file.Read(buffer, sizeof buffer);
      blocks.push_back(n);
      if (n > 0) bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return blocks;
  }

  test::TempRoot local;
  // Created anew for each test; TheIdleFunctionCanEndAWaitingTransfer swaps in a "trickle" server
  // and AServerThatGoesAwayFailsTheTransfer resets it.
  std::unique_ptr<test::FtpServer> server = std::make_unique<test::FtpServer>();
  int error = -1;
  std::string errorText;
};

TEST_F(FtpStreamTest, ReadsWholeBlocksUntilTheEnd) {
  std::string content;
  // i * 13 taken as a char repeats every 256 bytes, and 2500 is no multiple of 256, so the two
  // blocks differ and a swapped or repeated block fails the comparison.
  for (int i = 0; i < 5000; ++i) content += static_cast<char>(i * 13);
  local.write(server->root() / "five.bin", content);
  local.write(server->root() / "sub dir" / "empty.bin", "");

  auto file = open("/five.bin", FtpAccess::Read);
  ASSERT_TRUE(file) << errorText;
  EXPECT_EQ(error, 0);
  std::string bytes;
  EXPECT_EQ(readBlocks(*file, bytes), (std::vector<long>{2500, 2500, 0}));
  EXPECT_EQ(bytes, content);
  EXPECT_TRUE(file->Close());

  auto empty = open("/sub dir/empty.bin", FtpAccess::Read);
  ASSERT_TRUE(empty) << errorText;
  // bytes still holds the first file's content; an empty read appends nothing, so only the block
  // list is checked here.
  EXPECT_EQ(readBlocks(*empty, bytes), (std::vector<long>{0}));
  EXPECT_TRUE(empty->Close());
}

TEST_F(FtpStreamTest, OpenFailsForMissingFilesRefusedUploadsAndBadLogins) {
  EXPECT_FALSE(open("/missing.bin", FtpAccess::Read));
  EXPECT_EQ(error, CURLE_REMOTE_FILE_NOT_FOUND);
  EXPECT_FALSE(errorText.empty());

  // The upload into a folder that does not exist must fail without the folder being made on the
  // server.
  EXPECT_FALSE(open("/nowhere/new.bin", FtpAccess::Write));
  EXPECT_NE(error, 0);
  EXPECT_FALSE(fs::exists(server->root() / "nowhere"));

  FtpEndpoint wrong = endpoint();
  wrong.password = "wrong";
  EXPECT_FALSE(take(FtpStream::Open(wrong, "/x", FtpAccess::Read)));
  EXPECT_EQ(error, CURLE_LOGIN_DENIED);
}

TEST_F(FtpStreamTest, WritesBlocksAndFinishesOnClose) {
  auto file = open("/sent.bin", FtpAccess::Write);
  ASSERT_TRUE(file) << errorText;
  const std::string block(2500, 'a'), rest(1000, 'b');
  EXPECT_TRUE(file->Write(block.data(), block.size()));
  EXPECT_TRUE(file->Write(block.data(), block.size()));
  EXPECT_TRUE(file->Write(rest.data(), rest.size()));
  EXPECT_TRUE(file->Close()) << file->ErrorMsg();
  EXPECT_EQ(test::readFile(server->root() / "sent.bin"), block + block + rest);

  auto empty = open("/empty.bin", FtpAccess::Write);
  ASSERT_TRUE(empty) << errorText;
  EXPECT_TRUE(empty->Close());
  EXPECT_EQ(fs::file_size(server->root() / "empty.bin"), 0u);
}

// However far the reader falls behind, the stream holds a bounded number of bytes: the
// server waits for the reader.
TEST_F(FtpStreamTest, HoldsABoundedNumberOfBytesWhateverTheFileSize) {
  std::string content(24 << 20, 'x');
  // Every 4096th byte carries its page number (i >> 12, wrapping at 256 pages as a char), so a
  // lost or repeated page shows in the final comparison.
  for (std::size_t i = 0; i < content.size(); i += 4096) content[i] = static_cast<char>(i >> 12);
  local.write(server->root() / "big.bin", content);
  auto file = open("/big.bin", FtpAccess::Read);
  ASSERT_TRUE(file) << errorText;
  // A read larger than what the stream holds still gets all it asks for.
  std::string bytes(1 << 20, '\0');
  ASSERT_EQ(file->Read(bytes.data(), bytes.size()), 1 << 20);
  std::size_t mostHeld = 0;
  char buffer[2500];
  for (long n = 2500; n == 2500;) {
    n = file->Read(buffer, sizeof buffer);
    ASSERT_GE(n, 0) << file->ErrorMsg();
    bytes.append(buffer, static_cast<std::size_t>(n));
    mostHeld = std::max(mostHeld, file->Held());
  }
  EXPECT_TRUE(bytes == content);
  // The stream may hold kHeld bytes plus one more chunk from curl's write callback, which delivers
  // at most CURL_MAX_WRITE_SIZE at a time.
  EXPECT_LE(mostHeld, FtpStream::kHeld + CURL_MAX_WRITE_SIZE);
  EXPECT_TRUE(file->Close());
}

// The idle function runs while the stream waits; returning false ends the transfer.
TEST_F(FtpStreamTest, TheIdleFunctionCanEndAWaitingTransfer) {
  server = std::make_unique<test::FtpServer>(std::vector<std::string>{"trickle"});
  local.write(server->root() / "slow.bin", std::string(5000, 's'));
  int calls = 0;
  auto file =
      take(FtpStream::Open(endpoint(), "/slow.bin", FtpAccess::Read, [&] { return ++calls < 5; }));
  if (file) {  // the first bytes may arrive before the fifth call
    char buffer[2500];
    EXPECT_EQ(file->Read(buffer, sizeof buffer), -1);
    EXPECT_EQ(file->ErrorMsg(), "Transfer cancelled");
  } else {
    EXPECT_EQ(errorText, "Transfer cancelled");
  }
  // Once the function has returned false it is not called again.
  EXPECT_EQ(calls, 5);
}

TEST_F(FtpStreamTest, AServerThatGoesAwayFailsTheTransfer) {
  local.write(server->root() / "big.bin", std::string(64 << 20, 'x'));
  auto file = open("/big.bin", FtpAccess::Read);
  ASSERT_TRUE(file) << errorText;
  char buffer[2500];
  ASSERT_EQ(file->Read(buffer, sizeof buffer), 2500);
  server.reset();  // the server process ends, its connections drop
  long n = 2500;
  while (n == 2500) n = file->Read(buffer, sizeof buffer);
  EXPECT_EQ(n, -1);
  EXPECT_NE(file->Error(), 0);
  EXPECT_FALSE(file->Close());
}

}  // namespace
}  // namespace net
