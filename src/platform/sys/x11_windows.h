#pragma once
// Window services over X11 (xcb with the EWMH helpers): the top-level windows
// of the display, their titles and visibility, and a close request.

#include <QString>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace sys {

class X11Error : public std::runtime_error {
 public:
  explicit X11Error(const QString& message)
      : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& Message() const { return message_; }

 private:
  QString message_;
};

class X11Windows {
 public:
  // Connects to the display; "" means $DISPLAY. Raises X11Error when the
  // display cannot be opened.
  explicit X11Windows(const QString& display = QString());
  ~X11Windows();
  X11Windows(const X11Windows&) = delete;
  X11Windows& operator=(const X11Windows&) = delete;

  // The top-level windows in enumeration order: the window manager's client
  // list (_NET_CLIENT_LIST) when there is one; without a window manager the
  // root window's children that are viewable and have a title, topmost first.
  std::vector<std::uint32_t> TopLevelWindows();

  // True when the window is mapped and viewable.
  bool IsVisible(std::uint32_t window);
  // The window's title: _NET_WM_NAME, else WM_NAME; "" when it has none.
  QString Title(std::uint32_t window);
  // Asks the window to close (a WM_DELETE_WINDOW client message). False when
  // the window no longer exists.
  bool RequestClose(std::uint32_t window);

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace sys
