#pragma once
// Process, window and network utilities of the sender: closing another
// program's window by its title, telling whether a window of the product
// family is open, dialling the configured dial-up entry, reading the first
// network adapter, and a string builder.

#include "shell/common.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>

namespace sys { class X11Windows; }

namespace transfer {

// A timer control of a form. While its interval is not 0 it ticks every
// interval milliseconds; the ticks run inside the form's DoEvents, on the
// form's one thread (a tick that falls due while the form is busy is run at
// the next DoEvents; ticks do not pile up).
class FormTimer {
 public:
  using Clock = std::chrono::steady_clock;

  int Interval() const { return interval_; }
  // 0 stops the timer; another value (re)starts it, counting from now.
  void SetInterval(int milliseconds, Clock::time_point now);
  // Runs the tick when it is due at now. True when it ticked.
  bool Poll(Clock::time_point now);
  // When the next tick falls due (meaningful while the interval is not 0).
  Clock::time_point NextDue() const { return due_; }

  std::function<void()> OnTimer;

 private:
  int interval_ = 0;
  Clock::time_point due_{};
};

// The calling program's window as these utilities use it: a yield to its
// event loop, and its timer control "DialTimer", whose ticks advance
// DialCount of the program state.
class Form {
 public:
  using Clock = FormTimer::Clock;

  explicit Form(shell::Common& c);
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  // The control "DialTimer".
  void SetDialTimerInterval(int milliseconds);
  int DialTimerInterval() const { return dialTimer_.Interval(); }

  // Lets the window process its events and runs a timer tick that is due.
  // While a timer runs, waits a little (at most until its next tick) so that
  // a waiting loop does not spin.
  void DoEvents();

 protected:
  // The clock and the pause of DoEvents; tests replace them.
  virtual Clock::time_point Now();
  virtual void Pause(std::chrono::milliseconds duration);

 private:
  shell::Common& c_;
  FormTimer dialTimer_;
};

// Asks the visible top-level window whose title is exactly title
// (case-sensitive) to close; when several have it, the one enumerated last.
// True whether or not there was such a window; False after an error, logged
// with "(ProcessDel):" and the flag "NO". Fills WndDict anew.
bool ProcessDel(shell::Common& c, const QString& title);
// The enumeration callback of ProcessDel: enters a visible window into
// WndDict under its title. Always 1 (go on).
std::int32_t WndEnumProc(shell::Common& c, sys::X11Windows& windows, quint64 window,
                         std::int32_t lParam);
// The window's title.
QString WndTextGet(sys::X11Windows& windows, quint64 window);

// 1 when a top-level window's title contains (case-sensitive) "Pelmo.net",
// "quillor", "QUILLOR" or "Pel'mo"; else 0. Yields to the form between
// windows. An X11 error (no display) passes to the caller as sys::X11Error.
std::int16_t PosWndChk(shell::Common& c, Form& form);

// When [Network] ConKind is 1 and no dial-up connection is up: dials
// IniConDial and waits up to 15 ticks of the form's "DialTimer" (about 15 s)
// for the connection. 0 when connected or nothing to do; -1 (logged) when
// still not connected. Without a dial-up component raises std::logic_error.
std::int16_t DialSet(shell::Common& c, Form& form);

// Fills AdapterInfo, MacAddress and IpAddress from the network adapters.
void NetSub(shell::Common& c);
// The bytes as text of the system's code page, cut before the first NUL.
QString ByteToStr(const QByteArray& bytes);
// The first count bytes as two-digit upper-case hexadecimal numbers joined by
// "-"; a position past the end of bytes adds only its separator.
QString MacToStr(const QByteArray& bytes, std::int32_t count);

// A text builder that keeps a buffer larger than its text and grows it in
// steps of BufSize characters, so that appends do not copy the whole text.
class StringClass {
 public:
  StringClass();

  QString Text() const;
  void SetText(const QString& newText);
  // The growth step; a value of 0 or less is ignored.
  void SetBufSize(std::int32_t newBufSize);
  void Append(const QString& appendString);
  // The buffer's length: the text and the room after it.
  qsizetype BufferLength() const { return buffer_.size(); }

 private:
  QString buffer_;
  std::int32_t used_ = 0;
  std::int32_t bufSize_ = 65536;
};

}  // namespace transfer
