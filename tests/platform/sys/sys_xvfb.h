#pragma once
// A private X server (Xvfb) for window tests, and test windows that behave
// like an application's top-level window: titled, mapped, and destroyed when
// they receive a WM_DELETE_WINDOW request. Header-only; used by the window
// tests of the platform and of the utilities.

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>

namespace tpt {

class Xvfb {
 public:
  // Starts Xvfb on a free display number and points $DISPLAY at it. The
  // server is ended with the test, and also when the test process dies
  // without running its destructors.
  Xvfb() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    std::string fdText = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fdText.c_str(), "-nolisten", "tcp", "-noreset",
                          "-screen", "0", "320x240x24", nullptr};
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
      // Only async-signal-safe calls until exec.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);
      int null = ::open("/dev/null", O_RDWR);
      if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
      }
      ::close(fds[0]);
      ::execvp(argv[0], const_cast<char**>(argv));
      ::_exit(127);
    }
    ::close(fds[1]);
    if (pid_ < 0) {
      ::close(fds[0]);
      return;
    }
    std::string number;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{fds[0], POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char ch;
      ssize_t n = ::read(fds[0], &ch, 1);
      if (n <= 0 || ch == '\n') break;
      number += ch;
    }
    ::close(fds[0]);
    if (number.empty()) return;
    display_ = QStringLiteral(":") + QString::fromStdString(number);
    ::setenv("DISPLAY", display_.toLocal8Bit().constData(), 1);
  }
  // Ends the server: asked to terminate, killed when it has not ended after
  // a few seconds.
  ~Xvfb() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r < 0 && errno == EINTR) continue;
      if (r != 0) return;  // collected (or not ours any more)
      if (std::chrono::steady_clock::now() >= deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  bool Ok() const { return !display_.isEmpty(); }
  QString Display() const { return display_; }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  QString display_;
};

class TestWindow {
 public:
  // A top-level window with the title (set as _NET_WM_NAME and WM_NAME);
  // mapped unless map is false.
  explicit TestWindow(const QString& title, bool map = true) {
    cn_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(cn_)) return;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(cn_)).data;
    id_ = xcb_generate_id(cn_);
    uint32_t mask = XCB_CW_EVENT_MASK;
    uint32_t values[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(cn_, XCB_COPY_FROM_PARENT, id_, screen->root, 0, 0, 50, 50, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, mask, values);
    QByteArray utf8 = title.toUtf8();
    QByteArray latin = title.toLatin1();
    xcb_change_property(cn_, XCB_PROP_MODE_REPLACE, id_, Atom("_NET_WM_NAME"),
                        Atom("UTF8_STRING"), 8, utf8.size(), utf8.constData());
    xcb_change_property(cn_, XCB_PROP_MODE_REPLACE, id_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        latin.size(), latin.constData());
    protocols_ = Atom("WM_PROTOCOLS");
    deleteWindow_ = Atom("WM_DELETE_WINDOW");
    xcb_change_property(cn_, XCB_PROP_MODE_REPLACE, id_, protocols_, XCB_ATOM_ATOM, 32, 1,
                        &deleteWindow_);
    if (map) xcb_map_window(cn_, id_);
    Sync();
  }
  ~TestWindow() {
    if (cn_) xcb_disconnect(cn_);
  }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  uint32_t Id() const { return id_; }
  bool Closed() const { return closed_; }

  // Handles the events that arrive within ms: a close request destroys the
  // window. True when the window has been closed.
  bool Pump(int ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!closed_ && std::chrono::steady_clock::now() < deadline) {
      xcb_generic_event_t* ev = xcb_poll_for_event(cn_);
      if (!ev) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      if ((ev->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
        auto* cm = reinterpret_cast<xcb_client_message_event_t*>(ev);
        if (cm->type == protocols_ && cm->data.data32[0] == deleteWindow_) {
          xcb_destroy_window(cn_, id_);
          Sync();
          closed_ = true;
        }
      }
      std::free(ev);
    }
    return closed_;
  }

 private:
  xcb_atom_t Atom(const char* name) {
    auto cookie = xcb_intern_atom(cn_, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(cn_, cookie, nullptr);
    xcb_atom_t atom = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return atom;
  }
  // A round trip: everything sent so far has been handled by the server.
  void Sync() { std::free(xcb_get_input_focus_reply(cn_, xcb_get_input_focus(cn_), nullptr)); }

  xcb_connection_t* cn_ = nullptr;
  uint32_t id_ = 0;
  xcb_atom_t protocols_ = XCB_ATOM_NONE;
  xcb_atom_t deleteWindow_ = XCB_ATOM_NONE;
  bool closed_ = false;
};

}  // namespace tpt
