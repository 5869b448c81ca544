// Downloads and uploads of one large file (300 MB; FTP_BENCH_MB sets another size) on
// loopback FTP servers, each road beside the curl command-line tool where it is installed:
// - downloads: the client window itself ("Receive File", offscreen), the main window's way
//   (CFtp::GetFile), curl;
// - uploads: the client window's "Send File", the back-up dialog's "Send File Only" (the main
//   window's upload), curl -T; on a server that logs its commands, so the logins an upload
//   takes are counted.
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

struct Served {
  Served() {
    const char* mb = std::getenv("FTP_BENCH_MB");
    size = static_cast<int64_t>(mb ? std::atoi(mb) : 300) << 20;
    std::ofstream file(server.root() / "big.bin", std::ios::binary);
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31);
    for (int64_t written = 0; written < size; written += static_cast<int64_t>(block.size()))
      file.write(block.data(), static_cast<std::streamsize>(block.size()));
    local = fs::temp_directory_path() / ("ftp_bench_" + std::to_string(::getpid()));
    fs::create_directories(local);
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

  test::FtpServer server;
  int64_t size = 0;
  fs::path local;
};

Served& served() {
  static Served instance;
  return instance;
}

double peakMemoryMb();

// The server uploads go to: it logs every command, so its logins can be counted.
struct Logged {
  Logged()
      : log(served().local / "commands.log"),
        server(std::vector<std::string>{"log=" + log.string()}) {
    fs::create_directories(server.root() / "Vorna");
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

Logged& logged() {
  static Logged instance;
  return instance;
}

// The logins of the benchmark's iterations, and the upload that must be whole on the server.
void finishUpload(benchmark::State& state, int64_t loginsBefore, const fs::path& remote) {
  std::error_code ec;
  if (static_cast<int64_t>(fs::file_size(remote, ec)) != served().size)
    state.SkipWithError("the upload is not whole");
  state.SetBytesProcessed(state.iterations() * served().size);
  state.counters["logins"] = benchmark::Counter(
      static_cast<double>(logged().logins() - loginsBefore), benchmark::Counter::kAvgIterations);
  state.counters["peak_MB"] = peakMemoryMb();
}

double peakMemoryMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void finish(benchmark::State& state, const fs::path& file) {
  std::error_code ec;
  if (static_cast<int64_t>(fs::file_size(file, ec)) != served().size)
    state.SkipWithError("the download is not whole");
  fs::remove(file, ec);
  state.SetBytesProcessed(state.iterations() * served().size);
  state.counters["peak_MB"] = peakMemoryMb();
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

// The client window over drive C: of a folder of the benchmark's, connected to a server, with
// the file of that name selected in its list of that side.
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
  if (!client.selectRemote("big.bin")) {
    state.SkipWithError("the window did not list big.bin");
    return;
  }
  int64_t passes = 0;
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                   [&passes] { ++passes; });
  settleDisk();
  for (auto _ : state) client.win->FTPGetFile();
  state.counters["event_passes"] =
      benchmark::Counter(static_cast<double>(passes), benchmark::Counter::kAvgIterations);
  finish(state, client.folder / "big.bin");
}

void BM_CFtpGetFile(benchmark::State& state) {
  Served& s = served();
  const fs::path target = s.local / "getfile.bin";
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
  finish(state, target);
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
  settleDisk();
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("curl failed");
      return;
    }
  finish(state, target);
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
  if (!client.selectLocal("Middleton.zip")) {
    state.SkipWithError("the window did not list Middleton.zip");
    return;
  }
  const int64_t logins = logged().logins();
  settleDisk();
  for (auto _ : state) client.win->FTPPutFile();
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
    rt::Result<> SendFtp() override { return app::FtpTransfers(settings_, *this).SendFtp(); }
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
