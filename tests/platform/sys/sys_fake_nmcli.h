#pragma once
// A stand-in for nmcli in a temporary folder. "connection up <entry>" acts
// by the mode written with SetMode ("ok": after a moment the entry is active
// as a mobile-broadband link; "fail": exits with 4; "hang": never finishes);
// "-t -f NAME,TYPE connection show --active" prints the active list. The
// calls are recorded one per line in "calls". Header-only.

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace tpt {

class FakeNmcli {
 public:
  FakeNmcli() {
    Write(QStringLiteral("active"), "Wired connection 1:802-3-ethernet\n");
    SetMode("ok");
    QString script = dir_.filePath(QStringLiteral("nmcli"));
    Write(QStringLiteral("nmcli"),
          "#!/bin/sh\n"
          "d=$(dirname \"$0\")\n"
          "echo \"$*\" >> \"$d/calls\"\n"
          "if [ \"$1\" = connection ] && [ \"$2\" = up ]; then\n"
          "  case $(cat \"$d/mode\") in\n"
          "    ok) sleep 0.2; name=$(printf '%s' \"$3\" | sed 's/\\\\/\\\\\\\\/g; s/:/\\\\:/g');\n"
          "        echo \"$name:gsm\" >> \"$d/active\"; exit 0;;\n"
          "    fail) sleep 0.1; exit 4;;\n"
          "    hang) exec sleep 30;;\n"
          "  esac\n"
          "fi\n"
          "if [ \"$*\" = \"-t -f NAME,TYPE connection show --active\" ]; then cat \"$d/active\"; exit 0; fi\n"
          "exit 2\n");
    QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeOwner);
  }

  QString Program() const { return dir_.filePath(QStringLiteral("nmcli")); }
  QString Folder() const { return dir_.path(); }
  void SetMode(const char* mode) { Write(QStringLiteral("mode"), QByteArray(mode) + "\n"); }
  void AddActive(const QByteArray& line) {
    QFile f(dir_.filePath(QStringLiteral("active")));
    f.open(QIODevice::Append);
    f.write(line + "\n");
  }
  QStringList Calls() const {
    QFile f(dir_.filePath(QStringLiteral("calls")));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
  }

 private:
  void Write(const QString& name, const QByteArray& text) {
    QFile f(dir_.filePath(name));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text);
  }
  QTemporaryDir dir_;
};

}  // namespace tpt
