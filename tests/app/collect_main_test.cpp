// CollectMain's paths: directory, connections, cipher code, its own errors,
// what it leaves open or closed, and what the operator is told.

#include "app/collect_main.h"
#include "app_world.h"

#include "platform/db/db_error.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Gives an empty string when the file cannot be opened, so a missing status file fails the
// contains check instead of erroring.
QString ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// What step 1 observed from inside the run. The defaults (false, -1, 0) remain when the step was
// never called.
struct Seen {
  bool called = false;
  std::int16_t angoCode = -1;
  int headState = 0, localState = 0;
  QString headDbName;
  QDate date;
};

// Each path names one way of breaking the laid-out store before CollectMain runs. Cipher,
// NullCipher and NoCipherRow only change the system row.
enum class Path { Unknown, DirectoryDown, DirectoryFails, HeadDown, StoreFileMissing, NoCipherRow, NullCipher,
                  Cipher, CipherQueryFails, StatusFileFails, SequenceStops, Completes };

struct Case {
  const char* name;
  Path path;
  bool stepsRun;
  std::int32_t result;
  std::int16_t angoCode;     // at the steps
  const char* logTag;        // a log line with this tag, or "" for no line at all
  int headStateAfter, localStateAfter;
  // The notice of a run that did not complete: what stopped it, or null for
  // none (a completed run shows the completion message alone).
  const char* stoppedAt;
  bool startUpFailed = false;  // start-up had failed and left the run what it needs
};

// The notice of a run that did not complete, as the operator reads it.
QString StopNotice(const tpt::Env& env, const QString& stoppedAt, const QString& failedBefore) {
  // The full-width space indents the stopped step. The list of earlier failures is added only when
  // non-empty; the caller passes it already indented and ending in a newline.
  QString text = QStringLiteral("復元処理は完了しないまま終了しました。\n\n中断した処理:\n　") + stoppedAt +
                 QLatin1Char('\n');
  if (!failedBefore.isEmpty()) text += QStringLiteral("\nそれまでにエラーのあった処理:\n") + failedBefore;
  return text + QStringLiteral("\n詳しい内容はプログラムのフォルダの err.log に記録されています。\n") +
         env.ProgramFolder() + QStringLiteral("/err.log");
}

TEST(CollectMain, Paths) {
  // Each row gives the expected result, whether step 1 ran, the cipher code it saw, the last log
  // tag, and the connection states after the run. A connection failure leaves both connections
  // closed (0), while a failed cipher query leaves them open (1).
  const Case cases[] = {
      {"unknown store", Path::Unknown, false, 0, 0, "", 0, 0, nullptr},
      {"directory unreachable", Path::DirectoryDown, false, 0, 0, "(SqlConnect):", 0, 0, "認証データベースへの接続"},
      {"directory read fails", Path::DirectoryFails, false, 0, 0, "(LoginCheck):", 0, 0, "認証データベースへの接続"},
      {"head office unreachable", Path::HeadDown, false, 0, 0, "(SqlConnect):", 0, 0, "本部データベースへの接続"},
      {"head office unreachable after a failed start-up", Path::HeadDown, false, 0, 0, "(SqlConnect):", 0, 0,
       "本部データベースへの接続", true},
      {"store file missing", Path::StoreFileMissing, false, 0, 0, "(MdbConnect):", 0, 0, "店舗データベースへの接続"},
      {"no system row", Path::NoCipherRow, true, 0, 0, nullptr, 1, 1, nullptr},
      {"Null cipher code", Path::NullCipher, true, 0, 0, nullptr, 1, 1, nullptr},
      {"cipher code 7", Path::Cipher, true, 0, 7, nullptr, 1, 1, nullptr},
      {"cipher query fails", Path::CipherQueryFails, false, -1, 0, "(CollectMain):", 1, 1, "本部の暗号コードの読み込み"},
      {"status file fails", Path::StatusFileFails, false, -1, 0, "(CollectMain):", 0, 0,
       "TidepostPro_err.ini の書き込み"},
      {"sequence stops", Path::SequenceStops, true, 0, 3, "(DataSendTreat):", 0, 0, "売上データ_仮収集"},
      {"sequence stops after a failed start-up", Path::SequenceStops, true, 0, 3, "(DataSendTreat):", 0, 0,
       "売上データ_仮収集", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    tpt::Env env;
    shell::Common& c = env.c();
    // The cipher code defaults to 3. That is why the SequenceStops rows expect 3 at the steps.
    QString cipher = QStringLiteral("3");
    if (k.path == Path::NoCipherRow) cipher.clear();
    if (k.path == Path::NullCipher) cipher = QStringLiteral("NULL");
    if (k.path == Path::Cipher) cipher = QStringLiteral("7");
    apptest::LayOutStore(env, cipher);
    c.StoreCode = apptest::kStoreCode;
    c.StoreName = QStringLiteral("青山店");
    if (k.startUpFailed) c.StartUpFailure = QStringLiteral("テストの起動失敗");

    switch (k.path) {
      case Path::Unknown: c.StoreCode = QStringLiteral("0000099999"); break;
      case Path::DirectoryDown:
        // Both addresses point at a path with no database, so the second address fails as well.
        c.SqlAddress = c.SqlAddress2 = QStringLiteral("sqlite:") + env.Root() + QStringLiteral("/nowhere");
        break;
      case Path::DirectoryFails: {
        // The directory answers, and its row cannot be read.
        db::Connection dir = env.OpenServer(QStringLiteral("認証"));
        // Making one column Null is enough for the login check's read of the row to fail, while
        // the connection itself succeeds.
        dir.Execute(QStringLiteral("UPDATE T_DB管理 SET [FTPPASSWORD] = NULL"));
        break;
      }
      case Path::HeadDown:
        // Deleting the head catalog's file makes the head connection fail while the directory
        // still answers.
        QFile::remove(env.ServerFolder() + QStringLiteral("/TESTHQ.sqlite"));
        break;
      case Path::StoreFileMissing:
        QFile::remove(env.Root() + QStringLiteral("/front/Pelmo.mdb"));
        break;
      case Path::CipherQueryFails: {
        db::Connection head = env.OpenServer(apptest::kHeadCatalog);
        head.Execute(QStringLiteral("DROP TABLE システム管理テーブル"));
        break;
      }
      case Path::StatusFileFails:
        // A file inside a folder that does not exist cannot be written.
        c.ErrIniFile = env.Root() + QStringLiteral("/no-such-folder/TidepostPro_err.ini");
        break;
      default: break;
    }

    Seen seen;
    std::vector<int> calls;
    const app::StepTable steps = apptest::RecordingSteps(calls, [&](int n) -> std::function<void(shell::Common&, const QDate&)> {
      // Only step 1 records what it sees. On the SequenceStops path, step 5 also throws a DbError
      // so the sequence stops there. Every other step just records its number.
      if (n != 1 && !(n == 5 && k.path == Path::SequenceStops)) return nullptr;
      return [&, n](shell::Common& cc, const QDate& d) {
        if (n == 5) throw db::DbError(-1, QStringLiteral("テスト"));
        seen.called = true;
        seen.angoCode = cc.AngoCode;
        seen.headState = cc.cnHead.State();
        seen.localState = cc.cnLocal.State();
        seen.headDbName = cc.HeadDbName;
        seen.date = d;
      };
    });

    const std::int32_t result = app::CollectMain(c, steps);

    EXPECT_EQ(result, k.result);
    EXPECT_EQ(seen.called, k.stepsRun);
    if (k.stepsRun) {
      EXPECT_EQ(seen.angoCode, k.angoCode);
      EXPECT_EQ(seen.headState, 1);
      EXPECT_EQ(seen.localState, 1);
      EXPECT_EQ(seen.headDbName, apptest::kHeadCatalog);
      // 2024-04-01 is the 処理日 written by LayOutStore, so the steps receive the store's processing
      // date.
      EXPECT_EQ(seen.date, QDate(2024, 4, 1));
    }
    const QStringList log = env.LogTexts();
    // A null tag means no CollectMain line may appear, though other lines may. An empty tag means
    // the log must be empty. Otherwise the last line must start with the program name followed by
    // the tag.
    if (k.logTag == nullptr) {
      EXPECT_FALSE(log.join(QLatin1Char('\n')).contains(QStringLiteral("(CollectMain):")));
    } else if (*k.logTag == 0) {
      EXPECT_TRUE(log.isEmpty()) << log.join(QLatin1Char('\n')).toStdString();
    } else {
      ASSERT_FALSE(log.isEmpty());
      EXPECT_TRUE(log.last().startsWith(QStringLiteral("TidepostPro") + QString::fromUtf8(k.logTag)))
          << log.last().toStdString();
    }
    // A stopped run shows exactly one notice. A failed start-up adds 起動処理 to the list of earlier
    // errors in that notice.
    if (k.stoppedAt) {
      ASSERT_EQ(env.ui.boxes.size(), 1u);
      EXPECT_EQ(env.ui.boxes[0].text,
                StopNotice(env, QString::fromUtf8(k.stoppedAt), k.startUpFailed ? QStringLiteral("　起動処理\n") : QString()))
          << env.ui.boxes[0].text.toStdString();
      EXPECT_EQ(env.ui.boxes[0].title, QStringLiteral("復元処理"));
      EXPECT_EQ(env.ui.boxes[0].icon, shell::MsgIcon::Exclamation);
    } else if (k.stepsRun) {
      ASSERT_EQ(env.ui.boxes.size(), 1u);
      EXPECT_EQ(env.ui.boxes[0].text, QStringLiteral("復元が完了しました。"));
    } else {
      EXPECT_TRUE(env.ui.boxes.empty());
    }
    if (k.path == Path::CipherQueryFails) {
      EXPECT_TRUE(log.last().endsWith(QStringLiteral(" SELECT  暗号コード from システム管理テーブル")));
    }
    // SequenceStops runs the steps but does not complete, so no end of the program is asked for.
    if (k.stepsRun && k.path != Path::SequenceStops) {
      // Completed: the end of the program was asked for; nothing closed here.
      EXPECT_TRUE(env.ui.ended);
    } else {
      EXPECT_FALSE(env.ui.ended);
    }
    EXPECT_EQ(c.cnHead.State(), k.headStateAfter);
    EXPECT_EQ(c.cnLocal.State(), k.localStateAfter);
    // On every path except StatusFileFails the status file is writable. Even the failing paths
    // leave ErrSts=0 in it.
    if (k.path != Path::StatusFileFails) {
      EXPECT_TRUE(ReadFile(env.ProgramFolder() + QStringLiteral("/TidepostPro_err.ini"))
                      .contains(QStringLiteral("ErrSts=0")));
    }
  }
}

}  // namespace
