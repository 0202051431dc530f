#pragma once
// Dial-up connection component (stand-in for "DWRas.Dial"): brings a named
// NetworkManager connection up with nmcli and reports its state.
//
// Dial starts "nmcli connection up <entry>" in the background and returns at
// once; DialStatus follows that request:
//   0                while nothing is going on, or after the request succeeded;
//   kDialling (-1)   while nmcli is still working on it;
//   nmcli's exit code after a failure (1 and above; 128 + the signal when it
//                    was ended by one);
//   kNotStarted      when nmcli could not be started (missing program).
// ConnText asks "nmcli -t -f NAME,TYPE connection show --active".

#include <QString>
#include <QStringList>

namespace sys {

class RasDial {
 public:
  static constexpr long kDialling = -1;
  static constexpr long kNotStarted = 127;

  // nmcli program to run; tests point it at a script.
  explicit RasDial(QString nmcliProgram = QStringLiteral("nmcli"));
  ~RasDial();
  RasDial(const RasDial&) = delete;
  RasDial& operator=(const RasDial&) = delete;

  // Starts bringing the entry up. Returns 0 when the request was accepted,
  // otherwise a non-zero status (also kept in DialStatus). A request that is
  // still running is abandoned first.
  long Dial(const QString& entryName);
  // The name of the entry dialled last when that connection is up; before any
  // dial, the names of the active dial-up connections (mobile broadband,
  // PPPoE, Bluetooth) joined by ", ". Empty while none is up or when nmcli
  // cannot be asked.
  QString ConnText();
  // 0 when the last dial succeeded and the connection is up; non-zero while
  // dialling or after a failure.
  long DialStatus();

 private:
  void Collect(bool block);
  void Abandon();

  QString program_;
  QString entry_;
  long status_ = 0;
  long long pid_ = 0;  // the running "connection up", 0 when none
};

}  // namespace sys
