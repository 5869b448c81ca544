// Downloads and uploads of one large file (300 MB; FTP_BENCH_MB sets another size) on
// loopback FTP servers, each road beside the curl command-line tool where it is installed:
// - downloads: the client window itself ("Receive File", offscreen), the main window's way
//   (CFtp::GetFile), curl;
// - uploads: the client window's "Send File", the back-up dialog's "Send File Only" (the main
//   window's upload), curl -T.
// Both servers log their commands, so the logins each road takes are counted.
// Counters: bytes a second, the times the window processed its events, the logins, the peak
// memory.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include "app/ftp_transfers.h"
#include "platform/gui/app.h"
#include "platform/gui/text_box.h"
#include "platform/net/ftp.h"
#include "platform/ole/zip_control.h"
#include "tests/support/ftp_server.h"
#include "transfer/bk_up_comp_plus.h"
#include "transfer/ftp_client/ftp_win.h"

namespace fs = std::filesystem;

namespace {

// The server option that logs every command into a file of that path (its folder made).
std::vector<std::string> logOption(const fs::path& log) {
  fs::create_directories(log.parent_path());
  return {"log=" + log.string()};
}

// A loopback server that logs every command, so its logins can be counted.
struct LoggedServer {
  // With a folder to make on the server.
  explicit LoggedServer(const fs::path& log, const std::string& folder = {})
      : log(log), server(logOption(log)) {
    if (!folder.empty()) fs::create_directories(server.root() / folder);
  }
  int64_t logins() const {
    std::ifstream in(log);
    int64_t count = 0;
    for (std::string line; std::getline(in, line);) count += line.starts_with("USER ") ? 1 : 0;
    return count;
  }
  std::string address() const { return server.host() + ":" + std::to_string(server.port()); }

  fs::path log;
  test::FtpServer server;
};

fs::path benchFolder() {
  return fs::temp_directory_path() / ("ftp_bench_" + std::to_string(::getpid()));
}

// The server downloads come from, holding the large file.
struct Served {
  Served() : logged(benchFolder() / "downloads.log") {
    const char* mb = std::getenv("FTP_BENCH_MB");
    size = static_cast<int64_t>(mb ? std::atoi(mb) : 300) << 20;
    std::ofstream file(server.root() / "big.bin", std::ios::binary);
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31);
    for (int64_t written = 0; written < size; written += static_cast<int64_t>(block.size()))
      file.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  ~Served() { fs::remove_all(local); }
  // The file to upload, of the same size, in the client window's folder and in the data
  // folder's "DnLoad\" (one file, two names).
  fs::path upload() {
    const fs::path work = local / "drive_c" / "Work" / "Middleton.zip";
    if (!fs::exists(work)) {
      fs::create_directories(work.parent_path());
      fs::copy_file(server.root() / "big.bin", work);
      fs::create_directories(dnLoad().parent_path());
      fs::create_hard_link(work, dnLoad());
    }
    return work;
  }
  fs::path dnLoad() const { return local / "drive_c" / "Taxes" / "DnLoad" / "Middleton.zip"; }
  net::FtpEndpoint endpoint() const {
    net::FtpEndpoint e;
    e.host = server.host();
    e.port = server.port();
    e.user = server.user();
    e.password = server.password();
    return e;
  }

  fs::path local = benchFolder();
  LoggedServer logged;
  const test::FtpServer& server = logged.server;
  int64_t size = 0;
};

Served& served() {
  static Served instance;
  return instance;
}

double peakMemoryMb();

// The server uploads go to.
LoggedServer& logged() {
  static LoggedServer instance(served().local / "uploads.log", "Vorna");
  return instance;
}

double peakMemoryMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The counters of a road's iterations (the bytes, its logins on the server it used, the peak
// memory), the file it made whole or the error.
void finishRoad(benchmark::State& state, const LoggedServer& server, int64_t loginsBefore,
                const fs::path& made, const char* notWhole) {
  std::error_code ec;
  if (static_cast<int64_t>(fs::file_size(made, ec)) != served().size) state.SkipWithError(notWhole);
  state.SetBytesProcessed(state.iterations() * served().size);
  state.counters["logins"] = benchmark::Counter(static_cast<double>(server.logins() - loginsBefore),
                                                benchmark::Counter::kAvgIterations);
  state.counters["peak_MB"] = peakMemoryMb();
}

void finishUpload(benchmark::State& state, int64_t loginsBefore, const fs::path& remote) {
  finishRoad(state, logged(), loginsBefore, remote, "the upload is not whole");
}

void finish(benchmark::State& state, int64_t loginsBefore, const fs::path& file) {
  finishRoad(state, served().logged, loginsBefore, file, "the download is not whole");
  std::error_code ec;
  fs::remove(file, ec);
}

// Writes out what the earlier benchmarks left in the page cache, so that each road starts
// from the same disk (the server writes every upload to disk).
void settleDisk() {
  ::sync();
}

// The program's folders under a folder of the benchmark's (drive C:, the program folder),
// offscreen.
void programFolders(const Served& s) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("TAXSYNC_ROOT", s.local.c_str(), 1);
  setenv("TAXSYNC_WORKDIR", (s.local / "program").c_str(), 1);
  fs::create_directories(s.local / "program");
  gui::ensureApplication();
}

// The client window over drive C: of a folder of the benchmark's, on a server; each iteration
// connects (one login, as curl's) and picks the file in its list of that side.
struct ClientWindow {
  ClientWindow(Served& s, const test::FtpServer& server) {
    programFolders(s);
    folder = s.local / "drive_c" / "Work";
    fs::create_directories(folder);
    fs::current_path(folder);
    win = std::make_unique<transfer::FtpWin>(nullptr);
    win->widget()->show();
    win->oDCFTPServer->TextValue(server.host() + ":" + std::to_string(server.port()));
    win->oDCFTPUser->TextValue(server.user());
    win->oDCFTPPassword->TextValue(server.password());
  }
  void reconnect() {
    win->FTPDisconnect();
    win->FTPConnect();
  }
  bool selectRemote(const std::string& name) {
    for (int n = 1; n <= win->oDCFileBox->topLevelItemCount(); ++n) {
      win->oDCFileBox->CurrentItemNo(n);
      if (win->CurrentRemoteFile() == name) return true;
    }
    return false;
  }
  bool selectLocal(const std::string& name) {
    transfer::MyListView& list = *win->oDCLocalBox;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
      if (std::get<std::string>(transfer::MyListView::Value(*list.topLevelItem(i), 0)) == name) {
        list.setCurrentItem(list.topLevelItem(i));
        return true;
      }
    return false;
  }

  fs::path folder;
  std::unique_ptr<transfer::FtpWin> win;
};

void BM_FtpWinReceive(benchmark::State& state) {
  Served& s = served();
  ClientWindow client(s, s.server);
  int64_t passes = 0;
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                   [&passes] { ++passes; });
  const int64_t logins = s.logged.logins();
  settleDisk();
  for (auto _ : state) {
    client.reconnect();
    if (!client.selectRemote("big.bin")) {
      state.SkipWithError("the window did not list big.bin");
      return;
    }
    client.win->FTPGetFile();
  }
  state.counters["event_passes"] =
      benchmark::Counter(static_cast<double>(passes), benchmark::Counter::kAvgIterations);
  finish(state, logins, client.folder / "big.bin");
}

void BM_CFtpGetFile(benchmark::State& state) {
  Served& s = served();
  const fs::path target = s.local / "getfile.bin";
  const int64_t logins = s.logged.logins();
  settleDisk();
  for (auto _ : state) {
    net::CFtp ftp;
    const auto e = s.endpoint();
    if (!ftp.ConnectRemote(e.host, e.user, e.password, e.port) ||
        !ftp.GetFile("/big.bin", target, {}, s.size)) {
      state.SkipWithError(ftp.ErrorMsg().c_str());
      return;
    }
  }
  finish(state, logins, target);
}

void BM_CurlTool(benchmark::State& state) {
  Served& s = served();
  if (std::system("command -v curl >/dev/null 2>&1") != 0) {
    state.SkipWithError("the curl command-line tool is not installed");
    return;
  }
  const fs::path target = s.local / "curl.bin";
  const auto e = s.endpoint();
  const std::string command = "curl -s -S --user '" + e.user + ":" + e.password + "' -o '" +
                              target.string() + "' 'ftp://" + e.host + ":" +
                              std::to_string(e.port) + "/big.bin'";
  const int64_t logins = s.logged.logins();
  settleDisk();
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("curl failed");
      return;
    }
  finish(state, logins, target);
}

void BM_CurlToolUpload(benchmark::State& state) {
  Served& s = served();
  if (std::system("command -v curl >/dev/null 2>&1") != 0) {
    state.SkipWithError("the curl command-line tool is not installed");
    return;
  }
  const test::FtpServer& server = logged().server;
  const std::string command = "curl -s -S --user '" + server.user() + ":" + server.password() +
                              "' -T '" + s.upload().string() + "' 'ftp://" + logged().address() +
                              "/Vorna/Curl.zip'";
  const int64_t logins = logged().logins();
  settleDisk();
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("curl failed");
      return;
    }
  finishUpload(state, logins, server.root() / "Vorna" / "Curl.zip");
}

// The client window's "Send File" of the file selected in its local list, into the folder it
// shows (the login folder), the remote list filled again after it.
void BM_FtpWinSendFile(benchmark::State& state) {
  Served& s = served();
  s.upload();
  ClientWindow client(s, logged().server);
  const int64_t logins = logged().logins();
  settleDisk();
  for (auto _ : state) {
    client.reconnect();
    if (!client.selectLocal("Middleton.zip")) {
      state.SkipWithError("the window did not list Middleton.zip");
      return;
    }
    client.win->FTPPutFile();
  }
  finishUpload(state, logins, logged().server.root() / "Middleton.zip");
}

// The back-up dialog's "Send File Only": the main window's upload into "/Vorna/".
void BM_BackUpDialogSend(benchmark::State& state) {
  Served& s = served();
  s.upload();
  programFolders(s);
  ole::writeZipControlStorage(s.local / "program");
  struct Owner : gui::Window, transfer::BackUpOwner, app::TransferOwner {
    explicit Owner(app::Settings settings)
        : gui::Window(nullptr, new QWidget), settings_(std::move(settings)) {}
    std::string TaxDbfPath() const override { return settings_.TaxDbfPath; }
    std::string TownName() const override { return settings_.TownName; }
    std::string ServerIP() const override { return settings_.ServerIP; }
    rt::Result<std::string> SendFtp() override {
      return app::FtpTransfers(settings_, *this).SendFtp();
    }
    void openMergeWin(const rt::ArrayRef&) override {}
    const gui::Window* window() const override { return this; }
    app::Settings settings_;
  };
  const test::FtpServer& server = logged().server;
  Owner owner({.TaxDbfPath = "C:\\Taxes\\",
               .TaxDriver = "DBFNTX",
               .TownName = "Middleton",
               .ServerIP = logged().address(),
               .PassWord = server.password(),
               .UserName = server.user()});
  int boxes = 0;
  const gui::BoxPresenter previous = gui::setBoxPresenter([&boxes](const gui::BoxRequest&) {
    ++boxes;
    return gui::BoxReplyOk;
  });
  const int64_t logins = logged().logins();
  settleDisk();
  for (auto _ : state) {
    transfer::BkUpCompPlus dialog(&owner, &owner);
    dialog.PushButton2();
  }
  gui::setBoxPresenter(previous);
  finishUpload(state, logins, server.root() / "Vorna" / "Middleton.zip");
}

BENCHMARK(BM_CurlTool)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FtpWinReceive)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CFtpGetFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CurlToolUpload)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FtpWinSendFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_BackUpDialogSend)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
