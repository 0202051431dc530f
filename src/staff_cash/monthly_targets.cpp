// The monthly target exchange (月進捗管理テーブル): down to the store when the
// head office distributes the targets, else up from the store.

#include "platform/db/recordset.h"
#include "platform/db/transaction.h"
#include "shell/app_error.h"
#include "shell/column_probe.h"
#include "shell/connections.h"
#include "shell/log.h"
#include "shell/sql_literal.h"
#include "shell/statement_trail.h"
#include "shell/staff_number_fixup.h"
#include "shell/timeout_retry.h"
#include "staff_cash/staff_cash_senders.h"

#include <cmath>
#include <vector>

namespace staff_cash {

namespace {

// The staff number under which the head office keeps the store itself.
const QString kStoreNumber = QStringLiteral("0000000000000");

// A whole number: Null gives 0, halves go to the even neighbour.
QString Whole(const db::Value& v) {
  // For example, 2.5 gives 2 and 3.5 gives 4 under the default rounding mode that nearbyint
  // follows.
  if (v.IsNull()) return QStringLiteral("0");
  return shell::sql::Number(static_cast<std::int64_t>(std::nearbyint(v.ToDouble())));
}

// A money value with four decimals as decimal text: Null gives 0.
QString Money(const db::Value& v) {
  if (v.IsNull()) return QStringLiteral("0");
  db::Currency cur;
  // Parsing the text as currency first keeps the four decimals exact. Only unparsable text falls
  // back to converting through a double.
  if (!db::ParseCurrencyText(v.ToString(), cur)) cur = db::Currency::FromDouble(v.ToDouble());
  return cur.ToString();
}

// One target row with its values already rendered as SQL literals. contract and consumption stay
// empty unless courses is set.
struct Target {
  QString month, staff;
  QString service, retail, contract, consumption, customers, spend;
  // The month column is 日付 in the head-office table and 年月 in the store table.
  static Target From(const db::Recordset& rs, const char* monthColumn, bool courses) {
    Target t;
    t.month = rs.Fields(QString::fromUtf8(monthColumn)).ToString();
    t.staff = rs.Fields(QStringLiteral("スタッフコード")).ToString();
    t.service = Whole(rs.Fields(QStringLiteral("技術目標金額")));
    t.retail = Whole(rs.Fields(QStringLiteral("店販目標金額")));
    if (courses) {
      t.contract = Money(rs.Fields(QStringLiteral("コース契約金額")));
      t.consumption = Money(rs.Fields(QStringLiteral("コース消化金額")));
    }
    t.customers = Whole(rs.Fields(QStringLiteral("担当客数")));
    t.spend = Whole(rs.Fields(QStringLiteral("客単価")));
    return t;
  }
};

}  // namespace

int ShinDataCollect(shell::Common& c, const QDate& date) {
  shell::StatementTrail trail(c, QStringLiteral("(ShinDataCollect):"));
  // One timeout budget is shared by every head and store statement issued through the two lambdas.
  shell::TimeoutBudget budget;
  auto head = [&](const QString& sql) { return budget.Run(c.cnHead, sql); };
  auto store = [&](const QString& sql) { return budget.Run(c.StoreDb(), sql); };
  // Hensu90004 equal to "1" adds the two course amount columns to every read and write.
  const bool courses = c.Hensu90004 == QStringLiteral("1");
  const QString dateText = shell::sql::DateText(date);
  // Takes the first four characters and the two characters after the fifth as year and month,
  // giving a yyyymm key.
  const QString m = dateText.left(4) + dateText.mid(5, 2);
  auto logError = [&] { trail.Fail(); };
  // May throw. Each caller wraps it in its own try and turns a failure into -1.
  auto fixup = [&] {
    if (c.CompanyTag != QStringLiteral("BELIS")) return;
    trail.write.clear();
    shell::RunStaffNumberFixup(c, {QStringLiteral("月進捗管理テーブル"), QStringLiteral("スタッフコード"), {}, {}},
                               trail.read, head);
  };
  try {
    trail.read =
        QStringLiteral("SELECT") + QStringLiteral(" 目標配信FLG") + QStringLiteral(" FROM システム管理テーブル");
    // Only the first row's 目標配信FLG is read. Any value other than "1" falls through to the upload
    // below.
    const bool download = head(trail.read).Fields(QStringLiteral("目標配信FLG")).ToString() == QStringLiteral("1");
    if (download) {
      trail.read = QStringLiteral(" SELECT ") + QStringLiteral(" *") + QStringLiteral(" FROM 月進捗管理テーブル") +
                   QStringLiteral(" WHERE 日付>=") + shell::sql::Quote(m) + QStringLiteral(" and 店舗コード = ") +
                   shell::sql::Quote(c.StoreCode) + QStringLiteral(";");
      // All head rows are read into memory before any store write.
      std::vector<Target> rows;
      for (db::Recordset rs = head(trail.read); !rs.Eof(); rs.MoveNext())
        rows.push_back(Target::From(rs, "日付", courses));
      // No head rows means nothing is written and no fixup runs.
      if (rows.empty()) return 0;
      // The store's own row is stored locally under the store code followed by "999".
      const QString storeSelf = c.StoreCode + QStringLiteral("999");
      for (const Target& t : rows) {
        const bool self = t.staff == kStoreNumber;
        // Looks up staff members whose 退店日 is Null. Each match receives its own copy of the row,
        // and a staff number with no match is skipped.
        trail.read = QStringLiteral(" SELECT ") + QStringLiteral(" 従業者コード") +
                     QStringLiteral(" FROM 従業者マスタ") +
                     (self ? QStringLiteral(" WHERE 従業者コード = ") + shell::sql::Quote(storeSelf)
                           : QStringLiteral(" WHERE 社員番号 = ") + shell::sql::Quote(t.staff)) +
                     QStringLiteral(" AND 退店日 Is Null") + QStringLiteral(" ;");
        std::vector<db::Value> found;
        for (db::Recordset rs = store(trail.read); !rs.Eof(); rs.MoveNext())
          found.push_back(rs.Fields(QStringLiteral("従業者コード")));
        for (const db::Value& staff : found) {
          // A staff member without a code cannot receive the row.
          if (!self && staff.IsNull()) continue;
          const QString code = self ? storeSelf : staff.ToString();
          trail.read = QStringLiteral("SELECT *") + QStringLiteral(" FROM 月進捗管理テーブル") +
                       QStringLiteral(" WHERE 年月 = ") + shell::sql::Quote(t.month) +
                       QStringLiteral(" and スタッフコード = ") + shell::sql::Quote(code);
          // Inserts when the store has no row for this month and staff code, and updates the
          // existing row otherwise.
          if (store(trail.read).Eof()) {
            QStringList cols{QStringLiteral("年月"), QStringLiteral("スタッフコード"), QStringLiteral("技術目標金額"),
                             QStringLiteral("店販目標金額")};
            QStringList vals{shell::sql::Quote(t.month), shell::sql::Quote(code), t.service, t.retail};
            if (courses) {
              cols << QStringLiteral("コース契約金額") << QStringLiteral("コース消化金額");
              vals << t.contract << t.consumption;
            }
            cols << QStringLiteral("担当客数") << QStringLiteral("客単価");
            vals << t.customers << t.spend;
            trail.write = QStringLiteral("insert into 月進捗管理テーブル (") + cols.join(QStringLiteral(", ")) +
                          QStringLiteral(" ) VALUES (") + vals.join(QStringLiteral(", ")) + QStringLiteral(" );");
          } else {
            trail.write = QStringLiteral("update 月進捗管理テーブル set") + QStringLiteral(" 技術目標金額 = ") +
                          t.service + QStringLiteral(",") + QStringLiteral(" 店販目標金額 = ") + t.retail +
                          QStringLiteral(",");
            if (courses)
              trail.write += QStringLiteral(" コース契約金額 = ") + t.contract + QStringLiteral(",") +
                             QStringLiteral(" コース消化金額 = ") + t.consumption + QStringLiteral(",");
            trail.write += QStringLiteral(" 担当客数 = ") + t.customers + QStringLiteral(",") +
                           QStringLiteral(" 客単価 = ") + t.spend + QStringLiteral(" WHERE 年月 = ") +
                           shell::sql::Quote(t.month) + QStringLiteral(" and スタッフコード = ") +
                           shell::sql::Quote(code) + QStringLiteral(" ;");
          }
          store(trail.write);
          c.ui->DoEvents();
        }
      }
      // The download runs without a transaction, so rows written before an error stay written.
      fixup();
      return 0;
    }
  } catch (...) {
    logError();
    return -1;
  }

  // Upload: the head office's rows of the store from m on are replaced in
  // one transaction.
  bool any = false;
  // Inside one head transaction, the store's head rows from month m onward are deleted and the
  // store's rows from m onward are inserted.
  const int rc = db::RunTransaction(
      c.cnHead,
      [&] {
        trail.write = QStringLiteral("DELETE") + QStringLiteral(" FROM 月進捗管理テーブル") +
                      QStringLiteral(" WHERE 日付>=") + shell::sql::Quote(m) + QStringLiteral(" AND 店舗コード=") +
                      shell::sql::Quote(c.StoreCode);
        head(trail.write);
        // The store read is filtered only by month. Every row is sent under c.StoreCode.
        trail.read = QStringLiteral(" SELECT ") + QStringLiteral(" 月進捗管理テーブル.*") +
                     QStringLiteral(" FROM 月進捗管理テーブル") + QStringLiteral(" WHERE 月進捗管理テーブル.年月>=") +
                     shell::sql::Quote(m) + QStringLiteral(";");
        std::vector<Target> rows;
        for (db::Recordset rs = store(trail.read); !rs.Eof(); rs.MoveNext())
          rows.push_back(Target::From(rs, "年月", courses));
        // Even with no rows the delete is committed, but the fixup is skipped.
        any = !rows.empty();
        for (const Target& t : rows) {
          c.ui->DoEvents();
          QStringList cols{QStringLiteral("日付"), QStringLiteral("店舗コード"), QStringLiteral("スタッフコード"),
                           QStringLiteral("技術目標金額"), QStringLiteral("店販目標金額")};
          // Staff codes are converted for the head office. The two target amounts are cast to
          // money, and the other values go in as rendered.
          QStringList vals{shell::sql::Quote(t.month), shell::sql::Quote(c.StoreCode),
                           shell::sql::Quote(shell::StaffCodeCnv(c, t.staff)),
                           QStringLiteral(" CAST(") + t.service + QStringLiteral(" as money)"),
                           QStringLiteral(" CAST(") + t.retail + QStringLiteral(" as money)")};
          if (courses) {
            cols << QStringLiteral("コース契約金額") << QStringLiteral("コース消化金額");
            vals << t.contract << t.consumption;
          }
          cols << QStringLiteral("担当客数") << QStringLiteral("客単価");
          vals << t.customers << t.spend;
          trail.write = QStringLiteral("insert into 月進捗管理テーブル (") + cols.join(QStringLiteral(", ")) +
                        QStringLiteral(" ) VALUES (") + vals.join(QStringLiteral(",")) + QStringLiteral(" );");
          head(trail.write);
        }
      },
      logError);
  // Returns the failure code, or 0 when there was nothing to upload.
  if (rc != 0 || !any) return rc;
  try {
    fixup();
    return 0;
  } catch (...) {
    logError();
    return -1;
  }
}

}  // namespace staff_cash
