// The customer record: statement shapes, group order, value forms and the
// enciphered set, built from one head-office row held in memory.

#include "customers/detail/customer_columns.h"
#include "shell/ango.h"
#include "shell/personal_mask.h"

#include <gtest/gtest.h>

#include <QMap>

namespace {

using namespace customers;

// Converts a UTF-8 literal, so the Japanese column names in this file compare correctly with
// QString.
QString S(const char* text) { return QString::fromUtf8(text); }

// A head-office row with every column of the record (Null unless given).
db::Recordset HeadRow(const QMap<QString, db::Value>& values) {
  // The customer key comes first, then each record column once, skipped if already listed, so the
  // key is never duplicated.
  QStringList names{kCustomerKey};
  for (const CustomerColumn& c : CustomerColumns())
    if (!names.contains(c.name)) names << c.name;
  std::vector<db::Value> row;
  // A name missing from values takes a default-constructed db::Value.
  for (const QString& n : names) row.push_back(values.value(n));
  return db::Recordset(names, {row});
}

// Maps staff code E01 to S01 and passes any other code through; no cipher is set, so enciphered
// columns are used as stored.
ValueContext Plain() {
  ValueContext ctx;
  ctx.staff = [](const QString& code) { return code == QLatin1String("E01") ? S("S01") : code; };
  return ctx;
}

// The column names of an insert, in order.
QStringList InsertNames(const QString& insert) {
  // Takes the text between the first '(' and " ) VALUES" and splits it on commas. It relies on no
  // column name holding a comma or parenthesis.
  const qsizetype open = insert.indexOf(QLatin1Char('('));
  const qsizetype close = insert.indexOf(QStringLiteral(" ) VALUES"));
  QStringList names = insert.mid(open + 1, close - open - 1).split(QLatin1Char(','));
  for (QString& n : names) n = n.trimmed();
  return names;
}

// The key C'1 is quoted as 'C''1'; the update's WHERE is written without spaces around '=', so
// counting " = " counts only the SET items (168), while the insert lists 169 names with the key
// last.
TEST(CustomerRecord, InsertAndUpdateCarryTheSameColumnsInTheirShapes) {
  const db::Recordset row = HeadRow({{kCustomerKey, S("C'1")}, {S("登録日"), S("2024/01/02")}});
  QString insert, update;
  AppendStatement(insert, Statement::Insert, row, {}, Plain());
  AppendStatement(update, Statement::Update, row, {}, Plain());

  EXPECT_TRUE(insert.startsWith(S("insert into 顧客マスタ ( 顧客名, カナ名, 性別, 郵便番号, 住所1,")));
  EXPECT_TRUE(insert.contains(S(" 登録日, 顧客コード ) VALUES ( NULL, NULL, '', NULL, NULL,")));
  EXPECT_TRUE(insert.endsWith(S(" '2024/01/02', 'C''1' );"))) << insert.right(60).toStdString();
  EXPECT_TRUE(update.startsWith(S("update 顧客マスタ SET 顧客名 = NULL, カナ名 = NULL, 性別 = '',")));
  EXPECT_TRUE(update.endsWith(S(", 登録日 = '2024/01/02' WHERE 顧客コード='C''1' ;"))) << update.right(60).toStdString();

  // 94 fixed columns, 8 family members of 8, 10 tail columns; the key last.
  const QStringList names = InsertNames(insert);
  EXPECT_EQ(names.size(), 94 + 64 + 10 + 1);
  EXPECT_EQ(names.last(), kCustomerKey);
  EXPECT_EQ(update.count(S(" = ")), 94 + 64 + 10);
  // 94 is the first family column and 94 + 63 = 157 the last, eight members of eight fields each.
  EXPECT_EQ(names.at(94), S("家族1_氏名"));
  EXPECT_EQ(names.at(94 + 63), S("家族8_趣味嗜好コード"));
}

TEST(CustomerRecord, OptionalGroupsFollowTheFixedColumnsInTheirOrder) {
  auto after = [](const GroupSwitches& sw, int n) {
    QString insert;
    AppendStatement(insert, Statement::Insert, HeadRow({{kCustomerKey, S("C1")}}), sw, Plain());
    const QStringList names = InsertNames(insert);
    // DRAVULO送信日 at 93 is the last fixed column, so any switched-on groups start at 94 and push
    // the family columns after them.
    EXPECT_EQ(names.indexOf(S("DRAVULO送信日")), 93);
    return names.mid(94, n);
  };
  GroupSwitches cti;
  cti.memberClass = cti.cti = cti.wexum = true;
  EXPECT_EQ(after(cti, 13),
            (QStringList{S("メンバー区分"), S("メンバー切替日"), S("CTI電話番号"), S("CTI携帯番号"), S("顧客区分"),
                         S("顧客区分登録日"), S("WEXUM会員拒否FLG"), S("携帯確認FLG"), S("WEXUM会員FLG"),
                         S("WEXUM顧客コード"), S("WEXUM更新日時"), S("WEXUM退会FLG"), S("家族1_氏名")}));
  GroupSwitches category;
  category.category = true;
  EXPECT_EQ(after(category, 3), (QStringList{S("顧客区分"), S("顧客区分登録日"), S("家族1_氏名")}));
}

// 25 fixed personal columns plus 8 × 4 family fields, 57 in all; both lists are sorted so only
// membership is compared.
TEST(CustomerRecord, EncipheredSetIsThePersonalFields) {
  QStringList expected = {S("郵便番号"), S("住所1"), S("住所2"), S("住所3"), S("電話番号"), S("誕生年"),
                          S("誕生月"), S("誕生日"), S("紹介者"), S("PCe_mailアドレス"), S("携帯e_mailアドレス"),
                          S("携帯番号"), S("FAX"), S("結婚記念日_年"), S("結婚記念日_月"), S("結婚記念日_日"),
                          S("勤務先名"), S("勤務先部署"), S("勤務先役職"), S("勤務先郵便番号"), S("勤務先住所1"),
                          S("勤務先住所2"), S("勤務先住所3"), S("勤務先電話番号"), S("勤務先FAX")};
  for (int i = 1; i <= 8; ++i)
    for (const char* f : {"氏名", "生年月日_年", "生年月日_月", "生年月日_日"})
      expected << QStringLiteral("家族%1_").arg(i) + S(f);
  QStringList actual = EncipheredColumns();
  actual.sort();
  expected.sort();
  EXPECT_EQ(actual, expected);
  // Full-width digit spellings such as 住所１ are recognised as the same enciphered columns; CTI
  // numbers are not enciphered.
  EXPECT_TRUE(IsEnciphered(S("住所１")));
  EXPECT_TRUE(IsEnciphered(S("勤務先住所１")));
  EXPECT_FALSE(IsEnciphered(S("顧客名")));
  EXPECT_FALSE(IsEnciphered(S("CTI電話番号")));
}

// Deciphered texts lose their line breaks and have quotes doubled for the literal; the CTI phone
// drops its hyphens (0312345678), an empty 誕生月 becomes NULL and E01 is mapped to S01. personal
// collects the values as plain text, without the doubled quotes.
TEST(CustomerRecord, DecipheredValuesAreFormedAndReportedAsTheLiteralHoldsThem) {
  shell::Ango ango;
  ango.KeySet(S("key03"));
  ValueContext ctx = Plain();
  ctx.cipher = &ango;
  const db::Recordset row = HeadRow({{kCustomerKey, S("C1")},
                                     {S("住所1"), ango.Encrypt(S("芝\r\n公園 O'Neil"))},
                                     {S("電話番号"), ango.Encrypt(S("03-1234-5678"))},
                                     {S("誕生月"), S("")},
                                     {S("最終技術者コード"), S("E01")},
                                     {S("その他１"), S("a'b\nc")}});
  GroupSwitches cti;
  cti.cti = true;
  shell::PersonalValues personal;
  QString update;
  AppendStatement(update, Statement::Update, row, cti, ctx, &personal);

  EXPECT_TRUE(update.contains(S(" 住所1 = '芝公園 O''Neil',")));
  EXPECT_TRUE(update.contains(S(" 電話番号 = '03-1234-5678',")));
  EXPECT_TRUE(update.contains(S(" CTI電話番号 = '0312345678',")));
  EXPECT_TRUE(update.contains(S(" CTI携帯番号 = NULL,")));
  EXPECT_TRUE(update.contains(S(" 誕生月 = NULL,")));
  EXPECT_TRUE(update.contains(S(" 最終技術者コード = 'S01',")));
  EXPECT_TRUE(update.contains(S(" その他１ = 'a''bc',")));
  EXPECT_EQ(personal.Values(), (QStringList{S("芝公園 O'Neil"), S("03-1234-5678"), S("0312345678")}));

  // A text that is not enciphered under the key raises.
  const db::Recordset bad = HeadRow({{kCustomerKey, S("C1")}, {S("FAX"), S("03-1")}});
  QString partial;
  EXPECT_THROW(AppendStatement(partial, Statement::Insert, bad, {}, ctx), shell::AngoError);
  EXPECT_TRUE(partial.contains(S(") VALUES ( NULL,")));
}

}  // namespace
