/*
 * Checks that a day reached the head office intact and records the store's day figures there.
 * DataSendCheck builds a DayContext and runs each applicable CountCheck of kChecks through Read on
 * both sides. It then optionally checks the head office's count record and writes one mark to the
 * store file's webflg and the head office's 送信FLG. OrvaskCehck runs the kConfirmReads statements
 * on the store side and gathers their fields into one map, with 0 for anything unreadable. It
 * writes that map through kConfirmColumns as a single insert or update of 日次確認テーブル. Every
 * statement builder is a plain function of DayContext, so each check or read is one table entry.
 */
#include "sales/sales_senders.h"

#include "platform/db/recordset.h"
#include "sales/detail/restore_support.h"
#include "shell/app_error.h"
#include "shell/connections.h"
#include "shell/log.h"
#include "shell/sql_literal.h"
#include "shell/statement_trail.h"

#include <array>
#include <optional>

namespace sales {

namespace {

// What the statements of one day are built from.
struct DayContext {
  QString dk;         // the day as yyyyMMdd (prefix of the slip codes)
  QString day;        // the day as yyyy/mm/dd
  QString storeCode;  // StoreCode, quoted
  bool server;        // the store side is the store-side server (SQL Server forms)
  QString storeDay;   // the day as a store-side literal ('yyyy/mm/dd' or #yyyy/mm/dd#)

  // " and 年月日 = '" day "'" on the server, " and 年月日 = #" day "#" on the file.
  QString DayIs(const QString& lead, const QString& column) const {
    // lead chooses whether the clause starts with and or Where. storeDay already carries the
    // quoting for the store side, so the same call serves a server and a file.
    return lead + column + QStringLiteral(" = ") + storeDay;
  }
  // storeCode is already quoted; the head-office statements use this clause to keep only this
  // store's rows.
  QString StoreIs() const { return QStringLiteral(" and 店舗コード = ") + storeCode; }
};

// How a check reads a count from the rows of its statement.
enum class Count : std::uint8_t {
  Field,  // the field 件数 of the first row
  Rows,   // the number of rows
};

// One comparison of the day count check. The store statement is run on the
// store side, the head-office statement on cnHead. table names the detail of
// a difference ("売上テーブル 12:11").
struct CountCheck {
  // The code logged when this comparison differs; kChecks runs them from 255 down to 251.
  int code;
  const char* table;
  bool rafutenOnly;  // only for the catalogs of "ラフテン本社"
  QString (*store)(const DayContext&);
  Count storeCount;
  QString (*head)(const DayContext&);
  Count headCount;
};

// Counts the day's slip codes by their first eight characters, the yyyyMMdd prefix; the
// head-office side adds the store filter and a non-empty staff condition.
QString SlipCount(const char* table, const DayContext& d) {
  return QStringLiteral(" select count(伝票コード) as 件数 FROM ") + QString::fromUtf8(table) +
         QStringLiteral(" where left(伝票コード,8) = ") + shell::sql::Quote(d.dk);
}

// The inner alias 件数 names the table; the column alias is the one Read looks up.
QString StepCount(const DayContext& d) {
  return QStringLiteral(" select count(伝票コード) as 件数 from 担当者テーブル as 件数 where left(伝票コード,8) = ") +
         shell::sql::Quote(d.dk);
}

// The store side of the first three checks counts every slip row of the day, while the head side
// counts only rows with a staff code filled. So a store row without that code makes the check
// differ. The attendance checks count distinct 社員番号 rows on both sides. The shift check counts
// grouped employee rows at the store against shift rows at the head office.
constexpr std::array kChecks = {
    CountCheck{255, "売上テーブル", false,
               [](const DayContext& d) { return SlipCount("売上テーブル", d); }, Count::Field,
               [](const DayContext& d) {
                 return SlipCount("売上テーブル", d) + d.StoreIs() + QStringLiteral(" and 主担当者コード <> ''");
               },
               Count::Field},
    CountCheck{254, "売上明細テーブル", false,
               [](const DayContext& d) { return SlipCount("売上明細テーブル", d); }, Count::Field,
               [](const DayContext& d) {
                 return SlipCount("売上明細テーブル", d) + d.StoreIs() + QStringLiteral(" and 明細担当者コード <> ''");
               },
               Count::Field},
    CountCheck{253, "担当者テーブル", false,
               [](const DayContext& d) { return StepCount(d) + QStringLiteral(" and 担当者コード <> ''"); },
               Count::Field,
               [](const DayContext& d) { return StepCount(d) + d.StoreIs() + QStringLiteral(" and 社員番号 <> ''"); },
               Count::Field},
    CountCheck{252, "勤怠テーブル", true,
               [](const DayContext& d) {
                 // Only attendance rows marked present or with one of the listed leave kinds
                 // count. distinct keeps one row per employee even when the join yields several.
                 return QStringLiteral(
                            " select distinct stf.社員番号 from 勤怠テーブル kin, 従業者マスタ stf"
                            " where (kin.出社 = 1 OR kin.公休=1 OR kin.有休=1 OR kin.欠勤=1 OR kin.月１_２=1 OR kin.出張=1)"
                            " and kin.スタッフコード = stf.従業者コード") +
                        d.DayIs(QStringLiteral(" and "), QStringLiteral("年月日"));
               },
               Count::Rows,
               [](const DayContext& d) {
                 // Style 111 of convert gives yyyy/mm/dd, the same text as d.day.
                 return QStringLiteral(" select distinct 社員番号 from 勤怠テーブル where convert(char(10),年月日,111) =") +
                        shell::sql::Quote(d.day) + d.StoreIs() + QStringLiteral(" and 社員番号 <> ''");
               },
               Count::Rows},
    CountCheck{251, "勤怠テーブル_シフト", true,
               [](const DayContext& d) {
                 return QStringLiteral(
                            "select stf.社員番号 from 勤怠テーブル_シフト kin, 従業者マスタ stf"
                            " where stf.従業者コード = kin.スタッフコード") +
                        d.DayIs(QStringLiteral(" and "), QStringLiteral("kin.年月日")) +
                        QStringLiteral(" group by stf.社員番号");
               },
               Count::Rows,
               [](const DayContext& d) {
                 return QStringLiteral(" select count(年月日) as 件数 from 勤怠テーブル_シフト where 年月日 = ") +
                        shell::sql::Quote(d.day) + d.StoreIs() + QStringLiteral(" and 社員番号 <> ''");
               },
               Count::Field},
};

// The head office's count record of the day (code 250).
QString CountRecord(const DayContext& d) {
  // Read only for the catalog with the count record. A missing row, or a Null in either count,
  // gives code 250.
  return QStringLiteral(" select 勤怠件数, シフト件数 from 件数確認テーブル where convert(char(10),日付,111) = ") +
         shell::sql::Quote(d.day) + d.StoreIs();
}

// A substring test, so any head database name containing the given text matches.
bool HeadIs(const shell::Common& c, const char* name) {
  return c.HeadDbName.contains(QString::fromUtf8(name));
}

DayContext ContextOf(shell::Common& c, const QDate& date) {
  return {date.toString(QStringLiteral("yyyyMMdd")), shell::sql::DateText(date), shell::sql::Quote(c.StoreCode),
          c.StoreIsServer(), shell::sql::StoreDate(c, date)};
}

// Each object serves one call; apart from trail_, Run keeps all its state in locals.
class DayCountCheck {
 public:
  explicit DayCountCheck(shell::Common& c)
      : c_(c), store_(c.StoreDb()), trail_(c, QStringLiteral("(DataSendCheck):")) {}

  int Run(const QDate& date) {
    const DayContext d = ContextOf(c_, date);
    // Start and end lines are logged only for the two head databases tested; the difference line
    // below is logged for every head.
    const bool traced = HeadIs(c_, "ドルベナ本社") || HeadIs(c_, "携帯確認本社");
    try {
      if (traced) shell::LogSet(c_, c_.ProgramName + QStringLiteral("(DataSendCheck):　データ件数チェック開始"), QStringLiteral("NO"));
      const bool rafuten = HeadIs(c_, "ラフテン本社");
      std::optional<int> code;
      QString detail;
      // Every applicable check runs even after a difference, and each later difference overwrites
      // code and detail. With 255 and 253 both differing, the log names only 253. A read that
      // throws ends the whole run.
      for (const CountCheck& check : kChecks) {
        if (check.rafutenOnly && !rafuten) continue;
        const long store = Read(store_, check.store(d), check.storeCount);
        const long head = Read(c_.cnHead, check.head(d), check.headCount);
        if (store == head) continue;
        code = check.code;
        detail = QString::fromUtf8(check.table) + QLatin1Char(' ') + QString::number(store) + QLatin1Char(':') +
                 QString::number(head);
      }
      // This runs after the loop, so a missing or incomplete count record replaces any count
      // difference in the log with code 250.
      if (rafuten) {
        trail_.read = CountRecord(d);
        const db::Recordset rs = c_.cnHead.Execute(trail_.read);
        if (rs.Eof()) {
          code = 250;
          detail = QStringLiteral("件数確認レコードなし");
        } else if (rs.Fields(QStringLiteral("勤怠件数")).IsNull() || rs.Fields(QStringLiteral("シフト件数")).IsNull()) {
          code = 250;
          detail = QStringLiteral("勤怠もしくはシフト件数が取得できない。");
        }
      }
      const QString headWhere = QStringLiteral(" where 店舗コード=") + d.storeCode +
                                QStringLiteral(" and 日付=") + shell::sql::Quote(d.day) + QStringLiteral(" ;");
      // '1' marks the day as sent; NULL clears the mark on both sides so the day is sent again.
      QString mark = QStringLiteral("'1'");
      if (code) {
        shell::LogSet(c_,
                      c_.ProgramName + QStringLiteral("(DataSendCheck):") + QString::number(*code) +
                          QStringLiteral(" データの件数が合わないため、再送信設定します。(") + d.day + QLatin1Char(' ') +
                          detail + QLatin1Char(')'),
                      QStringLiteral("NO"));
        mark = QStringLiteral("NULL");
      }
      // The store's mark always lies in the store database file.
      trail_.write = QStringLiteral("update 日次集計テーブル set webflg = ") + mark + QStringLiteral(" WHERE 日付=") +
                     shell::sql::Quote(d.dk);
      // The store update keys on the yyyyMMdd text alone, while the head update keys on the store
      // code and the yyyy/mm/dd text.
      c_.cnLocal.Execute(trail_.write);
      trail_.write = QStringLiteral(" UPDATE 日次集計テーブル SET 送信FLG = ") + mark + headWhere;
      c_.cnHead.Execute(trail_.write);
      if (traced) shell::LogSet(c_, c_.ProgramName + QStringLiteral("(DataSendCheck):　データ件数チェック終了"), QStringLiteral("NO"));
    } catch (...) {
      // After an error nothing more is written and 0 is returned; a mark written before the
      // failing statement stays as written.
      trail_.Fail();
      return 0;
    }
    // -1 on a normal end and 0 after an error, the reverse of NichijiCollect's convention.
    return -1;
  }

 private:
  // Rows counts the records the statement returns. Field takes 件数 of the first row, or 0 when
  // there is no row, so an empty head result equals a store count of 0.
  long Read(db::Connection& cn, const QString& sql, Count count) {
    trail_.read = sql;
    const db::Recordset rs = cn.Execute(trail_.read);
    if (count == Count::Rows) return rs.RecordCount();
    return rs.Eof() ? 0 : shell::ReadInt32(rs.Fields(QStringLiteral("件数")));
  }

  shell::Common& c_;
  db::Connection& store_;
  shell::StatementTrail trail_;  // read: the current read; write: the current update
};

// One read of the day confirmation: the statement and the fields it gives.
struct ConfirmRead {
  QString (*sql)(const DayContext&);
  std::array<const char*, 2> fields;  // the second may be nullptr
};

// Matches slip codes that begin with the yyyyMMdd text, the same prefix SlipCount tests with
// left(…,8).
QString SlipLike(const DayContext& d) {
  return QStringLiteral(" where 伝票コード like ") + shell::sql::Quote(d.dk + QLatin1Char('%'));
}

// Seven reads give eight fields, since the sum read supplies both 現金 and カード. A Null sum on a day
// without slips ends as 0.
const std::array kConfirmReads = {
    ConfirmRead{[](const DayContext& d) {
                  return QStringLiteral(" SELECT count(*) as 担当者件数 FROM 担当者テーブル Where 伝票コード like ") +
                         shell::sql::Quote(d.dk + QLatin1Char('%'));
                },
                {"担当者件数", nullptr}},
    ConfirmRead{[](const DayContext& d) {
                  return QStringLiteral(" SELECT count(*) as 売上件数 FROM 売上テーブル") + SlipLike(d);
                },
                {"売上件数", nullptr}},
    ConfirmRead{[](const DayContext& d) {
                  return QStringLiteral(" SELECT count(*) as 売上明細件数 FROM 売上明細テーブル") + SlipLike(d);
                },
                {"売上明細件数", nullptr}},
    ConfirmRead{[](const DayContext& d) {
                  return QStringLiteral(" SELECT sum(現金) as 現金, sum(カード) as カード FROM 売上テーブル") + SlipLike(d);
                },
                {"現金", "カード"}},
    ConfirmRead{[](const DayContext& d) {
                  return QStringLiteral(
                             " SELECT sum(主技術者分配額 + 明細者分配額) as 明細分配者額 FROM 売上明細テーブル") +
                         SlipLike(d);
                },
                {"明細分配者額", nullptr}},
    ConfirmRead{[](const DayContext& d) {
                  // Only the attendance and shift reads depend on the store side's kind. A server
                  // compares through convert style 111, a file through DayIs with the store's date
                  // literal.
                  return QStringLiteral(
                             " SELECT count(*) as 勤怠件数 FROM 勤怠テーブル"
                             " Where (出社 = 1 or 公休 = 1 or 有休 = 1 or 欠勤 = 1 or 出張 = 1)") +
                         (d.server ? QStringLiteral(" and convert(char(10),年月日,111) = ") + shell::sql::Quote(d.day)
                                   : d.DayIs(QStringLiteral(" and "), QStringLiteral("年月日")));
                },
                {"勤怠件数", nullptr}},
    ConfirmRead{[](const DayContext& d) {
                  return QStringLiteral(" SELECT count(*) as シフト件数 FROM 勤怠テーブル_シフト") +
                         (d.server ? QStringLiteral(" Where convert(char(10),年月日,111) = ") + shell::sql::Quote(d.day)
                                   : d.DayIs(QStringLiteral(" Where "), QStringLiteral("年月日")));
                },
                {"シフト件数", nullptr}},
};

// The head-office columns of 日次確認テーブル and the value each takes, in
// the order of the statements.
constexpr std::array<std::array<const char*, 2>, 8> kConfirmColumns = {{
    {"担当者", "担当者件数"},
    {"勤怠", "勤怠件数"},
    {"勤怠シフト", "シフト件数"},
    {"売上", "売上件数"},
    {"売上明細", "売上明細件数"},
    {"現金", "現金"},
    {"カード", "カード"},
    {"売上合計", "明細分配者額"},
}};

}  // namespace

// A fresh DayCountCheck per call, so trail_ starts empty for each day.
int DataSendCheck(shell::Common& c, const QDate& date) { return DayCountCheck(c).Run(date); }

// Never throws. Store failures become zeros, and a head-office failure is logged together with the
// last statement built.
void OrvaskCehck(shell::Common& c, const QDate& date) {
  const DayContext d = ContextOf(c, date);
  db::Connection& store = c.StoreDb();
  // Each value a whole number; a failed read, no row or Null gives 0.
  QMap<QString, std::int32_t> values;
  for (const ConfirmRead& read : kConfirmReads) {
    // An empty optional marks a failed read, which the field loop treats like a read with no row.
    std::optional<db::Recordset> rs;
    try {
      rs = store.Execute(read.sql(d));
    } catch (...) {
    }
    for (const char* field : read.fields) {
      if (!field) continue;
      std::int32_t v = 0;
      try {
        if (rs && !rs->Eof()) {
          const db::Value& value = rs->Fields(QString::fromUtf8(field));
          // A Null value and a missing row both leave 0, and a throw while reading the field also
          // gives 0.
          if (!value.IsNull()) v = shell::ReadInt32(value);
        }
      } catch (...) {
        v = 0;
      }
      values.insert(QString::fromUtf8(field), v);
    }
  }

  // Declared outside the try so the catch can log the statement that was being built or run.
  QString sql;
  try {
    sql = QStringLiteral("select 店舗コード FROM 日次確認テーブル Where convert(char(10),日付,111) = ") +
          shell::sql::Quote(d.day) + QStringLiteral(" And 店舗コード = ") + d.storeCode;
    // Existence is tested by store and day. Either branch writes all eight columns, and
    // values.value gives 0 for a key never inserted.
    const bool exists = !c.cnHead.Execute(sql).Eof();
    if (!exists) {
      QStringList names{QStringLiteral("店舗コード"), QStringLiteral("日付")};
      QStringList vals{d.storeCode, shell::sql::Quote(d.day)};
      for (const auto& [column, value] : kConfirmColumns) {
        names << QString::fromUtf8(column);
        vals << shell::sql::Number(std::int64_t{values.value(QString::fromUtf8(value))});
      }
      sql = QStringLiteral("Insert Into 日次確認テーブル( ") + names.join(QStringLiteral(", ")) +
            QStringLiteral(") VALUES(") + vals.join(QStringLiteral(", ")) + QLatin1Char(')');
    } else {
      QStringList sets;
      for (const auto& [column, value] : kConfirmColumns)
        sets << QLatin1Char(' ') + QString::fromUtf8(column) + QStringLiteral(" = ") +
                    shell::sql::Number(std::int64_t{values.value(QString::fromUtf8(value))});
      sql = QStringLiteral("Update 日次確認テーブル Set") + sets.join(QLatin1Char(',')) +
            QStringLiteral(" Where 店舗コード = ") + d.storeCode + QStringLiteral(" AND 日付 = ") +
            shell::sql::Quote(d.day);
    }
    c.cnHead.Execute(sql);
  } catch (...) {
    shell::LogSet(c, c.ProgramName + QStringLiteral("(OrvaskCehck):") + shell::CurrentErrorDescription() + sql,
                  QStringLiteral("NO"));
  }
}

}  // namespace sales
