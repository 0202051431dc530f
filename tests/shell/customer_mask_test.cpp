// Masking of the customers' personal data in the store database file.

#include "shell/customer_mask.h"
#include "shell/sql_literal.h"
#include "support/env.h"

#include <gtest/gtest.h>

namespace {

const char* const kPersonal[] = {
    "郵便番号", "住所1", "住所2", "住所3", "電話番号", "誕生年", "誕生月", "誕生日",
    "携帯番号", "FAX", "勤務先名", "勤務先部署", "勤務先役職", "勤務先郵便番号",
    "勤務先住所1", "勤務先住所2", "勤務先住所3", "勤務先電話番号", "勤務先FAX",
    "PCe_mailアドレス", "携帯e_mailアドレス"};

QString Col(const char* name) { return QString::fromUtf8(name); }

class KokyakuEditTest : public testing::Test {
 protected:
  void SetUp() override {
    env.CreateStoreFile();
    cn = env.OpenStoreFile();
    // A customer with everything set, family 5 included.
    QString cols = QStringLiteral("顧客コード, 顧客名, 来店回数");
    QString vals = QStringLiteral("'C''1', '山田 花子', 12");
    for (const char* c : kPersonal) {
      cols += QStringLiteral(", ") + Col(c);
      vals += QStringLiteral(", '1'");
    }
    for (int n = 1; n <= 5; ++n) {
      for (const char* f : {"_氏名", "_生年月日_年", "_生年月日_月", "_生年月日_日", "_顧客コード"}) {
        cols += QStringLiteral(", 家族") + QString::number(n) + Col(f);
        vals += QStringLiteral(", '1'");
      }
    }
    Insert(cols, vals);
    // All personal columns Null.
    Insert(QStringLiteral("顧客コード, 顧客名"), QStringLiteral("'C2', '鈴木'"));
    // An empty postal code, a Null telephone.
    Insert(QStringLiteral("顧客コード, 郵便番号, 電話番号, 誕生年"), QStringLiteral("'C3', '', NULL, '1980'"));
  }

  void Insert(const QString& cols, const QString& vals) {
    cn.Execute(QStringLiteral("insert into 顧客マスタ (") + cols + QStringLiteral(") values (") + vals +
               QStringLiteral(")"));
  }

  db::Recordset Row(const char* code) {
    db::Recordset rs =
        cn.Execute(QStringLiteral("select * from 顧客マスタ where 顧客コード = ") + shell::sql::Quote(Col(code)));
    EXPECT_FALSE(rs.Eof());
    return rs;
  }

  tpt::Env env;
  db::Connection cn;
};

TEST_F(KokyakuEditTest, MasksPersonalColumnsOfEveryCustomer) {
  EXPECT_TRUE(shell::KokyakuEdit(env.c()));
  EXPECT_TRUE(env.LogLines().isEmpty());
  EXPECT_EQ(env.ui.events, 3);  // a turn for the window before each customer

  db::Recordset full = Row("C'1");
  const struct {
    const char* col;
    const char* value;  // nullptr: Null
  } expected[] = {
      {"郵便番号", "XXX-XXXX"},      {"住所1", "XXXXXXXXXX"},        {"住所2", "XXXXXXXXXX"},
      {"住所3", "XXXXXXXXXX"},      {"電話番号", "XXXX-XX-XXXX"},   {"誕生年", nullptr},
      {"誕生月", nullptr},          {"誕生日", nullptr},            {"携帯番号", "XXX-XXXX-XXXX"},
      {"FAX", "XXXX-XX-XXXX"},      {"勤務先名", "XXXXXXXXXX"},     {"勤務先部署", "XXXXXXXXXX"},
      {"勤務先役職", "XXXXXXXXXX"}, {"勤務先郵便番号", "XXX-XXXX"}, {"勤務先住所1", "XXXXXXXXXX"},
      {"勤務先住所2", "XXXXXXXXXX"}, {"勤務先住所3", "XXXXXXXXXX"},
      {"勤務先電話番号", "XXXX-XX-XXXX"}, {"勤務先FAX", "XXXX-XX-XXXX"},
      {"PCe_mailアドレス", "XXXXX@XXXXX.XX.XX"}, {"携帯e_mailアドレス", "XXXXX@XXXXX.XX.XX"},
  };
  for (const auto& e : expected) {
    const db::Value& v = full.Fields(Col(e.col));
    if (e.value)
      EXPECT_EQ(v.ToString(), Col(e.value)) << e.col;
    else
      EXPECT_TRUE(v.IsNull()) << e.col;
  }
  for (int n = 1; n <= 4; ++n) {
    const QString fam = QStringLiteral("家族") + QString::number(n);
    EXPECT_EQ(full.Fields(fam + QStringLiteral("_氏名")).ToString(), QStringLiteral("XXXXXXXXXX"));
    for (const char* part : {"_生年月日_年", "_生年月日_月", "_生年月日_日"})
      EXPECT_TRUE(full.Fields(fam + Col(part)).IsNull()) << n << part;
    EXPECT_EQ(full.Fields(fam + QStringLiteral("_顧客コード")).ToString(), QStringLiteral("1"));
  }
  // Family 5, the name, the code and the visit count stay.
  for (const char* f : {"家族5_氏名", "家族5_生年月日_年", "家族5_生年月日_月", "家族5_生年月日_日"})
    EXPECT_EQ(full.Fields(Col(f)).ToString(), QStringLiteral("1")) << f;
  EXPECT_EQ(full.Fields(QStringLiteral("顧客名")).ToString(), QStringLiteral("山田 花子"));
  EXPECT_EQ(full.Fields(QStringLiteral("来店回数")).ToInt64(), 12);

  // All-Null customer: only its code was assigned to itself.
  db::Recordset empty = Row("C2");
  for (const char* c : kPersonal) EXPECT_TRUE(empty.Fields(Col(c)).IsNull()) << c;
  EXPECT_EQ(empty.Fields(QStringLiteral("顧客名")).ToString(), QStringLiteral("鈴木"));

  // Empty postal code masked, Null telephone kept Null.
  db::Recordset partial = Row("C3");
  EXPECT_EQ(partial.Fields(QStringLiteral("郵便番号")).ToString(), QStringLiteral("XXX-XXXX"));
  EXPECT_TRUE(partial.Fields(QStringLiteral("電話番号")).IsNull());
  EXPECT_TRUE(partial.Fields(QStringLiteral("誕生年")).IsNull());
}

// An error stops the pass with one line; the customers before it stay masked.
TEST_F(KokyakuEditTest, FailedUpdateStopsThePass) {
  cn.Execute(QStringLiteral("create trigger no_c3 before update on 顧客マスタ when old.顧客コード = 'C3' "
                            "begin select raise(abort, 'locked'); end"));
  EXPECT_FALSE(shell::KokyakuEdit(env.c()));
  const QStringList lines = env.LogLines();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].contains(QStringLiteral("(KokyakuEdit):"))) << lines[0].toStdString();
  EXPECT_EQ(Row("C'1").Fields(QStringLiteral("電話番号")).ToString(), QStringLiteral("XXXX-XX-XXXX"));
}

// Without the store file there is nothing to do: the connection failure is
// logged by the connection routine and the pass counts as done.
TEST(KokyakuEdit, NoStoreFile) {
  tpt::Env env;
  EXPECT_TRUE(shell::KokyakuEdit(env.c()));
  const QStringList lines = env.LogLines();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].contains(QStringLiteral("(MdbConnect_pwd):")));
}

}  // namespace
