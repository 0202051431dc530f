// The daily totals upload (NichijiCollect) on both kinds of store database:
// the insert and the update of the head office's day row, the optional
// groups, the aggregation-flag rule, the hand-send time, the approval stamp
// and the count check that follows.

#include "platform/db/connection.h"
#include "platform/profile/profile.h"
#include "sales/detail/daily_total_columns.h"
#include "sales/sales_senders.h"
#include "sales/store_world.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace tpt::sales;
using Side = StoreWorld::Side;

// kDk is the store's form of the run day and kDay is the head office's form of the same day.
const QString kTable = QStringLiteral("日次集計テーブル");
const QString kDk = QStringLiteral("20240401");
const QString kDay = QStringLiteral("2024/04/01");

class UploadWorld : public StoreWorld {
 public:
  // ProcDate starts equal to the run day, which is the one case in which a hand-send setting of
  // "1" stamps 手動送信時間.
  explicit UploadWorld(StoreKind kind) : StoreWorld(kind) { c().ProcDate = kRunDay; }

  // The tests expect 0 on success and -1 when a statement fails.
  int Run() { return ::sales::NichijiCollect(c(), kRunDay); }

  // The store's day row: every uploaded column set, or only the key.
  void StoreRow(bool full, const Row& over = {}) {
    Row r{{QStringLiteral("日付"), Lit(kDk)}};
    if (full) {
      // The values are distinct so that each head-office column can be traced to its source. For
      // example, スタッフ数_1 = 3 must arrive as 技術者数 and スタッフ数 = 2 as アシスタント数.
      r.insert(QStringLiteral("技術税抜"), QStringLiteral("1000"));
      r.insert(QStringLiteral("商品税抜"), QStringLiteral("200.5"));
      r.insert(QStringLiteral("集計FLG"), Lit("1"));
      r.insert(QStringLiteral("スタッフ数_1"), QStringLiteral("3"));
      r.insert(QStringLiteral("スタッフ数"), QStringLiteral("2"));
      r.insert(QStringLiteral("残金差額"), QStringLiteral("-1.25"));
      r.insert(QStringLiteral("銀行入金額"), QStringLiteral("5000"));
      for (int i = 1; i <= 10; ++i) {
        r.insert(QStringLiteral("cnt_%1").arg(i), Lit(QStringLiteral("c%1").arg(i)));
        // The apostrophe is doubled before Lit, so the stored text holds one apostrophe. The
        // upload is then checked on a value that needs escaping again on its way to the head
        // office.
        r.insert(QStringLiteral("str_%1").arg(i), Lit(QStringLiteral("it's %1").arg(i).replace(QLatin1Char('\''), QStringLiteral("''"))));
      }
      r.insert(QStringLiteral("実ドロア残金"), QStringLiteral("12.5"));
      r.insert(QStringLiteral("元金"), QStringLiteral("30000"));
      r.insert(QStringLiteral("払出金額"), QStringLiteral("700"));
      r.insert(QStringLiteral("売上目標"), QStringLiteral("90000"));
      // The store's staff code S01 is expected at the head office as E01.
      r.insert(QStringLiteral("承認者"), Lit("S01"));
      r.insert(QStringLiteral("承認日時"), Lit("2024/04/01 21:05:00"));
      r.insert(QStringLiteral("他店チェック返金"), QStringLiteral("8"));
      r.insert(QStringLiteral("調整金"), QStringLiteral("9"));
      r.insert(QStringLiteral("残金登録"), Lit("1"));
    }
    for (auto it = over.begin(); it != over.end(); ++it) r.insert(it.key(), it.value());
    Insert(Store(), kTable, r);
    // The count check marks the store file.
    if (kind() == StoreKind::Server) Insert(file, kTable, {{QStringLiteral("日付"), Lit(kDk)}});
  }
  void HeadRow(const Row& over = {}) {
    // The head office keys the row by store code and the slash-separated day.
    Row r{{QStringLiteral("店舗コード"), Lit(kStoreCode)}, {QStringLiteral("日付"), Lit(kDay)}};
    for (auto it = over.begin(); it != over.end(); ++it) r.insert(it.key(), it.value());
    Insert(head, kTable, r);
  }
  std::optional<db::Recordset> Head() {
    return Find(head, kTable, QStringLiteral("店舗コード = ") + Lit(kStoreCode));
  }
  QString H(const char* column) {
    const auto rs = Head();
    // A null reads as "<null>", so the tests can tell a null apart from an empty string.
    return IsNull(rs, column) ? QStringLiteral("<null>") : Text(rs, column);
  }
  void HandSend(const char* value) {
    // This writes the HandSend key of the Wake section in the error profile. The assertion stops
    // the test if the write fails.
    ASSERT_TRUE(profile::WriteString(c().ErrIniFile, QStringLiteral("Wake"), QStringLiteral("HandSend"), QString::fromUtf8(value)));
  }
  QStringList Lines() {
    // Only log lines of the upload and of the count check it runs are kept.
    QStringList out;
    for (const QString& t : env.LogTexts())
      if (t.contains(QStringLiteral("Nichiji")) || t.contains(QStringLiteral("DataSendCheck"))) out << t;
    return out;
  }
};

class DailyUpload : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override { w = std::make_unique<UploadWorld>(GetParam()); }
  std::unique_ptr<UploadWorld> w;
};

// The layout of the restore names the same source of every uploaded column.
TEST(DailyUploadColumns, AgreeWithTheDailyTotalsLayout) {
  // Every restore-layout column that has an upload name, apart from the key 日付, must have an
  // upload column with that head name. That upload column's source must be the same store column.
  int matched = 0;
  for (const sales::DailyTotalColumn& d : sales::DailyTotalColumns()) {
    if (!d.upload || QString::fromUtf8(d.store) == QStringLiteral("日付")) continue;
    bool found = false;
    for (const sales::UploadColumn& u : sales::DailyUploadColumns())
      if (QString::fromUtf8(u.head) == QString::fromUtf8(d.upload)) {
        found = true;
        EXPECT_EQ(QString::fromUtf8(u.source), QString::fromUtf8(d.store)) << u.head;
      }
    EXPECT_TRUE(found) << d.upload;
    matched += found;
  }
  EXPECT_GT(matched, 20);
  // The bool is added as 0 or 1. The lower bound guards against both layouts shrinking to an empty
  // match.
  EXPECT_EQ(sales::DailyUploadColumns().size(), 40u);
}

// With no slips on either side, the count check that follows the upload finds equal counts and
// sets 送信FLG to 1.
TEST_P(DailyUpload, InsertsTheDayWithEveryGroup) {
  w->StoreRow(true);
  EXPECT_EQ(w->Run(), 0);
  EXPECT_EQ(w->H("技術税抜"), QStringLiteral("1000"));
  EXPECT_EQ(w->H("商品税抜"), QStringLiteral("200.5"));
  // 更新時間 and the approval stamp both take the environment's current time.
  EXPECT_EQ(w->H("更新時間"), QStringLiteral("2024/04/01 10:00:00"));
  EXPECT_EQ(w->H("集計FLG"), QStringLiteral("1"));
  EXPECT_EQ(w->H("技術者数"), QStringLiteral("3"));
  EXPECT_EQ(w->H("アシスタント数"), QStringLiteral("2"));
  EXPECT_EQ(w->H("残金差額"), QStringLiteral("-1.25"));
  EXPECT_EQ(w->H("cnt_10"), QStringLiteral("c10"));
  EXPECT_EQ(w->H("str_3"), QStringLiteral("it's 3"));
  EXPECT_EQ(w->H("実ドロア残金"), QStringLiteral("12.5"));
  EXPECT_EQ(w->H("売上目標"), QStringLiteral("90000"));
  EXPECT_EQ(w->H("承認者"), QStringLiteral("E01"));
  EXPECT_EQ(w->H("承認日時"), QStringLiteral("2024/04/01 21:05:00"));
  EXPECT_EQ(w->H("他店チェック返金"), QStringLiteral("8"));
  EXPECT_EQ(w->H("調整金"), QStringLiteral("9"));
  EXPECT_EQ(w->H("残金登録"), QStringLiteral("1"));
  EXPECT_EQ(w->H("手動送信時間"), QStringLiteral("<null>"));  // HandSend missing: 0
  // The approval is stamped; the count check agrees on an empty day.
  EXPECT_EQ(w->H("承認作成日時"), QStringLiteral("2024/04/01 10:00:00"));
  EXPECT_EQ(w->H("送信FLG"), QStringLiteral("1"));
  EXPECT_TRUE(w->Lines().isEmpty());
}

// Each column has its own rule for a null value. Amounts and the cnt columns become 0, the staff
// counts and str columns become empty text, and the flag, approval and 残金登録 columns stay null.
TEST_P(DailyUpload, NullValuesTakeTheirColumnsRules) {
  w->StoreRow(false);
  EXPECT_EQ(w->Run(), 0);
  struct { const char* column; const char* value; } expected[] = {
      {"技術税抜", "0"}, {"商品税抜", "0"}, {"集計FLG", "<null>"}, {"技術者数", ""}, {"アシスタント数", ""},
      {"残金差額", "0"}, {"銀行入金額", "0"}, {"cnt_1", "0"}, {"cnt_10", "0"}, {"str_1", ""}, {"str_10", ""},
      {"実ドロア残金", "0"}, {"元金", "0"}, {"払出金額", "0"}, {"売上目標", "0"}, {"承認者", "<null>"},
      {"承認日時", "<null>"}, {"他店チェック返金", "0"}, {"調整金", "0"}, {"残金登録", "<null>"},
      {"承認作成日時", "<null>"},
  };
  for (const auto& e : expected) EXPECT_EQ(w->H(e.column), QString::fromUtf8(e.value)) << e.column;
}

// Traced from the cases: a store flag of 2 or 9 is written as it is, and a null store flag writes
// null. A store flag of 1 is written as 9 when the head office already holds 2 or 9, and as 1 when
// the head office holds null.
TEST_P(DailyUpload, UpdatesTheDayWithTheFlagRule) {
  struct Case { const char* store; const char* head; const char* written; } cases[] = {
      {"NULL", "'9'", "<null>"}, {"'1'", "'2'", "9"}, {"'2'", "'9'", "2"}, {"'1'", "'9'", "9"},
      {"'1'", "NULL", "1"}, {"'2'", "'1'", "2"}, {"'9'", "'2'", "9"},
  };
  for (const Case& k : cases) {
    // Each case needs its own world, because the head row must start with the case's flag.
    UploadWorld world(GetParam());
    world.StoreRow(true, {{QStringLiteral("集計FLG"), QString::fromUtf8(k.store)}});
    world.HeadRow({{QStringLiteral("集計FLG"), QString::fromUtf8(k.head)}, {QStringLiteral("技術税抜"), QStringLiteral("1")},
                   {QStringLiteral("手動送信時間"), Lit("2024/03/31 08:00:00")}, {QStringLiteral("承認作成日時"), Lit("2024/03/31 09:00:00")}});
    EXPECT_EQ(world.Run(), 0);
    EXPECT_EQ(world.H("集計FLG"), QString::fromUtf8(k.written)) << k.store << " " << k.head;
    EXPECT_EQ(world.H("技術税抜"), QStringLiteral("1000"));
    EXPECT_EQ(world.H("str_1"), QStringLiteral("it's 1"));
    EXPECT_EQ(world.H("売上目標"), QStringLiteral("90000"));
    EXPECT_EQ(world.H("承認者"), QStringLiteral("E01"));
    // The datetime reads back without a leading zero on the hour.
    EXPECT_EQ(world.H("手動送信時間"), QStringLiteral("2024/03/31 8:00:00"));  // not sent by hand: kept
    EXPECT_EQ(world.H("承認作成日時"), QStringLiteral("2024/03/31 9:00:00"));  // stamped once
    // A single row shows that the existing head row was updated and no second row was inserted.
    EXPECT_EQ(world.Count(world.head, kTable), 1);
  }
}

TEST_P(DailyUpload, GroupsOffAndQuillorLeaveTheirColumns) {
  // A company tag switches off the store-only columns. A dropped column switches off its group. A
  // column that is not written stays null on insert and keeps its old value on update.
  struct Case {
    const char* company;
    Side side;            // where a group's column is dropped
    const char* dropped;  // nullptr: none
    bool storeColumns, approval, refund;
  } cases[] = {
      {"QUILLOR", Side::Head, nullptr, false, true, true},
      {"XEDRUN", Side::StoreDb, "承認日時", true, false, true},
      {"XEDRUN", Side::Head, "承認日時", true, false, true},
      {"XEDRUN", Side::StoreDb, "他店チェック返金", true, true, false},
      {"XEDRUN", Side::Head, "他店チェック返金", true, true, false},
  };
  for (bool update : {false, true}) {
    for (const Case& k : cases) {
      UploadWorld world(GetParam());
      // The first case's company tag is expected to leave cnt, str and 実ドロア残金 unwritten while both
      // groups are still sent.
      world.c().CompanyTag = QString::fromUtf8(k.company);
      world.StoreRow(true);
      Row old{{QStringLiteral("cnt_1"), Lit("old")}, {QStringLiteral("str_1"), Lit("old")},
              {QStringLiteral("実ドロア残金"), QStringLiteral("1")}, {QStringLiteral("承認者"), Lit("old")},
              {QStringLiteral("調整金"), QStringLiteral("1")}};
      if (update) world.HeadRow(old);
      if (k.dropped) world.Drop(k.side, kTable, QString::fromUtf8(k.dropped));
      EXPECT_EQ(world.Run(), 0) << k.company << (k.dropped ? k.dropped : "");
      const QString trace = QStringLiteral("%1 %2 update %3").arg(QString::fromUtf8(k.company), QString::fromUtf8(k.dropped ? k.dropped : "")).arg(update);
      EXPECT_EQ(world.H("技術税抜"), QStringLiteral("1000")) << trace.toStdString();
      EXPECT_EQ(world.H("cnt_1"), k.storeColumns ? QStringLiteral("c1") : update ? QStringLiteral("old") : QStringLiteral("<null>")) << trace.toStdString();
      EXPECT_EQ(world.H("str_1"), k.storeColumns ? QStringLiteral("it's 1") : update ? QStringLiteral("old") : QStringLiteral("<null>")) << trace.toStdString();
      EXPECT_EQ(world.H("実ドロア残金"), k.storeColumns ? QStringLiteral("12.5") : update ? QStringLiteral("1") : QStringLiteral("<null>")) << trace.toStdString();
      // The approval check is skipped where the approval group's own column was dropped at the
      // head office. The refund check below is skipped in the same way for the refund column.
      if (!(k.side == Side::Head && k.dropped && QString::fromUtf8(k.dropped) == QStringLiteral("承認日時"))) {
        EXPECT_EQ(world.H("承認者"), k.approval ? QStringLiteral("E01") : update ? QStringLiteral("old") : QStringLiteral("<null>")) << trace.toStdString();
      }
      if (!(k.side == Side::Head && k.dropped && QString::fromUtf8(k.dropped) == QStringLiteral("他店チェック返金"))) {
        EXPECT_EQ(world.H("調整金"), k.refund ? QStringLiteral("9") : update ? QStringLiteral("1") : QStringLiteral("<null>")) << trace.toStdString();
      }
    }
  }
}

TEST_P(DailyUpload, HandSendStampsOnlyTheProcessingDay) {
  // A stamp needs HandSend = 1 and a processing day equal to the run day. Otherwise an insert
  // leaves the column null and an update keeps the earlier value.
  struct Case { const char* handSend; QDate procDate; bool update; const char* expected; } cases[] = {
      {"1", kRunDay, false, "2024/04/01 10:00:00"},
      {"1", kRunDay, true, "2024/04/01 10:00:00"},
      {"1", QDate(2024, 4, 2), false, "<null>"},
      {"1", QDate(2024, 4, 2), true, "2024/03/31 8:00:00"},
      {"0", kRunDay, false, "<null>"},
      {"0", kRunDay, true, "2024/03/31 8:00:00"},
  };
  for (const Case& k : cases) {
    UploadWorld world(GetParam());
    world.HandSend(k.handSend);
    world.c().ProcDate = k.procDate;
    world.StoreRow(true);
    if (k.update) world.HeadRow({{QStringLiteral("手動送信時間"), Lit("2024/03/31 08:00:00")}});
    EXPECT_EQ(world.Run(), 0);
    EXPECT_EQ(world.H("手動送信時間"), QString::fromUtf8(k.expected)) << k.handSend << k.update;
  }
}

TEST_P(DailyUpload, ADayWithoutAStoreRowStillStampsAndChecks) {
  // The store has no row of the day: nothing is sent...
  w->HeadRow({{QStringLiteral("技術税抜"), QStringLiteral("5")}, {QStringLiteral("送信FLG"), Lit("1")}});
  // This store slip of the run day has no partner at the head office, so the count check reports a
  // slip difference.
  w->Insert(w->Store(), QStringLiteral("売上テーブル"), {{QStringLiteral("伝票コード"), Lit("202404010001")}});
  EXPECT_EQ(w->Run(), 0);
  EXPECT_EQ(w->H("技術税抜"), QStringLiteral("5"));
  EXPECT_EQ(w->H("承認作成日時"), QStringLiteral("<null>"));
  // ...but the count check ran and found the slip missing at the head office.
  EXPECT_EQ(w->H("送信FLG"), QStringLiteral("<null>"));
  ASSERT_EQ(w->Lines().size(), 1);
  // 255 is the code the count check gives to a difference in the slip table.
  EXPECT_TRUE(w->Lines()[0].startsWith(QStringLiteral("TidepostPro(DataSendCheck):255 ")));
}

TEST_P(DailyUpload, TheApprovalStampIsSetOnce) {
  w->StoreRow(true);
  w->HeadRow();
  EXPECT_EQ(w->Run(), 0);
  EXPECT_EQ(w->H("承認作成日時"), QStringLiteral("2024/04/01 10:00:00"));
  // The second run happens an hour later. 更新時間 moves to the new time, but the approval stamp must
  // keep the first value.
  w->env.SetNow(QDateTime(kRunDay, QTime(11, 0)));
  EXPECT_EQ(w->Run(), 0);
  EXPECT_EQ(w->H("承認作成日時"), QStringLiteral("2024/04/01 10:00:00"));
  EXPECT_EQ(w->H("更新時間"), QStringLiteral("2024/04/01 11:00:00"));
}

TEST_P(DailyUpload, AnErrorGivesMinusOneWithoutTheCountCheck) {
  // The fault hits either the insert of the day row or the statement that sets the approval stamp.
  for (const char* pattern : {"insert into 日次集計テーブル", "承認作成日時 = getdate()"}) {
    UploadWorld world(GetParam());
    world.StoreRow(true);
    // Had the count check run, this head-office slip with no store partner would have logged its
    // own line. A single line therefore shows that the check was skipped.
    world.Insert(world.head, QStringLiteral("売上テーブル"),
                 {{QStringLiteral("店舗コード"), Lit(kStoreCode)}, {QStringLiteral("伝票コード"), Lit("202404010001")},
                  {QStringLiteral("主担当者コード"), Lit("E01")}});
    world.c().cnHead.InjectFault(QString::fromUtf8(pattern), 1, 1, db::FaultKind::GeneralFailure);
    EXPECT_EQ(world.Run(), -1);
    const QStringList lines = world.Lines();
    ASSERT_EQ(lines.size(), 1) << pattern;
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("TidepostPro(NichijiCollect):[injected] general failure"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QString::fromUtf8(pattern))) << lines[0].toStdString();
    // No row may carry a send flag after the failure.
    EXPECT_EQ(world.Count(world.head, kTable, QStringLiteral("送信FLG IS NOT NULL")), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, DailyUpload, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& info) { return KindName(info.param); });

}  // namespace
