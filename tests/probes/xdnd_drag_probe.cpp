// Drags a file by the XDND protocol alone, as a program of any toolkit does: finds the window
// that takes drops under a point of the screen, enters it offering the forms named, moves to
// the point with the action named, drops once the window takes it and hands each form the
// window asks for. Says on its output how the drag ended: "finished ACTION" (the action the
// window took), "refused" (it took nothing), "no target", "no answer".
//
//   xdnd_drag_probe [--gone] X Y FILE ACTION FORM...
//
// ACTION: the action proposed, copy, move, link, ask or private, or a list of the actions the
// source allows, the proposed one first ("move,copy,link"), which it then names in
// XdndActionList. With "--gone" before X, the source stops serving the forms once it has
// dropped, as a program that ends with its drag does. FORM: text/uri-list, text/x-moz-url (UTF-16),
// text/plain, x-special/gnome-copied-files, application/x-kde4-urilist and the like; each
// carries the file's URL in that form's way.

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kVersion = 5;
constexpr auto kAnswerBound = 10s;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> owned(T* reply) {
  return Reply<T>(reply, &std::free);
}

// The file's URL, its path's bytes kept but for those a URL escapes.
std::string fileUrl(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("/-._~", c)) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += hex[c >> 4];
      url += hex[c & 15];
    }
  }
  return url;
}

// The bytes of a form carrying the URL.
std::string formBytes(const std::string& form, const std::string& url) {
  if (form == "text/x-moz-url") {  // UTF-16: the URL, a line end, its title
    const std::string text = url + "\n" + url.substr(url.rfind('/') + 1);
    std::string bytes;
    for (char c : text) {
      bytes += c;
      bytes += '\0';
    }
    return bytes;
  }
  if (form == "x-special/gnome-copied-files") return "copy\n" + url;
  if (form.starts_with("text/plain")) return url;
  return url + "\r\n";
}

class Sender {
 public:
  Sender() : connection_(xcb_connect(nullptr, nullptr)) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    root_ = screen->root;
    window_ = xcb_generate_id(connection_);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, XCB_CW_EVENT_MASK, &mask);
  }
  ~Sender() { xcb_disconnect(connection_); }
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;

  bool up() const { return !xcb_connection_has_error(connection_); }

  std::string drag(int x, int y, const std::string& file, const std::string& actions,
                   const std::vector<std::string>& forms, bool gone) {
    const std::optional<xcb_window_t> target = awareWindowAt(x, y);
    if (!target) return "no target";
    url_ = fileUrl(file);
    for (const std::string& form : forms) forms_.push_back(atom(form));
    time_ = serverTime();
    xcb_set_selection_owner(connection_, window_, atom("XdndSelection"), time_);
    if (forms_.size() > 3)
      xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, atom("XdndTypeList"),
                          XCB_ATOM_ATOM, 32, static_cast<uint32_t>(forms_.size()), forms_.data());

    std::vector<xcb_atom_t> allowed;
    for (std::size_t from = 0; from <= actions.size();) {
      const std::size_t comma = std::min(actions.find(',', from), actions.size());
      allowed.push_back(atom("XdndAction" + capitalized(actions.substr(from, comma - from))));
      from = comma + 1;
    }
    if (allowed.size() > 1)
      xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, atom("XdndActionList"),
                          XCB_ATOM_ATOM, 32, static_cast<uint32_t>(allowed.size()), allowed.data());

    uint32_t enter[5] = {window_, kVersion << 24 | (forms_.size() > 3 ? 1u : 0u), 0, 0, 0};
    for (std::size_t i = 0; i < forms_.size() && i < 3; ++i) enter[2 + i] = forms_[i];
    send(*target, "XdndEnter", enter);
    uint32_t position[5] = {window_, 0, static_cast<uint32_t>(x) << 16 | static_cast<uint32_t>(y),
                            time_, allowed.front()};
    send(*target, "XdndPosition", position);
    const std::optional<xcb_client_message_event_t> status = await("XdndStatus");
    if (!status) return "no answer";
    if (!(status->data.data32[1] & 1)) {
      uint32_t leave[5] = {window_, 0, 0, 0, 0};
      send(*target, "XdndLeave", leave);
      return "refused";
    }
    uint32_t drop[5] = {window_, 0, time_, 0, 0};
    send(*target, "XdndDrop", drop);
    if (gone) {
      forms_.clear();
      xcb_set_selection_owner(connection_, XCB_WINDOW_NONE, atom("XdndSelection"), time_);
    }
    const std::optional<xcb_client_message_event_t> finished = await("XdndFinished");
    if (!finished) return "no answer";
    if (!(finished->data.data32[1] & 1)) return "refused";
    return "finished " + actionName(finished->data.data32[2]);
  }

 private:
  static std::string capitalized(std::string name) {
    if (!name.empty()) name[0] = static_cast<char>(std::toupper(name[0]));
    return name;
  }

  xcb_atom_t atom(const std::string& name) {
    auto reply = owned(xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 0, static_cast<uint16_t>(name.size()), name.c_str()),
        nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }
  std::string actionName(xcb_atom_t action) {
    auto reply = owned(
        xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, action), nullptr));
    if (!reply) return "none";
    std::string name(xcb_get_atom_name_name(reply.get()),
                     static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
    if (name.starts_with("XdndAction")) name = name.substr(10);
    for (char& c : name) c = static_cast<char>(std::tolower(c));
    return name;
  }

  bool aware(xcb_window_t window) {
    auto reply = owned(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, window, atom("XdndAware"), XCB_ATOM_ATOM, 0, 1), nullptr));
    return reply && reply->type == XCB_ATOM_ATOM && xcb_get_property_value_length(reply.get()) > 0;
  }
  // The window under the point that says it takes drops: the top-level one, or one inside it
  // (the window manager's frame holds the program's window).
  std::optional<xcb_window_t> awareWindowAt(int x, int y) {
    xcb_window_t window = root_;
    for (int depth = 0; depth < 16; ++depth) {
      auto reply = owned(xcb_translate_coordinates_reply(
          connection_,
          xcb_translate_coordinates(connection_, root_, window, static_cast<int16_t>(x),
                                    static_cast<int16_t>(y)),
          nullptr));
      if (!reply || reply->child == XCB_WINDOW_NONE) return std::nullopt;
      window = reply->child;
      if (aware(window)) return window;
    }
    return std::nullopt;
  }

  // A time stamp of the server's: the time of a change of one of our properties.
  xcb_timestamp_t serverTime() {
    const char stamp = 0;
    xcb_change_property(connection_, XCB_PROP_MODE_APPEND, window_, atom("XdndProbeStamp"),
                        XCB_ATOM_STRING, 8, 0, &stamp);
    xcb_flush(connection_);
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection_)) {
      auto owned_event = owned(event);
      if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY)
        return reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
    }
    return XCB_CURRENT_TIME;
  }

  void send(xcb_window_t target, const std::string& type, const uint32_t (&data)[5]) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = target;
    message.type = atom(type);
    std::memcpy(message.data.data32, data, sizeof data);
    xcb_send_event(connection_, 0, target, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);
  }

  // Hands the form asked for to the window that asks.
  void answer(const xcb_selection_request_event_t& request) {
    xcb_atom_t property = request.property == XCB_ATOM_NONE ? request.target : request.property;
    bool known = false;
    for (xcb_atom_t form : forms_) known = known || form == request.target;
    if (known) {
      const std::string bytes = formBytes(atomName(request.target), url_);
      xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property,
                          request.target, 8, static_cast<uint32_t>(bytes.size()), bytes.data());
    } else {
      property = XCB_ATOM_NONE;
    }
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = property;
    xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&notify));
    xcb_flush(connection_);
  }
  std::string atomName(xcb_atom_t atom) {
    auto reply =
        owned(xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, atom), nullptr));
    return reply ? std::string(xcb_get_atom_name_name(reply.get()),
                               static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())))
                 : std::string();
  }

  // The next client message of the type, answering requests for the data meanwhile.
  std::optional<xcb_client_message_event_t> await(const std::string& type) {
    const xcb_atom_t wanted = atom(type);
    const auto deadline = Clock::now() + kAnswerBound;
    while (Clock::now() < deadline) {
      xcb_generic_event_t* event = xcb_poll_for_event(connection_);
      if (!event) {
        if (xcb_connection_has_error(connection_)) return std::nullopt;
        pollfd descriptor{xcb_get_file_descriptor(connection_), POLLIN, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        ::poll(&descriptor, 1, static_cast<int>(std::max<long>(left.count(), 0)));
        continue;
      }
      auto owned_event = owned(event);
      switch (event->response_type & 0x7f) {
        case XCB_SELECTION_REQUEST:
          answer(*reinterpret_cast<xcb_selection_request_event_t*>(event));
          break;
        case XCB_CLIENT_MESSAGE: {
          auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
          if (message->type == wanted) return *message;
          break;
        }
        default:
          break;
      }
    }
    return std::nullopt;
  }

  xcb_connection_t* connection_;
  xcb_window_t root_ = XCB_WINDOW_NONE;
  xcb_window_t window_ = XCB_WINDOW_NONE;
  xcb_timestamp_t time_ = XCB_CURRENT_TIME;
  std::string url_;
  std::vector<xcb_atom_t> forms_;
};

}  // namespace

int main(int argc, char** argv) {
  const bool gone = argc > 1 && std::string(argv[1]) == "--gone";
  if (gone) {
    --argc;
    ++argv;
  }
  if (argc < 6) {
    std::cerr << "usage: xdnd_drag_probe [--gone] X Y FILE ACTION FORM...\n";
    return 2;
  }
  Sender sender;
  if (!sender.up()) {
    std::cout << "no display" << std::endl;
    return 1;
  }
  const std::vector<std::string> forms(argv + 5, argv + argc);
  std::cout << sender.drag(std::atoi(argv[1]), std::atoi(argv[2]), argv[3], argv[4], forms, gone)
            << std::endl;
  return 0;
}
