// A failed FTP or HTTP request leaves one error value: subsystem, method, the name involved,
// the request's code and text, which Error() and ErrorMsg() give as they always did.

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <optional>

#include "platform/net/ftp.h"
#include "platform/net/http.h"
#include "platform/rt/code_page.h"
#include "platform/rt/paths.h"
#include "tests/support/ftp_server.h"
#include "tests/support/temp_root.h"

namespace net {
namespace {

namespace fs = std::filesystem;

void expectError(const rt::Error& error, const char* subSystem, const char* operation,
                 const std::string& fileName, int code) {
  EXPECT_EQ(error.subSystem, subSystem);
  EXPECT_EQ(error.operation, operation);
  EXPECT_EQ(error.fileName, fileName);
  EXPECT_EQ(error.subCode, code);
  EXPECT_NE(error.genCode, 0);
  EXPECT_FALSE(error.description.empty());
}

TEST(NetError, FtpFailuresNameTheMethodAndTheFile) {
  test::FtpServer server;
  test::TempRoot local;
  local.write(server.root() / "Vorna" / "Town.zip", "12345");
  CFtp ftp;
  ASSERT_TRUE(ftp.ConnectRemote(server.host(), server.user(), server.password(), server.port()));
  EXPECT_EQ(ftp.LastError().genCode, 0);

  EXPECT_FALSE(ftp.GetFile("/Vorna/Missing.zip", local.path() / "Missing.zip"));
  expectError(ftp.LastError(), "FTP", "GetFile", "/Vorna/Missing.zip", CURLE_REMOTE_FILE_NOT_FOUND);
  EXPECT_EQ(ftp.Error(), ftp.LastError().subCode);
  EXPECT_EQ(&ftp.ErrorMsg(), &ftp.LastError().description);

  // A local file that cannot be made is named, not the remote one.
  const fs::path nowhere = local.path() / "no folder" / "Town.zip";
  EXPECT_FALSE(ftp.GetFile("/Vorna/Town.zip", nowhere));
  expectError(ftp.LastError(), "FTP", "GetFile", rt::windowsPath(nowhere), CURLE_WRITE_ERROR);

  EXPECT_FALSE(ftp.RenameFile("/Vorna/Gone.zip", "/Vorna/New.zip"));
  expectError(ftp.LastError(), "FTP", "RenameFile", "/Vorna/Gone.zip", CURLE_QUOTE_ERROR);

  EXPECT_TRUE(ftp.SetCurDir("/Vorna"));  // a success leaves no error
  EXPECT_EQ(ftp.LastError().genCode, 0);
  EXPECT_EQ(ftp.ErrorMsg(), "");

  CHttp http;
  EXPECT_EQ(http.GetDocument("ftp://" + server.host() + "/x"), "");
  expectError(http.LastError(), "HTTP", "GetDocument", "ftp://" + server.host() + "/x",
              CURLE_UNSUPPORTED_PROTOCOL);
  EXPECT_EQ(http.ErrorMsg(), http.LastError().description);
}

// A download of "/Vorna/Middleton.zip" (300,000 bytes) over an earlier copy in `folder`, in a
// child process that `setUp` first prepares: the session's error text, then the names the
// folder holds after the download, one a line; none where `setUp` could not be made.
std::optional<std::string> downloadInChild(const test::FtpServer& server, const fs::path& folder,
                                           const std::function<bool()>& setUp) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeEnds[0]);
    if (!setUp()) _exit(2);
    std::string told;
    {
      std::ofstream(folder / "Middleton.zip", std::ios::binary) << "earlier copy";
      CFtp ftp;
      if (ftp.ConnectRemote(server.host(), server.user(), server.password(), server.port()) &&
          !ftp.GetFile("/Vorna/Middleton.zip", folder / "Middleton.zip", {}, 300000))
        told = ftp.ErrorMsg();
      for (const auto& entry : fs::directory_iterator(folder))
        told += "\n" + entry.path().filename().string() + "=" + test::readFile(entry.path());
    }
    const bool sent =
        ::write(pipeEnds[1], told.data(), told.size()) == static_cast<ssize_t>(told.size());
    _exit(sent ? 0 : 3);
  }
  ::close(pipeEnds[1]);
  std::string told;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) told.append(buffer, n);
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 2) return std::nullopt;
  return told;
}

// A full drive and a file-size limit under a download: the box names the archive (never its
// working file), in the words the merge uses for them, and the earlier copy stays alone.
TEST(NetError, AFullDriveOrASizeLimitIsToldOfTheArchive) {
  test::FtpServer server;
  test::TempRoot local;
  local.write(server.root() / "Vorna" / "Middleton.zip", std::string(300000, 'm'));
  const fs::path folder = local.path() / "Merge";
  fs::create_directories(folder);
  const std::string archive = "Cannot write " + rt::windowsPath(folder / "Middleton.zip") + ": ";
  const std::string kept = "\nMiddleton.zip=earlier copy";

  const auto limited = downloadInChild(server, folder, [] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100000, RLIM_INFINITY};
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  });
  ASSERT_TRUE(limited.has_value());
  EXPECT_EQ(*limited, archive + "a file reached the size this system allows (" +
                          rt::systemErrorText(EFBIG) +
                          "); have the file-size limit raised, then download again" + kept);

  // A small drive of its own at the folder, seen by the child alone.
  const auto full = downloadInChild(server, folder, [&] {
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") == 0;
  });
  if (!full) GTEST_SKIP() << "no small drive can be mounted here (it needs root)";
  EXPECT_EQ(*full, archive + "its folder's drive is full (" + rt::systemErrorText(ENOSPC) +
                       "); free space on its folder's drive, then download again" + kept);
}

}  // namespace
}  // namespace net
