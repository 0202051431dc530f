/*
 * Answers head-office check requests against the store's item catalogue and customer master.
 * ItemCheck serves three entry points that differ only in a MemberDef. It reads the store's
 * pending requests from the head-office table, looks each item up in the store database, acts on
 * it, and writes "○" or "×" back into the request row. kokyakuChk_ZOL copies customer names into
 * the store and appends the store code to each request's 状態 list, polling 処理中テーブル before the loop
 * and after every row. Each operation runs inside Guarded, with the trail's read text set before
 * every statement, reads and writes alike.
 */
#include "corrections/corrections_senders.h"

#include "platform/db/db_error.h"
#include "shell/log.h"
#include "shell/sql_literal.h"
#include "shell/statement_trail.h"

#include <exception>
#include <functional>

namespace corrections {

namespace {

using shell::sql::Quote;

// Answer quotes these marks; once 状態 is no longer null, the request drops out of the pending
// selection.
const QString kYes = QStringLiteral("○");  // U+25CB
const QString kNo = QStringLiteral("×");   // U+00D7

enum class Member { Check, Delete, Flags };

struct MemberDef {
  Member member;
  const char* tag;
  const char* table;
};

// The entry points below pick these entries by index, so the order must stay Check, Delete, Flags.
constexpr MemberDef kMembers[] = {
    {Member::Check, "(GishoChk):", "技術商品CHK"},
    {Member::Delete, "(GishoDelChk):", "技術商品削除CHK"},
    {Member::Flags, "(GishoChk_ZOL):", "技術商品CHK_ZOL"},
};

// Runs body; an error is logged with the statement last built (personal
// values hidden, in the description too) and ends the operation.
void Guarded(const shell::StatementTrail& trail, const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception&) {
    trail.Fail();
  }
}

QString Answer(const QString& mark) { return Quote(mark); }

// Requests with a null or empty item code get no answer and are selected again on the next call.
void ItemCheck(shell::Common& c, const MemberDef& def) {
  db::Connection& store = c.StoreDb();
  const QString table = QString::fromUtf8(def.table);
  shell::StatementTrail trail(c, QString::fromUtf8(def.tag));
  Guarded(trail, [&] {
    trail.read = QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE 店舗コード= ") + Quote(c.StoreCode) +
                 QStringLiteral(" and 状態 is null");
    db::Recordset rows = c.cnHead.Execute(trail.read);
    // The loop is bounded by RecordCount rather than by Eof.
    const long count = rows.RecordCount();
    for (long i = 0; i < count; ++i, rows.MoveNext()) {
      const db::Value& code = rows.Fields(QStringLiteral("技術商品コード"));
      if (code.IsNull() || code.ToString().isEmpty()) continue;  // stays pending
      const QString item = Quote(code);
      const QString itemCond = QStringLiteral(" WHERE 技術商品コード = ") + item;
      const QString key = QStringLiteral(" Where 店舗コード = ") + Quote(c.StoreCode) +
                          QStringLiteral(" AND 技術商品コード = ") + item;
      // Flags selects every column and the other members only the code; only the row count is
      // used.
      trail.read =
          (def.member == Member::Flags ? QStringLiteral("select *") : QStringLiteral("select 技術商品コード")) +
          QStringLiteral(" From 技術商品マスタ") + itemCond;
      const bool found = store.Execute(trail.read).RecordCount() > 0;
      const QString update = QStringLiteral("Update ") + table + QStringLiteral(" SET");
      // Flags: a found item is first changed in the store (発注拒否 set to '1' and three classes
      // cleared), then all five answer columns get the same mark, ○ when found and × when not.
      if (def.member == Member::Flags) {
        if (found) {
          trail.read = QStringLiteral(
                           "Update 技術商品マスタ SET 発注拒否 = '1', 商品区分 = Null, FLG = Null, 棚卸区分 = Null"
                           " Where 技術商品コード = ") +
                       item;
          store.Execute(trail.read);
        }
        const QString m = Answer(found ? kYes : kNo);
        trail.read = update + QStringLiteral(" 発注禁止 = ") + m + QStringLiteral(", 商品管理 = ") + m +
                     QStringLiteral(", フロント表示 = ") + m + QStringLiteral(", 棚卸管理 = ") + m +
                     QStringLiteral(", 状態 = ") + m + key;
        c.cnHead.Execute(trail.read);
        continue;
      }
      // Delete: the item is removed and looked up again; only an item that is gone on the re-check
      // reaches the ○ answer below.
      if (def.member == Member::Delete && found) {
        trail.read = QStringLiteral("Delete From 技術商品マスタ") + itemCond;
        store.Execute(trail.read);
        trail.read = QStringLiteral("Select 技術商品コード From 技術商品マスタ") + itemCond;
        if (store.Execute(trail.read).RecordCount() > 0) continue;  // still there: no answer yet
      }
      // For Check this answers presence; for Delete, ○ means the item was removed and × means it
      // was absent.
      trail.read = update + QStringLiteral(" 状態 = ") + Answer(found ? kYes : kNo) + key;
      c.cnHead.Execute(trail.read);
    }
  });
}

// Whether the head office asks this store to stop. No run-status row asks nothing.
bool StopRequested(shell::Common& c, QString& sql) {
  // The text goes into the caller's trail, so a failing poll is the statement logged.
  sql = QStringLiteral("SELECT 停止 FROM 処理中テーブル WITH (nolock) WHERE [id] = ") + Quote(c.StoreCode);
  db::Recordset rs = c.cnHead.Execute(sql);
  if (rs.Eof()) return false;
  const db::Value& v = rs.Fields(QStringLiteral("停止"));
  // Trimming lets a padded "1 " count as a request to stop; NULL or any other value lets the work
  // go on.
  return !v.IsNull() && v.ToString().trimmed() == QLatin1String("1");
}

}  // namespace

void GishoChk(shell::Common& c) { ItemCheck(c, kMembers[0]); }
void GishoDelChk(shell::Common& c) { ItemCheck(c, kMembers[1]); }
void GishoChk_ZOL(shell::Common& c) { ItemCheck(c, kMembers[2]); }

// Polls for a stop first, then walks the chain-wide requests whose 状態 lacks this store code,
// reporting progress as n of count through TreatLogSet.
void kokyakuChk_ZOL(shell::Common& c) {
  db::Connection& store = c.StoreDb();
  // personal: the customer name of the row in hand
  shell::StatementTrail trail(c, QStringLiteral("(kokyakuChk_ZOL):"));
  Guarded(trail, [&] {
    if (StopRequested(c, trail.read)) return;
    trail.read = QStringLiteral("SELECT * FROM 顧客マスタCHK_ZOL WITH (nolock) WHERE 状態 Not Like ") +
                 Quote(QLatin1Char('%') + c.StoreCode + QLatin1Char('%')) + QStringLiteral(" OR 状態 Is Null");
    db::Recordset rows = c.cnHead.Execute(trail.read);
    const long count = rows.RecordCount();
    for (long n = 1; n <= count; ++n, rows.MoveNext()) {
      shell::TreatLogSet(c, QStringLiteral("顧客名更新(") + QString::number(n) + QLatin1Char('/') +
                                QString::number(count) + QStringLiteral("件)"));
      const db::Value& code = rows.Fields(QStringLiteral("顧客コード"));
      if (!code.IsNull() && !code.ToString().isEmpty()) {
        const QString customer = Quote(code);
        trail.read = QStringLiteral("select 顧客コード From 顧客マスタ WHERE 顧客コード = ") + customer;
        const bool found = store.Execute(trail.read).RecordCount() > 0;
        const db::Value& name = rows.Fields(QStringLiteral("顧客名"));
        if (found && !name.IsNull() && !name.ToString().isEmpty()) {
          const QString nameLiteral = Quote(name);
          // The personal list is rebuilt for each row, so the logged update shows the customer
          // code readably and hides only this row's name literal.
          trail.personal.Clear();
          trail.personal.KeepReadable(code.ToString());
          trail.personal.AddColumn(QStringLiteral("顧客名"), nameLiteral);
          trail.read = QStringLiteral("Update 顧客マスタ SET 顧客名 = ") + nameLiteral +
                       QStringLiteral(" Where 顧客コード = ") + customer;
          store.Execute(trail.read);
        }
        // The store code is appended even when the customer is missing from the store or has no
        // name, so such requests are not selected again.
        trail.read = QStringLiteral("Select 状態 From 顧客マスタCHK_ZOL WITH (nolock) Where 顧客コード = ") + customer;
        db::Recordset list = c.cnHead.Execute(trail.read);
        // Example: a list "A01," with store B02 becomes "A01,B02,"; each store adds its code
        // followed by a comma.
        const QString stores = list.Fields(QStringLiteral("状態")).ToString() + c.StoreCode + QLatin1Char(',');
        trail.read = QStringLiteral("Update 顧客マスタCHK_ZOL  with(UPDLOCK) SET 状態 = ") + Quote(stores) +
                     QStringLiteral(" Where 顧客コード = ") + customer;
        c.cnHead.Execute(trail.read);
      }
      // A stop set during the run takes effect after the current row.
      if (StopRequested(c, trail.read)) return;
    }
  });
}

}  // namespace corrections
