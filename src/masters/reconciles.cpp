// The store's sets and prepaid plans made equal at the head office: every
// store row inserted or updated, every head-office row of the store that the
// store no longer has deleted.

#include "masters/masters_senders.h"
#include "masters/detail/upload_frame.h"
#include "shell/sql_literal.h"

#include <functional>
#include <utility>
#include <vector>

namespace masters {

namespace {

namespace forms = shell::forms;

// Quoted and Bare only pick a render form; NullOr gives the NULL literal only for Null, so empty
// text is still rendered in the given form.
QString Quoted(const db::Value& v) { return forms::Render(Form::A, v); }
QString Bare(const db::Value& v) { return forms::Render(Form::B, v); }
QString NullOr(const db::Value& v, Form form) { return v.IsNull() ? QStringLiteral("NULL") : forms::Render(form, v); }
// For Null this gives '' instead of NULL, so the column receives empty text.
QString Escaped(const db::Value& v) { return v.IsNull() ? QStringLiteral("''") : forms::Render(Form::S, v); }

// This is a file-local copy of the same helper used by the profile uploads, with the same comma
// rule.
void Value(QString& out, const QString& value, bool last = false) {
  out += QLatin1Char(' ') + value;
  if (!last) out += QLatin1Char(',');
}

void Assign(QString& out, const QString& name, const QString& value, bool last = false) {
  out += QLatin1Char(' ') + name + QStringLiteral(" = ") + value;
  if (!last) out += QLatin1Char(',');
}

}  // namespace

// Runs four passes in order: it deletes head sets the store lacks, upserts every store set,
// deletes head lines the store lacks, then upserts every store line. After that it stamps the
// local sets. Each row costs a separate lookup query.
bool ItemSetMstGet(shell::Common& c) {
  Frame f(c, QStringLiteral("ItemSetMstGet"));
  // Probed on the local table before Run; without WEB送信日 the final stamp is skipped.
  const bool stamp = f.Probe(c.cnLocal, QStringLiteral("SELECT WEB送信日 FROM セットマスタ"));
  const QString store = shell::sql::Quote(c.StoreCode);
  return f.Run([&] {
    // Sets the store no longer has.
    db::Recordset headSets =
        f.Query(c.cnHead, QStringLiteral("SELECT * FROM セットマスタ where 店舗コード=") + store);
    for (; !headSets.Eof(); headSets.MoveNext(), c.ui->DoEvents()) {
      const QString code = Quoted(headSets.Fields(QStringLiteral("セットコード")));
      // The local lookup has no 店舗コード condition; only the head side is filtered by store.
      if (f.Query(c.cnLocal, QStringLiteral("SELECT * FROM セットマスタ where セットコード = ") + code).RecordCount() > 0)
        continue;
      // The delete also filters on the store code, so another store's set with the same セットコード is
      // kept.
      f.Exec(c.cnHead, QStringLiteral("delete FROM セットマスタ where 店舗コード=") + store +
                           QStringLiteral(" and セットコード = ") + code);
    }

    // Every store set.
    db::Recordset sets = f.Query(c.cnLocal, QStringLiteral("SELECT * FROM セットマスタ"));
    for (; !sets.Eof(); sets.MoveNext(), c.ui->DoEvents()) {
      const auto field = [&sets](const char* n) -> const db::Value& { return sets.Fields(QString::fromUtf8(n)); };
      const QString condition = QStringLiteral(" where 店舗コード = ") + store + QStringLiteral(" and セットコード = ") +
                                Quoted(field("セットコード"));
      const bool found = f.Query(c.cnHead, QStringLiteral("SELECT * FROM セットマスタ") + condition).RecordCount() > 0;
      QString& row = f.Row();
      if (!found) {
        row = QStringLiteral("insert into セットマスタ ( 店舗コード, セットコード, セット名, 表示順, 表示FLG ) VALUES (");
        Value(row, store);
        Value(row, Quoted(field("セットコード")));
        Value(row, Quoted(field("セット名")));
        Value(row, Bare(field("表示順")));
        Value(row, Quoted(field("表示FLG")), true);
        row += QStringLiteral(" );");
      } else {
        // Only the non-key columns are assigned; the key stays in the WHERE.
        row = QStringLiteral("update セットマスタ set");
        Assign(row, QStringLiteral("セット名"), Quoted(field("セット名")));
        Assign(row, QStringLiteral("表示順"), Bare(field("表示順")));
        Assign(row, QStringLiteral("表示FLG"), Quoted(field("表示FLG")), true);
        row += condition;
      }
      f.Write(c.cnHead);
    }

    // Lines the store no longer has.
    db::Recordset headLines =
        f.Query(c.cnHead, QStringLiteral("SELECT * FROM セット構成マスタ where 店舗コード=") + store);
    for (; !headLines.Eof(); headLines.MoveNext(), c.ui->DoEvents()) {
      const QString code = Quoted(headLines.Fields(QStringLiteral("セットコード")));
      // 行No is rendered with Form::B in every lookup, delete and condition for the lines, so all
      // three match the same way.
      const QString lineNo = Bare(headLines.Fields(QStringLiteral("行No")));
      if (f.Query(c.cnLocal, QStringLiteral("SELECT * FROM セット構成マスタ where セットコード = ") + code +
                                 QStringLiteral(" and 行No = ") + lineNo)
              .RecordCount() > 0)
        continue;
      f.Exec(c.cnHead, QStringLiteral("delete FROM セット構成マスタ where 店舗コード = ") + store +
                           QStringLiteral(" and セットコード = ") + code + QStringLiteral(" and 行No = ") + lineNo);
    }

    // Every store line.
    db::Recordset lines = f.Query(c.cnLocal, QStringLiteral("SELECT * FROM セット構成マスタ"));
    for (; !lines.Eof(); lines.MoveNext(), c.ui->DoEvents()) {
      const auto field = [&lines](const char* n) -> const db::Value& { return lines.Fields(QString::fromUtf8(n)); };
      QString& row = f.Row();
      // Cleared before the lookup, so a failing lookup does not leave the previous row's statement
      // as the current one.
      row.clear();
      const QString condition = QStringLiteral(" where 店舗コード = ") + store + QStringLiteral(" and セットコード = ") +
                                Quoted(field("セットコード")) + QStringLiteral(" and 行No = ") + Bare(field("行No"));
      const bool found =
          f.Query(c.cnHead, QStringLiteral("SELECT * FROM セット構成マスタ") + condition).RecordCount() > 0;
      if (!found) {
        row = QStringLiteral("insert into セット構成マスタ ( 店舗コード, セットコード, 行No, 技術商品コード, セット単価, "
                             "セット数量 ) VALUES (");
        Value(row, store);
        Value(row, Quoted(field("セットコード")));
        Value(row, Bare(field("行No")));
        Value(row, Quoted(field("技術商品コード")));
        Value(row, Bare(field("セット単価")));
        Value(row, Bare(field("セット数量")), true);
        row += QStringLiteral(" );");
      } else {
        row = QStringLiteral("update セット構成マスタ set");
        Assign(row, QStringLiteral("セット単価"), Bare(field("セット単価")));
        Assign(row, QStringLiteral("セット数量"), Bare(field("セット数量")));
        Assign(row, QStringLiteral("技術商品コード"), Quoted(field("技術商品コード")), true);
        row += condition;
      }
      f.Write(c.cnHead);
    }

    // Every store set carries the time of this upload.
    if (stamp) {
      // Has no WHERE: every local set gets the same time from c.Now(), formatted by DateTimeText
      // and then quoted.
      f.Row() = QStringLiteral("update セットマスタ set WEB送信日 = ") + shell::sql::Quote(shell::sql::DateTimeText(c.Now()));
      f.Write(c.cnLocal);
    }
  });
}

// Unlike ItemSetMstGet, this upserts first and deletes afterwards.
bool PriWariMstGet(shell::Common& c) {
  Frame f(c, QStringLiteral("PriWariMstGet"));
  const QString store = shell::sql::Quote(c.StoreCode);
  // A head office without プリペイドマスタ_店舗 ends here with false before Run, and nothing is logged.
  if (!f.Probe(c.cnHead, QStringLiteral("SELECT * from プリペイドマスタ_店舗"))) return false;

  return f.Run([&] {
    // Every store product.
    db::Recordset plans = f.Query(c.cnLocal, QStringLiteral("SELECT * FROM プリペイドマスタ"));
    for (; !plans.Eof(); plans.MoveNext(), c.ui->DoEvents()) {
      const auto field = [&plans](const char* n) -> const db::Value& { return plans.Fields(QString::fromUtf8(n)); };
      const QString condition = QStringLiteral(" WHERE プリペイドコード = ") + Quoted(field("プリペイドコード")) +
                                QStringLiteral(" AND 店舗コード = ") + store;
      const bool found =
          f.Query(c.cnHead, QStringLiteral(" SELECT * FROM プリペイドマスタ_店舗") + condition).RecordCount() > 0;
      // The nineteen columns after 店舗コード and their values.
      const std::vector<std::pair<QString, std::function<QString()>>> cols = {
          {QStringLiteral("プリペイドコード"), [&] { return Quoted(field("プリペイドコード")); }},
          {QStringLiteral("プリペイド名"), [&] { return Escaped(field("プリペイド名")); }},
          {QStringLiteral("販売価格"), [&] { return Quoted(field("販売価格")); }},
          {QStringLiteral("プリペイド金額"), [&] { return Quoted(field("プリペイド金額")); }},
          {QStringLiteral("新規_FLG"), [&] { return NullOr(field("新規_FLG"), Form::A); }},
          {QStringLiteral("表示_FLG"), [&] { return NullOr(field("表示_FLG"), Form::A); }},
          {QStringLiteral("印刷_FLG"), [&] { return forms::Render(Form::F0, field("印刷_FLG")); }},
          {QStringLiteral("印字タイトル"), [&] { return NullOr(field("印字タイトル"), Form::S); }},
          {QStringLiteral("回数単価"), [&] { return NullOr(field("回数単価"), Form::A); }},
          {QStringLiteral("回数"), [&] { return NullOr(field("回数"), Form::A); }},
          {QStringLiteral("表示順"), [&] { return NullOr(field("表示順"), Form::B); }},
          {QStringLiteral("割引率"), [&] { return NullOr(field("割引率"), Form::B); }},
          {QStringLiteral("g1"), [&] { return NullOr(field("g1"), Form::A); }},
          {QStringLiteral("g2"), [&] { return NullOr(field("g2"), Form::A); }},
          {QStringLiteral("g3"), [&] { return NullOr(field("g3"), Form::A); }},
          {QStringLiteral("g4"), [&] { return NullOr(field("g4"), Form::A); }},
          {QStringLiteral("g5"), [&] { return NullOr(field("g5"), Form::A); }},
          {QStringLiteral("店販"), [&] { return NullOr(field("店販"), Form::A); }},
          {QStringLiteral("有効期限月数"), [&] { return Quoted(field("有効期限月数")); }},
      };
      QString& row = f.Row();
      if (!found) {
        row = QStringLiteral("insert into プリペイドマスタ_店舗 ( 店舗コード,");
        for (std::size_t i = 0; i < cols.size(); ++i)
          row += QLatin1Char(' ') + cols[i].first + (i + 1 < cols.size() ? QStringLiteral(",") : QString());
        row += QStringLiteral(" ) VALUES (");
        Value(row, store);
        // The value lambdas are called in list order while the statement is built, so each reads
        // the row the loop is on.
        for (std::size_t i = 0; i < cols.size(); ++i) Value(row, cols[i].second(), i + 1 == cols.size());
        row += QStringLiteral(" );");
      } else {
        // The update also assigns プリペイドコード, to the value already in its WHERE.
        row = QStringLiteral("update プリペイドマスタ_店舗 SET");
        for (std::size_t i = 0; i < cols.size(); ++i) Assign(row, cols[i].first, cols[i].second(), i + 1 == cols.size());
        row += condition + QStringLiteral(" ;");
      }
      f.Write(c.cnHead);
    }

    // Returning here ends the whole Run body, so both delete passes below are skipped as well.
    // Head products the store dropped then stay.
    if (!f.Probe(c.cnHead, QStringLiteral("SELECT * from プリペイドマスタ明細_店舗"))) {
      return;  // the lines are not kept at this head office
    }

    // Every store product line.
    db::Recordset lines = f.Query(c.cnLocal, QStringLiteral("SELECT * FROM プリペイドマスタ明細"));
    for (; !lines.Eof(); lines.MoveNext(), c.ui->DoEvents()) {
      const auto field = [&lines](const char* n) -> const db::Value& { return lines.Fields(QString::fromUtf8(n)); };
      QString& row = f.Row();
      // Cleared for the same reason as in the set lines: a failing lookup leaves no stale row
      // statement.
      row.clear();
      const QString condition = QStringLiteral(" WHERE プリペイドコード = ") + Quoted(field("プリペイドコード")) +
                                QStringLiteral(" AND 行No = ") + Bare(field("行No")) +
                                QStringLiteral(" AND 店舗コード = ") + store;
      const bool found =
          f.Query(c.cnHead, QStringLiteral(" SELECT * FROM プリペイドマスタ明細_店舗") + condition).RecordCount() > 0;
      if (!found) {
        row = QStringLiteral("insert into プリペイドマスタ明細_店舗 ( 店舗コード, プリペイドコード, 行No, 技術商品コード ) VALUES (");
        Value(row, store);
        Value(row, Quoted(field("プリペイドコード")));
        Value(row, Bare(field("行No")));
        Value(row, NullOr(field("技術商品コード"), Form::A), true);
        row += QStringLiteral(" );");
      } else {
        row = QStringLiteral("update プリペイドマスタ明細_店舗 SET");
        Assign(row, QStringLiteral("技術商品コード"), Quoted(field("技術商品コード")), true);
        row += condition + QStringLiteral(" ;");
      }
      f.Write(c.cnHead);
    }

    // Products the store no longer has (no yield in the delete passes).
    db::Recordset headPlans =
        f.Query(c.cnHead, QStringLiteral(" SELECT * FROM プリペイドマスタ_店舗 WHERE 店舗コード = ") + store);
    for (; !headPlans.Eof(); headPlans.MoveNext()) {
      const QString code = Quoted(headPlans.Fields(QStringLiteral("プリペイドコード")));
      // Only the code is selected, because the existence check needs just the count.
      if (f.Query(c.cnLocal, QStringLiteral("SELECT プリペイドコード FROM プリペイドマスタ Where プリペイドコード = ") + code)
              .RecordCount() > 0)
        continue;
      f.Exec(c.cnHead, QStringLiteral("Delete FROM プリペイドマスタ_店舗 WHERE 店舗コード = ") + store +
                           QStringLiteral(" AND プリペイドコード = ") + code);
    }

    // Product lines the store no longer has.
    db::Recordset headLines =
        f.Query(c.cnHead, QStringLiteral(" SELECT * FROM プリペイドマスタ明細_店舗 WHERE 店舗コード = ") + store);
    for (; !headLines.Eof(); headLines.MoveNext()) {
      const QString code = Quoted(headLines.Fields(QStringLiteral("プリペイドコード")));
      const QString lineNo = Bare(headLines.Fields(QStringLiteral("行No")));
      // A head line is kept when the store has the same プリペイドコード and 行No; otherwise only that one
      // line of this store is deleted.
      if (f.Query(c.cnLocal, QStringLiteral("SELECT プリペイドコード, 行No FROM プリペイドマスタ明細 Where プリペイドコード = ") +
                                 code + QStringLiteral(" AND 行No = ") + lineNo)
              .RecordCount() > 0)
        continue;
      f.Exec(c.cnHead, QStringLiteral("Delete FROM プリペイドマスタ明細_店舗 WHERE 店舗コード = ") + store +
                           QStringLiteral(" AND プリペイドコード = ") + code + QStringLiteral(" AND 行No = ") + lineNo);
    }
  });
}

}  // namespace masters
