// Downloads of one large file (300 MB; FTP_BENCH_MB sets another size) from a loopback FTP
// server: the client window itself ("Receive File", offscreen), the main window's way
// (CFtp::GetFile), and the curl command-line tool for comparison where it is installed.
// Counters: bytes a second, the times the window processed its events, the peak memory.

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

#include "platform/gui/app.h"
#include "platform/net/ftp.h"
#include "tests/support/ftp_server.h"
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

// The client window over drive C: of a folder of the benchmark's, connected, with the file
// selected in its remote list.
struct ClientWindow {
  explicit ClientWindow(Served& s) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TAXSYNC_ROOT", s.local.c_str(), 1);
    folder = s.local / "drive_c" / "Work";
    fs::create_directories(folder);
    fs::current_path(folder);
    gui::ensureApplication();
    win = std::make_unique<transfer::FtpWin>(nullptr);
    win->widget()->show();
    win->oDCFTPServer->TextValue(s.server.host() + ":" + std::to_string(s.server.port()));
    win->oDCFTPUser->TextValue(s.server.user());
    win->oDCFTPPassword->TextValue(s.server.password());
    win->FTPConnect();
    for (int n = 1; n <= win->oDCFileBox->topLevelItemCount() && win->CurrentRemoteFile().empty();
         ++n)
      win->oDCFileBox->CurrentItemNo(n);
  }

  fs::path folder;
  std::unique_ptr<transfer::FtpWin> win;
};

void BM_FtpWinReceive(benchmark::State& state) {
  Served& s = served();
  ClientWindow client(s);
  if (client.win->CurrentRemoteFile() != "big.bin") {
    state.SkipWithError("the window did not list big.bin");
    return;
  }
  int64_t passes = 0;
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                   [&passes] { ++passes; });
  for (auto _ : state) client.win->FTPGetFile();
  state.counters["event_passes"] =
      benchmark::Counter(static_cast<double>(passes), benchmark::Counter::kAvgIterations);
  finish(state, client.folder / "big.bin");
}

void BM_CFtpGetFile(benchmark::State& state) {
  Served& s = served();
  const fs::path target = s.local / "getfile.bin";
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
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("curl failed");
      return;
    }
  finish(state, target);
}

BENCHMARK(BM_CurlTool)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FtpWinReceive)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CFtpGetFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
