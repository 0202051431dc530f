// Restore of reservations (YoyakuCollect) on both kinds of store database.

#include "platform/db/connection.h"
#include "reservations/res_world.h"
#include "reservations/reservations_restores.h"
#include "shell/ango.h"

#include <gtest/gtest.h>

#include <QTime>
#include <memory>

namespace {

using namespace tpt::reservations;

const QString kTable = QStringLiteral("予約テーブル");
const QString kKey = QStringLiteral("予約コード");

class ReservationRestore : public ::testing::TestWithParam<StoreKind> {
 protected:
  std::unique_ptr<ResWorld> NewWorld() { return std::make_unique<ResWorld>(GetParam()); }
  // The tests expect 0 when the step completes and -1 when it ends on a logged error.
  static int Run(ResWorld& w) { return ::reservations::YoyakuCollect(w.c(), kRunDay); }
  static std::optional<db::Recordset> Get(ResWorld& w, const QString& code) {
    return w.StoreRow(kTable, kKey, code);
  }
};

// Dates go out as yyyy/MM/dd, with the time after a space when one is given, and quoted with Lit.
QString Day(const QDate& d, const char* time = nullptr) {
  QString t = d.toString(QStringLiteral("yyyy/MM/dd"));
  if (time) t += QLatin1Char(' ') + QString::fromUtf8(time);
  return Lit(t);
}

TEST_P(ReservationRestore, MergesTheRowsSentFromTheRunDayOn) {
  auto w = NewWorld();
  // Sent on the run day, dated weeks back: copied.
  w->HeadRow(kTable, Code(kRunDay.addDays(-20), 1), {{QStringLiteral("予約日"), Day(kRunDay.addDays(-20))}});
  // Sent the day before, dated in the future: not copied.
  w->HeadRow(kTable, Code(kRunDay.addDays(5), 1),
             {{QStringLiteral("予約日"), Day(kRunDay.addDays(5))},
              {QStringLiteral("WEB送信日"), Day(kRunDay.addDays(-1), "23:59:59")}});
  // Another store's row.
  w->HeadRow(kTable, Code(2), {{QStringLiteral("店舗コード"), Lit("0000999999")}});
  // Known to the store: updated; its マス目_sub2 and 店舗コード stay.
  w->Insert(w->Store(), kTable,
            {{kKey, Lit(Code(3))}, {QStringLiteral("顧客名"), Lit("OLD")}, {QStringLiteral("マス目_sub2"), Lit("9")},
             {QStringLiteral("店舗コード"), Lit(kStoreCode)}});
  // E99 is expected to stay E99 on the update, while the E01 of an inserted row becomes S01.
  w->HeadRow(kTable, Code(3), {{QStringLiteral("技術者コード"), Lit("E99")}});
  // Known to the store under an empty store code: updated all the same.
  w->Insert(w->Store(), kTable, {{kKey, Lit(Code(4))}, {QStringLiteral("顧客名"), Lit("OLD")}});
  // The store row has no 店舗コード; it is still matched by key and updated, and its store code stays
  // null.
  w->HeadRow(kTable, Code(4));
  // Twice at the head office: the second row updates the first.
  w->HeadRow(kTable, Code(5), {{QStringLiteral("顧客名"), Lit("first")}});
  // Both rows fall in the window; processed in turn, the second updates the row the first
  // inserted.
  w->HeadRow(kTable, Code(5), {{QStringLiteral("顧客名"), Lit("second")}});
  // Before the window at the head office, kept in the store.
  w->Insert(w->Store(), kTable, {{kKey, Lit(Code(kRunDay.addDays(-3), 1))}, {QStringLiteral("顧客名"), Lit("kept")}});

  // The clock is fixed at 10:30 so the WEB送信日 written on insert can be compared exactly.
  w->env.SetNow(QDateTime(kRunDay, QTime(10, 30)));
  EXPECT_EQ(Run(*w), 0);

  const auto first = Get(*w, Code(kRunDay.addDays(-20), 1));
  ASSERT_TRUE(first);
  EXPECT_EQ(Text(first, "顧客名"), QStringLiteral("山田花子"));
  EXPECT_EQ(Text(first, "技術者コード"), QStringLiteral("S01"));
  EXPECT_EQ(Text(first, "店舗コード"), kStoreCode);
  EXPECT_EQ(Text(first, "マス目_sub2"), QStringLiteral("2"));
  // WEB送信日 takes the time of the write.
  EXPECT_EQ(first->Fields(QStringLiteral("WEB送信日")).ToDateTime(), QDateTime(kRunDay, QTime(10, 30)));
  EXPECT_FALSE(Get(*w, Code(kRunDay.addDays(5), 1)));
  EXPECT_FALSE(Get(*w, Code(2)));
  const auto known = Get(*w, Code(3));
  EXPECT_EQ(Text(known, "顧客名"), QStringLiteral("山田花子"));
  EXPECT_EQ(Text(known, "技術者コード"), QStringLiteral("E99"));
  EXPECT_EQ(Text(known, "マス目_sub2"), QStringLiteral("9"));
  const auto noStore = Get(*w, Code(4));
  EXPECT_EQ(Text(noStore, "顧客名"), QStringLiteral("山田花子"));
  EXPECT_TRUE(IsNull(noStore, "店舗コード"));
  EXPECT_EQ(Text(Get(*w, Code(5)), "顧客名"), QStringLiteral("second"));
  EXPECT_EQ(Text(Get(*w, Code(kRunDay.addDays(-3), 1)), "顧客名"), QStringLiteral("kept"));
  // Five rows: the copied one, Code(3), Code(4), Code(5) and the kept row; the future-dated,
  // other-store and earlier-sent rows are not added.
  EXPECT_EQ(w->Count(kTable), 5);
  // Five matches the five head-office rows of this store in the window, Code(5) counted twice.
  EXPECT_EQ(w->env.ui.events, 5);
  EXPECT_EQ(w->env.LogTexts(), QStringList{QStringLiteral("　→予約関連の復元終了")});
}

// The only row was sent the day before the run day, so the window is empty.
TEST_P(ReservationRestore, EmptyWindowWritesNothingAndEnds) {
  auto w = NewWorld();
  w->HeadRow(kTable, Code(1), {{QStringLiteral("WEB送信日"), Day(kRunDay.addDays(-1))}});
  EXPECT_EQ(Run(*w), 0);
  EXPECT_EQ(w->Count(kTable), 0);
  EXPECT_EQ(w->env.LogTexts(), QStringList{QStringLiteral("　→予約関連の復元終了")});
}

TEST_P(ReservationRestore, WritesEachValueByItsRule) {
  auto w = NewWorld();
  w->HeadRow(kTable, Code(1),
             {{QStringLiteral("顧客名"), QStringLiteral("NULL")},
              {QStringLiteral("予約時間"), Lit("")},
              {QStringLiteral("予約時間_sub"), QStringLiteral("NULL")},
              {QStringLiteral("椅子コード"), Lit("")},
              {QStringLiteral("椅子コード_sub"), Lit("0")},
              {QStringLiteral("新規区分"), Lit("0")},
              {QStringLiteral("予約区分"), Lit("1")},
              {QStringLiteral("指名区分"), Lit("")},
              {QStringLiteral("仮売上_FLG"), Lit("0")},
              {QStringLiteral("受付者コード"), Lit("")},
              {QStringLiteral("技術者コード_sub"), QStringLiteral("NULL")},
              {QStringLiteral("技術合計"), QStringLiteral("NULL")},
              {QStringLiteral("商品合計"), QStringLiteral("1500.5")},
              {QStringLiteral("電話番号"), Lit("")},
              {QStringLiteral("カナ名"), Lit("ヤマダ")},
              {QStringLiteral("コメント"), QStringLiteral("'it''s' || char(13) || char(10) || 'ok'")},
              {QStringLiteral("予約時間_sub9"), Lit("18:00")},
              {QStringLiteral("技術者コード_sub9"), Lit("E01")},
              {QStringLiteral("WEB予約表示日時"), Day(kRunDay, "08:05:00")}});
  EXPECT_EQ(Run(*w), 0);
  const auto r = Get(*w, Code(1));
  ASSERT_TRUE(r);
  // A NULL 顧客名 at the head office arrives as empty text, not null, and an empty 予約時間 also stays
  // non-null.
  EXPECT_FALSE(IsNull(r, "顧客名"));
  EXPECT_EQ(Text(r, "顧客名"), QString());
  EXPECT_EQ(Text(r, "予約時間"), QString());
  EXPECT_FALSE(IsNull(r, "予約時間"));
  EXPECT_TRUE(IsNull(r, "予約時間_sub"));
  // An empty 椅子コード becomes null, while "0" in its _sub column is kept.
  EXPECT_TRUE(IsNull(r, "椅子コード"));
  EXPECT_EQ(Text(r, "椅子コード_sub"), QStringLiteral("0"));
  // 新規区分 and 仮売上_FLG of "0" become null, but 予約区分 "1" is kept.
  EXPECT_TRUE(IsNull(r, "新規区分"));
  EXPECT_EQ(Text(r, "予約区分"), QStringLiteral("1"));
  EXPECT_TRUE(IsNull(r, "指名区分"));
  EXPECT_TRUE(IsNull(r, "仮売上_FLG"));
  // An empty 受付者コード stays non-null, unlike the empty 指名区分 and 電話番号.
  EXPECT_FALSE(IsNull(r, "受付者コード"));
  EXPECT_TRUE(IsNull(r, "技術者コード_sub"));
  EXPECT_TRUE(IsNull(r, "技術合計"));
  EXPECT_EQ(r->Fields(QStringLiteral("商品合計")).ToDouble(), 1500.5);
  EXPECT_TRUE(IsNull(r, "電話番号"));
  EXPECT_EQ(Text(r, "カナ名"), QStringLiteral("ヤマダ"));
  // The head office's concatenation with char(13) and char(10) arrives as text with a CR LF pair.
  EXPECT_EQ(Text(r, "コメント"), QStringLiteral("it's\r\nok"));
  EXPECT_EQ(Text(r, "予約時間_sub9"), QStringLiteral("18:00"));
  // Staff codes in the slot columns are mapped too: E01 becomes S01.
  EXPECT_EQ(Text(r, "技術者コード_sub9"), QStringLiteral("S01"));
  EXPECT_EQ(r->Fields(QStringLiteral("WEB予約表示日時")).ToDateTime(), QDateTime(kRunDay, QTime(8, 5)));
  // Without the introducer condition the birth columns stay unwritten.
  EXPECT_TRUE(IsNull(r, "紹介者"));
}

// One optional group switched off by a missing column on one side: a column
// of the group that the head office fills stays unwritten.
struct GroupCase {
  // Label shown in the trace of each case.
  const char* what;
  // Database the column is dropped from.
  ResWorld::Side side;
  // Column dropped, which switches its group off.
  const char* dropped;
  // Another column of the same group that the head office fills and the store is expected to leave
  // null.
  const char* companion;
};

using Side = ResWorld::Side;

TEST_P(ReservationRestore, OptionalGroupsNeedTheirColumnOnBothSides) {
  const GroupCase cases[] = {
      {"sticky note", Side::StoreDb, "付箋内容", "付箋FLG"},
      {"sticky note", Side::Head, "付箋内容", "付箋FLG"},
      {"lesson slots", Side::StoreDb, "予約時間_sub6", "レッスンコード"},
      {"lesson slots", Side::Head, "予約時間_sub6", "技術コード_sub9"},
      {"store staff number", Side::Head, "店舗", "社員番号"},
      {"partner scheme", Side::StoreDb, "QKサイクル", "ZP会員"},
      {"treatment slots", Side::Head, "予約施術1", "予約施術2"},
      {"totals", Side::StoreDb, "商品合計", "技術合計"},
      {"kana and phone", Side::Head, "電話番号", "カナ名"},
      {"treatment text", Side::StoreDb, "予約施術", "予約施術"},
      {"memo", Side::Head, "メモ", "備考"},
      {"early booking", Side::StoreDb, "早予約FLG", "早予約FLG"},
      {"early booking", Side::Head, "早予約FLG", "早予約FLG"},
  };
  for (const GroupCase& g : cases) {
    SCOPED_TRACE(g.what);
    auto w = NewWorld();
    const QString dropped = QString::fromUtf8(g.dropped);
    const QString companion = QString::fromUtf8(g.companion);
    // Each case gets a fresh world, so only one column is missing at a time.
    w->Drop(g.side, kTable, dropped);
    Row over{{QStringLiteral("コメント"), Lit("c")}};
    // When the head office lost the companion itself, its row cannot carry it.
    if (g.side == Side::StoreDb || companion != dropped) over.insert(companion, QStringLiteral("'12'"));
    w->HeadRow(kTable, Code(1), over);
    ASSERT_EQ(Run(*w), 0);
    const auto r = Get(*w, Code(1));
    ASSERT_TRUE(r);
    EXPECT_EQ(Text(r, "コメント"), QStringLiteral("c"));
    // A store without the companion column has nothing to read, so the null check is skipped
    // there.
    if (g.side == Side::Head || companion != dropped) {
      EXPECT_TRUE(IsNull(r, g.companion));
    }
  }
  // Every group on: the companions are written.
  auto w = NewWorld();
  Row all;
  for (const GroupCase& g : cases) all.insert(QString::fromUtf8(g.companion), QStringLiteral("'12'"));
  w->HeadRow(kTable, Code(1), all);
  ASSERT_EQ(Run(*w), 0);
  const auto r = Get(*w, Code(1));
  for (const GroupCase& g : cases) EXPECT_EQ(Text(r, g.companion), QStringLiteral("12")) << g.companion;
}

TEST_P(ReservationRestore, WebColumnsChooseTheWindowAndAreWrittenOnlyWhenBothSidesHaveThem) {
  // Head office without WEB予約表示日時: the window goes by 予約日.
  {
    auto w = NewWorld();
    w->Drop(Side::Head, kTable, QStringLiteral("WEB予約表示日時"));
    // Sent nine days before, but its 予約日 is the run day from HeadRow's default, so it is copied;
    // WEB送信日 stays null.
    w->HeadRow(kTable, Code(1), {{QStringLiteral("WEB送信日"), Day(kRunDay.addDays(-9))}});
    w->HeadRow(kTable, Code(kRunDay.addDays(-1), 1),
               {{QStringLiteral("予約日"), Day(kRunDay.addDays(-1))}, {QStringLiteral("WEB送信日"), Day(kRunDay)}});
    ASSERT_EQ(Run(*w), 0);
    EXPECT_TRUE(IsNull(Get(*w, Code(1)), "WEB送信日"));
    // Sent on the run day but dated the day before: with the window on 予約日 it is not copied.
    EXPECT_FALSE(Get(*w, Code(kRunDay.addDays(-1), 1)));
  }
  // A store without them: the window still goes by WEB送信日.
  {
    auto w = NewWorld();
    // The store lacks WEB送信日 but the head office still has it, so the window keeps going by
    // WEB送信日.
    w->Drop(Side::StoreDb, kTable, QStringLiteral("WEB送信日"));
    w->HeadRow(kTable, Code(1), {{QStringLiteral("WEB送信日"), Day(kRunDay.addDays(-9))},
                                 {QStringLiteral("WEB予約表示日時"), Day(kRunDay)}});
    w->HeadRow(kTable, Code(kRunDay.addDays(-1), 1), {{QStringLiteral("予約日"), Day(kRunDay.addDays(-1))},
                                                      {QStringLiteral("WEB予約表示日時"), Day(kRunDay)}});
    ASSERT_EQ(Run(*w), 0);
    // Sent nine days before: outside the window.
    EXPECT_FALSE(Get(*w, Code(1)));
    const auto r = Get(*w, Code(kRunDay.addDays(-1), 1));
    ASSERT_TRUE(r);
    // WEB予約表示日時 is left null, as the store lacks the other web column.
    EXPECT_TRUE(IsNull(r, "WEB予約表示日時"));
  }
}

TEST_P(ReservationRestore, CompanyAndCatalogSwitchTheSlotAndBirthGroups) {
  struct Case {
    const char* tag;
    const char* catalog;
    bool extended;
    bool birth;
  };
  // Per the table, the tag QUILLOR switches off the extended slots, and the tag DORBI or a catalog
  // other than 本社DB switches on the birth group.
  const Case cases[] = {{"", "本社DB", true, false},
                        {"QUILLOR", "本社DB", false, false},
                        {"DORBI", "本社DB", true, true},
                        {"", "ノルヴァテスト本社", true, true},
                        {"", "ノルヴァ本社2", true, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.tag + std::string("/") + k.catalog);
    auto w = NewWorld();
    w->c().CompanyTag = QString::fromUtf8(k.tag);
    w->c().HeadDbName = QString::fromUtf8(k.catalog);
    w->HeadRow(kTable, Code(1), {{QStringLiteral("コメント"), Lit("c")},
                                 {QStringLiteral("予約時間_sub7"), Lit("12:00")},
                                 {QStringLiteral("紹介者"), Lit("佐藤")},
                                 {QStringLiteral("誕生年"), Lit("1990")},
                                 {QStringLiteral("誕生日"), Lit("")}});
    ASSERT_EQ(Run(*w), 0);
    const auto r = Get(*w, Code(1));
    // コメント and 予約時間_sub7 are written only when the extended slots are on.
    EXPECT_EQ(IsNull(r, "コメント"), !k.extended);
    EXPECT_EQ(IsNull(r, "予約時間_sub7"), !k.extended);
    EXPECT_EQ(IsNull(r, "紹介者"), !k.birth);
    EXPECT_EQ(IsNull(r, "誕生年"), !k.birth);
    EXPECT_TRUE(IsNull(r, "誕生日"));  // an empty birth day is NULL on insert
  }
  // The update under DORBI writes an empty birth day as it is; other
  // companies write it as NULL.
  for (const char* tag : {"DORBI", ""}) {
    auto w = NewWorld();
    w->c().CompanyTag = QString::fromUtf8(tag);
    w->c().HeadDbName = QStringLiteral("ノルヴァ本社");
    w->Insert(w->Store(), kTable, {{kKey, Lit(Code(1))}, {QStringLiteral("誕生日"), Lit("15")}});
    w->HeadRow(kTable, Code(1), {{QStringLiteral("誕生日"), Lit("")}});
    ASSERT_EQ(Run(*w), 0);
    const auto r = Get(*w, Code(1));
    // An empty tag gives null; under DORBI the empty value is written, and both read back as empty
    // text.
    EXPECT_EQ(IsNull(r, "誕生日"), *tag == 0) << tag;
    EXPECT_EQ(Text(r, "誕生日"), QString());
  }
}

TEST_P(ReservationRestore, DeciphersPersonalFieldsUnderEachRowsOwnKey) {
  auto w = NewWorld();
  // The system key number is 2, but each row names its own key in 暗号コード.
  w->SetCipher(QStringLiteral("1"), 2);
  w->c().CompanyTag = QStringLiteral("DORBI");
  w->HeadRow(kTable, Code(1), {{QStringLiteral("暗号コード"), QStringLiteral("3")},
                               {QStringLiteral("電話番号"), Lit(w->Encipher(3, QStringLiteral("03-1111-2222")))},
                               {QStringLiteral("誕生年"), Lit(w->Encipher(3, QStringLiteral("1980")))},
                               {QStringLiteral("誕生月"), QStringLiteral("NULL")},
                               {QStringLiteral("カナ名"), Lit("ヤマダ")}});
  w->HeadRow(kTable, Code(2), {{QStringLiteral("暗号コード"), QStringLiteral("10")},
                               {QStringLiteral("電話番号"), Lit(w->Encipher(10, QStringLiteral("090-0000-0001")))},
                               {QStringLiteral("誕生年"), Lit("")}});
  ASSERT_EQ(Run(*w), 0);
  const auto one = Get(*w, Code(1));
  EXPECT_EQ(Text(one, "電話番号"), QStringLiteral("03-1111-2222"));
  EXPECT_EQ(Text(one, "誕生年"), QStringLiteral("1980"));
  EXPECT_TRUE(IsNull(one, "誕生月"));
  EXPECT_EQ(Text(one, "カナ名"), QStringLiteral("ヤマダ"));
  // 顧客名 is copied as it stands.
  EXPECT_EQ(Text(one, "顧客名"), QStringLiteral("山田花子"));
  const auto two = Get(*w, Code(2));
  EXPECT_EQ(Text(two, "電話番号"), QStringLiteral("090-0000-0001"));
  EXPECT_TRUE(IsNull(two, "誕生年"));
}

TEST_P(ReservationRestore, ErrorLinesHidePersonalValues) {
  auto w = NewWorld();
  w->SetCipher(QStringLiteral("1"), 2);
  // This catalog switches the birth group on, so the enciphered 誕生月 is written and must be hidden
  // in the log.
  w->c().HeadDbName = QStringLiteral("ノルヴァ本社");
  const QString phone = QStringLiteral("03-9876-5432");
  w->HeadRow(kTable, Code(1), {{QStringLiteral("暗号コード"), QStringLiteral("4")},
                               {QStringLiteral("電話番号"), Lit(w->Encipher(4, phone))},
                               {QStringLiteral("誕生月"), Lit(w->Encipher(4, QStringLiteral("11")))}});
  // The first insert into the store fails, so no row is written.
  w->c().StoreDb().InjectFault(QStringLiteral("insert into 予約テーブル"), 1, 1, db::FaultKind::GeneralFailure);
  EXPECT_EQ(Run(*w), -1);
  EXPECT_EQ(w->Count(kTable), 0);
  const QStringList log = w->env.LogTexts();
  // One line with the statements and one with the error code.
  ASSERT_EQ(log.size(), 2);
  EXPECT_TRUE(log[0].startsWith(QStringLiteral("TidepostPro(YoyakuCollect):"))) << log[0].toStdString();
  // The first line holds the look-up by key and the insert text, with quotes doubled.
  EXPECT_TRUE(log[0].contains(QStringLiteral(" SELECT * FROM 予約テーブル Where 予約コード=''") + Code(1)))
      << log[0].toStdString();
  EXPECT_TRUE(log[0].contains(QStringLiteral("insert into 予約テーブル ( 顧客コード,")));
  // Personal values appear as asterisks in place of their plain text.
  EXPECT_TRUE(log[0].contains(QStringLiteral("''********''")));
  EXPECT_TRUE(log[0].endsWith(QStringLiteral("''") + Code(1) + QStringLiteral("'' ) ;")));
  EXPECT_EQ(log[1], QStringLiteral("TidepostPro(YoyakuCollect):%1").arg(db::kGeneralFailure));
  // Neither the phone number nor the birth month appears in any log line in plain text.
  for (const QString& line : w->env.LogLines()) {
    EXPECT_FALSE(line.contains(phone));
    EXPECT_FALSE(line.contains(QStringLiteral("''11''")));
  }
  // The head office's log table holds the same lines.
  const db::Recordset rows = w->head.Execute(QStringLiteral("SELECT LOG_MES FROM ログテーブル"));
  EXPECT_EQ(rows.RecordCount(), 2);
  EXPECT_FALSE(rows.Fields(QStringLiteral("LOG_MES")).ToString().contains(phone));
}

TEST_P(ReservationRestore, ErrorBeforeAnyRowShowsTheSystemQuery) {
  auto w = NewWorld();
  w->HeadRow(kTable, Code(1));
  // The first head-office read of reservations fails.
  w->c().cnHead.InjectFault(QStringLiteral(" FROM 予約テーブル WHERE"), 1, 1, db::FaultKind::GeneralFailure);
  EXPECT_EQ(Run(*w), -1);
  const QStringList log = w->env.LogTexts();
  ASSERT_EQ(log.size(), 2);
  // The line ends with the reservation query for store 0000123456 followed by the system query.
  EXPECT_TRUE(log[0].endsWith(QStringLiteral("AND 店舗コード=''0000123456''SELECT 暗号FLG FROM システム管理テーブル")))
      << log[0].toStdString();
}

TEST_P(ReservationRestore, RowKeyOutsideTheTableEndsTheStep) {
  auto w = NewWorld();
  w->SetCipher(QStringLiteral("1"), 2);
  // Key numbers 2 work; 11 lies outside AngoKey, while 10 works.
  w->HeadRow(kTable, Code(1), {{QStringLiteral("暗号コード"), QStringLiteral("2")}});
  w->HeadRow(kTable, Code(2), {{QStringLiteral("暗号コード"), QStringLiteral("11")}});
  w->HeadRow(kTable, Code(3), {{QStringLiteral("暗号コード"), QStringLiteral("2")}});
  // The second row ends the step: the first row stays written and the third is never reached.
  EXPECT_EQ(Run(*w), -1);
  EXPECT_TRUE(Get(*w, Code(1)));
  EXPECT_FALSE(Get(*w, Code(2)));
  EXPECT_FALSE(Get(*w, Code(3)));
  EXPECT_EQ(w->env.LogTexts().size(), 2);
}

TEST_P(ReservationRestore, RerunsFourTimeOutsOfTheCallAndEndsOnTheFifth) {
  // Four time-outs spread over the head-office read, a look-up and an insert.
  {
    auto w = NewWorld();
    w->HeadRow(kTable, Code(1));
    w->HeadRow(kTable, Code(2));
    // Counting the two failures on the head read and one each on the second look-up and the first
    // insert gives four time-outs, all retried.
    w->c().cnHead.InjectFault(QStringLiteral(" FROM 予約テーブル WHERE"), 1, 2, db::FaultKind::Timeout);
    w->c().StoreDb().InjectFault(QStringLiteral(" SELECT * FROM 予約テーブル Where"), 2, 1, db::FaultKind::Timeout);
    w->c().StoreDb().InjectFault(QStringLiteral("insert into 予約テーブル"), 1, 1, db::FaultKind::Timeout);
    EXPECT_EQ(Run(*w), 0);
    EXPECT_EQ(w->Count(kTable), 2);
    EXPECT_EQ(w->env.LogTexts(), QStringList{QStringLiteral("　→予約関連の復元終了")});
  }
  // A fifth time-out in the same call ends the step with the two lines.
  {
    auto w = NewWorld();
    w->HeadRow(kTable, Code(1));
    w->HeadRow(kTable, Code(2));
    w->c().cnHead.InjectFault(QStringLiteral(" FROM 予約テーブル WHERE"), 1, 2, db::FaultKind::Timeout);
    // The insert now fails twice, giving five time-outs in total, which ends the step.
    w->c().StoreDb().InjectFault(QStringLiteral("insert into 予約テーブル"), 1, 2, db::FaultKind::Timeout);
    w->c().StoreDb().InjectFault(QStringLiteral(" SELECT * FROM 予約テーブル Where"), 2, 1, db::FaultKind::Timeout);
    EXPECT_EQ(Run(*w), -1);
    // One row is written before the fifth time-out.
    EXPECT_EQ(w->Count(kTable), 1);
    const QStringList log = w->env.LogTexts();
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("TidepostPro(YoyakuCollect):時間切れになりました。")));
    // The second line carries the time-out code.
    EXPECT_EQ(log[1], QStringLiteral("TidepostPro(YoyakuCollect):%1").arg(db::kCommandTimeout));
  }
}

TEST_P(ReservationRestore, CipherFlagReadErrorsLeaveTheStep) {
  auto w = NewWorld();
  w->HeadRow(kTable, Code(1));
  // With no system row, reading 暗号FLG throws out of Run instead of being logged.
  w->head.Execute(QStringLiteral("DELETE FROM システム管理テーブル"));
  EXPECT_THROW(Run(*w), db::DbError);
  // Key number 0 with the flag on throws AngoError, and again nothing is written or logged.
  w->SetCipher(QStringLiteral("1"), 0);
  EXPECT_THROW(Run(*w), shell::AngoError);
  EXPECT_EQ(w->Count(kTable), 0);
  EXPECT_TRUE(w->env.LogTexts().isEmpty());
}

// Both kinds of store run every test; the suffix names each instantiation File or Server.
INSTANTIATE_TEST_SUITE_P(BothStores, ReservationRestore, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& info) { return info.param == StoreKind::File ? "File" : "Server"; });

}  // namespace
