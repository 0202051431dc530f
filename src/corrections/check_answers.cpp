#include "corrections/check_answers.h"

#include "platform/db/db_error.h"
#include "shell/log.h"
#include "shell/personal_mask.h"
#include "shell/sql_literal.h"

#include <exception>
#include <functional>

namespace corrections {

namespace {

using shell::sql::Quote;

const QString kYes = QStringLiteral("○");  // U+25CB
const QString kNo = QStringLiteral("×");   // U+00D7

enum class Member { Check, Delete, Flags };

struct MemberDef {
  Member member;
  const char* tag;
  const char* table;
};

constexpr MemberDef kMembers[] = {
    {Member::Check, "(GishoChk):", "技術商品CHK"},
    {Member::Delete, "(GishoDelChk):", "技術商品削除CHK"},
    {Member::Flags, "(GishoChk_ZOL):", "技術商品CHK_ZOL"},
};

// Runs body; an error is logged with the statement last built (personal
// values hidden, in the description too) and ends the operation.
void Guarded(shell::Common& c, const QString& tag, QString& sql, const shell::PersonalValues& personal,
             const std::function<void()>& body) {
  try {
    body();
  } catch (const db::DbError& e) {
    shell::LogHandler(c, tag, personal.Description(e.Description()), personal.Statement(sql));
  } catch (const std::exception& e) {
    shell::LogHandler(c, tag, personal.Description(QString::fromUtf8(e.what())), personal.Statement(sql));
  }
}

QString Answer(const QString& mark) { return Quote(mark); }

void ItemCheck(shell::Common& c, const MemberDef& def) {
  db::Connection& store = c.StoreDb();
  const QString table = QString::fromUtf8(def.table);
  QString sql;
  Guarded(c, QString::fromUtf8(def.tag), sql, shell::PersonalValues(), [&] {
    sql = QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE 店舗コード= ") + Quote(c.StoreCode) +
          QStringLiteral(" and 状態 is null");
    db::Recordset rows = c.cnHead.Execute(sql);
    const long count = rows.RecordCount();
    for (long i = 0; i < count; ++i, rows.MoveNext()) {
      const db::Value& code = rows.Fields(QStringLiteral("技術商品コード"));
      if (code.IsNull() || code.ToString().isEmpty()) continue;  // stays pending
      const QString item = Quote(code);
      const QString itemCond = QStringLiteral(" WHERE 技術商品コード = ") + item;
      const QString key = QStringLiteral(" Where 店舗コード = ") + Quote(c.StoreCode) +
                          QStringLiteral(" AND 技術商品コード = ") + item;
      sql = (def.member == Member::Flags ? QStringLiteral("select *") : QStringLiteral("select 技術商品コード")) +
            QStringLiteral(" From 技術商品マスタ") + itemCond;
      const bool found = store.Execute(sql).RecordCount() > 0;
      const QString update = QStringLiteral("Update ") + table + QStringLiteral(" SET");
      if (def.member == Member::Flags) {
        if (found) {
          sql = QStringLiteral("Update 技術商品マスタ SET 発注拒否 = '1', 商品区分 = Null, FLG = Null, 棚卸区分 = Null"
                               " Where 技術商品コード = ") + item;
          store.Execute(sql);
        }
        const QString m = Answer(found ? kYes : kNo);
        sql = update + QStringLiteral(" 発注禁止 = ") + m + QStringLiteral(", 商品管理 = ") + m +
              QStringLiteral(", フロント表示 = ") + m + QStringLiteral(", 棚卸管理 = ") + m +
              QStringLiteral(", 状態 = ") + m + key;
        c.cnHead.Execute(sql);
        continue;
      }
      if (def.member == Member::Delete && found) {
        sql = QStringLiteral("Delete From 技術商品マスタ") + itemCond;
        store.Execute(sql);
        sql = QStringLiteral("Select 技術商品コード From 技術商品マスタ") + itemCond;
        if (store.Execute(sql).RecordCount() > 0) continue;  // still there: no answer yet
      }
      sql = update + QStringLiteral(" 状態 = ") + Answer(found ? kYes : kNo) + key;
      c.cnHead.Execute(sql);
    }
  });
}

// Whether the head office asks this store to stop. No run-status row asks nothing.
bool StopRequested(shell::Common& c, QString& sql) {
  sql = QStringLiteral("SELECT 停止 FROM 処理中テーブル WITH (nolock) WHERE [id] = ") + Quote(c.StoreCode);
  db::Recordset rs = c.cnHead.Execute(sql);
  if (rs.Eof()) return false;
  const db::Value& v = rs.Fields(QStringLiteral("停止"));
  return !v.IsNull() && v.ToString().trimmed() == QLatin1String("1");
}

}  // namespace

void GishoChk(shell::Common& c) { ItemCheck(c, kMembers[0]); }
void GishoDelChk(shell::Common& c) { ItemCheck(c, kMembers[1]); }
void GishoChk_ZOL(shell::Common& c) { ItemCheck(c, kMembers[2]); }

void kokyakuChk_ZOL(shell::Common& c) {
  db::Connection& store = c.StoreDb();
  QString sql;
  shell::PersonalValues personal;  // the customer name of the row in hand
  Guarded(c, QStringLiteral("(kokyakuChk_ZOL):"), sql, personal, [&] {
    if (StopRequested(c, sql)) return;
    sql = QStringLiteral("SELECT * FROM 顧客マスタCHK_ZOL WITH (nolock) WHERE 状態 Not Like ") +
          Quote(QLatin1Char('%') + c.StoreCode + QLatin1Char('%')) + QStringLiteral(" OR 状態 Is Null");
    db::Recordset rows = c.cnHead.Execute(sql);
    const long count = rows.RecordCount();
    for (long n = 1; n <= count; ++n, rows.MoveNext()) {
      shell::TreatLogSet(c, QStringLiteral("顧客名更新(") + QString::number(n) + QLatin1Char('/') +
                                QString::number(count) + QStringLiteral("件)"));
      const db::Value& code = rows.Fields(QStringLiteral("顧客コード"));
      if (!code.IsNull() && !code.ToString().isEmpty()) {
        const QString customer = Quote(code);
        sql = QStringLiteral("select 顧客コード From 顧客マスタ WHERE 顧客コード = ") + customer;
        const bool found = store.Execute(sql).RecordCount() > 0;
        const db::Value& name = rows.Fields(QStringLiteral("顧客名"));
        if (found && !name.IsNull() && !name.ToString().isEmpty()) {
          const QString nameLiteral = Quote(name);
          personal.Clear();
          personal.KeepReadable(code.ToString());
          personal.AddColumn(QStringLiteral("顧客名"), nameLiteral);
          sql = QStringLiteral("Update 顧客マスタ SET 顧客名 = ") + nameLiteral +
                QStringLiteral(" Where 顧客コード = ") + customer;
          store.Execute(sql);
        }
        sql = QStringLiteral("Select 状態 From 顧客マスタCHK_ZOL WITH (nolock) Where 顧客コード = ") + customer;
        db::Recordset list = c.cnHead.Execute(sql);
        const QString stores = list.Fields(QStringLiteral("状態")).ToString() + c.StoreCode + QLatin1Char(',');
        sql = QStringLiteral("Update 顧客マスタCHK_ZOL  with(UPDLOCK) SET 状態 = ") + Quote(stores) +
              QStringLiteral(" Where 顧客コード = ") + customer;
        c.cnHead.Execute(sql);
      }
      if (StopRequested(c, sql)) return;
    }
  });
}

}  // namespace corrections
