// Closing the main window as the window manager does (WM_DELETE_WINDOW, its close box), in
// each state the program may stand in: the program ends with it, and nothing it started goes
// on, or the close is refused where the clerk sees it; and the merge window during a merge,
// by its close box and by Alt+F4 through a real window manager. The program runs as a process
// of its own (tests/probes/closing_probe.cpp) on a display of the test's own (Xvfb).

#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/db/servers/db_server.h"
#include "platform/ole/zip_archive.h"
#include "platform/ole/zip_control.h"
#include "platform/rt/dates.h"
#include "platform/rt/paths.h"
#include "tests/merge/merge_fixture.h"
#include "tests/support/build_tree.h"
#include "tests/support/child_process.h"
#include "tests/support/ftp_server.h"
#include "tests/support/temp_root.h"
#include "tests/support/within.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kXvfb = "/usr/bin/Xvfb";
const fs::path kOpenbox = "/usr/bin/openbox";

// An X display of the test's own, and a connection to it that acts as the window manager, or
// beside a real one.
class Display {
 public:
  Display()
      : server_(kXvfb.string(),
                {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"}) {
    const std::optional<std::string> number = server_.readLine(2min);
    if (!number) return;
    name_ = ":" + *number;
    connection_ = xcb_connect(name_.c_str(), nullptr);
    protocols_ = atom("WM_PROTOCOLS");
    deleteWindow_ = atom("WM_DELETE_WINDOW");
  }
  ~Display() {
    if (manager_) manager_->kill();
    if (connection_) xcb_disconnect(connection_);
    server_.kill();
  }
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  bool up() const { return connection_ && !xcb_connection_has_error(connection_); }
  // Starts a window manager on the display (DISPLAY names it); true once it manages.
  bool manage() {
    manager_.emplace(kOpenbox.string(), std::vector<std::string>{"--sm-disable"});
    return test::within(2min, [this] { return !listed("_NET_SUPPORTING_WM_CHECK").empty(); });
  }
  const std::string& name() const { return name_; }

  // What a window manager sends when the user presses the window's close box.
  void close(xcb_window_t window) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = protocols_;
    message.data.data32[0] = deleteWindow_;
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);
  }
  // Waits until a top-level window's caption (as the window manager reads it) begins with
  // `prefix`, within the bound: that window.
  std::optional<xcb_window_t> titled(std::string_view prefix, std::chrono::seconds bound) {
    return test::within(bound, [&]() -> std::optional<xcb_window_t> {
      std::vector<xcb_window_t> windows = listed("_NET_CLIENT_LIST");  // under a manager
      auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root()), nullptr);
      if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        windows.insert(windows.end(), children, children + xcb_query_tree_children_length(tree));
        std::free(tree);
      }
      for (const xcb_window_t window : windows)
        if (caption(window).starts_with(prefix)) return window;
      return std::nullopt;
    });
  }
  bool captionShows(std::string_view prefix, std::chrono::seconds bound) {
    return titled(prefix, bound).has_value();
  }
  // Alt+F4 on the keyboard, to the window the window manager has made active.
  void pressAltF4(xcb_window_t window) {
    xcb_client_message_event_t message{};  // as a pager asks the manager to activate it
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2;
    xcb_send_event(connection_, 0, root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);
    if (!test::within(2min, [&] { return listed("_NET_ACTIVE_WINDOW") == std::vector{window}; }))
      ADD_FAILURE() << "the window manager never made the window active";
    const xcb_keycode_t alt = keycode(0xffe9), f4 = keycode(0xffc1);  // Alt_L, F4
    for (const auto& [type, key] : {std::pair{XCB_KEY_PRESS, alt},
                                    {XCB_KEY_PRESS, f4},
                                    {XCB_KEY_RELEASE, f4},
                                    {XCB_KEY_RELEASE, alt}})
      xcb_test_fake_input(connection_, type, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(connection_);
  }
  // Whether the window leaves the screen within a bound.
  bool goesOff(xcb_window_t window) {
    return test::within(2min, [&] { return !shows(window); });
  }
  // Whether the window is on the screen.
  bool shows(xcb_window_t window) {
    auto* attributes = xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    return viewable;
  }

 private:
  xcb_atom_t atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
  }
  xcb_window_t root() const {
    return xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  }
  std::string caption(xcb_window_t window) {
    auto* reply =
        xcb_get_property_reply(connection_,
                               xcb_get_property(connection_, 0, window, atom("_NET_WM_NAME"),
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
                               nullptr);
    std::string text;
    if (reply)
      text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                  xcb_get_property_value_length(reply));
    std::free(reply);
    return text;
  }
  // The windows a property of the root window lists.
  std::vector<xcb_window_t> listed(const char* property) {
    auto* reply = xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, root(), atom(property), XCB_ATOM_WINDOW, 0, 1024),
        nullptr);
    std::vector<xcb_window_t> windows;
    if (reply) {
      const auto* first = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
      windows.assign(first, first + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return windows;
  }
  // The key that gives the key symbol.
  xcb_keycode_t keycode(xcb_keysym_t symbol) {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto* map = xcb_get_keyboard_mapping_reply(
        connection_,
        xcb_get_keyboard_mapping(connection_, setup->min_keycode, static_cast<uint8_t>(count)),
        nullptr);
    xcb_keycode_t found = 0;
    if (map) {
      const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(map);
      for (int i = 0; i < count * map->keysyms_per_keycode && !found; ++i)
        if (symbols[i] == symbol)
          found = static_cast<xcb_keycode_t>(setup->min_keycode + i / map->keysyms_per_keycode);
    }
    std::free(map);
    return found;
  }

  test::ChildProcess server_;
  std::optional<test::ChildProcess> manager_;
  std::string name_;
  xcb_connection_t* connection_ = nullptr;
  xcb_atom_t protocols_ = XCB_ATOM_NONE;
  xcb_atom_t deleteWindow_ = XCB_ATOM_NONE;
};

// The program on a display of the test's own, started in a state.
class OnADisplay {
 public:
  // False when the test is to be skipped.
  bool up(test::TempRoot& root) {
    if (!fs::exists(kXvfb) || (managed && !fs::exists(kOpenbox))) return false;
    display = std::make_unique<Display>();
    EXPECT_TRUE(display->up());
    root.setEnv("DISPLAY", display->name());
    if (managed) {
      EXPECT_TRUE(display->manage());
    }
    root.setEnv("QT_QPA_PLATFORM", "xcb");
    return true;
  }

  // Starts the program in the state; its main window once it stands there.
  std::optional<xcb_window_t> start(const std::string& state, const std::string& table = "") {
    std::vector<std::string> arguments{state};
    if (!table.empty()) arguments.push_back(table);
    program.emplace(test::builtFile("tests/closing_probe").string(), arguments);
    const std::optional<std::string> ready = program->readLine(2min);
    if (!ready || !ready->starts_with("ready ")) {
      ADD_FAILURE() << "the program did not reach the state " << state << ": "
                    << ready.value_or("(nothing said)");
      return std::nullopt;
    }
    return static_cast<xcb_window_t>(std::stoul(ready->substr(6)));
  }
  // What the program says until it ends, within the bound; the last line is "ended" when it did.
  std::vector<std::string> linesUntilTheEnd(std::chrono::seconds bound = 2min) {
    std::vector<std::string> lines;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (lines.empty() || lines.back() != "ended") {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      const std::optional<std::string> line = program->readLine(std::max(left, 0ms));
      if (!line) break;
      lines.push_back(*line);
    }
    return lines;
  }
  // Reads what the program says until it has answered the box of that title, within a bound.
  void waitForTheAnswer(const std::string& title) {
    std::vector<std::string> lines;
    for (std::optional<std::string> line; (line = program->readLine(2min));) {
      lines.push_back(*line);
      if (*line == "answered " + title) return;
    }
    ADD_FAILURE() << "the box " << title << " was never answered; the program said "
                  << ::testing::PrintToString(lines);
  }
  static bool ended(const std::vector<std::string>& lines) {
    return !lines.empty() && lines.back() == "ended";
  }

  bool managed = false;  // a window manager on the display
  std::unique_ptr<Display> display;
  std::optional<test::ChildProcess> program;
};

struct WithARoot {
  test::TempRoot root;
};

class Closing : public ::testing::Test, protected WithARoot, public OnADisplay {
 protected:
  void SetUp() override {
    if (!up(root)) GTEST_SKIP() << "no X server to run the program on (Xvfb)";
  }

  // A table with a numeric field.
  std::string table() {
    const std::string file = (root.drive('c') / "towns.dbf").string();
    db::DbServer::DBCreate(file, {{"TOWN", 'C', 20, 0}, {"ACRES", 'N', 8, 2}});
    db::DbServer towns(file, false);
    towns.Append();
    towns.FieldPut("TOWN", "Springfield");
    towns.FieldPut("ACRES", 12.5);
    towns.Close();
    return file;
  }
  void settings(const std::string& server, const std::string& user = "",
                const std::string& password = "") {
    root.write(root.workDir() / "Tax.Ini", "[Owner]\r\nUserName=" + user +
                                               "\r\nPassWord=" + password +
                                               "\r\n[Defaults]\r\nIP=" + server + "\r\n");
  }
};

// A box up ("Could not connect ..."): the main window is blocked under it, and its close ends
// the program all the same; nothing opens after it (the download window the box came from).
TEST_F(Closing, UnderABoxTheCloseEndsTheProgram) {
  settings("127.0.0.1:" + std::to_string(test::closedPort()));
  const auto main = start("box");
  ASSERT_TRUE(main);
  display->close(*main);
  const std::vector<std::string> lines = linesUntilTheEnd();
  EXPECT_EQ(lines, std::vector<std::string>{"ended"});
}

// A download under way, its progress shown: the close cancels it and ends the program; no
// second RETR goes out, no box and no merge window opens.
TEST_F(Closing, DuringADownloadTheCloseCancelsItAndEndsTheProgram) {
  const fs::path log = root.path() / "commands.log";
  test::FtpServer server(std::vector<std::string>{"slow=Easton.zip", "log=" + log.string()});
  root.write(server.root() / "Vorna" / "Easton.zip", std::string(1 << 20, 'z'));
  fs::create_directories(root.drive('c') / "Taxes");  // the data folder
  settings(server.host() + ":" + std::to_string(server.port()), server.user(), server.password());
  const auto main = start("download");
  ASSERT_TRUE(main);
  display->close(*main);
  const std::vector<std::string> lines = linesUntilTheEnd();
  EXPECT_EQ(lines, std::vector<std::string>{"ended"});
  const std::string heard = test::readFile(log);
  std::size_t retrs = 0;
  for (std::size_t at = heard.find("RETR"); at != std::string::npos;
       at = heard.find("RETR", at + 1))
    ++retrs;
  EXPECT_EQ(retrs, 1u) << heard;
  EXPECT_FALSE(fs::exists(root.drive('c') / "Taxes" / "Merge" / "Easton.zip"));
}

// A text the field refuses ("abc" in a numeric field): the close brings up the refusal and is
// refused itself, the main window still shows; the next close ends the program.
TEST_F(Closing, AFieldEditRefusedKeepsTheWindowUntilTheNextClose) {
  const auto main = start("edit", table());
  ASSERT_TRUE(main);
  display->close(*main);
  EXPECT_EQ(program->readLine(2min), "shown Invalid Entry");
  waitForTheAnswer("Invalid Entry");
  EXPECT_TRUE(display->shows(*main));
  display->close(*main);
  const std::vector<std::string> lines = linesUntilTheEnd();
  EXPECT_TRUE(ended(lines)) << ::testing::PrintToString(lines);
}

// The browser open, or File Setup: the close ends the program and lets go of the table.
TEST_F(Closing, WithTheBrowserOrFileSetupOpenTheCloseEndsTheProgram) {
  const std::string file = table();
  for (const char* state : {"browse", "setup"}) {
    SCOPED_TRACE(state);
    const auto main = start(state, file);
    ASSERT_TRUE(main);
    display->close(*main);
    const std::vector<std::string> lines = linesUntilTheEnd();
    EXPECT_EQ(lines, std::vector<std::string>{"ended"});
    program.reset();
    db::DbServer exclusive(file, false);
    EXPECT_TRUE(exclusive.Used());
  }
}

// A merge of 20,000 new parcels with this year's bills and levies, from "Merge\Town.zip".
class ClosingAMerge : public test::MergeFixture, public OnADisplay {
 protected:
  static constexpr int kParcels = 20'000;

  void SetUp() override {
    if (!up(root)) GTEST_SKIP() << "no X server (Xvfb) or window manager to run the program on";
    today = rt::Today();  // the program's merge runs on today
    const std::string year = std::to_string(today.year());
    std::vector<test::Row> parcels, bills, levies;
    for (int number = 1; number <= kParcels; ++number) {
      parcels.push_back({{"SWIS", "123456"},
                         {"SBLKEY", "P" + std::to_string(number)},
                         {"FILEKEY", test::parcelKey(number)}});
      bills.push_back({{"FILEKEY", test::parcelKey(number)}, {"TAXYR", year}, {"DESCCODE", "01"}});
      levies.push_back({{"FILEKEY", test::billKey(number, year)}, {"TAXAMT", number}});
    }
    addCopy(test::kDave, parcels);
    addCopy(test::kArlmyr, bills);
    addCopy(test::kTaxes, levies);
    pack();
    ole::writeZipControlStorage(root.workDir());
  }

  // Packs the six tables, and the extra files, into "Merge\Town.zip".
  void pack(std::vector<ole::ZipSource> files = {}) {
    for (const tables::ExchangeTable& table : tables::ExchangeTables()) {
      const std::string file = tables::ArchiveFileName(table, tables::ArchiveFileUse::Merge);
      files.push_back({rt::hostPath(work + file), file});
    }
    ASSERT_EQ(ole::compressFiles(rt::hostPath(data + "Merge\\Town.zip"), files),
              ole::ZipStatus::Ok);
  }

  std::vector<std::string> keys(test::Exchange table) const { return liveRows(table, {"FILEKEY"}); }
};

// The close during the merge is taken at once: the merge stops after the batch it is writing
// and the program ends; the next merge goes on from there and gives the tables of one merge.
TEST_F(ClosingAMerge, TheCloseStopsTheMergeAndEndsTheProgram) {
  const auto main = start("merge");
  ASSERT_TRUE(main);
  ASSERT_TRUE(display->captionShows("Added Records from", 2min));
  display->close(*main);
  const std::vector<std::string> lines = linesUntilTheEnd();
  EXPECT_EQ(lines, std::vector<std::string>{"ended"});
  program.reset();
  // It stopped half way: a close taken only once the merge was through would have it whole.
  EXPECT_LT(keys(test::kDave).size(), std::size_t{kParcels});

  ASSERT_EQ(merge(), merge::MergeOutcome::Merged);
  std::vector<std::string> parcels;
  for (int number = 1; number <= kParcels; ++number)
    parcels.push_back("123456P" + std::to_string(number));
  EXPECT_EQ(keys(test::kDave), parcels);
  EXPECT_EQ(keys(test::kArlmyr), parcels);
  EXPECT_EQ(keys(test::kTaxes).size(), std::size_t{kParcels});
  for (test::Exchange table : {test::kDave, test::kArlmyr, test::kTaxes})
    expectIndexesCurrent(table);
}

// Whether the process holds the file open.
bool holdsOpen(pid_t process, const fs::path& file) {
  std::error_code error;
  for (const fs::directory_entry& open :
       fs::directory_iterator("/proc/" + std::to_string(process) + "/fd", error))
    if (fs::read_symlink(open.path(), error) == file) return true;
  return false;
}

// The close during the archive's check or its extraction, before the merge: the program ends
// at once, the zip control stopped where it was, nothing of its work left in the work
// folder and nothing merged (the program ended only once the extraction was through, and the
// merge begun, 4.8 s later in the office).
TEST_F(ClosingAMerge, TheCloseDuringTheCheckOrTheExtractionEndsTheProgramAtOnce) {
  const fs::path filler = root.path() / "Filler.dbf";  // read and written a while: zeros
  std::ofstream{filler};
  fs::resize_file(filler, std::uintmax_t{256} << 20);
  pack({{filler, "Filler.dbf"}});
  fs::remove(filler);
  const fs::path archive = rt::hostPath(data + "Merge\\Town.zip");
  const fs::path workFolder = rt::hostPath(work);
  const auto extracting = [&] {  // a member being written beside its name
    std::error_code error;
    for (const fs::directory_entry& file : fs::directory_iterator(workFolder, error))
      if (file.path().filename().string().starts_with(".")) return true;
    return false;
  };
  for (const bool extraction : {false, true}) {
    SCOPED_TRACE(extraction ? "extraction" : "check");
    const auto main = start("merge");
    ASSERT_TRUE(main);
    bool there = false;
    for (const auto deadline = std::chrono::steady_clock::now() + 2min;
         !there && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(2ms))
      there = extraction ? extracting() : holdsOpen(program->pid(), archive) && !extracting();
    ASSERT_TRUE(there) << "the program never came to " << (extraction ? "extract" : "check");
    display->close(*main);
    EXPECT_EQ(linesUntilTheEnd(), std::vector<std::string>{"ended"});
    // What is left on disk tells a close that was only taken once the work was through.
    program.reset();
    EXPECT_TRUE(fs::is_empty(workFolder));
    for (test::Exchange table : {test::kDave, test::kArlmyr, test::kTaxes})
      EXPECT_TRUE(keys(table).empty());
  }
}

// The merge window's close during the merge, by its close box and by Alt+F4 through the window
// manager: the merge stops at once, at the end of the batch it is in and says so, in the
// results that a box shows before the window goes; the program goes on until its own close
// (the close waited for the merge's end, with no sign).
class ClosingTheMergeWindow : public ClosingAMerge {
 protected:
  ClosingTheMergeWindow() { managed = true; }
};

TEST_F(ClosingTheMergeWindow, ItsCloseStopsTheMergeAtOnce) {
  for (const bool altF4 : {false, true}) {
    SCOPED_TRACE(altF4 ? "Alt+F4" : "close box");
    const auto main = start("merge");
    ASSERT_TRUE(main);
    const std::optional<xcb_window_t> merging = display->titled("Added Records from", 2min);
    ASSERT_TRUE(merging);
    if (altF4)
      display->pressAltF4(*merging);
    else
      display->close(*merging);
    EXPECT_EQ(program->readLine(2min), "shown Merge Files");
    const std::string says = program->readLine(2min).value_or("");
    EXPECT_NE(says.find("   Merge stopped at the end of the batch it was writing: the window was "
                        "closed; merge the archive again to finish it"),
              std::string::npos)
        << says;
    waitForTheAnswer("Merge Files");
    EXPECT_TRUE(display->goesOff(*merging));
    EXPECT_TRUE(display->shows(*main));
    display->close(*main);
    EXPECT_EQ(linesUntilTheEnd(), std::vector<std::string>{"ended"});
    program.reset();
    EXPECT_LT(keys(test::kTaxes).size() + keys(test::kArlmyr).size() + keys(test::kDave).size(),
              std::size_t{3 * kParcels});
  }
}

}  // namespace
