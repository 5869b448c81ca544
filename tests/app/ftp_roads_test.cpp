// Every road that moves the town archive, against the scripted loopback server failing each
// step each way. One table of server behaviours, run on each road and checked the same way:
// the earlier copies (local and on the server) stay unless the road reports success, no
// success is reported over a failure, every box of a failure names the file and the action
// in the program's words, and the server's log shows no command on a file the road did not
// make.
//
// A road is a function that runs it through its real window or dialog (offscreen) against a
// server and tells what the user was told.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <ranges>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/ftp_transfers.h"
#include "platform/ole/zip_control.h"
#include "platform/rt/secret.h"
#include "tests/support/ftp_server.h"
#include "tests/support/gui/box_recorder.h"
#include "tests/support/temp_root.h"
#include "tests/support/vsftpd_server.h"
#include "transfer/bk_up_comp_plus.h"
#include "transfer/ftp_client/ftp_win.h"
#include "transfer/ftp_client/zq_ftp_win.h"
#include "transfer/transfer_policy.h"

namespace {

namespace fs = std::filesystem;

const std::string kTown = "Middleton";
const std::string kArchive = kTown + ".zip";
const std::string kNew(300000, 'n');          // the archive the road moves
const std::string kOld = "the earlier copy";  // what the far side held before
const std::string kForeign = "another session's file";

// A server behaviour: the step it fails and how.
struct Case {
  const char* name;
  std::vector<std::string> options;  // hostile_ftp_server.py's, or lines of vsftpd.conf
  bool everyRoadGetsThrough = false;
  std::vector<std::string> foreignFiles{};  // in the road's folder before the road runs
  std::string appears{};                    // a file that appears in the road's folder
  // The command the server fails (a road that sends such commands must reach it), and the
  // name it fails for ("": any).
  std::string step{};
  std::string stepName{};
  std::vector<std::string> elsewhere{};  // others' files, from the root, outside the folder
  bool oneLogin = false;  // a refusal, which keeps the session: one login on every road
  bool onVsftpd = false;  // runs on vsftpd
  bool uploadsGetThrough = false;
};

const std::string kWorking = kArchive + ".tmp";
const std::string k421 = "421 Service not available";

// {folder} in an option is the road's server folder.
const Case kCases[] = {
    {"USER 421", {"reply=USER:421 Service not available"}, false, {}, {}, "USER"},
    {"USER 530", {"reply=USER:530 Not logged in"}, false, {}, {}, "USER"},
    {"PASS 530", {"reply=PASS:530 Login incorrect."}, false, {}, {}, "PASS"},
    {"PASS 421", {"reply=PASS:421 Service not available"}, false, {}, {}, "PASS"},
    {"PWD 550", {"reply=PWD:550 No current folder"}, false, {}, {}, "PWD"},
    {"PWD 421", {"reply=PWD:421 Service not available"}, false, {}, {}, "PWD"},
    {"TYPE 504", {"reply=TYPE:504 Type not implemented"}, false, {}, {}, "TYPE"},
    {"TYPE 421 once", {"once=TYPE:421 Service not available"}, false, {}, {}, "TYPE"},
    {"EPSV and PASV 425",
     {"no-epsv", "reply=PASV:425 Can't open data connection"},
     false,
     {},
     {},
     "PASV"},
    {"EPSV 421", {"reply=EPSV:421 Service not available"}, false, {}, {}, "EPSV"},
    {"LIST 450 once", {"once=LIST:450 Folder busy"}, true, {}, {}, "LIST"},
    {"LIST 421 once", {"once=LIST:421 Service not available"}, true, {}, {}, "LIST"},
    {"LIST 550", {"reply=LIST:550 No listing"}, false, {}, {}, "LIST"},
    {"SIZE missing", {"no-size"}, true, {}, {}, "SIZE"},
    {"SIZE wrong", {"wrong-size"}, false, {}, {}, "SIZE"},
    {"SIZE 421 once", {"once=SIZE:421 Service not available"}, false, {}, {}, "SIZE"},
    {"STOR 452", {"reply=STOR:452 Insufficient storage space"}, false, {}, {}, "STOR"},
    {"STOR 553", {"reply=STOR:553 Not allowed"}, false, {}, {}, "STOR"},
    {"STOR 450 once", {"once=STOR:450 File busy"}, true, {}, {}, "STOR"},
    {"STOR 421 once", {"once=STOR:421 Service not available"}, true, {}, {}, "STOR"},
    {"STOR dropped mid-data", {"drop-store"}, false, {}, {}, "STOR"},
    {"STOR short, answered 226", {"short-store"}, false, {}, {}, "STOR"},
    {"RETR 550", {"reply=RETR:550 No such file"}, false, {}, {}, "RETR"},
    {"RETR 450 once", {"once=RETR:450 File busy"}, true, {}, {}, "RETR"},
    {"RETR 421 once", {"once=RETR:421 Service not available"}, true, {}, {}, "RETR"},
    {"RETR dropped mid-data", {"drop=" + kArchive}, false, {}, {}, "RETR"},
    {"RETR short", {"short=" + kArchive}, false, {}, {}, "RETR"},
    {"RNFR 550", {"reply=RNFR:550 Not allowed"}, true, {}, {}, "RNFR"},
    {"RNFR 421 once", {"once=RNFR:421 Service not available"}, true, {}, {}, "RNFR"},
    {"RNTO 553", {"reply=RNTO:553 Rename not allowed over an existing file"}, true, {}, {}, "RNTO"},
    {"RNTO 450 once", {"once=RNTO:450 Busy"}, true, {}, {}, "RNTO"},
    {"no rename onto a file", {"no-replace"}, true, {}, {}, "DELE", kArchive},
    // Stored over its name: the working file, which the server keeps, is told.
    {"DELE 550, no rename onto a file",
     {"no-replace", "reply=DELE:550 Not allowed"},
     true,
     {},
     {},
     "DELE",
     kArchive},
    {"DELE 421, no rename onto a file",
     {"no-replace", "reply=DELE:421 Service not available"},
     false,
     {},
     {},
     "DELE",
     kArchive},
    {"a file appears after the listing",
     {"appear=LIST:{folder}/" + kArchive + ".tmp"},
     true,
     {},
     kArchive + ".tmp",
     "LIST"},
    {"a file appears at a refused store",
     {"once=STOR:450 File busy", "appear=STOR:{folder}/" + kArchive + ".tmp"},
     true,
     {},
     kArchive + ".tmp",
     "STOR"},
    {"names in other cases", {"fold-case"}, true, {"MIDDLETON.ZIP.TMP"}},
    // Checks the server gives no answer to: a name it neither has nor lacks is taken.
    {"SIZE 421 for a hidden working name",
     {"hide=" + kWorking, "when=SIZE,name=" + kWorking + ":" + k421},
     true,
     {kWorking},
     {},
     "SIZE",
     kWorking},
    {"SIZE 450 for a hidden working name",
     {"hide=" + kWorking, "when=SIZE,name=" + kWorking + ":450 Busy"},
     true,
     {kWorking},
     {},
     "SIZE",
     kWorking},
    {"LIST 421 once, a hidden working name",
     {"hide=" + kWorking, "once=LIST:" + k421},
     true,
     {kWorking},
     {},
     "LIST"},
    {"SIZE 421 once after the store",
     {"when=SIZE,after=STOR,times=1:" + k421},
     true,
     {},
     {},
     "SIZE",
     kWorking},
    {"SIZE missing and no rename onto a file",
     {"no-size", "no-replace"},
     true,
     {},
     {},
     "DELE",
     kArchive},
    {"SIZE 421 once for the archive, no rename onto a file",
     {"no-replace", "when=SIZE,name=" + kArchive + ",times=1:" + k421},
     true,
     {},
     {},
     "SIZE",
     kArchive},
    {"PWD 421 once", {"once=PWD:" + k421}, false, {}, {}, "PWD"},
    {"PWD without a folder",
     {"reply=PWD:257 \"\" is current"},
     false,
     {},
     {},
     "PWD",
     {},
     {"/" + kArchive}},
    {"the login folder a link to the folder",
     {"alias=/home/demo:{folder}", "home=/home/demo"},
     true,
     {},
     {},
     "PWD"},
    // The removal of the upload's own working file.
    {"STOR dropped once, its removal refused twice",
     {"drop-store=1", "when=DELE,name=" + kWorking + ",times=2:450 File busy"},
     true,
     {},
     {},
     "DELE",
     kWorking},
    {"STOR dropped, its removal refused",
     {"drop-store", "when=DELE,name=" + kWorking + ":450 File busy"},
     false,
     {},
     {},
     "DELE",
     kWorking},
    // Replies lost after the step was carried out.
    {"STOR reply lost", {"when=STOR,times=1:lost"}, true, {}, {}, "STOR"},
    {"RNTO reply lost", {"when=RNTO,times=1:lost"}, true, {}, {}, "RNTO"},
    {"DELE reply lost, no rename onto a file",
     {"no-replace", "when=DELE,times=1:lost"},
     true,
     {},
     {},
     "DELE",
     kArchive},
    {"DELE reply lost, no rename onto a file, the archive's check 421 after it",
     {"no-replace", "when=DELE,times=1:lost",
      "when2=SIZE,name=" + kArchive + ",after=DELE:" + k421},
     true,
     {},
     {},
     "DELE",
     kArchive},
    {"DELE reply lost, no rename onto a file, the archive's check 421 once after it",
     {"no-replace", "when=DELE,times=1:lost",
      "when2=SIZE,name=" + kArchive + ",after=DELE,times=1:" + k421},
     true,
     {},
     {},
     "DELE",
     kArchive},
    {"RNTO reply lost, its check 421 once",
     {"when=RNTO,times=1:lost", "when2=SIZE,after=RNTO,times=1:" + k421},
     true,
     {},
     {},
     "RNTO"},
    {"RNTO reply lost, its second check 421",
     {"when=RNTO,times=1:lost", "when2=SIZE,after=RNTO,nth=2:" + k421},
     true,
     {},
     {},
     "RNTO"},
    // A server that never renames (an account set up so), and one that refuses the rename
    // after the old archive went: the archive goes up under its own name.
    {"RNTO 550 always", {"reply=RNTO:550 Permission denied"}, true, {}, {}, "RNTO"},
    {"RNTO 500 always", {"reply=RNTO:500 Unknown command"}, true, {}, {}, "RNTO"},
    {"RNTO 550 once", {"once=RNTO:550 Permission denied"}, true, {}, {}, "RNTO"},
    {"no rename onto a file, the rename after the delete 550",
     {"no-replace", "when=RNTO,nth=4:550 Permission denied"},
     true,
     {},
     {},
     "DELE",
     kArchive},
    {"no rename onto a file, every rename after the delete 550",
     {"no-replace", "when=RNTO,after=DELE:550 Permission denied"},
     true,
     {},
     {},
     "DELE",
     kArchive},
    {"RNTO 550 always, STOR under the name 452",
     {"reply=RNTO:550 Permission denied",
      "when=STOR,name=" + kArchive + ":452 Insufficient storage space"},
     false,
     {},
     {},
     "RNTO"},
    // An account that may not rename (nor delete), and a server that neither sizes nor dates a
    // file: each refusal keeps the session.
    {.name = "an account that may not rename",
     .options = {"perm=elradmwMT"},
     .everyRoadGetsThrough = true,
     .step = "RNFR",
     .oneLogin = true},
    {.name = "an account that may not rename, nor delete",
     .options = {"perm=elrmwMT"},
     .everyRoadGetsThrough = true,
     .step = "RNFR",
     .oneLogin = true},
    {.name = "an account that may not rename, nor delete, but append",
     .options = {"perm=elramwMT"},
     .everyRoadGetsThrough = true,
     .step = "RNFR",
     .oneLogin = true},
    // An account that may not list: pyftpdlib refuses it SIZE and MDTM as well, so nothing
    // tells an upload which working name is free.
    {.name = "an account that may not list", .options = {"perm=eradfmwMT"}, .oneLogin = true},
    {.name = "SIZE and MDTM 502",
     .options = {"when=SIZE:502 SIZE not implemented", "when2=MDTM:502 MDTM not implemented"},
     .everyRoadGetsThrough = true,
     .step = "SIZE",
     .oneLogin = true},
    {.name = "SIZE and MDTM 502, an account that may not rename",
     .options = {"perm=elradmwMT", "when=SIZE:502 SIZE not implemented",
                 "when2=MDTM:502 MDTM not implemented"},
     .everyRoadGetsThrough = true,
     .step = "RNFR",
     .oneLogin = true},
    {.name = "a nearly full disk",
     .options = {"full-disk=100000"},
     .step = "STOR",
     .oneLogin = true},
    // vsftpd set up as a provider may: an account that may not rename, nor delete, a server
    // that neither sizes nor dates a file.
    {.name = "vsftpd",
     .options = {},
     .everyRoadGetsThrough = true,
     .oneLogin = true,
     .onVsftpd = true},
    {.name = "vsftpd without RNFR and RNTO",
     .options = {"cmds_denied=RNFR,RNTO"},
     .everyRoadGetsThrough = true,
     .step = "RNFR",
     .oneLogin = true,
     .onVsftpd = true},
    {.name = "vsftpd without RNTO",
     .options = {"cmds_denied=RNTO"},
     .everyRoadGetsThrough = true,
     .step = "RNTO",
     .oneLogin = true,
     .onVsftpd = true},
    {.name = "vsftpd without RNFR, RNTO and DELE",
     .options = {"cmds_denied=RNFR,RNTO,DELE"},
     .everyRoadGetsThrough = true,
     .step = "RNFR",
     .oneLogin = true,
     .onVsftpd = true},
    {.name = "vsftpd without RNTO and DELE",
     .options = {"cmds_denied=RNTO,DELE"},
     .everyRoadGetsThrough = true,
     .step = "RNTO",
     .oneLogin = true,
     .onVsftpd = true},
    // An account that may not list: SIZE tells what an upload needs.
    {.name = "vsftpd without listings",
     .options = {"dirlist_enable=NO"},
     .oneLogin = true,
     .onVsftpd = true,
     .uploadsGetThrough = true},
    {.name = "vsftpd without LIST and NLST",
     .options = {"cmds_denied=LIST,NLST"},
     .oneLogin = true,
     .onVsftpd = true,
     .uploadsGetThrough = true},
    {.name = "vsftpd without SIZE and MDTM",
     .options = {"cmds_denied=SIZE,MDTM"},
     .everyRoadGetsThrough = true,
     .step = "SIZE",
     .oneLogin = true,
     .onVsftpd = true},
    // The old archive goes (another session) between the refused rename and its check.
    {"the archive vanishes at a refused rename",
     {"reply=RNTO:553 File exists", "remove=RNTO,times=1:{folder}/" + kArchive},
     true,
     {},
     {},
     "RNTO"},
    {"no rename onto a file, the archive vanishes at the third rename",
     {"no-replace", "remove=RNTO,nth=3:{folder}/" + kArchive},
     true,
     {},
     {},
     "RNTO"},
    {"no rename onto a file, the archive vanishes at the first rename",
     {"no-replace", "remove=RNTO,times=1:{folder}/" + kArchive},
     true,
     {},
     {},
     "RNTO"},
    // A SIZE refused for one name says nothing of the others, and a listing that leaves a
    // file out is no proof that it is not there.
    {"SIZE 500 for a hidden working name",
     {"hide=" + kWorking, "when=SIZE,name=" + kWorking + ":500 Unknown command"},
     true,
     {kWorking},
     {},
     "SIZE",
     kWorking},
    {"SIZE 500 once for a hidden working name",
     {"hide=" + kWorking, "when=SIZE,name=" + kWorking + ",times=1:500 Unknown command"},
     true,
     {kWorking},
     {},
     "SIZE",
     kWorking},
    {"SIZE 550 Permission denied for a hidden working name",
     {"hide=" + kWorking, "when=SIZE,name=" + kWorking + ":550 Permission denied"},
     true,
     {kWorking},
     {},
     "SIZE",
     kWorking},
    {"SIZE 550 Permission denied once for a hidden working name",
     {"hide=" + kWorking, "when=SIZE,name=" + kWorking + ",times=1:550 Permission denied"},
     true,
     {kWorking},
     {},
     "SIZE",
     kWorking},
    {"the login folder a link to the folder, the working file hidden, SIZE 500 after the store",
     {"alias=/home/demo:{folder}", "home=/home/demo", "hide=" + kWorking,
      "when=SIZE,name=" + kWorking + ",after=STOR:500 Unknown command"},
     true,
     {},
     {},
     "PWD"},
    {"the login folder a link to the folder, the working file hidden, its second check 550",
     {"alias=/home/demo:{folder}", "home=/home/demo", "hide=" + kWorking,
      "when=SIZE,name=" + kWorking + ",after=STOR,nth=2:550 Permission denied"},
     true,
     {},
     {},
     "PWD"},
    {"the login folder a link to the folder, the working file hidden, no SIZE",
     {"alias=/home/demo:{folder}", "home=/home/demo", "hide=" + kWorking, "no-size"},
     true,
     {},
     {},
     "PWD"},
    // Words: no working name that is not on the server, a cut connection as a cut one.
    {"SIZE and MDTM 450 after the listing",
     {"when=SIZE,after=LIST:450 Busy", "when2=MDTM:450 Busy"},
     false,
     {},
     {},
     "SIZE"},
    {"PASV cut after EPSV 500", {"no-epsv", "when=PASV:cut"}, false, {}, {}, "PASV"},
    {"PASV cut once after EPSV 500", {"no-epsv", "when=PASV,times=1:cut"}, true, {}, {}, "PASV"},
    {"PASV cut the second time after EPSV 500",
     {"no-epsv", "when=PASV,nth=2:cut"},
     true,
     {},
     {},
     "PASV"},
};

// What a road that got through says all the same: its working file, which the server kept.
bool isRemark(const std::string& box) {
  return box.starts_with(kArchive + " is on the server; its working file ");
}

// What the user was told: whether the road said it was done, and its boxes.
struct Told {
  bool done = false;
  std::vector<std::string> boxes;
  std::string folder{};  // where the client window sent the file, as it showed it
  bool started = true;   // false: the window listed no file to act on
};

class Roads;
struct Road {
  const char* name;
  bool upload;
  std::string folder;  // on the server, below the root; the login folder too
  Told (Roads::*run)();
  std::vector<std::string> neverSends{};  // commands the road has no use for
};

class Roads : public ::testing::TestWithParam<std::tuple<Road, Case>> {
 public:
  Roads() : previous_(fs::current_path()) {
    transfer::SetRetryPause(std::chrono::milliseconds(0));
    ole::writeZipControlStorage(root.workDir());
    fs::create_directories(dnLoad());
    fs::create_directories(merge());
    fs::current_path(dnLoad());
  }
  ~Roads() override { fs::current_path(previous_); }

  const Road& road() const { return std::get<0>(GetParam()); }
  const Case& serverCase() const { return std::get<1>(GetParam()); }

  fs::path dnLoad() const { return root.drive('c') / "Taxes" / "DnLoad"; }
  fs::path merge() const { return root.drive('c') / "Taxes" / "Merge"; }
  fs::path remote(const std::string& name) const { return peer.root / road().folder / name; }
  fs::path local() const {
    return (road().run == &Roads::download ? merge() : dnLoad()) / kArchive;
  }
  std::string serverText() const { return peer.host + ":" + std::to_string(peer.port); }
  fs::path logPath() const { return root.path() / "commands.log"; }

  void startServer() {
    if (serverCase().onVsftpd) {
      vsftpd = std::make_unique<test::VsftpdServer>(serverCase().options);
      vsftpd->writableFolder(road().folder);
      peer = {vsftpd->host(), vsftpd->port(), vsftpd->user(), vsftpd->password(), vsftpd->root()};
    } else {
      std::vector<std::string> options{"home=/" + road().folder, "log=" + logPath().string()};
      for (std::string option : serverCase().options) {
        if (const auto at = option.find("{folder}"); at != std::string::npos)
          option.replace(at, 8, "/" + road().folder);
        options.push_back(option);
      }
      server = std::make_unique<test::FtpServer>(options);
      peer = {server->host(), server->port(), server->user(), server->password(), server->root()};
      fs::create_directories(peer.root / road().folder);
    }
    if (vsftpd)  // the account's own, as an archive it uploaded
      vsftpd->writeOwnFile(remote(kArchive), road().upload ? kOld : kNew);
    else
      root.write(remote(kArchive), road().upload ? kOld : kNew);
    root.write(local(), road().upload ? kNew : kOld);
    for (const std::string& name : foreignNames()) root.write(remote(name), kForeign);
    // Outside the road's folder, for the uploads, which must not delete there; a download
    // may fetch it from the folder the client window showed.
    for (const std::string& path : serverCase().elsewhere)
      if (road().upload) root.write(peer.root / path.substr(1), kForeign);
  }
  std::vector<std::string> foreignNames() const {
    std::vector<std::string> names = serverCase().foreignFiles;
    names.push_back("Other.zip");
    return names;
  }

  // The roads.
  Told sendFile() {
    auto win = clientWindow();
    if (!win->Connected()) return {false, texts()};
    select(*win->oDCLocalBox);
    win->FTPPutFile();
    return {win->oDCFTPStatus->TextValue() == "File sent", texts(), win->RemoteDir()};
  }
  Told send() {
    auto win = clientWindow();
    if (!win->Connected()) return {false, texts()};
    if (!win->PutLowLevel(kArchive, static_cast<int64_t>(kNew.size()))) win->RaiseFTPError();
    return {win->oDCFTPStatus->TextValue() == "File sent", texts(), win->RemoteDir()};
  }
  Told receive() {
    auto win = clientWindow();
    if (!win->Connected()) return {false, texts()};
    if (!select(*win->oDCFileBox)) win->FillFileBox();  // the user lists the folder again
    if (!select(*win->oDCFileBox)) return {false, texts(), {}, false};
    win->FTPGetFile();
    return {win->oDCFTPStatus->TextValue() == "File received", texts()};
  }
  Told backUpDialog() {
    BackUpOwner owner(*this);
    transfer::BkUpCompPlus dialog(&owner, &owner);
    dialog.PushButton2();
    const std::vector<std::string> said = texts();
    if (said.size() != 1 || !said[0].starts_with("Uploaded File ")) return {false, said};
    const std::size_t remark = said[0].find("\n\n");  // what the clerk should know all the same
    if (remark == std::string::npos) return {true, {}};
    return {true, {said[0].substr(remark + 2)}};
  }
  Told builtIn() {
    root.write(root.workDir() / "Tax.Ini", "[Upload]\r\nUserName=" + peer.user + "\r\nPassWord=" +
                                               rt::protect(peer.password) + "\r\n");
    Owner owner(serverText());
    transfer::ZQ_FTPWin win(&owner);
    QTest::mouseClick(win.oCCFTPConnect->widget(), Qt::LeftButton);
    const std::vector<std::string> said = texts();
    return {std::ranges::all_of(said, isRemark), said};
  }
  Told download() {
    MergeOwner owner;
    const app::Settings current = settings();
    app::FtpTransfers transfers(current, owner);
    auto files = rt::makeArray();
    files->push_back(rt::makeArray({kArchive, rt::Date(), static_cast<int64_t>(kNew.size())}));
    transfers.GetFtp(files);
    const std::vector<std::string> said = texts();
    return {said.empty(), said};
  }

  // The server's log: each command line with its argument.
  std::vector<std::pair<std::string, std::string>> commands() const {
    std::vector<std::pair<std::string, std::string>> lines;
    std::stringstream log;
    if (vsftpd)
      for (const std::string& line : vsftpd->commands()) log << line << "\n";
    else
      log << std::ifstream(logPath()).rdbuf();
    for (std::string line; std::getline(log, line);) {
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
      const auto space = line.find(' ');
      std::string verb = line.substr(0, space);
      std::ranges::transform(verb, verb.begin(), [](unsigned char c) { return std::toupper(c); });
      lines.emplace_back(verb, space == std::string::npos ? "" : line.substr(space + 1));
    }
    return lines;
  }

  test::TempRoot root;
  std::unique_ptr<test::FtpServer> server;
  std::unique_ptr<test::VsftpdServer> vsftpd;
  // The server the case runs on.
  struct Peer {
    std::string host;
    int port = 0;
    std::string user, password;
    fs::path root;  // "/" on the server
  } peer;
  test::BoxRecorder boxes;

 private:
  app::Settings settings() const {
    return {.TaxDbfPath = "C:\\Taxes\\",
            .TaxDriver = "DBFNTX",
            .TownName = kTown,
            .ServerIP = serverText(),
            .PassWord = peer.password,
            .UserName = peer.user};
  }
  // The boxes of the road; those of the client window's folder listings are the list's.
  std::vector<std::string> texts() const {
    std::vector<std::string> said;
    for (const auto& box : boxes.boxes())
      if (!box.text.starts_with("Could not list ")) said.push_back(box.text);
    return said;
  }
  std::unique_ptr<transfer::FtpWin> clientWindow() {
    auto win = std::make_unique<transfer::FtpWin>(nullptr);
    win->widget()->show();
    win->oDCFTPServer->TextValue(serverText());
    win->oDCFTPUser->TextValue(peer.user);
    win->oDCFTPPassword->TextValue(peer.password);
    // vsftpd's account logs in at its root: the window starts in the road's folder.
    if (vsftpd) win->oDCRemoteDir->TextValue("/" + road().folder);
    QTest::mouseClick(win->oCCFTPConnect->widget(), Qt::LeftButton);
    return win;
  }
  // Makes the archive's row the list's current one.
  static bool select(transfer::MyListView& list) {
    for (int i = 0; i < list.topLevelItemCount(); ++i)
      if (std::get<std::string>(transfer::MyListView::Value(*list.topLevelItem(i), 0)) ==
          kArchive) {
        list.setCurrentItem(list.topLevelItem(i));
        return true;
      }
    return false;
  }

  class MergeOwner : public app::TransferOwner {
   public:
    void openMergeWin(const rt::ArrayRef&) override {}
    const gui::Window* window() const override { return nullptr; }
  };
  // The main window as the back-up dialog sees it: its upload is the main window's.
  class BackUpOwner : public gui::Window, public transfer::BackUpOwner {
   public:
    explicit BackUpOwner(Roads& roads)
        : gui::Window(nullptr, new QWidget), settings_(roads.settings()) {}
    std::string TaxDbfPath() const override { return settings_.TaxDbfPath; }
    std::string TownName() const override { return settings_.TownName; }
    std::string ServerIP() const override { return settings_.ServerIP; }
    rt::Result<std::string> SendFtp() override {
      return app::FtpTransfers(settings_, owner_).SendFtp();
    }

   private:
    app::Settings settings_;
    MergeOwner owner_;
  };
  class Owner : public gui::Window, public transfer::SettingsOwner {
   public:
    explicit Owner(std::string server) : gui::Window(nullptr, new QWidget), server_(server) {}
    std::string TaxDbfPath() const override { return "C:\\Taxes\\"; }
    std::string TownName() const override { return kTown; }
    std::string ServerIP() const override { return server_; }

   private:
    std::string server_;
  };

  fs::path previous_;
};

std::string lower(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST_P(Roads, KeepEveryCopyAndSayWhatFailed) {
  startServer();
  const Told told = (this->*road().run)();
  const std::string all = [&] {
    std::string joined;
    for (const auto& box : told.boxes) joined += box + "\n";
    return joined;
  }();
  SCOPED_TRACE(all);

  // The local copy: an upload's stays; a download's is replaced only by the whole file.
  if (road().upload)
    EXPECT_EQ(fileText(local()), kNew);
  else
    EXPECT_EQ(fileText(local()), told.done ? kNew : kOld);
  for (const auto& entry : fs::directory_iterator(local().parent_path()))
    EXPECT_FALSE(entry.path().string().ends_with(".part")) << entry.path();

  // The server's copy: replaced only by a whole upload reported done. Where the server
  // refused the rename after the old archive went, the new one stays under its working name
  // and the box says so.
  const bool kept = fs::exists(remote(kArchive));
  if (!road().upload)
    EXPECT_EQ(fileText(remote(kArchive)), kNew);
  else if (told.done)  // where the window showed it, when the server did not name its folder
    EXPECT_EQ(
        fileText(peer.root / (told.folder.empty() ? "/" + road().folder : told.folder).substr(1) /
                 kArchive),
        kNew);
  else if (kept)
    EXPECT_EQ(fileText(remote(kArchive)), kOld);
  else
    EXPECT_NE(all.find("stays on the server as " + kArchive + "."), std::string::npos);

  // Other files stay as they were; those outside the road's folder too, unless the client
  // window showed their folder (the server named none) and the user sent there.
  for (const std::string& name : foreignNames()) EXPECT_EQ(fileText(remote(name)), kForeign);
  for (const std::string& path : serverCase().elsewhere)
    if (road().upload && told.folder != "/") {
      EXPECT_EQ(fileText(peer.root / path.substr(1)), kForeign) << path;
    }

  // No file of the upload's own stays on the server unless a box names it.
  if (road().upload && fs::exists(remote(""))) {
    const std::vector<std::string> others = foreignNames();
    for (const auto& entry : fs::directory_iterator(remote(""))) {
      const std::string name = entry.path().filename().string();
      const bool known = name == kArchive || name == serverCase().appears ||
                         std::ranges::find(others, name) != others.end();
      if (!known) {
        EXPECT_NE(all.find(name), std::string::npos) << name << " stays, unnamed";
      }
    }
  }

  // The server reached the step it fails, on a road that sends such commands.
  const std::string& step = serverCase().step;
  const bool sends = !step.empty() &&
                     std::ranges::find(road().neverSends, step) == road().neverSends.end() &&
                     (road().upload || !serverCase().stepName.ends_with(".tmp"));
  if (sends) {
    EXPECT_TRUE(std::ranges::any_of(commands(),
                                    [&](const auto& line) {
                                      return line.first == step &&
                                             (serverCase().stepName.empty() ||
                                              line.second.ends_with(serverCase().stepName));
                                    }))
        << step << " " << serverCase().stepName << " never came";
  }
  if (!serverCase().appears.empty() && fs::exists(remote(serverCase().appears))) {
    EXPECT_EQ(fileText(remote(serverCase().appears)), kForeign);
  }

  // No success over a failure, nothing said over a success; each box of a failure names the
  // file and the action in the program's words.
  if (serverCase().everyRoadGetsThrough || (road().upload && serverCase().uploadsGetThrough)) {
    EXPECT_TRUE(told.done);
  }
  if (told.done) {
    EXPECT_TRUE(std::ranges::all_of(told.boxes, isRemark));
  } else if (told.started) {
    EXPECT_FALSE(told.boxes.empty());
  }
  for (const std::string& box : told.boxes) {
    if (told.done) break;
    const std::string text = lower(box);
    const bool connectOnly =
        text.find("could not connect") != std::string::npos || box == "No Connection established";
    const bool clientWindow = road().run == &Roads::sendFile || road().run == &Roads::send ||
                              road().run == &Roads::receive;
    if (!connectOnly || !clientWindow) {  // the client window connects before any transfer
      EXPECT_NE(text.find(lower(kArchive)), std::string::npos) << box;
    }
    const bool action = std::ranges::any_of(
        std::vector<std::string>{"upload", "send", "sent", "receive", "download", "connect"},
        [&](const std::string& word) { return text.find(word) != std::string::npos; });
    EXPECT_TRUE(action) << box;
    for (const char* library : {"errno", "send failure", "recv failure", "response reading",
                                "reset by peer", "failure when receiving", "internet error"})
      EXPECT_EQ(text.find(library), std::string::npos) << box;
  }

  // A box names the archive, never a working name that is not on the server; a connection
  // cut is no earlier refusal; a 421 is no time-out.
  const std::regex workingName("Middleton\\.zip(\\.[0-9]+)?\\.tmp");
  for (const std::string& box : told.boxes)
    for (std::sregex_iterator it(box.begin(), box.end(), workingName), end; it != end; ++it) {
      EXPECT_TRUE(fs::exists(remote(it->str()))) << it->str() << " named, not there: " << box;
    }
  for (const auto& box : boxes.boxes()) {
    EXPECT_EQ(box.text.find("no epsv"), std::string::npos) << box.text;
    if (box.caption == "FTP Error 12002") {
      EXPECT_NE(box.text.find("in time"), std::string::npos) << box.text;
    }
  }

  // No command on a file the road did not make: the others' files are never named, and a
  // file that appeared is not named once it is there.
  bool appeared = false;
  for (const auto& [verb, argument] : commands()) {
    const std::string name = lower(argument.substr(argument.rfind('/') + 1));
    const bool onFile = verb == "STOR" || verb == "APPE" || verb == "DELE" || verb == "RNFR" ||
                        verb == "RNTO" || verb == "RETR";
    for (const std::string& other : foreignNames()) {
      EXPECT_FALSE(onFile && name == lower(other)) << verb << " " << argument;
    }
    EXPECT_FALSE(onFile && appeared && name == lower(serverCase().appears))
        << verb << " " << argument;
    for (const std::string& option : serverCase().options)
      appeared = appeared || option.starts_with("appear=" + verb + ":");
  }

  // A refusal keeps the session: the road logs in once.
  if (serverCase().oneLogin) {
    EXPECT_EQ(std::ranges::count(commands() | std::views::keys, std::string("USER")), 1);
  }
}

const std::vector<std::string> kUploadCommands = {"STOR", "RNFR", "RNTO", "DELE"};

const Road kRoads[] = {
    {"SendFile", true, "Vorna", &Roads::sendFile, {"RETR"}},
    {"Send", true, "Vorna", &Roads::send, {"RETR"}},
    // The upload asks SIZE of each name it needs, not the folder's listing.
    {"BackUpDialog", true, "Vorna", &Roads::backUpDialog, {"RETR", "LIST"}},
    {"BuiltIn", true, "VornaCo", &Roads::builtIn, {"RETR", "LIST"}},
    {"Download", false, "Vorna", &Roads::download,
     [] {
       std::vector<std::string> commands = kUploadCommands;
       commands.push_back("LIST");
       return commands;
     }()},
    {"Receive", false, "Vorna", &Roads::receive, kUploadCommands},
};

void PrintTo(const Road& road, std::ostream* out) {
  *out << road.name;
}

void PrintTo(const Case& serverCase, std::ostream* out) {
  *out << serverCase.name;
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<Road, Case>>& info) {
  std::string name = std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(EveryStepEveryWay, Roads,
                         ::testing::Combine(::testing::ValuesIn(kRoads),
                                            ::testing::ValuesIn(kCases)),
                         caseName);

}  // namespace
