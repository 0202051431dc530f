/*
 * Wraps an xcb connection for window queries. The constructor connects, finds the chosen screen's
 * root, loads the EWMH atoms and interns three ICCCM atoms into Impl, which the methods then read.
 * TopLevelWindows and Title use EWMH when its atoms loaded and otherwise fall back to the core
 * protocol. Each request waits for its reply at once, and Reply frees it at scope end.
 */
#include "platform/sys/x11_windows.h"

#include <QByteArray>

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

namespace sys {

namespace {

// Frees an xcb reply at the end of a scope.
template <typename T>
struct Reply {
  T* p = nullptr;
  explicit Reply(T* r) : p(r) {}
  // xcb replies are allocated by the library and belong to the caller, so they are released with
  // std::free; a null reply is harmless.
  ~Reply() { std::free(p); }
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

xcb_atom_t InternAtom(xcb_connection_t* cn, const char* name) {
  // only_if_exists is 0, so the server creates the atom when it does not exist yet. A failed reply
  // yields XCB_ATOM_NONE.
  auto cookie = xcb_intern_atom(cn, 0, static_cast<uint16_t>(std::strlen(name)), name);
  Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(cn, cookie, nullptr));
  return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

}  // namespace

struct X11Windows::Impl {
  xcb_connection_t* cn = nullptr;
  xcb_window_t root = XCB_WINDOW_NONE;
  int screen = 0;
  bool ewmhReady = false;
  xcb_ewmh_connection_t ewmh{};
  xcb_atom_t wmProtocols = XCB_ATOM_NONE;
  xcb_atom_t wmDeleteWindow = XCB_ATOM_NONE;
  xcb_atom_t utf8String = XCB_ATOM_NONE;

  ~Impl() {
    // The EWMH data is wiped before the connection it belongs to is closed.
    if (ewmhReady) xcb_ewmh_connection_wipe(&ewmh);
    if (cn) xcb_disconnect(cn);
  }

  // The title from WM_NAME (STRING is Latin-1; UTF8_STRING is UTF-8).
  QString WmName(xcb_window_t w) {
    // The length argument is in 32-bit units, so at most 16384 bytes of the title are fetched.
    auto cookie = xcb_get_property(cn, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096);
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(cn, cookie, nullptr));
    if (!r || r->format != 8) return {};
    int len = xcb_get_property_value_length(r.p);
    const char* data = static_cast<const char*>(xcb_get_property_value(r.p));
    QByteArray bytes(data, len);
    int nul = bytes.indexOf('\0');
    if (nul >= 0) bytes.truncate(nul);
    if (r->type == utf8String) return QString::fromUtf8(bytes);
    return QString::fromLatin1(bytes);
  }
};

X11Windows::X11Windows(const QString& display) : d_(std::make_unique<Impl>()) {
  QByteArray name = display.toLocal8Bit();
  // With nullptr, xcb_connect uses $DISPLAY. It also stores the screen number of the display name
  // in d_->screen.
  d_->cn = xcb_connect(display.isEmpty() ? nullptr : name.constData(), &d_->screen);
  if (!d_->cn || xcb_connection_has_error(d_->cn)) {
    QString shown = display.isEmpty() ? QString::fromLocal8Bit(std::getenv("DISPLAY")) : display;
    // d_ is already built, so throwing here still destroys Impl and disconnects.
    throw X11Error(QStringLiteral("ディスプレイに接続できません: ") + shown);
  }
  const xcb_setup_t* setup = xcb_get_setup(d_->cn);
  auto it = xcb_setup_roots_iterator(setup);
  // Steps the roots iterator to the screen number. A number past the last screen leaves rem at 0.
  for (int i = 0; i < d_->screen && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) throw X11Error(QStringLiteral("画面が見つかりません"));
  d_->root = it.data->root;

  xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(d_->cn, &d_->ewmh);
  d_->ewmhReady = xcb_ewmh_init_atoms_replies(&d_->ewmh, cookies, nullptr) == 1;
  d_->wmProtocols = InternAtom(d_->cn, "WM_PROTOCOLS");
  d_->wmDeleteWindow = InternAtom(d_->cn, "WM_DELETE_WINDOW");
  d_->utf8String = InternAtom(d_->cn, "UTF8_STRING");
}

X11Windows::~X11Windows() = default;

std::vector<std::uint32_t> X11Windows::TopLevelWindows() {
  std::vector<std::uint32_t> out;
  if (d_->ewmhReady) {
    xcb_ewmh_get_windows_reply_t list{};
    auto cookie = xcb_ewmh_get_client_list(&d_->ewmh, d_->screen);
    if (xcb_ewmh_get_client_list_reply(&d_->ewmh, cookie, &list, nullptr)) {
      out.assign(list.windows, list.windows + list.windows_len);
      xcb_ewmh_get_windows_reply_wipe(&list);
      return out;
    }
  }
  // No window manager: the root's children, stacked bottom to top.
  Reply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(d_->cn, xcb_query_tree(d_->cn, d_->root), nullptr));
  if (!tree) return out;
  const xcb_window_t* kids = xcb_query_tree_children(tree.p);
  int n = xcb_query_tree_children_length(tree.p);
  // The query tree lists children bottom to top, so walking backwards gives topmost first. Each
  // child costs two more round trips, for its visibility and its title.
  for (int i = n - 1; i >= 0; --i) {
    if (IsVisible(kids[i]) && !Title(kids[i]).isEmpty()) out.push_back(kids[i]);
  }
  return out;
}

bool X11Windows::IsVisible(std::uint32_t window) {
  auto cookie = xcb_get_window_attributes(d_->cn, window);
  Reply<xcb_get_window_attributes_reply_t> r(
      xcb_get_window_attributes_reply(d_->cn, cookie, nullptr));
  return r && r->map_state == XCB_MAP_STATE_VIEWABLE;
}

QString X11Windows::Title(std::uint32_t window) {
  if (d_->ewmhReady) {
    xcb_ewmh_get_utf8_strings_reply_t name{};
    auto cookie = xcb_ewmh_get_wm_name(&d_->ewmh, window);
    if (xcb_ewmh_get_wm_name_reply(&d_->ewmh, cookie, &name, nullptr)) {
      QByteArray bytes(name.strings, static_cast<int>(name.strings_len));
      xcb_ewmh_get_utf8_strings_reply_wipe(&name);
      // Only the text up to the first NUL is kept.
      int nul = bytes.indexOf('\0');
      if (nul >= 0) bytes.truncate(nul);
      return QString::fromUtf8(bytes);
    }
  }
  return d_->WmName(window);
}

bool X11Windows::RequestClose(std::uint32_t window) {
  if (d_->wmProtocols == XCB_ATOM_NONE || d_->wmDeleteWindow == XCB_ATOM_NONE) return false;
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = window;
  ev.type = d_->wmProtocols;
  ev.data.data32[0] = d_->wmDeleteWindow;
  ev.data.data32[1] = XCB_CURRENT_TIME;
  // The event structure is exactly the 32 bytes that SendEvent carries.
  auto cookie = xcb_send_event_checked(d_->cn, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                       reinterpret_cast<const char*>(&ev));
  // The checked request lets xcb_request_check wait for an error such as BadWindow. True only
  // means the message was sent, not that the window closed.
  xcb_generic_error_t* err = xcb_request_check(d_->cn, cookie);
  if (err) {
    std::free(err);
    return false;
  }
  return true;
}

}  // namespace sys
