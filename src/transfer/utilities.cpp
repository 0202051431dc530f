/*
 * Helpers of the sender for windows, dial-up, network adapters and string building. Form drives a
 * FormTimer from its own DoEvents: each call pumps the UI and, while the dial timer runs, pauses
 * briefly and fires the timer when due, which increments c.DialCount. DialSet depends on this,
 * starting a dial and calling DoEvents until the status clears or the count runs out. ProcessDel
 * and WndEnumProc fill c.WndDict with the titles of visible top-level windows, while NetSub fills
 * c.AdapterInfo, MacAddress and IpAddress from the adapter list. StringClass builds text in a
 * buffer that grows in fixed chunks.
 */
#include "transfer/utilities.h"

#include "platform/sys/net_adapters.h"
#include "platform/sys/ras_dial.h"
#include "platform/sys/x11_windows.h"
#include "shell/app_error.h"
#include "shell/connections.h"
#include "shell/log.h"

#include <QStringList>
#include <algorithm>
#include <stdexcept>
#include <thread>

namespace transfer {

namespace {

// The longest pause of one DoEvents while a timer runs.
constexpr std::chrono::milliseconds kMaxPause(10);

// How long DialSet waits, in ticks of "DialTimer", and the tick.
constexpr long kDialTicks = 15;
constexpr int kDialTickMs = 1000;

// A title as a 255-byte title buffer holds it.
constexpr qsizetype kTitleBuffer = 255;

}  // namespace

// --- FormTimer, Form ---------------------------------------------------------

void FormTimer::SetInterval(int milliseconds, Clock::time_point now) {
  // Negative intervals become 0, which stops the timer.
  interval_ = std::max(milliseconds, 0);
  due_ = now + std::chrono::milliseconds(interval_);
}

bool FormTimer::Poll(Clock::time_point now) {
  if (interval_ <= 0 || now < due_) return false;
  // The next due time is counted from the moment of polling, not from the previous due time.
  due_ = now + std::chrono::milliseconds(interval_);
  if (OnTimer) OnTimer();
  return true;
}

Form::Form(shell::Common& c) : c_(c) {
  dialTimer_.OnTimer = [this] { ++c_.DialCount; };
}

Form::~Form() = default;

void Form::SetDialTimerInterval(int milliseconds) { dialTimer_.SetInterval(milliseconds, Now()); }

void Form::DoEvents() {
  c_.ui->DoEvents();
  // With the timer stopped, DoEvents only pumps the UI and returns at once.
  if (dialTimer_.Interval() <= 0) return;
  auto now = Now();
  // When the timer is due it fires without any pause.
  if (dialTimer_.Poll(now)) return;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(dialTimer_.NextDue() - now);
  // The pause is the time left, clamped to 1..10 ms: with 250 ms left it sleeps 10 ms and then
  // polls again.
  Pause(std::clamp(left, std::chrono::milliseconds(1), kMaxPause));
  dialTimer_.Poll(Now());
}

Form::Clock::time_point Form::Now() { return Clock::now(); }

void Form::Pause(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

// --- windows -------------------------------------------------------------------

bool ProcessDel(shell::Common& c, const QString& title) {
  try {
    // Cleared first so titles of windows closed since the last call do not remain.
    c.WndDict.clear();
    sys::X11Windows windows;
    for (std::uint32_t w : windows.TopLevelWindows()) WndEnumProc(c, windows, w, 0);
    auto it = c.WndDict.constFind(title);
    // A title with no visible window still counts as success; only an exception returns false,
    // logged with the flag "NO".
    if (it == c.WndDict.constEnd()) return true;
    windows.RequestClose(static_cast<std::uint32_t>(it.value()));
    return true;
  } catch (...) {
    shell::LogSet(c, c.ProgramName + QStringLiteral("(ProcessDel):") + shell::CurrentErrorDescription(),
                  QStringLiteral("NO"));
    return false;
  }
}

std::int32_t WndEnumProc(shell::Common& c, sys::X11Windows& windows, quint64 window,
                         std::int32_t /*lParam*/) {
  auto id = static_cast<std::uint32_t>(window);
  if (windows.IsVisible(id)) c.WndDict.insert(WndTextGet(windows, window), window);
  // Always 1, so enumeration is never cut short.
  return 1;
}

QString WndTextGet(sys::X11Windows& windows, quint64 window) {
  return windows.Title(static_cast<std::uint32_t>(window));
}

std::int16_t PosWndChk(shell::Common& /*c*/, Form& form) {
  static const QStringList names = {QStringLiteral("Pelmo.net"), QStringLiteral("quillor"),
                                    QStringLiteral("QUILLOR"), QStringLiteral("Pel'mo")};
  sys::X11Windows windows;
  for (std::uint32_t w : windows.TopLevelWindows()) {
    // Truncated to 254 characters, as a 255-byte buffer with its terminator holds it.
    QString title = windows.Title(w).left(kTitleBuffer - 1);
    if (!title.isEmpty()) {
      for (const QString& name : names)
        if (title.contains(name, Qt::CaseSensitive)) return 1;
    }
    // Pumps the UI and the dial timer between windows.
    form.DoEvents();
  }
  return 0;
}

// --- dial-up ---------------------------------------------------------------------

std::int16_t DialSet(shell::Common& c, Form& form) {
  // Only connection kind 1 dials; every other kind returns 0 with nothing done.
  if (c.IniConKind != 1) return 0;
  if (!c.RasDial) throw std::logic_error("the dial-up component has not been created");
  // An existing connection text means already connected, so no dial is made.
  if (!c.RasDial->ConnText().isEmpty()) return 0;

  c.RasDial->Dial(c.IniConDial);
  // Reset before the timer starts so the wait covers 15 full ticks, about 15 seconds at 1000 ms
  // each.
  c.DialCount = 0;
  form.SetDialTimerInterval(kDialTickMs);
  while (c.DialCount < kDialTicks) {
    form.DoEvents();
    if (c.RasDial->DialStatus() == 0) break;
  }
  // Stops the timer so later DoEvents calls do not keep counting.
  form.SetDialTimerInterval(0);

  long status = c.RasDial->DialStatus();
  if (status != 0) {
    shell::LogSet(c,
                  c.ProgramName + QStringLiteral("(DialSet):接続できませんでした(Tidepost.exe) ") +
                      c.IniConDial + QStringLiteral("(") + QString::number(status) +
                      QStringLiteral(")"),
                  QStringLiteral("YES"));
    // A non-zero status after the wait is logged with the dial entry and status number.
    return -1;
  }
  return 0;
}

// --- network adapters ----------------------------------------------------------

void NetSub(shell::Common& c) {
  const QString tag = c.ProgramName + QStringLiteral("(NetSub):");
  try {
    // One blank record is kept when no adapter is found or listing fails, so AdapterInfo is never
    // left empty by those paths.
    c.AdapterInfo.assign(1, shell::AdapterRecord{});
    std::vector<sys::NetAdapter> adapters;
    QString why;
    int rc = sys::ListAdapters(adapters, &why);
    if (rc == sys::kNoAdapters) {
      shell::LogSet(c, tag + QStringLiteral("このコンピュータにはアダプタ情報が存在しません"),
                    QStringLiteral("YES"));
      return;
    }
    if (rc != sys::kAdaptersOk) {
      shell::LogSet(c, tag + why, QStringLiteral("YES"));
      return;
    }
    c.AdapterInfo.clear();
    for (const sys::NetAdapter& a : adapters) {
      c.AdapterInfo.push_back({a.name, MacToStr(a.hardwareAddress, a.hardwareAddress.size()),
                               a.ipAddress});
    }
    // MacAddress and IpAddress are taken from the first adapter only.
    c.MacAddress = c.AdapterInfo.front().MacAddress;
    c.IpAddress = ByteToStr(adapters.front().ipAddress.toLatin1());
  } catch (...) {
    shell::LogSet(c, tag + shell::CurrentErrorDescription(), QStringLiteral("YES"));
  }
}

QString ByteToStr(const QByteArray& bytes) {
  qsizetype nul = bytes.indexOf('\0');
  return QString::fromLocal8Bit(nul >= 0 ? bytes.left(nul) : bytes);
}

// Bytes 00 1A 2B with count 3 give "00-1A-2B"; positions past the end of bytes add only the
// separator.
QString MacToStr(const QByteArray& bytes, std::int32_t count) {
  QString out;
  for (std::int32_t i = 0; i < count; ++i) {
    if (i > 0) out += u'-';
    if (i < bytes.size())
      out += QStringLiteral("%1").arg(static_cast<unsigned char>(bytes.at(i)), 2, 16, QChar(u'0')).toUpper();
  }
  return out;
}

// --- StringClass ---------------------------------------------------------------

StringClass::StringClass() = default;

// Only the used part counts; chunk padding past used_ is never returned.
QString StringClass::Text() const { return buffer_.left(used_); }

void StringClass::SetText(const QString& newText) {
  buffer_ = newText;
  used_ = static_cast<std::int32_t>(newText.size());
}

void StringClass::SetBufSize(std::int32_t newBufSize) {
  // Zero or negative sizes are ignored and the current chunk size stays.
  if (newBufSize > 0) bufSize_ = newBufSize;
}

void StringClass::Append(const QString& appendString) {
  if (appendString.isEmpty()) return;
  const auto len = static_cast<std::int32_t>(appendString.size());
  // Grows by whole chunks of NULs: with a chunk of 100 and an empty buffer, appending 150
  // characters adds two chunks.
  while (buffer_.size() < static_cast<qsizetype>(used_) + len)
    buffer_.append(QString(bufSize_, QChar(u'\0')));
  // Overwrites padding in place, so the buffer size only changes when a chunk is added.
  buffer_.replace(used_, len, appendString);
  used_ += len;
}

}  // namespace transfer
