// Stocktaking and stock-level uploads.

#include "shell/app_error.h"
#include "shell/connections.h"
#include "shell/log.h"
#include "shell/sql_literal.h"
#include "shell/statement_trail.h"
#include "shell/value_forms.h"
#include "stock_prepaid/stock_prepaid_senders.h"
#include "stock_prepaid/detail/stock_support.h"

#include <vector>

namespace stock_prepaid {

using shell::forms::Form;
using shell::forms::Render;
namespace sql = shell::sql;

// Copies one stocktaking day from the store database to the head office in four steps. First the
// day header rows, then each item line (inserted when absent, otherwise updated), then the store's
// line count into the daily summary, and last the removal of head-office lines the store lacks.
// Returns 0 on success, or whatever trail.Fail() gives after any exception.
int TanaTblCollect(shell::Common& c, const QDate& day) {
  db::Connection& store = c.StoreDb();
  // read and write keep the last statement of each kind in trail, so the statement that threw is
  // the one held when the catch calls trail.Fail().
  shell::StatementTrail trail(c, QStringLiteral("(TanaTblCollect):"));
  auto read = [&](db::Connection& cn, const QString& text) {
    trail.read = text;
    return cn.Execute(trail.read);
  };
  auto write = [&](const QString& text) {
    trail.write = text;
    c.cnHead.Execute(trail.write);
  };
  // 仕入価格 is written only when both databases have the column. If either probe fails, the column is
  // dropped from both the insert and the update.
  const bool cost = store.Probe(QStringLiteral("SELECT 仕入価格 FROM 棚卸テーブル")) &&
                    c.cnHead.Probe(QStringLiteral("SELECT top 1 仕入価格 FROM 棚卸テーブル"));
  // The store side is filtered by day only. The head-office side also needs StoreCode, because
  // head office holds rows for every store.
  const QString storeDay = QStringLiteral(" WHERE 棚卸日 = ") + shell::sql::StoreDate(c, day);
  const QString headDay = QStringLiteral(" WHERE 棚卸日 = ") + detail::HeadDate(day) +
                          QStringLiteral(" AND 店舗コード = ") + sql::Quote(c.StoreCode);
  try {
    db::Recordset hs = read(store, QStringLiteral(" SELECT * FROM 棚卸実施日テーブル") + storeDay + QStringLiteral(" ;"));
    for (; !hs.Eof(); hs.MoveNext()) {
      auto f = [&](const char* n) { return hs.Fields(QString::fromUtf8(n)); };
      // The existence check uses the argument's day, not the row's 棚卸日. A row found there is
      // updated in place, and its 棚卸日 is overwritten too.
      if (read(c.cnHead, QStringLiteral(" select * from 棚卸実施日テーブル ") + headDay + QStringLiteral(" ;")).Eof()) {
        write(QStringLiteral("insert into 棚卸実施日テーブル (店舗コード, 棚卸日, 棚卸完了chk, 登録区分 ) VALUES (") +
              sql::Quote(c.StoreCode) + QStringLiteral(", ") + Render(Form::D, f("棚卸日")) + QStringLiteral(", ") +
              Render(Form::A, f("棚卸完了chk")) + QStringLiteral(", ") + Render(Form::A, f("登録区分")) +
              QStringLiteral(" );"));
      } else {
        write(QStringLiteral("update 棚卸実施日テーブル set 棚卸日 = ") + Render(Form::D, f("棚卸日")) +
              QStringLiteral(", 棚卸完了chk = ") + Render(Form::A, f("棚卸完了chk")) + QStringLiteral(", 登録区分 = ") +
              Render(Form::A, f("登録区分")) + headDay + QStringLiteral(" ;"));
      }
      c.ui->DoEvents();
    }
    db::Recordset ls = read(store, QStringLiteral(" SELECT * FROM 棚卸テーブル") + storeDay + QStringLiteral(" ;"));
    // The count is taken before the loop; it is the value written into 棚卸件数 afterwards.
    const long storeLines = ls.RecordCount();
    for (; !ls.Eof(); ls.MoveNext()) {
      auto f = [&](const char* n) { return ls.Fields(QString::fromUtf8(n)); };
      const QString code = Render(Form::A, f("商品コード"));
      if (read(c.cnHead, QStringLiteral(" select * from 棚卸テーブル ") + headDay + QStringLiteral(" AND 商品コード = ") +
                             code + QStringLiteral(" ;"))
              .Eof()) {
        QString cols = QStringLiteral("店舗コード, 棚卸日, 商品コード, 棚卸数, 区分, 棚卸コード, システム在庫, ");
        QString vals = sql::Quote(c.StoreCode) + QStringLiteral(", ") + Render(Form::D, f("棚卸日")) + QStringLiteral(", ") +
                       code + QStringLiteral(", ") + Render(Form::A, f("棚卸数")) + QStringLiteral(", ") +
                       Render(Form::A, f("区分")) + QStringLiteral(", ") + Render(Form::A, f("棚卸コード")) +
                       QStringLiteral(", ") + Render(Form::A, f("システム在庫")) + QStringLiteral(", ");
        if (cost) {
          cols += QStringLiteral("仕入価格, ");
          vals += Render(Form::B0, f("仕入価格")) + QStringLiteral(", ");
        }
        // 更新日 always closes the column list and is filled by the head-office server's getdate().
        write(QStringLiteral("insert into 棚卸テーブル (") + cols + QStringLiteral("更新日 ) VALUES (") + vals +
              QStringLiteral("getdate() );"));
      } else {
        // Each piece ends in a comma, so the optional 仕入価格 can be inserted between pieces; システム在庫
        // closes the list without one.
        QString sets = QStringLiteral(" 棚卸数 = ") + Render(Form::A, f("棚卸数")) + QStringLiteral(", 区分 = ") +
                       Render(Form::A, f("区分")) + QStringLiteral(", 棚卸コード = ") + Render(Form::A, f("棚卸コード")) +
                       QStringLiteral(",");
        if (cost) sets += QStringLiteral(" 仕入価格 = ") + Render(Form::B0, f("仕入価格")) + QStringLiteral(",");
        sets += QStringLiteral(" システム在庫 = ") + Render(Form::A, f("システム在庫"));
        write(QStringLiteral("update 棚卸テーブル set") + sets + QStringLiteral(" where 店舗コード = ") +
              sql::Quote(c.StoreCode) + QStringLiteral(" and 棚卸日 = ") + Render(Form::D, f("棚卸日")) +
              QStringLiteral(" and 商品コード = ") + code + QStringLiteral(" ;"));
      }
      c.ui->DoEvents();
    }
    write(QStringLiteral(" UPDATE 日次集計テーブル SET 棚卸件数 = ") + sql::Number(static_cast<std::int64_t>(storeLines)) +
          QStringLiteral(" where 店舗コード=") + sql::Quote(c.StoreCode) + QStringLiteral(" and 日付=") +
          detail::HeadDate(day) + QStringLiteral(" ;"));
    // Lines the store no longer has.
    db::Recordset head = read(c.cnHead, QStringLiteral(" select * from 棚卸テーブル ") + headDay);
    // The deletion pass runs only when the head-office line count differs from a fresh count of
    // the store's lines. With equal counts, no head-office line is checked.
    const long again =
        read(store, QStringLiteral(" SELECT * FROM 棚卸テーブル") + storeDay + QStringLiteral(" ;")).RecordCount();
    if (head.RecordCount() != again) {
      for (; !head.Eof(); head.MoveNext()) {
        const db::Value lineDay = head.Fields(QStringLiteral("棚卸日"));
        const db::Value code = head.Fields(QStringLiteral("商品コード"));
        // Lines with a null day or product code are skipped. This also keeps DayOf and Quote away
        // from null values.
        if (lineDay.IsNull() || code.IsNull()) continue;
        const QDate d = detail::DayOf(lineDay);
        // Each head-office line's own day is rendered in the store's date form for the lookup and
        // in the head-office form for the delete.
        if (read(store, QStringLiteral(" SELECT * FROM 棚卸テーブル WHERE 棚卸日 = ") + shell::sql::StoreDate(c, d) +
                            QStringLiteral(" AND 商品コード = ") + sql::Quote(code))
                .Eof())
          write(QStringLiteral(" delete from 棚卸テーブル  WHERE 棚卸日 = ") + detail::HeadDate(d) +
                QStringLiteral(" AND 店舗コード = ") + sql::Quote(c.StoreCode) + QStringLiteral(" AND 商品コード = ") +
                sql::Quote(code));
        c.ui->DoEvents();
      }
    }
    return 0;
  } catch (...) {
    return trail.Fail();
  }
}

// Sends every stocktaking day whose WEB送信日 is null. Each day is stamped with today's date only
// when TanaTblCollect returns 0. All pending days are read into a vector before the first one is
// sent.
void TanaoroshiSaiso(shell::Common& c) {
  db::Connection& store = c.StoreDb();
  QString sqlText;
  try {
    sqlText = QStringLiteral("SELECT 棚卸日 FROM 棚卸実施日テーブル WHERE WEB送信日 is Null");
    db::Recordset days = store.Execute(sqlText);
    std::vector<QDate> pending;
    for (; !days.Eof(); days.MoveNext()) pending.push_back(detail::DayOf(days.Fields(0)));
    for (const QDate& day : pending) {
      shell::TreatLogSet(c, QStringLiteral("棚卸送信(") + sql::DateText(day) + QLatin1Char(')'));
      if (TanaTblCollect(c, day) != 0) continue;  // offered again next time
      sqlText = QStringLiteral("Update 棚卸実施日テーブル SET WEB送信日 = ") + sql::QuoteDate(c.Now().date()) +
                QStringLiteral(" Where 棚卸日 = ") + shell::sql::StoreDate(c, day);
      // Only this store-side stamp marks a day as sent. A failed day leaves WEB送信日 null, so the
      // same query picks it up again.
      store.Execute(sqlText);
    }
  } catch (...) {
    // An exception here stops the remaining days. sqlText holds the last statement built, which
    // may be the select or an update.
    shell::LogHandler(c, QStringLiteral("(TanaoroshiSaiso):"), shell::CurrentErrorDescription(), sqlText);
  }
}

// Uploads item stock counts from 技術商品マスタ into the head-office 在庫管理テーブル. When the store has the
// 更新FLG column, only rows flagged '1' are sent, and each is unflagged after its head-office write.
// Without that column, every row is sent, but only when mode is non-empty. Returns 0 on success or
// trail.Fail()'s result.
int ZaikoSend(shell::Common& c, const QString& mode) {
  db::Connection& store = c.StoreDb();
  const bool flagged = store.Probe(QStringLiteral("SELECT 更新FLG FROM 技術商品マスタ"));
  // Example: an empty mode on a store without 更新FLG returns 0 and sends nothing.
  if (!flagged && mode.isEmpty()) return 0;
  const bool init = mode == QStringLiteral("INIT");
  const QString todayRow = QStringLiteral(" where 店舗コード=") + sql::Quote(c.StoreCode) + QStringLiteral(" and 日付=") +
                           detail::HeadDate(c.Now().date()) + QStringLiteral(" ;");
  // In INIT mode with the flag, every item is flagged so that all are sent, and today's 在庫件数 is
  // cleared until the final count is written. These two steps use Probe, outside the try, and
  // their results are not checked.
  if (init && flagged) {
    c.cnHead.Probe(QStringLiteral(" UPDATE 日次集計テーブル SET 在庫件数 = NULL") + todayRow);
    store.Probe(QStringLiteral("update 技術商品マスタ SET 更新FLG=1 ;"));
  }
  shell::StatementTrail trail(c, QStringLiteral("(ZaikoSend):"));
  try {
    // Null stock is set to 0 in the store before reading; the IsNull branches below still cover a
    // null value.
    trail.write = QStringLiteral("update 技術商品マスタ SET 在庫数=0 where 在庫数 is null ;");
    store.Execute(trail.write);
    trail.read = QStringLiteral("SELECT * FROM 技術商品マスタ");
    if (flagged) trail.read += QStringLiteral(" where 更新FLG = '1'");
    db::Recordset items = store.Execute(trail.read);
    const long total = items.RecordCount();
    const QString totalText = QString::number(total);
    if (init) shell::TreatLogSet(c, QStringLiteral("在庫送信処理(") + totalText + QStringLiteral("件)"));
    long count = 0;
    for (; !items.Eof(); items.MoveNext()) {
      const db::Value code = items.Fields(QStringLiteral("技術商品コード"));
      const db::Value stock = items.Fields(QStringLiteral("在庫数"));
      const QString keys = QStringLiteral(" WHERE 店舗コード=") + sql::Quote(c.StoreCode) +
                           QStringLiteral(" and 技術商品コード=") + sql::Quote(code);
      trail.read = QStringLiteral("SELECT * FROM 在庫管理テーブル") + keys;
      // A missing head-office row is inserted with null stock as quoted '0'; an existing row is
      // updated with a bare 0.
      if (c.cnHead.Execute(trail.read).Eof()) {
        trail.write = QStringLiteral("insert into 在庫管理テーブル (店舗コード, 技術商品コード, 在庫数 ) VALUES (") +
                      sql::Quote(c.StoreCode) + QStringLiteral(", ") + sql::Quote(code) + QStringLiteral(", ") +
                      (stock.IsNull() ? QStringLiteral("'0'") : sql::Quote(stock)) + QStringLiteral(" );");
      } else {
        trail.write = QStringLiteral("update 在庫管理テーブル SET 在庫数=") +
                      (stock.IsNull() ? QStringLiteral("0") : sql::Quote(stock)) + keys + QStringLiteral(" ;");
      }
      c.cnHead.Execute(trail.write);
      if (flagged) {
        // The flag is cleared only after the head-office write has run. A row whose write throws
        // stays flagged for the next run.
        trail.write = QStringLiteral("update 技術商品マスタ SET 更新FLG = NULL where 技術商品コード=") +
                      sql::Quote(code) + QStringLiteral(" ;");
        store.Execute(trail.write);
      }
      // Progress is logged every 100 rows, for example "在庫送信処理(200/950件)".
      if (++count % 100 == 0)
        shell::TreatLogSet(c, QStringLiteral("在庫送信処理(") + QString::number(count) + QLatin1Char('/') + totalText +
                                  QStringLiteral("件)"));
      c.ui->DoEvents();
    }
    if (init) {
      // total is the number of rows selected, not the number written. It is stored only in INIT
      // mode.
      trail.write = QStringLiteral(" UPDATE 日次集計テーブル SET 在庫件数 = ") +
                    sql::Number(static_cast<std::int64_t>(total)) + todayRow;
      c.cnHead.Execute(trail.write);
    }
    return 0;
  } catch (...) {
    return trail.Fail();
  }
}

}  // namespace stock_prepaid
