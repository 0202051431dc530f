// The staff uploads: 店舗従業者テーブル and 店舗従業者履歴テーブル.

#include "platform/db/recordset.h"
#include "platform/db/transaction.h"
#include "shell/app_error.h"
#include "shell/connections.h"
#include "shell/log.h"
#include "shell/sql_literal.h"
#include "shell/statement_trail.h"
#include "staff_cash/staff_cash_senders.h"
#include "staff_cash/detail/staff_records.h"

#include <vector>

namespace staff_cash {

namespace {

// Colour columns are read and written only when Has2Kanri is exactly "1".
bool WithColour(const shell::Common& c) { return c.Has2Kanri == QStringLiteral("1"); }

// The tail is appended after the pseudo-staff conditions, so it must be empty or start with a
// blank followed by AND or order by.
QString StaffSelect(const QStringList& columns, const QString& tail) {
  return QStringLiteral(" SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM 従業者マスタ") +
         QStringLiteral(" WHERE 従業者コード Not Like '%999'") + QStringLiteral(" AND 従業者コード Not Like '%990'") +
         tail;
}

QString KeyLimit(const QString& code, const shell::Common& c) {
  return QStringLiteral(" where 従業者コード = ") + shell::sql::Quote(code) + QStringLiteral(" and 店舗コード = ") +
         shell::sql::Quote(c.StoreCode);
}

// Reads every row into Staff values before returning, so the callers' head-office writes run over
// a finished list.
std::vector<Staff> ReadAll(db::Connection& cn, const QString& sql) {
  std::vector<Staff> out;
  for (db::Recordset rs = cn.Execute(sql); !rs.Eof(); rs.MoveNext()) out.push_back(Staff::FromRow(rs));
  return out;
}

}  // namespace

// Makes two passes over the store's non-pseudo staff. Those without 退店日 are updated or inserted at
// the head office, found by code and store code; those with 退店日 then have their head rows deleted.
// The writes are not grouped in a transaction, so those done before a failure stay.
int TenStaffCollect(shell::Common& c) {
  // personal: of the write statement
  shell::StatementTrail trail(c, QStringLiteral("(TenStaffCollect):"), shell::JoinWriteMasked);
  try {
    db::Connection& store = c.StoreDb();
    QStringList cols{QStringLiteral("従業者コード"), QStringLiteral("従業者名"), QStringLiteral("呼名"),
                     QStringLiteral("退店日"),       QStringLiteral("出力順"),   QStringLiteral("出社"),
                     QStringLiteral("社員番号"),     QStringLiteral("スタッフ区分")};
    if (WithColour(c)) cols << QStringLiteral("色コード");
    cols << QStringLiteral("予約");
    trail.read = StaffSelect(cols, QStringLiteral(" AND 退店日 is null order by 従業者コード"));
    const std::vector<Staff> active = ReadAll(store, trail.read);
    shell::TreatLogSet(c, QStringLiteral("店舗従業者マスタ送信(") + QString::number(active.size()) +
                              QLatin1Char(')'));
    for (const Staff& s : active) {
      c.ui->DoEvents();
      const StoreStaff link = StoreStaff::From(s, c.StoreCode, WithColour(c), false);
      trail.read =
          QStringLiteral("Select 従業者コード") + QStringLiteral(" From 店舗従業者テーブル") + KeyLimit(s.code, c);
      // Any row under the code and store code means an update, and no row means an insert.
      const bool found = c.cnHead.Execute(trail.read).RecordCount() > 0;
      // The personal values are rebuilt for each member, so the masked line of a failure matches
      // the statement being written.
      trail.personal.Clear();
      link.AddPersonalValues(trail.personal);
      if (found) {
        trail.write = QStringLiteral("Update 店舗従業者テーブル Set") + QStringLiteral(" 従業者名 = ") + link.name +
                      QStringLiteral(",") + QStringLiteral(" 呼名 = ") + link.callName + QStringLiteral(",") +
                      QStringLiteral(" スタッフ区分 =  ") + link.staffClass + QStringLiteral(",") +
                      QStringLiteral(" 並び = ") + link.sortKey + QStringLiteral(",") + QStringLiteral(" 予約 = ") +
                      link.reservation + QStringLiteral(",");
        // The update sets the insert's columns except the two keys, and sets colour only when
        // link.colour is set.
        if (link.colour) trail.write += QStringLiteral(" 色コード = ") + *link.colour + QStringLiteral(",");
        trail.write += QStringLiteral(" 社員番号 = ") + link.staffNumber + KeyLimit(s.code, c);
      } else {
        trail.write = QStringLiteral("insert into 店舗従業者テーブル (") +
                      (link.Columns() << QStringLiteral("社員番号")).join(QStringLiteral(", ")) +
                      QStringLiteral(" ) VALUES (") + (link.Values() << link.staffNumber).join(QStringLiteral(", ")) +
                      QStringLiteral(" );");
      }
      c.cnHead.Execute(trail.write);
    }
    // These are cleared so that a failure while reading the leavers does not log the last insert
    // or update and its personal values.
    trail.personal.Clear();
    trail.write.clear();
    trail.read =
        StaffSelect({QStringLiteral("従業者コード")}, QStringLiteral(" AND 退店日 is not null order by 従業者コード"));
    // A leaver with no head-office row deletes nothing.
    for (const Staff& s : ReadAll(store, trail.read)) {
      c.ui->DoEvents();
      trail.write = QStringLiteral(" DELETE 店舗従業者テーブル ") + KeyLimit(s.code, c);
      c.cnHead.Execute(trail.write);
    }
    return 0;
  } catch (...) {
    return trail.Fail();
  }
}

// Every store staff row except pseudo staff, leavers included, replaces the store's history rows,
// and the delete and all the inserts share one head-office transaction.
int TenStaffCollect2(shell::Common& c) {
  // personal: of the write statement
  shell::StatementTrail trail(c, QStringLiteral("(TenStaffCollect2):"), shell::JoinWriteMasked);
  return db::RunTransaction(
      c.cnHead,
      [&] {
        trail.write = QStringLiteral(" DELETE") + QStringLiteral(" FROM 店舗従業者履歴テーブル") +
                      QStringLiteral(" WHERE 店舗コード=") + shell::sql::Quote(c.StoreCode) + QStringLiteral(" ;");
        c.cnHead.Execute(trail.write);
        QStringList cols{QStringLiteral("従業者コード"), QStringLiteral("従業者名"), QStringLiteral("呼名"),
                         QStringLiteral("退店日"),       QStringLiteral("出力順"),   QStringLiteral("出社"),
                         QStringLiteral("社員番号"),     QStringLiteral("スタッフ区分")};
        if (WithColour(c)) cols << QStringLiteral("色コード");
        cols << QStringLiteral("入店日") << QStringLiteral("予約");
        // An empty tail keeps every non-pseudo member, whatever 退店日 holds.
        trail.read = StaffSelect(cols, QString());
        for (const Staff& s : ReadAll(c.StoreDb(), trail.read)) {
          c.ui->DoEvents();
          const StoreStaffHistory h = StoreStaffHistory::From(s, c.StoreCode, WithColour(c));
          trail.personal.Clear();
          h.link.AddPersonalValues(trail.personal);
          trail.write = h.InsertSql();
          c.cnHead.Execute(trail.write);
        }
      },
      [&] { trail.Fail(); });
}

}  // namespace staff_cash
