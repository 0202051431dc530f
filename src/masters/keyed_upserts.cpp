// Masters written row by row by key: each store row looked up at the head
// office, inserted when missing and updated otherwise; nothing is deleted.

#include "masters/masters_senders.h"
#include "masters/detail/upload_frame.h"
#include "shell/column_probe.h"
#include "shell/sql_literal.h"

namespace masters {

namespace {

namespace forms = shell::forms;

// Left unquoted, so a blank value turns into the SQL keyword Null. The helpers below use it as
// their default replacement.
const QString kNullWord = QStringLiteral("Null");

// Quoted text; the given word for a blank (Null or empty) value.
QString QuotedOr(const db::Value& v, const QString& word = kNullWord) {
  // The replacement goes in exactly as given. A quoted default, such as the '0' that YoyaGiMstGet
  // passes for 表示FLG, must carry its own quotes.
  return forms::IsNullOrEmpty(v) ? word : forms::Render(Form::A, v);
}
// Quoted text; the given word for a Null value (an empty text stays '').
QString QuotedOrNull(const db::Value& v, const QString& word = kNullWord) {
  // YoyaGiMstGet uses this on insert but QuotedOr on update for 分類区分 and 分数. So an empty value is
  // rendered on insert, while an update writes Null for it.
  return v.IsNull() ? word : forms::Render(Form::A, v);
}
// A bare number; 999 for a blank value.
QString OrderOr999(const db::Value& v) {
  // Both the insert and the update path of GoodsUpsert go through this, so a blank 表示順 becomes 999
  // for new and existing rows alike.
  return forms::IsNullOrEmpty(v) ? QStringLiteral("999") : forms::Render(Form::B, v);
}

// Appends " name = value," (the last without the comma).
void Assign(QString& out, const char* name, const QString& value, bool last = false) {
  // Example: Assign(row, "表示順", "5") appends " 表示順 = 5,". Passing last drops the comma, so a Where
  // condition can follow straight after the final assignment.
  out += QLatin1Char(' ') + QString::fromUtf8(name) + QStringLiteral(" = ") + value;
  if (!last) out += QLatin1Char(',');
}

// Appends " value," (the last without the comma).
void Value(QString& out, const QString& value, bool last = false) {
  out += QLatin1Char(' ') + value;
  if (!last) out += QLatin1Char(',');
}

// The maker and brand uploads: the same rules, one key column more for brands.
bool GoodsUpsert(shell::Common& c, const char* name, const QString& table, bool brand) {
  // If either 表示順 check fails, on the store side or the head side, the function returns false
  // before any row is read. Otherwise it returns whatever f.Run reports.
  Frame f(c, QString::fromUtf8(name));
  if (!f.ProbeStore(c.cnLocal, table, QStringLiteral("表示順")) || !f.ProbeHead(table, QStringLiteral("表示順")))
    return false;
  const QString nameColumn = brand ? QStringLiteral("ブランド名") : QStringLiteral("メーカー名");
  return f.Run([&] {
    // The same text serves twice: as the store query, and with a key condition appended as the
    // head lookup, e.g. SELECT * FROM 商品ブランドマスタ Where メーカーコード = … And ブランドコード = ….
    const QString select = QStringLiteral("SELECT * FROM ") + table;
    db::Recordset rs = f.Query(c.cnLocal, select);
    for (; !rs.Eof(); rs.MoveNext(), c.ui->DoEvents()) {
      const auto field = [&rs](const QString& n) -> const db::Value& { return rs.Fields(n); };
      // Built once and used both for the head lookup and as the update's Where clause, so the
      // update addresses the same key the lookup counted.
      QString condition = QStringLiteral(" Where メーカーコード = ") +
                          forms::Render(Form::A, field(QStringLiteral("メーカーコード")));
      if (brand)
        condition += QStringLiteral(" And ブランドコード = ") +
                     forms::Render(Form::A, field(QStringLiteral("ブランドコード")));
      const bool found = f.Query(c.cnHead, select + condition).RecordCount() > 0;
      // Row() returns a reference to text held in f. Both paths overwrite it whole, and it must be
      // complete before f.Write(c.cnHead) below.
      QString& row = f.Row();
      if (!found) {
        // For brands the list reads ( メーカーコード, ブランドコード, ブランド名, 表示順, FLG). The Value calls below
        // keep that order, adding the brand code only when brand is set.
        row = QStringLiteral("insert into ") + table + QStringLiteral("( メーカーコード,") +
              (brand ? QStringLiteral(" ブランドコード,") : QString()) + QLatin1Char(' ') + nameColumn +
              QStringLiteral(", 表示順, FLG) Values(");
        Value(row, forms::Render(Form::A, field(QStringLiteral("メーカーコード"))));
        if (brand) Value(row, forms::Render(Form::A, field(QStringLiteral("ブランドコード"))));
        Value(row, QuotedOr(field(nameColumn)));
        Value(row, OrderOr999(field(QStringLiteral("表示順"))));
        Value(row, QuotedOr(field(QStringLiteral("FLG"))), true);
        row += QLatin1Char(')');
      } else {
        row = QStringLiteral("Update ") + table + QStringLiteral(" Set");
        // Built by hand because Assign takes its column name as const char*, while nameColumn is a
        // QString chosen at run time.
        row += QLatin1Char(' ') + nameColumn + QStringLiteral(" = ") + QuotedOr(field(nameColumn)) + QLatin1Char(',');
        Assign(row, "表示順", OrderOr999(field(QStringLiteral("表示順"))));
        Assign(row, "FLG", QuotedOr(field(QStringLiteral("FLG"))), true);
        row += condition;
      }
      f.Write(c.cnHead);
    }
  });
}

}  // namespace

bool ShoMakerMstGet(shell::Common& c) {
  return GoodsUpsert(c, "ShoMakerMstGet", QStringLiteral("商品メーカーマスタ"), false);
}

bool ShoBrandMstGet(shell::Common& c) {
  return GoodsUpsert(c, "ShoBrandMstGet", QStringLiteral("商品ブランドマスタ"), true);
}

// Each store staff row is matched at the head office by 社員番号 alone, with no store code in the key.
// No column probes run before reading.
bool StaffMstGet(shell::Common& c) {
  Frame f(c, QStringLiteral("StaffMstGet"));
  return f.Run([&] {
    db::Recordset rs = f.Query(c.cnLocal, QStringLiteral("SELECT * FROM 従業者マスタ"));
    for (; !rs.Eof(); rs.MoveNext(), c.ui->DoEvents()) {
      const auto field = [&rs](const char* n) -> const db::Value& { return rs.Fields(QString::fromUtf8(n)); };
      const db::Value& number = field("社員番号");
      // Only a Null 社員番号 is skipped; an empty one still goes on to the lookup and the write.
      if (number.IsNull()) continue;
      const QString key = QStringLiteral(" WHERE 社員番号 = ") + forms::Render(Form::A, number);
      const bool found =
          f.Query(c.cnHead, QStringLiteral(" SELECT * FROM 従業者マスタ") + key + QStringLiteral(" ;")).RecordCount() > 0;
      // The names and the birth date, each as its literal, for the failure line.
      const auto personal = [&f](const char* column, const QString& literal) {
        f.personal.AddColumn(QString::fromUtf8(column), literal);
        return literal;
      };
      // Cleared before the row's statement is built, so f.personal holds only the current row's
      // columns when f.Write runs.
      f.personal.Clear();
      QString& row = f.Row();
      if (!found) {
        // A new staff row gets 店舗コード NULL. Only the update path sets it to the store's code, so
        // the code arrives when a later run finds the row.
        row = QStringLiteral("insert into 従業者マスタ ( 店舗コード, 従業者名, 従業者カナ名, 呼名, 誕生日, 予約表示, "
                             "スタッフ区分, 部門コード, 社員番号 ) VALUES ( NULL,");
        Value(row, personal("従業者名", forms::Render(Form::A, field("従業者名"))));
        Value(row, personal("従業者カナ名", forms::Render(Form::A, field("従業者カナ名"))));
        Value(row, personal("呼名", forms::Render(Form::A, field("呼名"))));
        Value(row, personal("誕生日", QuotedOrNull(field("誕生日"))));
        // The store column 予約 fills the head column 予約表示. 部門コード is sent on insert but is absent
        // from the update below.
        Value(row, forms::Render(Form::A, field("予約")));
        Value(row, QuotedOr(field("スタッフ区分")));
        Value(row, QuotedOr(field("部門コード")));
        Value(row, forms::Render(Form::A, number), true);
        row += QStringLiteral(" );");
      } else {
        row = QStringLiteral("UPDATE 従業者マスタ SET");
        Assign(row, "店舗コード", shell::sql::Quote(c.StoreCode));
        Assign(row, "従業者名", personal("従業者名", forms::Render(Form::A, field("従業者名"))));
        Assign(row, "従業者カナ名", personal("従業者カナ名", forms::Render(Form::A, field("従業者カナ名"))));
        Assign(row, "呼名", personal("呼名", forms::Render(Form::A, field("呼名"))));
        Assign(row, "誕生日", personal("誕生日", QuotedOrNull(field("誕生日"))));
        Assign(row, "スタッフ区分", QuotedOr(field("スタッフ区分")));
        // On update, a blank 予約 becomes Null through QuotedOr, whereas the insert above renders it
        // as it is.
        Assign(row, "予約表示", QuotedOr(field("予約")), true);
        row += key + QStringLiteral(" ;");
      }
      f.Write(c.cnHead);
    }
  });
}

// Rows are keyed by the store's code plus 技術商品コード, so each store has its own rows at the head
// office.
bool YoyaGiMstGet(shell::Common& c) {
  Frame f(c, QStringLiteral("YoyaGiMstGet"));
  const QString table = QStringLiteral("予約技術商品マスタ");
  // The display and web flags are written when both sides have them, the
  // staff group (社員番号 and レッスンFLG) when the store has its staff list
  // and the head office 社員番号.
  const bool shown = f.ProbeStore(c.cnLocal, table, QStringLiteral("表示FLG")) &&
                     f.ProbeHead(table, QStringLiteral("表示FLG"));
  // The store column WEB使用FLG is paired with the head column WEB予約FLG. With &&, the head check
  // runs only after the store check passes.
  const bool web = f.ProbeStore(c.cnLocal, table, QStringLiteral("WEB使用FLG")) &&
                   f.ProbeHead(table, QStringLiteral("WEB予約FLG"));
  const bool staff = f.ProbeStore(c.cnLocal, table, QStringLiteral("従業者コード")) &&
                     f.ProbeHead(table, QStringLiteral("社員番号"));
  const QString store = shell::sql::Quote(c.StoreCode);

  // The store's staff list as head-office staff numbers, item by item.
  const auto translate = [&c](const db::Value& list) -> QString {
    QStringList out;
    for (const QString& item : forms::GeneralText(list).split(QLatin1Char(',')))
      out << shell::StaffCodeCnv(c, item);
    return out.join(QLatin1Char(','));
  };

  return f.Run([&] {
    db::Recordset rs = f.Query(c.cnLocal, QStringLiteral(" SELECT * FROM 予約技術商品マスタ ;"));
    for (; !rs.Eof(); rs.MoveNext(), c.ui->DoEvents()) {
      const auto field = [&rs](const char* n) -> const db::Value& { return rs.Fields(QString::fromUtf8(n)); };
      const QString condition = QStringLiteral(" Where 店舗コード = ") + store +
                                QStringLiteral(" And 技術商品コード = ") +
                                forms::Render(Form::A, field("技術商品コード"));
      const bool found =
          f.Query(c.cnHead, QStringLiteral(" SELECT * FROM 予約技術商品マスタ") + condition).RecordCount() > 0;
      const auto staffList = [&]() -> QString {
        const db::Value& list = field("従業者コード");
        return forms::IsNullOrEmpty(list) ? kNullWord : shell::sql::Quote(translate(list));
      };
      QString& row = f.Row();
      if (!found) {
        // Optional columns are appended under the same shown, web and staff flags as their values
        // below, which keeps the two lists aligned. Changing one condition means changing both.
        row = QStringLiteral("insert into 予約技術商品マスタ ( 店舗コード, 技術商品コード, 技術商品名, 分類区分, 略称, 分数,");
        if (shown) row += QStringLiteral(" 表示FLG,");
        if (web) row += QStringLiteral(" WEB予約FLG,");
        if (staff) row += QStringLiteral(" 社員番号, レッスンFLG,");
        row += QStringLiteral(" 枠数 ) VALUES (");
        Value(row, store);
        Value(row, forms::Render(Form::A, field("技術商品コード")));
        Value(row, forms::Render(Form::A, field("技術商品名")));
        Value(row, QuotedOrNull(field("分類区分")));
        Value(row, forms::Render(Form::A, field("略称")));
        Value(row, QuotedOrNull(field("分数")));
        // On insert a Null 表示FLG becomes '0' while an empty one is rendered. The update below
        // turns both Null and empty into '0'.
        if (shown) Value(row, QuotedOrNull(field("表示FLG"), QStringLiteral("'0'")));
        if (web) Value(row, QuotedOrNull(field("WEB使用FLG")));
        if (staff) {
          Value(row, staffList());
          Value(row, QuotedOr(field("レッスンFLG")));
        }
        // 枠数 closes the insert list with no blank handling, whereas the update below writes Null
        // for a blank 枠数.
        Value(row, forms::Render(Form::A, field("枠数")), true);
        row += QStringLiteral(" );");
      } else {
        row = QStringLiteral("Update 予約技術商品マスタ Set");
        Assign(row, "技術商品名", QuotedOr(field("技術商品名")));
        Assign(row, "分類区分", QuotedOr(field("分類区分")));
        Assign(row, "略称", QuotedOr(field("略称")));
        Assign(row, "分数", QuotedOr(field("分数")));
        if (shown) Assign(row, "表示FLG", QuotedOr(field("表示FLG"), QStringLiteral("'0'")));
        if (web) Assign(row, "WEB予約FLG", QuotedOr(field("WEB使用FLG")));
        if (staff) {
          Assign(row, "社員番号", staffList());
          Assign(row, "レッスンFLG", QuotedOr(field("レッスンFLG")));
        }
        Assign(row, "枠数", QuotedOr(field("枠数")), true);
        row += condition;
      }
      f.Write(c.cnHead);
    }
  });
}

// Only store sales rows whose プリ値引額計 is above zero are read. A slip with no head-office row is
// skipped, and nothing is ever inserted.
bool PriNebikiGakuGet(shell::Common& c) {
  Frame f(c, QStringLiteral("PriNebikiGakuGet"));
  const QString store = shell::sql::Quote(c.StoreCode);
  return f.Run([&] {
    db::Recordset rs = f.Query(c.cnLocal, QStringLiteral(" SELECT * FROM 売上テーブル Where プリ値引額計 > 0"));
    for (; !rs.Eof(); rs.MoveNext(), c.ui->DoEvents()) {
      const QString condition = QStringLiteral(" Where 店舗コード = ") + store + QStringLiteral(" And 伝票コード = ") +
                                forms::Render(Form::A, rs.Fields(QStringLiteral("伝票コード")));
      if (f.Query(c.cnHead, QStringLiteral(" SELECT * FROM 売上テーブル") + condition).RecordCount() < 1) continue;
      QString& row = f.Row();
      row = QStringLiteral("Update 売上テーブル Set プリ値引額計 = ");
      // Only プリ値引額計 is rewritten. The slip is addressed by store code and 伝票コード through the same
      // condition the lookup used.
      row += forms::Render(Form::B, rs.Fields(QStringLiteral("プリ値引額計"))) + condition;
      f.Write(c.cnHead);
    }
  });
}

}  // namespace masters
