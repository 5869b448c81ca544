// The log file: how its name is made (run as a program file of its own on drive C:), the web
// server's log folder, messages to the file and to standard error, a log held by another
// process, and the error block.

#include "app/log_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rt/dates.h"
#include "platform/rt/files.h"
#include "tests/support/build_tree.h"
#include "tests/support/temp_root.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// Registry section that tests write into registry.ini under the root; cases append a
// LogFileDirectory= value after it, or leave it bare to give the key without the value.
const char* const kWebServerKey =
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters]\n";

// Splits at each `end` and drops the separator, so "a\r\nb\r\n" with "\r\n" gives "a" (start 0,
// stop 1), then "b" (start 3, stop 4), then stops with start 6 equal to the size. A trailing
// separator adds no empty line, while "a\n\nb" keeps its empty middle line and empty text gives no
// lines.
std::vector<std::string> linesOf(const std::string& text, const std::string& end = "\n") {
  std::vector<std::string> lines;
  for (std::size_t start = 0, stop; start < text.size(); start = stop + end.size()) {
    stop = text.find(end, start);
    // The last piece has no separator after it, so it runs to the end, and start then passes the
    // size to end the loop.
    if (stop == std::string::npos) stop = text.size();
    lines.push_back(text.substr(start, stop - start));
  }
  return lines;
}

// Each test gets a fresh TempRoot, so drives, registry.ini and environment changes do not carry
// from one test to the next.
class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SystemRoot is cleared so the fallback for an unset SystemRoot is what every test sees,
    // unless a case sets it again.
    root.setEnv("SystemRoot", std::nullopt);
    root.drive('c');
  }
  // Host path of a file or folder under drive C:, so checks can read what the program wrote as
  // C:\....
  fs::path onC(const std::string& path) const { return root.drive('c') / path; }
  // Runs the probe as `program` (a host path) and gives FName, BackupName, ServerPath,
  // Append and Log2File as it printed them.
  // The probe runs in `workingFolder` when one is given.
  std::vector<std::string> probe(const fs::path& program, const std::string& arguments,
                                 const fs::path& workingFolder = {}) {
    // The built probe is copied to `program` so that the program file name it reports is that
    // path, which LogFile uses for its default name and folder.
    fs::create_directories(program.parent_path());
    fs::copy_file(test::builtFile("tests/log_file_probe"), program,
                  fs::copy_options::overwrite_existing);
    // Each path is wrapped in single quotes so the shell passes it whole; the probe's arguments
    // are passed unquoted and may carry their own quotes.
    const std::string cd = workingFolder.empty() ? "" : "cd '" + workingFolder.string() + "' && ";
    FILE* out = popen((cd + "'" + program.string() + "' " + arguments).c_str(), "r");
    std::string text;
    char buffer[512];
    // The loop is skipped when popen failed, leaving text empty. The check below then fails with
    // -1 instead of reading from a null stream.
    for (size_t n; out && (n = fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
    // A nonzero exit from the probe fails the test, even if it printed lines.
    EXPECT_EQ(out ? pclose(out) : -1, 0);
    return linesOf(text);
  }

  test::TempRoot root;
};

TEST_F(LogFileTest, TheNameComesFromTheProgramFileOrTheGivenName) {
  struct Case {
    const char* what;
    std::string arguments;
    std::vector<std::string> expected;  // FName, BackupName, ServerPath, Append, Log2File
  };
  // The arguments are name, server-log flag and append flag, and "-" leaves one out. Each given
  // name loses its extension, so "trace.txt" becomes trace.log. A dot in a folder name is not
  // taken as an extension. A server-log flag of "yes" is ignored. Only "T" moves the log to the
  // registry folder. ServerPath stays the program folder in every case. Log2File turns "F" only
  // where the folder is missing.
  const Case cases[] = {
      {"no argument", "- - -", {"C:\\Apps\\Sync.log", "", "C:\\Apps\\", "T", "T"}},
      {"a name in the program folder",
       "trace.txt F T",
       {"C:\\Apps\\trace.log", "", "C:\\Apps\\", "T", "T"}},
      {"a folder with a dot, a file without one",
       "'C:\\My.Apps\\Sync' - -",
       {"C:\\My.Apps\\Sync.log", "", "C:\\Apps\\", "T", "T"}},
      {"a server-log flag that is no logic value",
       "Sync yes -",
       {"C:\\Apps\\Sync.log", "", "C:\\Apps\\", "T", "T"}},
      {"the web server's folder",
       "Sync T -",
       {"C:\\Web\\Logs\\Sync.log", "", "C:\\Apps\\", "T", "T"}},
      {"a folder that does not exist",
       "'C:\\Nowhere\\Sync' - -",
       {"C:\\Nowhere\\Sync.log", "", "C:\\Apps\\", "T", "F"}},
  };
  // The folders named by the cases must exist, or Log2File would report "F" for them as it does
  // for C:\Nowhere.
  fs::create_directories(onC("My.Apps"));
  fs::create_directories(onC("Web/Logs"));
  root.write(root.path() / "registry.ini",
             std::string(kWebServerKey) + "LogFileDirectory=C:\\Web\\Logs\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(probe(onC("Apps/Sync.exe"), c.arguments), c.expected);
  }
  // The default log is created even though nothing is written to it.
  EXPECT_EQ(test::readFile(onC("Apps/Sync.log")), "");  // created empty
  EXPECT_TRUE(fs::exists(onC("My.Apps/Sync.log")));
}

TEST_F(LogFileTest, WithoutAppendTheOldLogIsBackedUpAndEmptied) {
  // With append off the existing log is copied to the .bak name, CRLF intact, and the .log is left
  // empty.
  root.write(onC("Apps/trace.log"), "old\r\n");
  EXPECT_EQ(probe(onC("Apps/Sync.exe"), "trace.txt F F"),
            (std::vector<std::string>{"C:\\Apps\\trace.log", "C:\\Apps\\trace.bak", "C:\\Apps\\",
                                      "F", "T"}));
  EXPECT_EQ(test::readFile(onC("Apps/trace.bak")), "old\r\n");
  EXPECT_EQ(test::readFile(onC("Apps/trace.log")), "");
}

TEST_F(LogFileTest, AProgramUnderNoDriveRootIsNamedOnTheHostRootDrive) {
  const fs::path program = root.path() / "bin" / "Sync.exe";
  // The probe reports a program outside every drive root as drive Z: plus its resolved host path.
  // For example /tmp/r/bin gives Z:\tmp\r\bin\. weakly_canonical resolves any symlinks in the
  // temporary path, as the probe sees it.
  std::string folder = "Z:" + fs::weakly_canonical(program.parent_path()).string() + "/";
  for (char& c : folder)
    if (c == '/') c = '\\';
  EXPECT_EQ(probe(program, "- - -"),
            (std::vector<std::string>{folder + "Sync.log", "", folder, "T", "T"}));
  EXPECT_TRUE(fs::exists(root.path() / "bin" / "Sync.log"));
}

// Without the web server's key the log lies on the current drive's root, through the drive
// map: never in the host's root folder.
TEST_F(LogFileTest, WithoutTheWebServerKeyTheLogLiesOnTheCurrentDrivesRoot) {
  const fs::path program = onC("Apps/Sync.exe");
  EXPECT_EQ(probe(program, "Sync T -", root.drive('d')),
            (std::vector<std::string>{"D:\\Sync.log", "", "C:\\Apps\\", "T", "T"}));
  EXPECT_TRUE(fs::exists(root.drive('d') / "Sync.log"));
  // A working folder under no drive root: the default drive C:.
  EXPECT_EQ(probe(program, "Trace T -", root.path()),
            (std::vector<std::string>{"C:\\Trace.log", "", "C:\\Apps\\", "T", "T"}));
  EXPECT_TRUE(fs::exists(onC("Trace.log")));
}

// A name that cannot be mapped to a host file never raises: messages go to standard error.
TEST_F(LogFileTest, ANameThatCannotBeMappedLogsToStandardError) {
  struct Case {
    const char* what;
    std::string name;
    std::optional<std::string> driveRoot;
  };
  const Case cases[] = {
      {"a NUL byte in the name", std::string("C:\\Logs\\a\0b", 11), root.path().string()},
      {"an empty drive root", "C:\\Logs\\a", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    root.setEnv("TAXSYNC_ROOT", c.driveRoot);
    std::optional<LogFile> log;
    ASSERT_NO_THROW(log.emplace(rt::Value(c.name)));
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(log->DebugMsg("to the debugger"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "to the debugger\n");
    EXPECT_NO_THROW(log->DumpError(rt::Error{}));
    // Forcing file logging on makes DebugMsg try the unmappable file. It must report false instead
    // of throwing.
    log->Log2File(true);
    EXPECT_NO_THROW(EXPECT_FALSE(log->DebugMsg("lost")));
    EXPECT_NO_THROW(EXPECT_FALSE(ProgramFileName(true).empty()));
    EXPECT_NO_THROW(WebServerLogFolder());
  }
}

TEST_F(LogFileTest, WebServerLogFolder) {
  struct Case {
    const char* what;
    std::optional<std::string> registry;
    std::optional<std::string> systemRoot;
    std::string expected;
  };
  // A missing registry file or a missing key gives "". The key with no value, an empty value or a
  // value of 303 characters falls back to C:\Windows\System32\LogFiles. The %SystemRoot% marker is
  // matched in any case and replaced from the environment, or by c:\winnt when SystemRoot is
  // unset.
  const Case cases[] = {
      {"no registry", std::nullopt, "C:\\Windows", ""},
      {"a registry without the key", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\nx=1\n", std::nullopt,
       ""},
      {"the key without the value", kWebServerKey, std::nullopt, "C:\\Windows\\System32\\LogFiles"},
      {"an empty value", std::string(kWebServerKey) + "LogFileDirectory=\n", std::nullopt,
       "C:\\Windows\\System32\\LogFiles"},
      {"a value longer than the buffer",
       std::string(kWebServerKey) + "LogFileDirectory=C:\\" + std::string(300, 'x') + "\n",
       std::nullopt, "C:\\Windows\\System32\\LogFiles"},
      {"the SystemRoot marker",
       std::string(kWebServerKey) + "LogFileDirectory=%SystemRoot%\\System32\\LogFiles\n",
       "C:\\Windows", "C:\\Windows\\System32\\LogFiles"},
      {"the marker in any case, SystemRoot not set",
       std::string(kWebServerKey) + "LogFileDirectory=%systemroot%\\Logs\n", std::nullopt,
       "c:\\winnt\\Logs"},
      {"a folder of its own", std::string(kWebServerKey) + "LogFileDirectory=D:\\Logs\n",
       "C:\\Windows", "D:\\Logs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removing the file first keeps the case before from leaking into a case that has no registry.
    fs::remove(root.path() / "registry.ini");
    if (c.registry) root.write(root.path() / "registry.ini", *c.registry);
    root.setEnv("SystemRoot", c.systemRoot);
    EXPECT_EQ(WebServerLogFolder(), c.expected);
  }
}

TEST_F(LogFileTest, PathHelpers) {
  // FolderOfPath keeps everything through the last backslash, and returns a path with no backslash
  // unchanged.
  EXPECT_EQ(FolderOfPath("C:\\Apps\\Sync.exe"), "C:\\Apps\\");
  EXPECT_EQ(FolderOfPath("Sync.exe"), "Sync.exe");
  EXPECT_EQ(ProgramFileName(false), fs::read_symlink("/proc/self/exe").filename().string());
  // The folder of the full program name, plus its bare name, must give back the full name.
  EXPECT_EQ(FolderOfPath(ProgramFileName(true)) + ProgramFileName(false), ProgramFileName(true));
}

TEST_F(LogFileTest, MessagesAreAppendedAsLines) {
  LogFile log("C:\\Logs\\a", false, true);
  // A missing folder turns file logging off when the log is made; the folder is not created.
  EXPECT_FALSE(log.Log2File());  // the folder is missing
  fs::create_directories(onC("Logs"));
  LogFile ready("C:\\Logs\\a");
  ASSERT_TRUE(ready.Log2File());
  EXPECT_EQ(ready.LogPath(), "C:\\Logs");
  EXPECT_TRUE(ready.DebugMsg("one"));
  // An empty message still writes an empty CRLF line and counts as written.
  EXPECT_TRUE(ready.DebugMsg(""));
  // A different extension maps to the same a.log, and by default the log is continued, not backed
  // up.
  LogFile again("C:\\Logs\\a.txt");  // continues the log
  EXPECT_TRUE(again.DebugMsg("two"));
  EXPECT_EQ(test::readFile(onC("Logs/a.log")), "one\r\n\r\ntwo\r\n");
}

TEST_F(LogFileTest, WithoutAFileMessagesGoToStandardError) {
  LogFile log("C:\\Missing\\a");
  ASSERT_FALSE(log.Log2File());
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(log.DebugMsg("to the debugger"));
  // An empty message still prints a newline to standard error but returns false, hence the two
  // newlines below.
  EXPECT_FALSE(log.DebugMsg(""));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "to the debugger\n\n");
  log.DumpError(rt::Error{});
  // DumpError does not create the missing folder.
  EXPECT_FALSE(fs::exists(onC("Missing")));
}

TEST_F(LogFileTest, ALogHeldByAnotherProcessLosesTheMessage) {
  root.write(onC("held.log"), "theirs\r\n");
  rt::FileHandle theirs = rt::FOpen("C:\\held.log", O_RDWR, rt::Share::Exclusive);
  ASSERT_TRUE(theirs.valid());
  LogFile log("C:\\held", false, false);
  // An existing file held by another process keeps file logging on, so messages fail instead of
  // going to standard error.
  EXPECT_TRUE(log.Log2File());  // held, not missing: still the file
  EXPECT_FALSE(log.DebugMsg("lost"));
  log.DumpError(rt::Error{});
  EXPECT_EQ(test::readFile(onC("held.log")), "theirs\r\n");
  // Replacing the handle with an empty one releases the exclusive hold, so the next message is
  // appended after "theirs".
  theirs = rt::FileHandle();
  EXPECT_TRUE(log.DebugMsg("kept"));
  EXPECT_EQ(test::readFile(onC("held.log")), "theirs\r\nkept\r\n");
}

TEST_F(LogFileTest, AssignmentsTakeOnlyTheirType) {
  LogFile log("C:\\a");
  // A value of the wrong type leaves the property unchanged and returns its current value. The
  // same holds for BackupName, Append and Log2File below.
  EXPECT_EQ(log.FName(rt::Value(5)), "C:\\a.log");
  EXPECT_EQ(log.FName("C:\\b.log"), "C:\\b.log");
  EXPECT_EQ(log.BackupName(rt::Value(true)), "");
  EXPECT_EQ(log.BackupName("C:\\b.bak"), "C:\\b.bak");
  EXPECT_TRUE(log.Append(rt::Value("no")));
  EXPECT_FALSE(log.Append(false));
  EXPECT_TRUE(log.Log2File(rt::Value(0)));
  EXPECT_FALSE(log.Log2File(false));
  // For a log at the drive root, LogPath is the drive name with no backslash.
  EXPECT_EQ(log.LogPath(), "C:");
}

rt::Error sampleError(int subCode, std::vector<std::string> stack) {
  rt::Error error;
  error.genCode = rt::EG_OPEN;
  error.subCode = subCode;
  error.subSystem = "DBFNTX";
  error.operation = "DbServer:Init";
  error.description = "Open error";
  error.fileName = "C:\\Taxes\\Dave.DBF";
  error.osCode = 13;
  error.canDefault = true;
  error.tries = 2;
  error.callStack = std::move(stack);
  return error;
}

// The date line is the date, a space and eight more characters. It is checked, then replaced, so
// the rest compares exactly. Nine head lines, five block lines and sixteen tail lines make 30,
// plus one line per stack entry listed. Stack entries stop at the first empty one. Subcode 5333
// swaps in the exception block, where osCode 13 appears as 0000000D.
TEST_F(LogFileTest, DumpErrorWritesTheErrorBlock) {
  const std::vector<std::string> head = {std::string(23, '*') + "ERROR" + std::string(32, '*'),
                                         "taxsync run time 1.0",
                                         "<date and time>",
                                         " ",
                                         "Error Object created:",
                                         std::string(20, '-'),
                                         "SubSystem       :DBFNTX",
                                         "SubCode         :1001",
                                         "GenCode         :Open error"};
  const std::vector<std::string> blockB = {"OsCode          :13", "ArgType         :NIL",
                                           "FuncPtr         :0", "ArgNum          :0",
                                           "FuncSym         :NIL"};
  const std::vector<std::string> blockA = {"ExceptionCode   :0000000D", "ExceptionFlags  :00000000",
                                           "ExceptionAddress:00000000", "ParamNumber     :0",
                                           "ExceptionInfo   :00000000"};
  const std::vector<std::string> tail = {"Severity        :2",
                                         "CanDefault      :.T.",
                                         "CanRetry        :.F.",
                                         "CanSubstitute   :.F.",
                                         "Operation       :DbServer:Init",
                                         "Description     :Open error",
                                         "FileName        :C:\\Taxes\\Dave.DBF",
                                         "Tries           :2",
                                         "FileHandle      :0",
                                         "SubCodeText     :",
                                         "Arg             :NIL",
                                         "ArgTypeReq      :NIL",
                                         "MaxSize         :0",
                                         "SubstituteType  :NIL",
                                         "CallFuncSym     :NIL",
                                         std::string(20, '-')};
  struct Case {
    const char* what;
    rt::Error error;
    std::vector<std::string> stackLines;
    std::vector<std::string> block;
  };
  const Case cases[] = {
      {"no stack", sampleError(1001, {}), {}, blockB},
      {"three entries",
       sampleError(1001, {"DAVE:Init", "MergeWin:DoMerge", "App:Start"}),
       {"Stack           :'DAVE:Init'", "                :'MergeWin:DoMerge'",
        "                :'App:Start'"},
       blockB},
      {"an empty entry ends the stack",
       sampleError(1001, {"DAVE:Init", "", "App:Start"}),
       {"Stack           :'DAVE:Init'"},
       blockB},
      {"an empty first entry gives no stack line",
       sampleError(1001, {"", "App:Start"}),
       {},
       blockB},
      {"a processor exception", sampleError(5333, {}), {}, blockA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removing err.log first keeps each case's block from being appended to the one before.
    fs::remove(onC("err.log"));
    LogFile log("C:\\err");
    log.Log2File(false);  // DumpError writes to the file all the same
    log.DumpError(c.error);
    std::vector<std::string> lines = linesOf(test::readFile(onC("err.log")), "\r\n");
    ASSERT_EQ(lines.size(), 31 - 1 + c.stackLines.size());
    EXPECT_EQ(lines[2].substr(0, rt::DToC(rt::Today()).size() + 1), rt::DToC(rt::Today()) + " ");
    EXPECT_EQ(lines[2].size(), rt::DToC(rt::Today()).size() + 9);
    lines[2] = "<date and time>";
    std::vector<std::string> expected = head;
    if (c.error.subCode == 5333) expected[7] = "SubCode         :5333";
    expected.insert(expected.end(), c.stackLines.begin(), c.stackLines.end());
    expected.insert(expected.end(), c.block.begin(), c.block.end());
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(lines, expected);
  }
}

}  // namespace
}  // namespace app
