// Store-control upload, emergency-stop mirror, exclusive-use flags and the
// apostrophe conversion.

#include "transfer/kanri.h"

#include "platform/db/db_error.h"
#include "platform/profile/profile.h"
#include "shell/log.h"
#include "support/env.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using transfer::HaitaGet;
using transfer::HaitaSet;
using transfer::KanriCollect;
using transfer::KinkyuStop;
using transfer::QuoteCnv;

// The two clocks differ by hours on the same day. The values in 更新時間 and 手動送信 therefore show which
// clock wrote them: 23:59:58 comes from the server, 9:15:30 from the program.
const QDateTime kProgramNow(QDate(2024, 5, 10), QTime(9, 15, 30));
const QDateTime kServerNow(QDate(2024, 5, 10), QTime(23, 59, 58));

class KanriCollectTest : public testing::Test {
 protected:
  // The store file and the head office are created before the connections are opened, and the
  // store's 管理テーブル row is replaced before KanriCollect reads it.
  void SetUp() override {
    env.SetNow(kProgramNow);
    env.CreateStoreFile();
    env.CreateHead();
    shell::Common& c = env.c();
    c.StoreCode = QStringLiteral("0000001234");
    c.StoreName = QStringLiteral("本店");
    c.IniCycle = 15;
    c.IniWakeTime = 5;
    c.IniRetCnt = 3;
    c.IniConKind = 1;
    // The apostrophe in dial'up appears doubled in the logged statement and single in the
    // head-office row.
    c.IniConDial = QStringLiteral("dial'up");
    // KanriCollect reads HandSend from the [Wake] section of this file. Only the first test writes
    // it.
    c.ErrIniFile = QDir(env.ProgramFolder()).filePath(QStringLiteral("TidepostPro_err.ini"));

    store = env.OpenStoreFile();
    store.Execute(QStringLiteral("delete from 管理テーブル"));
    // 'O''Hara 店' stores O'Hara, which the head-office row receives as O’Hara. 最終バックアップ日時 starts
    // as NULL.
    store.Execute(QStringLiteral(
        "insert into 管理テーブル (会員番号, 会員名, 処理日, 年度, 年度開始日, 年度終了日, 最新月次処理年月, "
        "最新月次処理日, 最終バックアップ日時, 再来店日数, 電話番号, パスワード, バックアップパスワード, "
        "経営管理パスワード) values ('1234', 'O''Hara 店', '2024/05/10', '2024', '2024/04/01', "
        "'2025/03/31', '202404', '2024/04/30', NULL, 60, '03-1234-5678', 'pw-Main1', 'pw-Back2', "
        "'pw-Boss3')"));
    env.OpenLocal();
    env.OpenHead();
    // The head office keeps its own clock, apart from the program's.
    c.cnHead.SetClock([] { return kServerNow; });
    // The checking connection is separate from cnHead, which KanriCollect uses.
    head = env.OpenServer(QStringLiteral("TESTHQ"));
  }

  db::Recordset HeadRows() {
    return head.Execute(QStringLiteral("select * from 管理テーブル"));
  }

  QString HeadField(const char* name) {
    db::Recordset rs = HeadRows();
    // Exactly one head row is expected. When there is none, "<no row>" is returned, so the
    // comparison fails with a readable value.
    EXPECT_EQ(rs.RecordCount(), 1);
    return rs.Eof() ? QStringLiteral("<no row>") : rs.Fields(QString::fromUtf8(name)).ToString();
  }

  tpt::Env env;
  db::Connection store;
  db::Connection head;
};

// The row is inserted first, then updated in place; with HandSend 1 the
// insert takes the server's clock and the update the program's.
TEST_F(KanriCollectTest, InsertsThenUpdatesTheHeadOfficeRow) {
  // HandSend=1 makes KanriCollect write 手動送信.
  ASSERT_TRUE(profile::WriteString(env.c().ErrIniFile, QStringLiteral("Wake"), QStringLiteral("HandSend"),
                                   QStringLiteral("1")));
  // KanriCollect answers "0" on success and "-1" on any failure.
  EXPECT_EQ(KanriCollect(env.c()), QStringLiteral("0"));

  db::Recordset rs = HeadRows();
  ASSERT_EQ(rs.RecordCount(), 1);
  const auto f = [&rs](const char* n) { return rs.Fields(QString::fromUtf8(n)).ToString(); };
  EXPECT_EQ(f("店舗コード"), QStringLiteral("0000001234"));
  EXPECT_EQ(f("店舗名"), QStringLiteral("O’Hara 店"));
  // 予約刻み defaults to 20 while 変数テーブル has no 20001 row. The second pass adds one with 15.
  EXPECT_EQ(f("予約刻み"), QStringLiteral("20"));  // no 20001 row
  EXPECT_EQ(f("起動周期"), QStringLiteral("15"));
  EXPECT_EQ(f("初回周期"), QStringLiteral("5"));
  EXPECT_EQ(f("リトライ"), QStringLiteral("3"));
  EXPECT_EQ(f("自動接続"), QStringLiteral("1"));
  EXPECT_EQ(f("ダイヤルアップ"), QStringLiteral("dial'up"));
  EXPECT_EQ(f("パスワード"), QStringLiteral("pw-Main1"));
  EXPECT_EQ(f("バックアップパスワード"), QStringLiteral("pw-Back2"));
  EXPECT_EQ(f("経営管理パスワード"), QStringLiteral("pw-Boss3"));
  EXPECT_EQ(f("年度"), QStringLiteral("2024"));
  EXPECT_EQ(f("年度開始日"), QStringLiteral("2024/04/01"));
  EXPECT_EQ(f("年度終了日"), QStringLiteral("2025/03/31"));
  EXPECT_EQ(f("最新月次処理年月"), QStringLiteral("202404"));
  EXPECT_EQ(f("最新月次処理日"), QStringLiteral("2024/04/30"));
  EXPECT_EQ(f("再来店日数"), QStringLiteral("60"));
  EXPECT_EQ(f("TEL"), QStringLiteral("03-1234-5678"));
  // On insert, both stamps take the server's 23:59:58.
  EXPECT_EQ(f("更新時間"), QStringLiteral("2024/05/10 23:59:58"));
  EXPECT_EQ(f("手動送信"), QStringLiteral("2024/05/10 23:59:58"));
  // No sibling program files: a lone blank and empty versions.
  EXPECT_EQ(f("VER"), QStringLiteral(" "));
  for (const char* n : {"VER2", "VER3", "VER4", "Pelmo", "Pelmo2", "Pelmo2更新"})
    EXPECT_EQ(f(n), QString()) << n;
  // Null 最終バックアップ日時 gives NULL.
  EXPECT_TRUE(rs.Fields(QStringLiteral("最終バックアップ日時")).IsNull());

  // Second pass: the store changed, the row is updated, 手動送信 from the
  // program's clock.
  store.Execute(QStringLiteral("update 管理テーブル set 再来店日数 = 90, 最終バックアップ日時 = '2024/05/09 22:10:00'"));
  store.Execute(QStringLiteral("insert into 変数テーブル (会員番号, コード, 変数) values ('0000001234', '20001', '15')"));
  EXPECT_EQ(KanriCollect(env.c()), QStringLiteral("0"));
  EXPECT_EQ(HeadField("再来店日数"), QStringLiteral("90"));
  EXPECT_EQ(HeadField("予約刻み"), QStringLiteral("15"));
  EXPECT_EQ(HeadField("最終バックアップ日時"), QStringLiteral("2024/05/09 22:10:00"));
  // On update, 手動送信 takes the program's time, written with the hour unpadded ("9", not "09").
  EXPECT_EQ(HeadField("手動送信"), QStringLiteral("2024/05/10 9:15:30"));
  EXPECT_TRUE(env.LogLines().isEmpty());
}

// Without HandSend the column is not written; sibling programs report their
// versions, the Pelmo2 table its date.
TEST_F(KanriCollectTest, SiblingVersionsAndPelmoDate) {
  // The test binary itself serves as a program file with a version; /proc/self/exe exists only on
  // Linux.
  const QString self = QStringLiteral("/proc/self/exe");
  const QString version = shell::FileVerGet(self);
  ASSERT_FALSE(version.isEmpty());
  const QDir prog(env.ProgramFolder());
  ASSERT_TRUE(QFile::copy(self, prog.filePath(QStringLiteral("Tideprime.exe"))));
  ASSERT_TRUE(QFile::copy(self, prog.filePath(QStringLiteral("QuillorTreat.exe"))));
  QDir().mkpath(env.c().MapPath(QStringLiteral("c:\\front\\Pelmo2")));
  ASSERT_TRUE(QFile::copy(self, env.c().MapPath(QStringLiteral("c:\\front\\Pelmo2\\VerUp.exe"))));
  store.Execute(QStringLiteral("insert into Pelmo2管理 (TBL日付) values ('2024/03/01')"));

  EXPECT_EQ(KanriCollect(env.c()), QStringLiteral("0"));
  // VER keeps its trailing blank after the version. VER2 stays empty although two program-folder
  // copies exist.
  EXPECT_EQ(HeadField("VER"), version + QLatin1Char(' '));
  EXPECT_EQ(HeadField("VER2"), QString());
  EXPECT_EQ(HeadField("VER4"), version);
  // The date from Pelmo2管理 lands in Pelmo, while Pelmo2 stays empty and Pelmo2更新 gets the version
  // of VerUp.exe.
  EXPECT_EQ(HeadField("Pelmo"), QStringLiteral("2024/03/01"));
  EXPECT_EQ(HeadField("Pelmo2"), QString());
  EXPECT_EQ(HeadField("Pelmo2更新"), version);
  db::Recordset rs = HeadRows();
  EXPECT_TRUE(rs.Fields(QStringLiteral("手動送信")).IsNull());
}

// A failing head-office write, insert or update, logs the statements with
// the passwords hidden, in err.log and in the head office's log table, also
// where the server's error text repeats a password whole or cut short.
TEST_F(KanriCollectTest, ErrorLineCarriesNoPassword) {
  // The first pass makes the insert fail. The second drops that trigger and runs once successfully
  // so the head row exists, clearing the log table and err.log, then makes the update fail.
  const struct {
    const char* event;
    const char* statement;
  } cases[] = {{"insert", "insert into 管理テーブル ("}, {"update", "update 管理テーブル SET"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.event);
    if (QLatin1String(k.event) == QLatin1String("update")) {
      head.Execute(QStringLiteral("drop trigger refuse"));
      ASSERT_EQ(KanriCollect(env.c()), QStringLiteral("0"));
      head.Execute(QStringLiteral("delete from ログテーブル"));
      QFile::remove(QDir(env.ProgramFolder()).filePath(QStringLiteral("err.log")));
    }
    // The server's error text repeats one whole password and one cut to "pw-Bac".
    head.Execute(QStringLiteral("create trigger refuse before ") + QLatin1String(k.event) +
                 QStringLiteral(" on 管理テーブル begin select raise(abort, 'value pw-Main1 refused; "
                                "Truncated value: ''pw-Bac''.'); end"));
    EXPECT_EQ(KanriCollect(env.c()), QStringLiteral("-1"));

    const QStringList lines = env.LogLines();
    ASSERT_EQ(lines.size(), 1);
    const QString& line = lines[0];
    // Each hidden value becomes eight asterisks, whatever its length, and the log doubles the
    // apostrophes around it.
    EXPECT_TRUE(line.contains(QStringLiteral("(KanriCollect):value ******** refused; Truncated value: "
                                             "''********''.")))
        << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("select 変数 from 変数テーブル"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QString::fromUtf8(k.statement))) << line.toStdString();
    // The first form matches the update statement and the second the insert's value list.
    EXPECT_TRUE(line.contains(QStringLiteral("パスワード = ''********''")) ||
                line.contains(QStringLiteral("'', ''********'', ''********'', ''********'',")))
        << line.toStdString();
    db::Recordset logs = head.Execute(QStringLiteral("select LOG_MES from ログテーブル"));
    ASSERT_EQ(logs.RecordCount(), 1);
    // The err.log line and the head office's LOG_MES are both checked against the full and the cut
    // passwords.
    for (const QString& text : {line, logs.Fields(QStringLiteral("LOG_MES")).ToString()}) {
      for (const char* pw : {"pw-Main1", "pw-Back2", "pw-Boss3", "pw-Bac"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(pw))) << text.toStdString();
    }
  }
  EXPECT_EQ(HeadField("パスワード"), QStringLiteral("pw-Main1"));  // the row of the first pass stays
}

// A store row that cannot make a statement ends the upload with one line:
// the last store-side statement and the head-office statement as far as it
// was built (passwords hidden), or nothing when none was begun.
TEST_F(KanriCollectTest, BadStoreValuesEndTheUpload) {
  // Three failures in turn. A NULL 再来店日数 gives a type mismatch while the insert is being built. A
  // non-numeric 20001 value gives a type mismatch before any head statement. A missing store row
  // gives no current row.
  store.Execute(QStringLiteral("update 管理テーブル set 再来店日数 = NULL"));
  EXPECT_EQ(KanriCollect(env.c()), QStringLiteral("-1"));
  store.Execute(QStringLiteral("update 管理テーブル set 再来店日数 = 30"));
  store.Execute(QStringLiteral("insert into 変数テーブル (会員番号, コード, 変数) values ('0000001234', '20001', 'abc')"));
  EXPECT_EQ(KanriCollect(env.c()), QStringLiteral("-1"));
  store.Execute(QStringLiteral("delete from 管理テーブル"));
  EXPECT_EQ(KanriCollect(env.c()), QStringLiteral("-1"));

  EXPECT_EQ(HeadRows().RecordCount(), 0);
  const QStringList lines = env.LogLines();
  ASSERT_EQ(lines.size(), 3);
  for (const QString& l : lines) EXPECT_TRUE(l.contains(QStringLiteral("(KanriCollect):"))) << l.toStdString();

  // A handler line as the log writes it (its apostrophes doubled).
  const auto logged = [this](QString text) {
    return env.c().ProgramName + QStringLiteral("(KanriCollect):") +
           text.replace(QLatin1Char('\''), QStringLiteral("''"));
  };
  const QString variable = QStringLiteral(
      "select 変数 from 変数テーブル where 会員番号 = '0000001234' and コード = '20001'");
  const QStringList texts = env.LogTexts();
  // The insert is logged as far as it was built: it ends right after 最終バックアップ日時's NULL, just
  // before the failing 再来店日数.
  EXPECT_EQ(texts[0],
            logged(QStringLiteral("型が一致しません。 ") + variable +
                   QStringLiteral(" insert into 管理テーブル ( 店舗コード, 店舗名, 更新時間, 予約刻み, 起動周期, "
                                  "初回周期, リトライ, 自動接続, ダイヤルアップ, パスワード, バックアップパスワード, "
                                  "経営管理パスワード, VER, VER2, VER3, VER4, Pelmo, Pelmo2, Pelmo2更新, 年度, "
                                  "年度開始日, 年度終了日, 最新月次処理年月, 最新月次処理日, 最終バックアップ日時, "
                                  "再来店日数, TEL ) VALUES ( '0000001234', 'O’Hara 店', getdate(), '20', '15', "
                                  "'5', '3', '1', 'dial''up', '********', '********', '********', ' ', '', '', "
                                  "'', '', '', '', '2024', '2024/04/01', '2025/03/31', '202404', '2024/04/30', "
                                  "NULL,")));
  // The head statement was never begun, so the select on 変数テーブル is followed only by a blank.
  EXPECT_EQ(texts[1], logged(QStringLiteral("型が一致しません。 ") + variable + QLatin1Char(' ')));
  EXPECT_EQ(texts[2], logged(QString::fromUtf8(db::kNoCurrentRowDescription) +
                             QStringLiteral(" select * from 管理テーブル ")));

  // The same on update, once the head office holds the row.
  store.Execute(QStringLiteral("delete from 変数テーブル"));
  // The new row leaves the date columns NULL, which the update below writes as ''.
  store.Execute(QStringLiteral(
      "insert into 管理テーブル (会員番号, 会員名, 年度, 再来店日数, パスワード, バックアップパスワード, "
      "経営管理パスワード) values ('1234', '本店', '2024', 60, 'pw-Main1', 'pw-Back2', 'pw-Boss3')"));
  // This successful run inserts the head row, so the next failure happens on update.
  ASSERT_EQ(KanriCollect(env.c()), QStringLiteral("0"));
  store.Execute(QStringLiteral("update 管理テーブル set 再来店日数 = NULL"));
  EXPECT_EQ(KanriCollect(env.c()), QStringLiteral("-1"));
  ASSERT_EQ(env.LogTexts().size(), 4);
  EXPECT_EQ(env.LogTexts()[3],
            logged(QStringLiteral("型が一致しません。 ") + variable +
                   QStringLiteral(" update 管理テーブル SET 店舗コード = '0000001234', 店舗名 = '本店', "
                                  "更新時間 = getdate(), 予約刻み = '20', 起動周期 = '15', 初回周期 = '5', "
                                  "リトライ = '3', 自動接続 = '1', ダイヤルアップ = 'dial''up', "
                                  "パスワード = '********', バックアップパスワード = '********', "
                                  "経営管理パスワード = '********', VER = ' ', VER2 = '', VER3 = '', VER4 = '', "
                                  "Pelmo = '', Pelmo2 = '', Pelmo2更新 = '', 年度 = '2024', 年度開始日 = '', "
                                  "年度終了日 = '', 最新月次処理年月 = '', 最新月次処理日 = '', "
                                  "最終バックアップ日時 = NULL,")));
  // The failed update leaves the head row's 60 untouched.
  EXPECT_EQ(HeadField("再来店日数"), QStringLiteral("60"));
}

// Only the passwords are hidden in the server's error text, whole or cut
// short from four characters on; a short quoted value that happens to occur
// inside a password stays readable.
TEST_F(KanriCollectTest, OnlyPasswordsAndTheirLongPiecesAreHidden) {
  // The new password is ab12xy. In the error text 'ab12', 'ab12x', ab12xy, 'pw-B' and 'Boss' are
  // hidden as pieces of four or more characters of a password, while '1' and 'ab' stay readable.
  store.Execute(QStringLiteral("update 管理テーブル set パスワード = 'ab12xy'"));
  head.Execute(QStringLiteral(
      "create trigger refuse before insert on 管理テーブル begin select raise(abort, "
      "'bad ''1'' near ''ab'' in ''ab12'' and ''ab12x'' (ab12xy); ''pw-B'' ''Boss''.'); end"));
  EXPECT_EQ(KanriCollect(env.c()), QStringLiteral("-1"));
  const QStringList texts = env.LogTexts();
  ASSERT_EQ(texts.size(), 1);
  EXPECT_TRUE(texts[0].startsWith(env.c().ProgramName +
                                  QStringLiteral("(KanriCollect):bad ''1'' near ''ab'' in ''********'' and "
                                                 "''********'' (********); ''********'' ''********''. ")))
      << texts[0].toStdString();
  // dial'up is quadrupled here: doubled once in the statement and again by the log.
  EXPECT_TRUE(texts[0].contains(QStringLiteral("''dial''''up'', ''********'', ''********'', ''********'',")))
      << texts[0].toStdString();
  for (const char* piece : {"ab12", "pw-Back2", "pw-Boss3", "''pw-B''"})
    EXPECT_FALSE(texts[0].contains(QString::fromUtf8(piece))) << piece;
}

class KinkyuStopTest : public testing::Test {
 protected:
  // The version-up database serves as the server holding 緊急停止確認テーブル, which KinkyuStop reaches
  // through SqlAddress.
  void SetUp() override {
    env.CreateStoreFile();
    env.CreateVersionDb(QStringLiteral("バージョンアップ管理"));
    env.c().StoreCode = QStringLiteral("0000001234");
    env.c().SqlAddress = env.ServerAddress();
    store = env.OpenStoreFile();
    store.Execute(QStringLiteral("delete from 管理テーブル"));
    store.Execute(QStringLiteral("insert into 管理テーブル (会員番号, 会員名) values ('1234', '本店')"));
    env.OpenLocal();
    version = env.OpenServer(QStringLiteral("バージョンアップ管理"));
  }

  // The value is an SQL literal, so "NULL" sets a null.
  void SetStop(const QString& literal) {
    store.Execute(QStringLiteral("update 管理テーブル set 緊急停止 = ") + literal);
  }

  db::Recordset Mirror() {
    return version.Execute(QStringLiteral("select * from 緊急停止確認テーブル where 店舗コード = '0000001234'"));
  }

  tpt::Env env;
  db::Connection store;
  db::Connection version;
};

TEST_F(KinkyuStopTest, MirrorsTheStoreValue) {
  SetStop(QStringLiteral("'1'"));
  KinkyuStop(env.c());
  db::Recordset rs = Mirror();
  ASSERT_EQ(rs.RecordCount(), 1);
  EXPECT_EQ(rs.Fields(QStringLiteral("緊急停止")).ToString(), QStringLiteral("1"));
  EXPECT_EQ(env.c().cnHead.State(), 1);  // left open on the version-up database

  SetStop(QStringLiteral("'0'"));
  KinkyuStop(env.c());
  rs = Mirror();
  ASSERT_EQ(rs.RecordCount(), 1);
  EXPECT_EQ(rs.Fields(QStringLiteral("緊急停止")).ToString(), QStringLiteral("0"));

  // Each of the three calls updates the same mirror row instead of adding one, and NULL is
  // mirrored as null.
  SetStop(QStringLiteral("NULL"));
  KinkyuStop(env.c());
  rs = Mirror();
  ASSERT_EQ(rs.RecordCount(), 1);
  EXPECT_TRUE(rs.Fields(QStringLiteral("緊急停止")).IsNull());
  EXPECT_TRUE(env.LogLines().isEmpty());
}

// Without the mirror table nothing is written and nothing logged; without a
// store row likewise.
TEST_F(KinkyuStopTest, StopsQuietlyWithoutTableOrRow) {
  // Without a store row, no mirror row is written.
  store.Execute(QStringLiteral("delete from 管理テーブル"));
  KinkyuStop(env.c());
  EXPECT_EQ(Mirror().RecordCount(), 0);

  version.Execute(QStringLiteral("drop table 緊急停止確認テーブル"));
  SetStop(QStringLiteral("'1'"));
  KinkyuStop(env.c());
  EXPECT_TRUE(env.LogLines().isEmpty());
}

TEST_F(KinkyuStopTest, FailedWriteIsLogged) {
  SetStop(QStringLiteral("'1'"));
  KinkyuStop(env.c());  // opens cnHead; the next call closes and reopens it
  // The trigger refuses only updates, so the second call, which updates the row the first call
  // wrote, fails and logs its select.
  version.Execute(QStringLiteral("create trigger no_upd before update on 緊急停止確認テーブル "
                                 "begin select raise(abort, 'locked'); end"));
  KinkyuStop(env.c());
  const QStringList lines = env.LogLines();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].contains(QStringLiteral("(KinkyuStop):"))) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].contains(QStringLiteral("select 緊急停止 from 緊急停止確認テーブル")));
}

TEST(Haita, FlagsAreReadAndWritten) {
  tpt::Env env;
  env.CreateStoreFile();
  env.OpenLocal();
  shell::Common& c = env.c();
  // The apostrophe in the name exercises the quoting of the flag's key.
  const QString name = QStringLiteral("顧客'送信");
  EXPECT_EQ(HaitaGet(c, name), QStringLiteral("0"));
  HaitaSet(c, name, QStringLiteral("1"));
  EXPECT_EQ(HaitaGet(c, name), QStringLiteral("1"));
  HaitaSet(c, name, QStringLiteral("2"));
  EXPECT_EQ(HaitaGet(c, name), QStringLiteral("2"));
  db::Connection cn = env.OpenStoreFile();
  // Writing the same name twice leaves a single row.
  EXPECT_EQ(cn.Execute(QStringLiteral("select * from 排他テーブル")).RecordCount(), 1);
  // A NULL 状況区分 reads as "0", the same as an absent row.
  cn.Execute(QStringLiteral("update 排他テーブル set 状況区分 = NULL"));
  EXPECT_EQ(HaitaGet(c, name), QStringLiteral("0"));
  EXPECT_TRUE(env.LogLines().isEmpty());

  // A missing table: both log their line, HaitaGet answers "0".
  cn.Execute(QStringLiteral("drop table 排他テーブル"));
  // With the table gone, HaitaGet logs and still answers "0", and HaitaSet logs its own line.
  EXPECT_EQ(HaitaGet(c, name), QStringLiteral("0"));
  HaitaSet(c, name, QStringLiteral("1"));
  const QStringList lines = env.LogLines();
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].contains(QStringLiteral("(HaitaGet):")));
  EXPECT_TRUE(lines[1].contains(QStringLiteral("(HaitaSet):")));
}

TEST(QuoteCnvTest, ReplacesApostrophesAndYieldsForEach) {
  tpt::RecordingUi ui;
  // An empty text yields no events. "'" adds 1, and "a'b''c'" with four apostrophes adds 4 for a
  // total of 5. "ab" with the flag true adds 1, for a total of 6.
  EXPECT_EQ(QuoteCnv(ui, QString()), QString());
  EXPECT_EQ(ui.events, 0);
  EXPECT_EQ(QuoteCnv(ui, QStringLiteral("'")), QStringLiteral("’"));
  EXPECT_EQ(ui.events, 1);
  const QString text = QStringLiteral("a'b''c'");
  EXPECT_EQ(QuoteCnv(ui, text), QStringLiteral("a’b’’c’"));
  // The input text is left as it was; only the returned copy has ’.
  EXPECT_EQ(text, QStringLiteral("a'b''c'"));
  EXPECT_EQ(ui.events, 5);
  EXPECT_EQ(QuoteCnv(ui, QStringLiteral("ab"), true), QStringLiteral("ab"));
  EXPECT_EQ(ui.events, 6);
}

}  // namespace
