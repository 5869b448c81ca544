// Tables dragged from other programs onto the running program, on a desktop of the test's own
// (Xvfb and a window manager): a Qt program's QDrag on the real pointer
// (tests/probes/qt_drag_probe.cpp) and a plain XDND sender (tests/probes/xdnd_drag_probe.cpp).
// The table opens whatever forms the source offers, also when the source is gone once it has
// dropped; the drop is taken as a copy or a link, never as a move.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/servers/db_server.h"
#include "tests/support/build_tree.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_root.h"
#include "tests/support/within.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kXvfb = "/usr/bin/Xvfb";
const fs::path kOpenbox = "/usr/bin/openbox";
const std::string kStartCaption = "Zab FTP Application version 2.8 Build 4";

template <typename T>
std::unique_ptr<T, decltype(&std::free)> owned(T* reply) {
  return {reply, &std::free};
}

// An X display of the test's own with a window manager on it, and a connection to it that
// looks at the windows as the user would.
class Desktop {
 public:
  explicit Desktop(test::TempRoot& root)
      : server_(kXvfb.string(),
                {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"}) {
    const std::optional<std::string> number = server_.readLine(2min);
    if (!number) return;
    root.setEnv("DISPLAY", ":" + *number);
    connection_ = xcb_connect((":" + *number).c_str(), nullptr);
    if (xcb_connection_has_error(connection_)) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    manager_.emplace(kOpenbox.string(), std::vector<std::string>{"--sm-disable"});
    managed_ = test::within(2min, [this] { return !windows("_NET_SUPPORTING_WM_CHECK").empty(); });
  }
  ~Desktop() {
    if (manager_) manager_->kill();
    if (connection_) xcb_disconnect(connection_);
    server_.kill();
  }
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  bool up() const { return managed_; }

  // The one window the manager lists, once it is the one with the caption (the program's
  // splash screen, over the main window at first, is gone).
  std::optional<xcb_window_t> aloneTitled(const std::string& caption) {
    const std::vector<xcb_window_t> listed = windows("_NET_CLIENT_LIST");
    if (listed.size() != 1 || title(listed.front()) != caption) return std::nullopt;
    return listed.front();
  }
  // The window's caption as the window manager shows it.
  std::string title(xcb_window_t window) {
    auto reply =
        owned(xcb_get_property_reply(connection_,
                                     xcb_get_property(connection_, 0, window, atom("_NET_WM_NAME"),
                                                      atom("UTF8_STRING"), 0, 1024),
                                     nullptr));
    if (!reply) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
  }
  // The middle of the window's client area, on the screen.
  std::pair<int, int> middle(xcb_window_t window) {
    auto geometry =
        owned(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
    auto onScreen = owned(xcb_translate_coordinates_reply(
        connection_,
        xcb_translate_coordinates(connection_, window, root_,
                                  static_cast<int16_t>(geometry->width / 2),
                                  static_cast<int16_t>(geometry->height / 2)),
        nullptr));
    return {onScreen->dst_x, onScreen->dst_y};
  }

 private:
  xcb_atom_t atom(const char* name) {
    auto reply = owned(xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }
  std::vector<xcb_window_t> windows(const char* property) {
    auto reply = owned(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, root_, atom(property), XCB_ATOM_WINDOW, 0, 1024),
        nullptr));
    if (!reply) return {};
    const auto* first = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    return {first, first + xcb_get_property_value_length(reply.get()) / 4};
  }

  test::ChildProcess server_;
  std::optional<test::ChildProcess> manager_;
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = XCB_WINDOW_NONE;
  bool managed_ = false;
};

class DropFromOtherPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kXvfb) || !fs::exists(kOpenbox))
      GTEST_SKIP() << "no X server or window manager to run the program on (Xvfb, openbox)";
    desktop = std::make_unique<Desktop>(root);
    ASSERT_TRUE(desktop->up());
    root.setEnv("QT_QPA_PLATFORM", "xcb");
    program.emplace(test::builtFile("app/taxsync").string());
    const auto main = test::within(2min, [this] { return desktop->aloneTitled(kStartCaption); });
    ASSERT_TRUE(main) << "the main window did not show alone";
    window = *main;
  }
  void TearDown() override {
    if (program) program->kill();
  }

  // A table in the data folder: its host path.
  std::string table(const std::string& name) {
    const fs::path file = root.drive('c') / "Taxes" / name;
    fs::create_directories(file.parent_path());
    db::DbServer::DBCreate(file.string(), {{"TOWN", 'C', 20, 0}, {"ACRES", 'N', 8, 2}});
    return file.string();
  }
  // Runs a drag probe to its end: what it says of how the drag ended.
  std::string drag(const std::string& probe, std::vector<std::string> arguments) {
    test::ChildProcess source(test::builtFile("tests/" + probe).string(), arguments);
    return source.readLine(2min).value_or("(nothing said)");
  }
  // The arguments of a probe dragging to the middle of the main window.
  std::vector<std::string> at(std::vector<std::string> before, std::vector<std::string> after) {
    const auto [x, y] = desktop->middle(window);
    before.push_back(std::to_string(x));
    before.push_back(std::to_string(y));
    before.insert(before.end(), after.begin(), after.end());
    return before;
  }
  // Whether the main window comes to show the table.
  bool shows(const std::string& name) {
    const std::string caption = "Browse Database: C:\\Taxes\\" + name;
    return test::within(2min, [&] { return desktop->title(window) == caption; });
  }

  test::TempRoot root;
  std::unique_ptr<Desktop> desktop;
  std::optional<test::ChildProcess> program;
  xcb_window_t window = XCB_WINDOW_NONE;
};

// As Qt file managers drag (the names as text/uri-list, text/x-moz-url and text/plain), from
// a program that ends as its drag does: onto the empty window, then onto the open table's
// fields. A source that allows a move, and proposes it, is told of a copy.
TEST_F(DropFromOtherPrograms, AQtProgramsDragOpensTheTable) {
  EXPECT_EQ(drag("qt_drag_probe", at({}, {table("Dave.dbf"), "copy"})), "dropped copy");
  EXPECT_TRUE(shows("Dave.dbf"));
  EXPECT_EQ(drag("qt_drag_probe", at({}, {table("Taxes.dbf"), "move,copy,link"})), "dropped copy");
  EXPECT_TRUE(shows("Taxes.dbf"));
  EXPECT_TRUE(fs::exists(root.drive('c') / "Taxes" / "Taxes.dbf"));
}

// A plain XDND sender, whatever forms and actions it offers; one gone once it has dropped.
// A source that allows a move alone is refused: the table stays where it is, unopened.
TEST_F(DropFromOtherPrograms, APlainXdndSendersDragOpensTheTableWhateverItOffers) {
  const struct {
    const char* name;
    bool gone;
    const char* actions;
    std::vector<std::string> forms;
    const char* ended;
  } cases[] = {
      {"gone.dbf",
       true,
       "copy",
       {"text/uri-list", "text/x-moz-url", "text/plain"},
       "finished copy"},
      {"list.dbf", false, "copy", {"text/uri-list"}, "finished copy"},
      {"moz.dbf", false, "copy", {"text/x-moz-url"}, "finished copy"},
      {"plain.dbf", false, "copy", {"text/plain"}, "finished copy"},
      {"gnome.dbf", false, "copy", {"x-special/gnome-copied-files"}, "finished copy"},
      {"many.dbf",
       true,
       "move,copy,link",
       {"application/x-qt-image", "UTF8_STRING", "text/plain;charset=utf-8",
        "application/x-kde4-urilist"},
       "finished copy"},
      {"link.dbf", false, "link", {"text/uri-list"}, "finished link"},
      {"private.dbf", false, "private", {"text/uri-list"}, "finished copy"},
      {"ask.dbf", true, "ask,copy,move", {"text/uri-list"}, "finished copy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments =
        at(c.gone ? std::vector<std::string>{"--gone"} : std::vector<std::string>{},
           {table(c.name), c.actions});
    arguments.insert(arguments.end(), c.forms.begin(), c.forms.end());
    EXPECT_EQ(drag("xdnd_drag_probe", arguments), c.ended);
    EXPECT_TRUE(shows(c.name));
  }

  // Refused while dragging, the source never drops: the window stays as it was.
  const std::string shown = desktop->title(window);
  const std::string moved = table("moved.dbf");
  EXPECT_EQ(drag("xdnd_drag_probe", at({}, {moved, "move", "text/uri-list"})), "refused");
  EXPECT_EQ(desktop->title(window), shown);
  EXPECT_TRUE(fs::exists(moved));
}

}  // namespace
