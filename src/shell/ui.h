#pragma once
// What the operations ask of the window. The window implements it; tests
// record it; the default does nothing.

#include <QString>

namespace shell {

enum class MsgIcon { None, Information, Exclamation, Critical, Question };

class Ui {
 public:
  virtual ~Ui() = default;
  // Let the window process its pending events (the operations' yields).
  virtual void DoEvents() {}
  virtual void SetProgressValue(int) {}
  virtual void SetProgressMax(int) {}
  virtual void SetProgressVisible(bool) {}
  virtual void MessageBox(const QString& /*text*/, const QString& /*title*/, MsgIcon) {}
  // End the program (after the current event returns).
  virtual void EndProgram() {}
};

}  // namespace shell
