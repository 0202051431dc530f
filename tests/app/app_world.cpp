/*
 * Builds the fixtures of the window and restore-run tests. LayOutStore empties and refills the
 * store file, the directory and the head office catalog, so each test starts from the same rows.
 * RecordingSteps wraps every step of the restore table in a recorder. BoxAnswerer polls for
 * visible message boxes and presses OK on them, and HeadLogLines reads the head office log back.
 * EnsureApplication has to run before any widget exists; BoxAnswerer calls it itself.
 */
#include "app_world.h"

#include "shell/sql_literal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace apptest {

// The store file, the directory and the head catalog are created here before the blocks below open
// them. Each table is emptied before its insert, so calling this twice does not duplicate rows.
void LayOutStore(tpt::Env& env, const QString& cipherCode, const QString& catalog) {
  env.CreateStoreFile();
  env.CreateDirectory();
  env.CreateHead(catalog);
  {
    db::Connection store = env.OpenStoreFile();
    store.Execute(QStringLiteral("DELETE FROM 管理テーブル"));
    store.Execute(QStringLiteral("INSERT INTO 管理テーブル (会員番号, 会員名, 処理日, 新消費税率, "
                                 "旧消費税率, 新消費税開始日, 丸め区分, 端数処理区分) VALUES ('12345', "
                                 "'青山店', #2024/04/01#, 10, 8, #2019/10/01#, 1, '1')"));
    store.Execute(QStringLiteral("DELETE FROM 変数テーブル"));
    store.Execute(QStringLiteral("INSERT INTO 変数テーブル (会員番号, コード, 変数) VALUES ('0000012345', '00004', '')"));
  }
  {
    // The directory maps kStoreCode to catalog on the env's server. Server ID 1 ties the T_DB管理
    // row to the T_サーバ管理 row that holds the address.
    db::Connection dir = env.OpenServer(QStringLiteral("認証"));
    dir.Execute(QStringLiteral("DELETE FROM T_サーバ管理"));
    dir.Execute(QStringLiteral("DELETE FROM T_DB管理"));
    dir.Execute(QStringLiteral("DELETE FROM T_ポート管理"));
    dir.Execute(QStringLiteral("INSERT INTO T_サーバ管理 (サーバID, サーバ名) VALUES (1, ") +
                shell::sql::Quote(env.ServerAddress()) + QStringLiteral(")"));
    dir.Execute(QStringLiteral("INSERT INTO T_DB管理 (店舗コード, サーバID, DB名, [ID], [PASSWORD], [FTPID], "
                               "[FTPPASSWORD]) VALUES (") +
                shell::sql::Quote(kStoreCode) + QStringLiteral(", 1, ") + shell::sql::Quote(catalog) +
                QStringLiteral(", 'hq', 'pw-hq', 'ftp', 'pw-ftp')"));
    dir.Execute(QStringLiteral("INSERT INTO T_ポート管理 ([FTPPORT]) VALUES ('21')"));
  }
  db::Connection head = env.OpenServer(catalog);
  head.Execute(QStringLiteral("DELETE FROM システム管理テーブル"));
  // cipherCode goes into the statement as raw SQL text, not quoted. So "NULL" stores a Null, and
  // an empty value leaves the table with no rows at all.
  if (!cipherCode.isEmpty()) {
    head.Execute(QStringLiteral("INSERT INTO システム管理テーブル (暗号コード, 暗号FLG) VALUES (") + cipherCode +
                 QStringLiteral(", '0')"));
  }
}

app::StepTable RecordingSteps(
    std::vector<int>& calls,
    std::function<std::function<void(shell::Common&, const QDate&)>(int)> override) {
  app::StepTable steps = app::RestoreSteps();
  for (app::RestoreStep& s : steps) {
    const int n = s.number;
    std::function<void(shell::Common&, const QDate&)> own = override ? override(n) : nullptr;
    // calls is captured by reference, so the vector must outlive the returned table. n and own are
    // captured by value, so each step keeps its own number. Every step reports Done unless own
    // throws.
    s.call = [&calls, n, own](shell::Common& c, const QDate& d) {
      calls.push_back(n);
      if (own) own(c, d);
      return app::StepEnd::Done;
    };
  }
  return steps;
}

void EnsureApplication() {
  // Only one QApplication may exist in a process, so later calls return here. The offscreen
  // platform lets widgets be made without a display.
  if (QApplication::instance()) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // argc and argv are static because QApplication keeps references to them for as long as it
  // lives.
  static int argc = 1;
  static char name[] = "test_app";
  static char* argv[] = {name, nullptr};
  // The application is never deleted and lives until the process ends, which is why the leak
  // suppression at the end of the file exists.
  new QApplication(argc, argv);
}

struct BoxAnswerer::Impl {
  QTimer timer;
};

BoxAnswerer::BoxAnswerer() : d_(new Impl) {
  EnsureApplication();
  d_->timer.setInterval(10);
  // Runs every 10 ms. When several boxes are visible, the last one listed is answered. Each box is
  // recorded once, because clicking OK closes it before the next tick.
  QObject::connect(&d_->timer, &QTimer::timeout, [this] {
    QMessageBox* box = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* b = qobject_cast<QMessageBox*>(w);
      if (b && b->isVisible()) box = b;
    }
    if (!box) return;
    boxes.push_back({box->text(), box->windowTitle(), static_cast<int>(box->icon())});
    box->button(QMessageBox::Ok)->click();
  });
  d_->timer.start();
}

BoxAnswerer::~BoxAnswerer() { delete d_; }

QStringList HeadLogLines(tpt::Env& env, const QString& catalog) {
  db::Connection head = env.OpenServer(catalog);
  // ORDER BY rowid returns the lines in the order they were inserted.
  db::Recordset rs = head.Execute(QStringLiteral("SELECT LOG_MES FROM ログテーブル ORDER BY rowid"));
  QStringList lines;
  for (; !rs.Eof(); rs.MoveNext()) lines << rs.Fields(0).ToString();
  return lines;
}

}  // namespace apptest

// Sanitizer builds: the font cache that the test process's application
// builds through fontconfig is never freed, as the application lives until
// the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
