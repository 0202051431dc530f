#pragma once
// The program's environment for operation tests: a temporary drive root with
// the store file at c:\front\Pelmo.mdb and a "sqlite:" server folder holding
// the head office, the directory ("認証") and the version-up database, a
// Common wired to them with a fixed clock, and a window that records.

#include "shell/common.h"
#include "support/db/db_fixture.h"

#include <QDateTime>
#include <QStringList>
#include <memory>
#include <vector>

namespace tpt {

class RecordingUi : public shell::Ui {
 public:
  struct Box { QString text, title; shell::MsgIcon icon; };
  void DoEvents() override { ++events; }
  void SetProgressValue(int v) override { progressValue = v; progressValues.push_back(v); }
  void SetProgressMax(int v) override { progressMax = v; }
  void SetProgressVisible(bool v) override { progressVisible = v; }
  void MessageBox(const QString& t, const QString& title, shell::MsgIcon i) override {
    boxes.push_back({t, title, i});
  }
  void EndProgram() override { ended = true; }

  int events = 0;
  int progressValue = 0;
  int progressMax = 0;
  bool progressVisible = false;
  std::vector<int> progressValues;
  std::vector<Box> boxes;
  bool ended = false;
};

class Env {
 public:
  // Lays out <tmp>/root (the drive root, with front/ and the program folder
  // root/prog) and <tmp>/server (the sqlite: server folder). Settings carry
  // test values (keys "key01".."key10", also in AngoKey 1 to 10; passwords
  // "pw-..."; both directory addresses, SqlAddress and SqlAddress2 are
  // ServerAddress()). ProgramName is "TidepostPro"; IniFile and ErrIniFile
  // lie in the program folder. The clock starts at 2024/04/01 10:00:00.
  Env();
  ~Env();

  shell::Common& c() { return *common_; }
  RecordingUi ui;

  QString Root() const;          // the drive root
  QString ServerFolder() const;  // folder of the sqlite: server
  QString ServerAddress() const; // "sqlite:<folder>"
  QString ProgramFolder() const;

  // The clock of Common and of every connection it wires.
  void SetNow(const QDateTime& t);
  QDateTime now;

  // Creates c:\front\Pelmo.mdb from the fixture folder store/ (once).
  void CreateStoreFile();
  // Creates <server>/<catalog>.sqlite from the fixture folder head/ (once).
  void CreateHead(const QString& catalog = QStringLiteral("TESTHQ"));
  void CreateDirectory();   // 認証 from the fixture folder directory/
  void CreateVersionDb(const QString& catalog = QStringLiteral("VerUp"));  // fixture folder version/

  // Opens c.cnLocal on the store file and c.cnHead on the catalog as the
  // program does (client cursor; 600 s on the head office).
  void OpenLocal();
  void OpenHead(const QString& catalog = QStringLiteral("TESTHQ"));
  // A separate connection for checking what the operation wrote.
  db::Connection Open(const QString& connectionString);
  db::Connection OpenStoreFile();
  db::Connection OpenServer(const QString& catalog);

  // Lines of err.log in the program folder (CR LF stripped).
  QStringList LogLines() const;
  // Their texts: what follows each line's date, time and version prefix
  // (the line's first ") - ").
  QStringList LogTexts() const;

 private:
  std::unique_ptr<TempDir> tmp_;
  std::unique_ptr<shell::Common> common_;
};

}  // namespace tpt
