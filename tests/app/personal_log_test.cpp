// Personal values in the error lines of every operation that writes them:
// one failure per operation, with the head office's cipher flag off and on;
// err.log and the head office's ログテーブル show each value as "********"
// while the row's code stays readable.

#include "corrections/corrections_senders.h"
#include "customers/customers_restores.h"
#include "customers/customers_senders.h"
#include "masters/masters_senders.h"
#include "reservations/reservations_restores.h"
#include "reservations/reservations_senders.h"
#include "shell/ango.h"
#include "staff_cash/staff_cash_senders.h"
#include "support/env.h"

#include <gtest/gtest.h>

#include <QMap>
#include <functional>

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }
// Lit quotes a value as an SQL string literal, doubling each apostrophe. For example, "O'Neil"
// becomes 'O''Neil'. Values passed to Insert must already be in this form, or be bare numbers.
QString Lit(const QString& text) {
  QString t = text;
  t.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QLatin1Char('\'') + t + QLatin1Char('\'');
}

// kStore goes both into Common and into every head-office row, so each operation finds its own
// store's rows. kDay is both the clock's day and the day passed to the operations.
const QString kStore = QStringLiteral("0000123456");
const QDate kDay(2024, 4, 1);

// Distinctive values: none of them may reach a log line in clear.
const QString kName = S("山田花子");
const QString kKana = S("ヤマダハナコ");
// The apostrophe here makes every check go through the doubled-quote form that logged statements
// carry.
const QString kAddress = S("港区芝公園9-9-9 O'Neil");
const QString kPhone = S("03-5555-0101");
const QString kMobile = S("090-5555-0202");
// Four characters: the shortest length at which ShowsInClear also looks for the bare value,
// unquoted, anywhere in a line.
const QString kYear = S("1981");
const QString kIntroducer = S("佐藤一郎");
const QString kCallName = S("ハナちゃん");
const QString kBirthDate = S("1981/07/15");
const QString kOtherName = S("鈴木次郎");

using Row = QMap<QString, QString>;

// Builds one fresh world per case. The environment's clock is set, the store file and head office
// are created and opened, and the store code is set. The system row carries cipher code 3 with the
// chosen flag, and the test's own cipher is keyed like the program's.
class World {
 public:
  explicit World(bool cipher) : cipher_(cipher) {
    env.SetNow(QDateTime(kDay, QTime(10, 0)));
    env.CreateStoreFile();
    env.CreateHead();
    env.OpenLocal();
    env.OpenHead();
    c().StoreCode = kStore;
    c().StoreName = S("本店");
    // Cipher code 3 matches the system row and the 暗号コード column of the seeded head rows.
    c().AngoCode = 3;
    // These are the test's own connections for seeding and reading. The operations use the
    // connections held in Common.
    head = env.OpenServer(QStringLiteral("TESTHQ"));
    store = env.OpenStoreFile();
    head.Execute(S("INSERT INTO システム管理テーブル (暗号コード, 暗号FLG) VALUES (3, ") +
                 Lit(cipher ? S("1") : S("0")) + QLatin1Char(')'));
    head.Execute(S("insert into 管理テーブル (店舗コード, 店舗名) values (") + Lit(kStore) + S(", '本店')"));
    // Keys the test's cipher with the key Common holds for code 3, so Enc produces text under that
    // same key.
    ango.KeySet(c().AngoKey[3]);
  }

  shell::Common& c() { return env.c(); }
  bool cipher() const { return cipher_; }
  // A head-office personal field: enciphered under key 3 when the flag is on.
  QString Enc(const QString& plain) { return Lit(cipher_ ? ango.Encrypt(plain) : plain); }

  // Builds a single INSERT from a row. QMap walks its keys in order, so names and values stay
  // paired. Values go in verbatim, so they must already be literals.
  void Insert(db::Connection& cn, const QString& table, const Row& row) {
    QStringList names, values;
    for (auto it = row.begin(); it != row.end(); ++it) {
      names << it.key();
      values << it.value();
    }
    cn.Execute(S("insert into ") + table + S(" (") + names.join(QLatin1Char(',')) + S(") values (") +
               values.join(QLatin1Char(',')) + QLatin1Char(')'));
  }

  tpt::Env env;
  db::Connection head;
  db::Connection store;
  shell::Ango ango;

 private:
  bool cipher_;
};

// Which of Common's connections receives the injected fault.
enum class Side { Store, Head };

struct Case {
  const char* name;
  const char* tag;
  // seed fills the tables before the run; run calls the operation under test.
  std::function<void(World&)> seed;
  std::function<void(shell::Common&)> run;
  Side side;          // where the failure is injected
  const char* fault;  // the statement text that fails
  int nth;            // which of the matching statements fails
  QStringList clear;  // values that must not be seen
  QString readable;   // the row's code, which must be seen
};

// One case per operation that logs personal values. The staff seed is shared by both store-staff
// cases, which differ only in the table whose insert fails.
std::vector<Case> Cases() {
  const auto staff = [](World& w) {
    w.Insert(w.store, S("従業者マスタ"),
             {{S("従業者コード"), Lit(S("S07"))}, {S("従業者名"), Lit(kName)}, {S("呼名"), Lit(kCallName)}});
  };
  return {
      {"customer restore", "(MemMstSend2):",
       [](World& w) {
         // Head-office customer row: the address, numbers, year and introducer pass through Enc,
         // while the name and kana stay plain. The first store-side insert into 顧客マスタ is the one
         // made to fail.
         w.Insert(w.head, S("顧客マスタ2"),
                  {{S("店舗コード"), Lit(kStore)},
                   {S("顧客コード"), Lit(S("C01"))},
                   {S("顧客名"), Lit(kName)},
                   {S("カナ名"), Lit(kKana)},
                   {S("住所1"), w.Enc(kAddress)},
                   {S("電話番号"), w.Enc(kPhone)},
                   {S("携帯番号"), w.Enc(kMobile)},
                   {S("誕生年"), w.Enc(kYear)},
                   {S("紹介者"), w.Enc(kIntroducer)},
                   {S("WEB送信日"), Lit(S("2024/04/01 09:00:00"))},
                   {S("暗号コード"), S("3")}});
       },
       [](shell::Common& c) { customers::MemMstSend2(c, kDay); }, Side::Store, "insert into 顧客マスタ", 1,
       {kName, kKana, kAddress, kPhone, kMobile, kYear, kIntroducer}, S("C01")},
      {"customer upload", "(MemMstSend):",
       [](World& w) {
         // Store rows are written plain under either flag; here the failure is on the head
         // office's insert.
         w.Insert(w.store, S("顧客マスタ"),
                  {{S("顧客コード"), Lit(S("C02"))},
                   {S("顧客名"), Lit(kName)},
                   {S("カナ名"), Lit(kKana)},
                   {S("住所1"), Lit(kAddress)},
                   {S("電話番号"), Lit(kPhone)},
                   {S("携帯番号"), Lit(kMobile)},
                   {S("誕生年"), Lit(kYear)}});
       },
       [](shell::Common& c) { customers::MemMstSend(c); }, Side::Head, "insert into 顧客マスタ", 1,
       {kName, kKana, kAddress, kPhone, kMobile, kYear}, S("C02")},
      {"incoming calls", "(TelTblCollect):",
       [](World& w) {
         // No field here passes through Enc, so the phone number sits in clear on the head office
         // even with the flag on.
         w.Insert(w.head, S("着信履歴テーブル"),
                  {{S("店舗コード"), Lit(kStore)},
                   {S("着信伝票コード"), Lit(S("T01"))},
                   {S("着信日時"), Lit(S("2024/04/01 09:00:00"))},
                   {S("顧客コード"), Lit(S("C03"))},
                   {S("顧客名"), Lit(kName)},
                   {S("電話番号"), Lit(kPhone)},
                   {S("同番件数"), S("1")}});
       },
       [](shell::Common& c) { customers::TelTblCollect(c, kDay); }, Side::Store, "INSERT INTO 着信履歴テーブル", 1,
       {kName, kPhone}, S("T01")},
      {"reservations", "(YoyakuCollect):",
       [](World& w) {
         // The company tag is set before the run, as in the lessons case.
         w.c().CompanyTag = S("DORBI");
         w.Insert(w.head, S("予約テーブル"),
                  {{S("店舗コード"), Lit(kStore)},
                   {S("予約コード"), Lit(S("202404010001"))},
                   {S("顧客コード"), Lit(S("C04"))},
                   {S("顧客名"), Lit(kName)},
                   {S("カナ名"), Lit(kKana)},
                   {S("電話番号"), w.Enc(kPhone)},
                   {S("紹介者"), Lit(kIntroducer)},
                   {S("誕生年"), w.Enc(kYear)},
                   {S("予約日"), Lit(S("2024/04/01"))},
                   {S("WEB送信日"), Lit(S("2024/04/01 09:00:00"))},
                   {S("暗号コード"), S("3")}});
       },
       [](shell::Common& c) { reservations::YoyakuCollect(c, kDay); }, Side::Store, "insert into 予約テーブル", 1,
       {kName, kKana, kPhone, kIntroducer, kYear}, S("C04")},
      {"refused bookings", "(YoyakuOkotowari):",
       [](World& w) {
         // Refused bookings hold every value in clear; the store-side insert fails.
         w.Insert(w.head, S("予約お断りテーブル"),
                  {{S("店舗コード"), Lit(kStore)},
                   {S("お断りコード"), Lit(S("R01"))},
                   {S("顧客コード"), Lit(S("C11"))},
                   {S("顧客名"), Lit(kName)},
                   {S("カナ名"), Lit(kKana)},
                   {S("電話番号"), Lit(kPhone)},
                   {S("携帯番号"), Lit(kMobile)},
                   {S("受付日"), Lit(S("2024/04/01"))}});
       },
       [](shell::Common& c) { reservations::YoyakuOkotowari(c, kDay); }, Side::Store,
       "insert into 予約お断りテーブル", 1, {kName, kKana, kPhone, kMobile}, S("C11")},
      {"lessons", "(ResunCollect):",
       [](World& w) {
         w.c().CompanyTag = S("DORBI");
         // A single lesson with no cipher fields; the head office's insert is the one that fails.
         w.Insert(w.store, S("レッスンテーブル"),
                  {{S("予約コード"), Lit(S("202404010001"))},
                   {S("顧客コード"), Lit(S("C05"))},
                   {S("顧客名"), Lit(kName)},
                   {S("紹介者"), Lit(kIntroducer)},
                   {S("誕生年"), Lit(kYear)},
                   {S("予約日"), Lit(S("2024/04/01"))}});
       },
       [](shell::Common& c) { reservations::ResunCollect(c, kDay); }, Side::Head, "insert into レッスンテーブル", 1,
       {kName, kIntroducer, kYear}, S("C05")},
      // The next lesson's look-up fails while the line still shows the
      // statement of the lesson before it.
      {"lessons, the next look-up", "(ResunCollect):",
       [](World& w) {
         // Two lessons of one customer under different names. The second matching look-up fails,
         // so both names must stay hidden.
         for (const auto& [code, name] : {std::pair{S("202404010001"), kName}, {S("202404010002"), kOtherName}})
           w.Insert(w.store, S("レッスンテーブル"),
                    {{S("予約コード"), Lit(code)},
                     {S("顧客コード"), Lit(S("C06"))},
                     {S("顧客名"), Lit(name)},
                     {S("予約日"), Lit(S("2024/04/01"))}});
       },
       [](shell::Common& c) { reservations::ResunCollect(c, kDay); }, Side::Head,
       " SELECT * FROM レッスンテーブル where 店舗コード=", 2, {kName, kOtherName}, S("C06")},
      {"store staff", "(TenStaffCollect):", staff, [](shell::Common& c) { staff_cash::TenStaffCollect(c); },
       Side::Head, "insert into 店舗従業者テーブル", 1, {kName, kCallName}, S("S07")},
      {"store staff history", "(TenStaffCollect2):", staff,
       [](shell::Common& c) { staff_cash::TenStaffCollect2(c); }, Side::Head, "insert into 店舗従業者履歴テーブル", 1,
       {kName, kCallName}, S("S07")},
      {"staff master", "(StaffMstGet):",
       [](World& w) {
         // The readable code here is the employee number E09, not the staff code S09.
         w.Insert(w.store, S("従業者マスタ"),
                  {{S("従業者コード"), Lit(S("S09"))},
                   {S("社員番号"), Lit(S("E09"))},
                   {S("従業者名"), Lit(kName)},
                   {S("従業者カナ名"), Lit(kKana)},
                   {S("呼名"), Lit(kCallName)},
                   {S("誕生日"), Lit(kBirthDate)}});
       },
       [](shell::Common& c) { masters::StaffMstGet(c); }, Side::Head, "insert into 従業者マスタ", 1,
       {kName, kKana, kCallName, kBirthDate}, S("E09")},
      {"customer name check", "(kokyakuChk_ZOL):",
       [](World& w) {
         // The store's customer row holds only the code, so the name can reach the failing update
         // only from the head office's check table.
         w.Insert(w.store, S("顧客マスタ"), {{S("顧客コード"), Lit(S("C10"))}});
         w.Insert(w.head, S("顧客マスタCHK_ZOL"), {{S("顧客コード"), Lit(S("C10"))}, {S("顧客名"), Lit(kName)}});
       },
       [](shell::Common& c) { corrections::kokyakuChk_ZOL(c); }, Side::Store, "Update 顧客マスタ SET 顧客名", 1,
       {kName}, S("C10")},
  };
}

// A value in clear: as the log line holds it (apostrophes doubled), and
// quoted when it is short.
bool ShowsInClear(const QString& line, const QString& value) {
  // Doubling the apostrophes compares the value in the form a logged statement holds it. For
  // example, kAddress must be looked for as "...O''Neil".
  QString doubled = value;
  doubled.replace(QLatin1Char('\''), QStringLiteral("''"));
  // The first check catches the value as a quoted literal inside a logged statement, with its
  // quotes doubled.
  if (line.contains(QStringLiteral("''") + doubled + QStringLiteral("''"))) return true;
  // The second check catches a bare value, but only for values of four or more characters. A
  // three-character value would count only when quoted.
  return value.size() >= 4 && line.contains(doubled);
}

TEST(PersonalValuesInLogLines, EveryOperationHidesThemInBothLogsWhateverTheCipherFlag) {
  // Every case runs under both flag states, each in a new World, so no rows or log lines carry
  // over.
  for (const bool cipher : {false, true}) {
    for (const Case& k : Cases()) {
      SCOPED_TRACE(std::string(k.name) + (cipher ? ", cipher flag on" : ", cipher flag off"));
      World w(cipher);
      k.seed(w);
      // The fault goes onto Common's own connection, the one the operation uses, not onto the
      // test's seeding connection.
      db::Connection& cn = k.side == Side::Store ? w.c().StoreDb() : w.c().cnHead;
      // The nth statement whose text matches k.fault fails with a general failure.
      cn.InjectFault(S(k.fault), k.nth, 1, db::FaultKind::GeneralFailure);
      k.run(w.c());

      const QStringList file = w.env.LogLines();
      QStringList table;
      // Comparing the whole joined text checks both the order and the number of lines, not just
      // their content.
      for (db::Recordset rs = w.head.Execute(S("SELECT LOG_MES FROM ログテーブル")); !rs.Eof(); rs.MoveNext())
        table << rs.Fields(S("LOG_MES")).ToString().replace(QLatin1Char('\''), QStringLiteral("''"));
      // The table holds the line as the file does (its apostrophes single).
      EXPECT_EQ(table.join(QLatin1Char('\n')).toStdString(), file.join(QLatin1Char('\n')).toStdString());
      // tagged requires at least one line that bears the operation's tag and a masked value. Every
      // such line must also show the row's code quoted.
      bool tagged = false;
      for (const QString& line : file) {
        // Every line is checked for every clear value, whatever its tag.
        for (const QString& value : k.clear) EXPECT_FALSE(ShowsInClear(line, value)) << line.toStdString();
        if (!line.contains(S(k.tag))) continue;
        if (!line.contains(QStringLiteral("''********''"))) continue;
        tagged = true;
        EXPECT_TRUE(line.contains(QStringLiteral("''") + k.readable + QStringLiteral("''"))) << line.toStdString();
      }
      EXPECT_TRUE(tagged) << file.join(QLatin1Char('\n')).toStdString();
    }
  }
}

// A deciphered value followed by a NUL: the layer refuses the statement and
// its description quotes the text before the NUL, the value included.
TEST(PersonalValuesInLogLines, TheLayersRefusalOfANulDoesNotRepeatTheValue) {
  // The flag is on, so the phone number with its trailing NUL is stored enciphered.
  World w(true);
  w.Insert(w.head, S("予約テーブル"),
           {{S("店舗コード"), Lit(kStore)},
            {S("予約コード"), Lit(S("202404010001"))},
            {S("顧客コード"), Lit(S("C04"))},
            {S("顧客名"), Lit(kName)},
            {S("カナ名"), Lit(kKana)},
            {S("電話番号"), w.Enc(kPhone + QChar(0))},
            {S("予約日"), Lit(S("2024/04/01"))},
            {S("WEB送信日"), Lit(S("2024/04/01 09:00:00"))},
            {S("暗号コード"), S("3")}});
  // -1 is the operation's result once the statement is refused.
  EXPECT_EQ(reservations::YoyakuCollect(w.c(), kDay), -1);

  const QStringList file = w.env.LogLines();
  // Asserting here guards the file[0] read below.
  ASSERT_FALSE(file.isEmpty());
  // The description's text ends at the NUL: the end of the kana name, then
  // the telephone number.
  EXPECT_TRUE(file[0].contains(S("(YoyakuCollect):''********'', ''********'' 付近に不適切な構文があります。 SELECT")))
      << file[0].toStdString();
  // No line, including any later ones, may show the name, kana or phone number.
  for (const QString& line : file)
    for (const QString& value : {kName, kKana, kPhone}) EXPECT_FALSE(ShowsInClear(line, value)) << line.toStdString();
}

}  // namespace
