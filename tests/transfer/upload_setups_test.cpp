// The one upload against servers set up as an office's provider may set them up: an account
// that may not list its folder, one that may store over a file but neither rename nor
// delete, a disk that fills up, and what a killed upload left behind. Each logs in once.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/ftp.h"
#include "tests/support/ftp_server.h"
#include "tests/support/temp_root.h"
#include "tests/support/vsftpd_server.h"
#include "transfer/transfer_policy.h"

namespace {

namespace fs = std::filesystem;

const std::string kTarget = "/Vorna/Middleton.zip";

// A server as a provider sets it up: pyftpdlib with the account's rights, or vsftpd with lines
// of its config.
struct Provider {
  const char* name;
  bool vsftpd;
  std::vector<std::string> options;
};

// The server of one provider, its "/Vorna/" and its logins.
class Served {
 public:
  Served(const Provider& provider, const test::TempRoot& local)
      : log_(local.path() / ("commands-" + std::to_string(++count_) + ".log")) {
    if (provider.vsftpd) {
      vsftpd_ = std::make_unique<test::VsftpdServer>(provider.options);
      folder_ = vsftpd_->writableFolder("Vorna");
      return;
    }
    std::vector<std::string> options = provider.options;
    options.push_back("log=" + log_.string());
    pyftpd_ = std::make_unique<test::FtpServer>(options);
    folder_ = pyftpd_->root() / "Vorna";
    fs::create_directory(folder_);
  }

  const fs::path& folder() const { return folder_; }
  bool connect(net::CFtp& ftp) const {
    if (vsftpd_)
      return ftp.ConnectRemote(vsftpd_->host(), vsftpd_->user(), vsftpd_->password(),
                               vsftpd_->port());
    return ftp.ConnectRemote(pyftpd_->host(), pyftpd_->user(), pyftpd_->password(),
                             pyftpd_->port());
  }
  int logins() const {
    if (vsftpd_) return vsftpd_->logins();
    std::ifstream log(log_);
    int users = 0;
    for (std::string line; std::getline(log, line);) users += line.starts_with("USER ") ? 1 : 0;
    return users;
  }
  // The names in the folder.
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder_))
      found.insert(entry.path().filename().string());
    return found;
  }
  test::VsftpdServer* vsftpd() const { return vsftpd_.get(); }
  // A file of the account's own, as one it uploaded.
  void writeOwn(const std::string& name, const std::string& content) const {
    if (vsftpd_)
      vsftpd_->writeOwnFile(folder_ / name, content);
    else
      std::ofstream(folder_ / name, std::ios::binary) << content;
  }

 private:
  static inline int count_ = 0;
  fs::path log_;
  std::unique_ptr<test::FtpServer> pyftpd_;
  std::unique_ptr<test::VsftpdServer> vsftpd_;
  fs::path folder_;
};

// Uploads the local archive on a session of its own, as every road does.
rt::Result<std::string> upload(const Served& served, const fs::path& archive) {
  net::CFtp ftp;
  if (!served.connect(ftp)) return ftp.LastError();
  rt::Result<std::string> sent =
      transfer::UploadReplacing(transfer::RemoteFilesOf(ftp), archive, kTarget);
  ftp.CloseRemote();
  return sent;
}

std::string said(const rt::Result<std::string>& sent) {
  return sent.ok() ? sent.value() : sent.error().description;
}

class UploadSetups : public ::testing::Test {
 protected:
  UploadSetups() { transfer::SetRetryPause(std::chrono::milliseconds(10)); }
  test::TempRoot local;
};

// SIZE tells a working name's freedom and the old archive's presence where the account may not
// list: someone else's working file keeps its place. pyftpdlib refuses SIZE and MDTM to such an
// account as well: where the server tells nothing of a name, the upload stops with a box.
TEST_F(UploadSetups, AnAccountThatMayNotListGetsItsUploadWhereSizeAnswers) {
  const struct {
    Provider provider;
    bool sizeAnswers;
  } setups[] = {{{"vsftpd dirlist_enable=NO", true, {"dirlist_enable=NO"}}, true},
                {{"vsftpd LIST,NLST denied", true, {"cmds_denied=LIST,NLST"}}, true},
                {{"pyftpdlib eradfmwMT", false, {"perm=eradfmwMT"}}, false}};
  for (const auto& [provider, sizeAnswers] : setups) {
    SCOPED_TRACE(provider.name);
    const fs::path archive = local.write(local.path() / "Middleton.zip", "this week's");
    Served served(provider, local);
    served.writeOwn("Middleton.zip", "last week's");
    local.write(served.folder() / "Middleton.zip.tmp", "another session's");
    const rt::Result<std::string> sent = upload(served, archive);
    EXPECT_EQ(sent.ok(), sizeAnswers) << said(sent);
    EXPECT_EQ(test::readFile(served.folder() / "Middleton.zip"),
              sizeAnswers ? "this week's" : "last week's");
    EXPECT_EQ(test::readFile(served.folder() / "Middleton.zip.tmp"), "another session's");
    EXPECT_EQ(served.names(), (std::set<std::string>{"Middleton.zip", "Middleton.zip.tmp"}));
    if (!sizeAnswers) {
      EXPECT_EQ(said(sent),
                "The upload of Middleton.zip failed: the server did not say which working names "
                "for Middleton.zip are free in the folder /Vorna/: 550 Not enough privileges.");
    }
    EXPECT_EQ(served.logins(), 1);
  }
}

// The archive goes over its name once the working file holds it whole; the working file that
// the server will not delete is told, and the next upload takes its place again.
TEST_F(UploadSetups, AnAccountThatMayNeitherRenameNorDeleteGetsTheArchiveUnderItsName) {
  const Provider providers[] = {
      {"pyftpdlib elramwMT", false, {"perm=elramwMT"}},
      {"vsftpd RNFR,RNTO,DELE denied", true, {"cmds_denied=RNFR,RNTO,DELE"}},
      {"vsftpd RNTO,DELE denied", true, {"cmds_denied=RNTO,DELE"}}};
  for (const Provider& provider : providers) {
    SCOPED_TRACE(provider.name);
    Served served(provider, local);
    served.writeOwn("Middleton.zip", "last week's");
    for (const std::string week : {"this week's", "next week's"}) {
      const fs::path archive = local.write(local.path() / "Middleton.zip", week);
      const rt::Result<std::string> sent = upload(served, archive);
      ASSERT_TRUE(sent.ok()) << said(sent);
      EXPECT_EQ(test::readFile(served.folder() / "Middleton.zip"), week);
      EXPECT_NE(sent.value().find("its working file Middleton.zip.tmp stays on the server"),
                std::string::npos)
          << sent.value();
      EXPECT_EQ(served.names(), (std::set<std::string>{"Middleton.zip", "Middleton.zip.tmp"}));
    }
    EXPECT_EQ(served.logins(), 2);  // one an upload
  }
}

// A store that fails for want of room is not tried again: the old archive stays, and so
// does nothing of the upload's own.
TEST_F(UploadSetups, AFullDiskCostsOneLogin) {
  Served served({"vsftpd", true, {}}, local);
  if (!served.vsftpd()->smallDiskFolder("Full", 2 << 20))
    GTEST_SKIP() << "a tmpfs could not be mounted here (needs root)";
  const fs::path full = served.vsftpd()->root() / "Full";
  local.write(full / "Middleton.zip", "last week's");
  const fs::path archive = local.write(local.path() / "Middleton.zip", std::string(3 << 20, 'n'));
  net::CFtp ftp;
  ASSERT_TRUE(served.connect(ftp));
  const rt::Result<std::string> sent =
      transfer::UploadReplacing(transfer::RemoteFilesOf(ftp), archive, "/Full/Middleton.zip");
  ftp.CloseRemote();
  ASSERT_FALSE(sent.ok());
  EXPECT_NE(sent.error().description.find("451 Failure writing to local file."), std::string::npos)
      << sent.error().description;
  EXPECT_EQ(test::readFile(full / "Middleton.zip"), "last week's");
  EXPECT_FALSE(fs::exists(full / "Middleton.zip.tmp"));
  EXPECT_EQ(served.vsftpd()->logins(), 1) << served.vsftpd()->log();
}

// Waits (minutes at most) for a file to appear.
bool appears(const fs::path& file) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!fs::exists(file)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// An upload killed while the server takes its working file: the next upload of the archive
// removes that file (the program's own) first, and no other.
TEST_F(UploadSetups, WhatAKilledUploadLeftTheNextOneRemoves) {
  Served served({"vsftpd at 1 MB/s", true, {"anon_max_rate=1000000"}}, local);
  local.write(served.folder() / "Middleton.zip", "last week's");
  local.write(served.folder() / "Middleton.zip.1.tmp", "another session's");
  const fs::path archive = local.write(local.path() / "Middleton.zip", std::string(3 << 20, 'n'));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    (void)upload(served, archive);
    _exit(0);
  }
  const bool storing = appears(served.folder() / "Middleton.zip.tmp");
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  ASSERT_TRUE(storing) << "the killed upload never stored its working file";

  const rt::Result<std::string> sent = upload(served, archive);
  ASSERT_TRUE(sent.ok()) << said(sent);
  EXPECT_EQ(sent.value(), "");
  EXPECT_EQ(test::readFile(served.folder() / "Middleton.zip"), std::string(3 << 20, 'n'));
  EXPECT_EQ(served.names(), (std::set<std::string>{"Middleton.zip", "Middleton.zip.1.tmp"}));
  EXPECT_FALSE(fs::exists(local.path() / "Middleton.zip.uploading"));
}

// The note of the upload's own files names only working files of the archive in its folder on
// that server and account: whatever else it holds is left alone.
TEST_F(UploadSetups, ANoteNamesNothingButTheUploadsOwnWorkingFiles) {
  Served served({"pyftpdlib", false, {}}, local);
  const fs::path other = served.folder().parent_path() / "Other";
  const std::vector<std::string> others = {"Other.zip",           "Middleton.zip.x.tmp",
                                           "Middleton.zip.9.tmp", "Middleton.zip.1.tmp~",
                                           "xMiddleton.zip.tmp",  "Middleton.zip.3.tmp"};
  for (const std::string& name : others) local.write(served.folder() / name, "not its own");
  local.write(other / "Middleton.zip.tmp", "not its own");
  local.write(served.folder() / "Middleton.zip.2.tmp", "its own");
  net::CFtp probe;
  ASSERT_TRUE(served.connect(probe));
  const std::string account = transfer::RemoteFilesOf(probe).account;
  probe.CloseRemote();
  std::string note = "clerk@127.0.0.1:1\t/Vorna/Middleton.zip.3.tmp\n";  // another server's
  std::string kept = note;  // the lines it cannot act on, but a line with a line end inside
  for (const std::string path :
       {"/Vorna/Middleton.zip", "/Vorna/Other.zip", "/Vorna/Middleton.zip.x.tmp",
        "/Vorna/Middleton.zip.9.tmp", "/Vorna/Middleton.zip.1.tmp~", "/Vorna/xMiddleton.zip.tmp",
        "/Other/Middleton.zip.tmp", "/Vorna/../Other/Middleton.zip.tmp", "Middleton.zip.3.tmp",
        "/Vorna/Middleton.zip.2.tmp\rDELE /Vorna/Other.zip"}) {
    note += account + "\t" + path + "\n";
    if (path.find('\r') == std::string::npos) kept += account + "\t" + path + "\n";
  }
  note += account + "\t/Vorna/Middleton.zip.2.tmp\n";
  local.write(local.path() / "Middleton.zip.uploading", note);
  const fs::path archive = local.write(local.path() / "Middleton.zip", "this week's");

  const rt::Result<std::string> sent = upload(served, archive);
  ASSERT_TRUE(sent.ok()) << said(sent);
  EXPECT_EQ(test::readFile(served.folder() / "Middleton.zip"), "this week's");
  EXPECT_FALSE(fs::exists(served.folder() / "Middleton.zip.2.tmp"));
  for (const std::string& name : others)
    EXPECT_EQ(test::readFile(served.folder() / name), "not its own") << name;
  EXPECT_EQ(test::readFile(other / "Middleton.zip.tmp"), "not its own");
  // The lines it could not act on stay as they were.
  EXPECT_EQ(test::readFile(local.path() / "Middleton.zip.uploading"), kept);
}

// A working file an earlier upload left while the server holds no archive may be the only whole
// copy there: it stays until the new archive is up.
TEST_F(UploadSetups, AnEarlierUploadsOnlyCopyStaysTillTheNewOneIsUp) {
  Served served({"pyftpdlib, every store refused", false, {"reply=STOR:452 No room"}}, local);
  local.write(served.folder() / "Middleton.zip.tmp", "last week's, whole");
  net::CFtp probe;
  ASSERT_TRUE(served.connect(probe));
  local.write(local.path() / "Middleton.zip.uploading",
              transfer::RemoteFilesOf(probe).account + "\t/Vorna/Middleton.zip.tmp\n");
  probe.CloseRemote();
  const fs::path archive = local.write(local.path() / "Middleton.zip", "this week's");
  const rt::Result<std::string> sent = upload(served, archive);
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(test::readFile(served.folder() / "Middleton.zip.tmp"), "last week's, whole");
  EXPECT_EQ(served.names(), (std::set<std::string>{"Middleton.zip.tmp"}));
}

// Where every working name is taken by files that are not the upload's own, the box names them
// and says what to do.
TEST_F(UploadSetups, EveryWorkingNameTakenIsToldWithAWayOut) {
  Served served({"pyftpdlib", false, {}}, local);
  for (const char* name : {"Middleton.zip.tmp", "Middleton.zip.1.tmp", "Middleton.zip.2.tmp",
                           "Middleton.zip.3.tmp", "Middleton.zip.4.tmp"})
    local.write(served.folder() / name, "left by another");
  const fs::path archive = local.write(local.path() / "Middleton.zip", "this week's");
  const rt::Result<std::string> sent = upload(served, archive);
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(sent.error().description,
            "The upload of Middleton.zip failed: the server holds every working name for it in "
            "the folder /Vorna/: Middleton.zip.tmp, Middleton.zip.1.tmp, Middleton.zip.2.tmp, "
            "Middleton.zip.3.tmp, Middleton.zip.4.tmp. Remove those files from the server once "
            "no upload is writing them, then send again.");
}

}  // namespace
