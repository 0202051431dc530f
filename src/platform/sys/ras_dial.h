#pragma once
// Dial-up connection component (stand-in for "DWRas.Dial"): brings a named
// NetworkManager connection up with nmcli and reports its state.

#include <QString>

namespace sys {

class RasDial {
 public:
  // nmcli program to run; tests point it at a script.
  explicit RasDial(QString nmcliProgram = QStringLiteral("nmcli"));

  // Starts bringing the entry up. Returns 0 when the request was accepted,
  // otherwise a non-zero status (also kept in DialStatus).
  long Dial(const QString& entryName);
  // Names of the active dial-up (or any) connections; empty while none of the
  // entries dialled is up.
  QString ConnText();
  // 0 when the last dial succeeded and the connection is up; non-zero while
  // dialling or after a failure.
  long DialStatus();

 private:
  QString program_;
  QString entry_;
  long status_ = 0;
};

}  // namespace sys
