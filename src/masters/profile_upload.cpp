// The store's profile, point rates and rewrite pattern, and its variables.

#include "masters/masters_senders.h"
#include "masters/detail/upload_frame.h"
#include "shell/connections.h"
#include "shell/sql_literal.h"

namespace masters {

namespace {

namespace forms = shell::forms;

// Appends a space and the value, then a comma unless it is the last entry, so the final call
// passes last = true and no comma comes before the closing ")". For example, Value(row, "1") then
// Value(row, "'5'", true) appends " 1, '5'".
void Value(QString& out, const QString& value, bool last = false) {
  out += QLatin1Char(' ') + value;
  if (!last) out += QLatin1Char(',');
}

// Builds one SET assignment in the same way: Assign(row, "坪数", "1") appends " 坪数 = 1," and the
// last assignment drops the comma so that " where" can follow directly.
void Assign(QString& out, const QString& name, const QString& value, bool last = false) {
  out += QLatin1Char(' ') + name + QStringLiteral(" = ") + value;
  if (!last) out += QLatin1Char(',');
}

// The ten point-rate settings of 管理テーブル: a blank gives NULL; the numbers
// are written bare, ポイント丸め区分 quoted.
const char* const kPointColumns[] = {
    "ポイントレート",          "店販ポイント単価",           "ポイントレート_カード",    "店販ポイント単価_カード",
    "ポイント割増係数",        "ポイント丸め区分",           "追加ポイント_来店期間_0", "追加ポイント_来店期間_日数_0",
    "追加ポイント_来店期間_1", "追加ポイント_来店期間_日数_1",
};

// IsNullOrEmpty sends both Null and empty text to the NULL literal, so a blank setting never
// reaches a numeric column as ''. Only ポイント丸め区分 is rendered with a different form from the other
// nine columns.
QString PointValue(const QString& column, const db::Value& v) {
  if (forms::IsNullOrEmpty(v)) return QStringLiteral("NULL");
  return forms::Render(column == QStringLiteral("ポイント丸め区分") ? Form::A : Form::B, v);
}

// Null gives NULL, anything else (the empty text too) quoted.
QString NullOrQuoted(const db::Value& v) { return forms::Render(Form::T, v); }

}  // namespace

// Chooses insert or update by whether 店舗マスタ already has this store's row. Only the current (first)
// row of the local 管理テーブル is read.
bool KanriMstGet(shell::Common& c) {
  Frame f(c, QStringLiteral("KanriMstGet"));
  const QString store = shell::sql::Quote(c.StoreCode);
  return f.Run([&] {
    const bool found =
        f.Query(c.cnHead, QStringLiteral(" SELECT * FROM 店舗マスタ WHERE 店舗コード=") + store + QStringLiteral(" ;"))
            .RecordCount() > 0;
    db::Recordset rs = f.Query(c.cnLocal, QStringLiteral(" SELECT * FROM 管理テーブル ;"));
    const auto field = [&rs](const QString& n) -> const db::Value& { return rs.Fields(n); };
    // The point-rate columns are written only when the head database name contains this text;
    // otherwise they are neither inserted nor updated.
    const bool points = c.HeadDbName.contains(QStringLiteral("ベリサント本社"));

    // The profile columns with their store source and whether Null gives NULL.
    struct Col {
      const char* head;
      const char* store;
      bool nullable;
    };
    static constexpr Col kFront[] = {
        {"店舗名", "会員名", false},   {"決算月", "決算月", false},     {"市外局番", "市外局番", false},
        {"丸め区分", "丸め区分", false}, {"開店時間", "開店時間", false}, {"電話番号", "電話番号", false},
        {"FAX番号", "FAX番号", true},   {"郵便番号", "郵便番号", true},   {"住所1", "住所1", true},
        {"住所2", "住所2", true},       {"勤怠締日", "勤怠締日", false}, {"売上締日", "売上締日", false},
        {"顧客コード開始", "顧客コード開始", true}, {"顧客コード終了", "顧客コード終了", true},
    };
    const auto front = [&](const Col& col) {
      const db::Value& v = field(QString::fromUtf8(col.store));
      return col.nullable ? NullOrQuoted(v) : forms::Render(Form::A, v);
    };
    const QString rounding = QStringLiteral("端数処理区分");

    // f.Row() is held by reference, so the text built here becomes the frame's current row
    // statement, which Write(c.cnHead) below runs.
    QString& row = f.Row();
    if (!found) {
      row = QStringLiteral("insert into 店舗マスタ (");
      for (const Col& col : kFront) row += QLatin1Char(' ') + QString::fromUtf8(col.head) + QLatin1Char(',');
      // These four names have no field source; their values are the constants 1, 1, 60 and the
      // 端数処理区分 field, appended in this same order at the lines below. Inserting a column here
      // needs a matching Value call at the same position.
      row += QStringLiteral(" 坪数, セット数, 再来店日数, 端数処理区分,");
      if (points)
        for (const char* p : kPointColumns) row += QLatin1Char(' ') + QString::fromUtf8(p) + QLatin1Char(',');
      // 店舗コード comes last in both lists so that its Value call can close the list without a comma.
      row += QStringLiteral(" 店舗コード ) VALUES (");
      for (const Col& col : kFront) Value(row, front(col));
      Value(row, QStringLiteral("1"));
      Value(row, QStringLiteral("1"));
      Value(row, QStringLiteral("60"));
      Value(row, NullOrQuoted(field(rounding)));
      if (points)
        for (const char* p : kPointColumns) Value(row, PointValue(QString::fromUtf8(p), field(QString::fromUtf8(p))));
      Value(row, store, true);
      row += QStringLiteral(" );");
    } else {
      // The update path leaves 坪数, セット数 and 再来店日数 untouched, so those constants are set only when
      // the row is first created.
      row = QStringLiteral("update 店舗マスタ set");
      for (const Col& col : kFront) Assign(row, QString::fromUtf8(col.head), front(col));
      if (points)
        for (const char* p : kPointColumns)
          Assign(row, QString::fromUtf8(p), PointValue(QString::fromUtf8(p), field(QString::fromUtf8(p))));
      // 端数処理区分 is the only assignment marked last, so every column before it, the point columns
      // included, keeps its comma.
      Assign(row, rounding, NullOrQuoted(field(rounding)), true);
      row += QStringLiteral(" where 店舗コード = ") + store;
    }
    f.Write(c.cnHead);
  });
}

// The delete runs before the local read, so a missing settings row is handled by rolling that
// delete back rather than by skipping it.
bool PointrateGet(shell::Common& c) {
  Frame f(c, QStringLiteral("PointrateGet"));
  const QString store = shell::sql::Quote(c.StoreCode);
  return f.Run([&] {
    f.Delete(QStringLiteral("Delete FROM 店舗ポイントレートテーブル WHERE 店舗コード=") + store);
    db::Recordset rs = f.Query(c.cnLocal, QStringLiteral(" SELECT * FROM 管理テーブル ;"));
    if (rs.Eof()) {
      // No settings row: the store's point rates stay as they were.
      f.Rollback();
      return;
    }
    QString& row = f.Row();
    row = QStringLiteral("insert into 店舗ポイントレートテーブル ( 店舗コード,");
    // Puts commas between the ten names but not after the tenth, since ") VALUES (" follows.
    for (std::size_t i = 0; i < std::size(kPointColumns); ++i)
      row += QLatin1Char(' ') + QString::fromUtf8(kPointColumns[i]) +
             (i + 1 < std::size(kPointColumns) ? QStringLiteral(",") : QString());
    row += QStringLiteral(" ) VALUES (");
    // The store code goes first to match the column list, which starts with 店舗コード.
    Value(row, store);
    for (std::size_t i = 0; i < std::size(kPointColumns); ++i) {
      const QString name = QString::fromUtf8(kPointColumns[i]);
      Value(row, PointValue(name, rs.Fields(name)), i + 1 == std::size(kPointColumns));
    }
    row += QStringLiteral(" );");
    f.Write(c.cnHead);
  });
}

bool RiraitoGet(shell::Common& c) {
  Frame f(c, QStringLiteral("RiraitoGet"));
  // MdbConnect3 is called outside Run, so its own failure does not reach this function's error
  // line.
  shell::MdbConnect3(c);  // a failure is logged there; the read below then fails
  const bool failed = f.Run([&] {
    // Only the first PATERN row is used; an empty table returns without writing anything.
    db::Recordset rs = f.Query(c.cnRewrite, QStringLiteral("SELECT [PATERN] FROM rewrite_kanri_TBL"));
    if (rs.Eof()) return;
    QString& row = f.Row();
    row = QStringLiteral("update 店舗マスタ SET [PATERN] = ") + forms::Render(Form::A, rs.Fields(QStringLiteral("PATERN"))) +
          QStringLiteral(" WHERE 店舗コード=") + shell::sql::Quote(c.StoreCode);
    f.Write(c.cnHead);
  });
  // The rewrite connection is closed after Run whatever its outcome, and only when State() reports
  // 1. An exception while closing is swallowed so that Run's result is still returned.
  try {
    if (c.cnRewrite.State() == 1) c.cnRewrite.Close();
  } catch (...) {
  }
  return failed;
}

bool HensuGet(shell::Common& c) {
  Frame f(c, QStringLiteral("HensuGet"));
  // Probed before Run, so a head office without 更新日 simply gets statements that omit that column.
  const bool stamp = f.ProbeHead(QStringLiteral("変数テーブル"), QStringLiteral("更新日"));
  const QString store = shell::sql::Quote(c.StoreCode);
  return f.Run([&] {
    db::Recordset rs =
        f.Query(c.cnLocal, QStringLiteral("SELECT * FROM 変数テーブル where 会員番号 = ") + store);
    for (; !rs.Eof(); rs.MoveNext(), c.ui->DoEvents()) {
      const auto quoted = [&rs](const char* n) { return forms::Render(Form::A, rs.Fields(QString::fromUtf8(n))); };
      // The same condition serves both the existence lookup and the update's WHERE, so both
      // address the same head row.
      const QString condition =
          QStringLiteral(" WHERE 店舗コード=") + store + QStringLiteral(" and コード=") + quoted("コード");
      const bool found =
          f.Query(c.cnHead, QStringLiteral("SELECT * FROM 変数テーブル") + condition).RecordCount() > 0;
      QString& row = f.Row();
      if (!found) {
        row = QStringLiteral("insert into 変数テーブル ( 店舗コード, コード, 変数, 備考,") +
              (stamp ? QStringLiteral(" 更新日,") : QString()) + QStringLiteral(" 店舗名 ) VALUES (");
        Value(row, store);
        Value(row, quoted("コード"));
        Value(row, quoted("変数"));
        Value(row, quoted("備考"));
        if (stamp) Value(row, QStringLiteral("getdate()"));
        Value(row, quoted("店舗名"), true);
        row += QStringLiteral(" );");
      } else {
        // The update also rewrites 店舗コード and コード to the values already in its WHERE, so the key
        // stays unchanged.
        row = QStringLiteral("update 変数テーブル SET 店舗コード=") + store + QLatin1Char(',');
        row += QStringLiteral(" コード=") + quoted("コード") + QLatin1Char(',');
        row += QStringLiteral(" 変数=") + quoted("変数") + QLatin1Char(',');
        row += QStringLiteral(" 備考=") + quoted("備考") + QLatin1Char(',');
        if (stamp) row += QStringLiteral(" 更新日 = getdate(),");
        row += QStringLiteral(" 店舗名=") + quoted("店舗名");
        row += condition + QStringLiteral(" ;");
      }
      f.Write(c.cnHead);
    }
  });
}

}  // namespace masters
