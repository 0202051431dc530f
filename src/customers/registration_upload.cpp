/*
 * Uploads the store's 会員登録マスタ rows of one registration day whose WEB送信日 is still Null. For each
 * row it checks whether the head office already has the customer's code, builds an UPDATE or an
 * INSERT from the kColumns table (each column formed by Value according to its Reg kind), and runs
 * it on cnHead. It then sets the row's WEB送信日 on the store to today. Any exception ends the upload
 * through trail_.Fail(); rows stamped before it stay stamped.
 */
#include "customers/customers_senders.h"

#include "shell/app_error.h"
#include "shell/column_probe.h"
#include "shell/connections.h"
#include "shell/log.h"
#include "shell/sql_literal.h"
#include "shell/statement_trail.h"
#include "shell/value_forms.h"

#include <vector>

namespace customers {

namespace {

using shell::sql::Quote;

// How a column of a registration is written.
enum class Reg { Key, Day, Due, Number, Date, Staff };

// One entry of kColumns: the column name, used on both sides, and how its value is formed.
struct RegColumn {
  const char* name;
  Reg form;
};

// The columns in statement order (WEB送信日 stays in the store).
constexpr RegColumn kColumns[] = {
    {"顧客コード", Reg::Key},          {"登録日", Reg::Day},
    {"支払期日", Reg::Due},            {"入会金", Reg::Number},
    {"入会金支払日", Reg::Date},       {"登録料", Reg::Number},
    {"登録料支払日", Reg::Date},       {"月会費1", Reg::Number},
    {"月会費1_単価", Reg::Number},     {"月会費1_日数", Reg::Number},
    {"月会費1支払日", Reg::Date},      {"月会費2", Reg::Number},
    {"月会費2支払日", Reg::Date},      {"月会費3", Reg::Number},
    {"月会費3支払日", Reg::Date},      {"サウナスーツ", Reg::Number},
    {"サウナスーツ支払日", Reg::Date}, {"その他", Reg::Number},
    {"その他支払日", Reg::Date},       {"書類不備", Reg::Number},
    {"担当者コード", Reg::Staff},
};

// The bare SQL keyword for Null values.
const QString kNullText = QStringLiteral("NULL");

class RegistrationUpload {
 public:
  explicit RegistrationUpload(shell::Common& c)
      : c_(c), store_(c.StoreDb()), trail_(c, QStringLiteral("(KariMemMstCollect):"), shell::JoinSpaced) {}

  // Returns 0 also when no row matches; a failure returns whatever trail_.Fail() gives after
  // logging.
  std::int16_t Run(const QDate& day) {
    try {
      Upload(day);
    } catch (...) {
      return trail_.Fail();
    }
    return 0;
  }

 private:
  void Upload(const QDate& day) {
    const QString dayText = day.toString(QStringLiteral("yyyy/MM/dd"));
    trail_.read = QStringLiteral("SELECT * FROM 会員登録マスタ where WEB送信日 is null");
    // A server store compares 登録日 in convert style 111 text; otherwise the Jet form with
    // format/cdate and a Jet date literal is used.
    if (c_.StoreIsServer())
      trail_.read += QStringLiteral(" and convert(char(10),登録日,111) = ") + Quote(dayText);
    else
      trail_.read += QStringLiteral(" and cdate(format(登録日,\"yyyy/MM/dd\")) = ") + shell::sql::JetDate(day);
    db::Recordset rows = store_.Execute(trail_.read);
    for (; !rows.Eof(); rows.MoveNext()) {
      // Quoted once and reused in the look-up, the UPDATE condition and the stamp.
      const QString code = Quote(shell::forms::GeneralText(rows.Fields(QStringLiteral("顧客コード"))));
      trail_.read = QStringLiteral("select * FROM 会員登録マスタ WHERE 顧客コード=") + code;
      const bool known = c_.cnHead.Execute(trail_.read).RecordCount() >= 1;
      trail_.write = known ? Update(rows, code) : Insert(rows);
      // The head-office write runs before the stamp, so if it throws, the store row keeps a Null
      // WEB送信日 and is picked up again by a later run for that day.
      c_.cnHead.Execute(trail_.write);
      // trail_.read is reused for the store-side stamp, which records the upload date, not the
      // registration day.
      trail_.read = QStringLiteral("update 会員登録マスタ set WEB送信日 = ") +
                    Quote(c_.Now().date().toString(QStringLiteral("yyyy/MM/dd"))) +
                    QStringLiteral(" where 顧客コード = ") + code;
      store_.Execute(trail_.read);
      c_.ui->DoEvents();
    }
    rows.Close();
  }

  // The value as statement text.
  QString Value(const RegColumn& col, const db::Recordset& row) {
    const db::Value& v = row.Fields(QString::fromUtf8(col.name));
    switch (col.form) {
      case Reg::Key:
      // Key and day are always quoted, with no Null check.
      case Reg::Day: return Quote(shell::forms::GeneralText(v));
      // A due date the store left Null is sent as NULL, not as '' (which a
      // server reads as 1900/01/01).
      case Reg::Due: return v.IsNull() ? kNullText : Quote(shell::forms::GeneralText(v));
      // Numbers go in bare through shell::sql::Number; Null becomes NULL.
      case Reg::Number: return v.IsNull() ? kNullText : shell::sql::Number(v);
      case Reg::Date: return v.IsNull() ? kNullText : Quote(shell::forms::GeneralText(v));
      // The staff code is converted with StaffCodeCnv before quoting.
      case Reg::Staff: return v.IsNull() ? kNullText : Quote(shell::StaffCodeCnv(c_, shell::forms::GeneralText(v)));
    }
    // Reached only if col.form holds a value outside the cases above.
    return kNullText;
  }

  // Builds the name and value lists in kColumns order, with a comma after each item but the last;
  // with 21 columns each list has 20 commas.
  QString Insert(const db::Recordset& row) {
    QString names, values;
    const std::size_t n = std::size(kColumns);
    for (std::size_t i = 0; i < n; ++i) {
      const bool last = i + 1 == n;
      names += QStringLiteral("   ") + QString::fromUtf8(kColumns[i].name) + (last ? QString() : QStringLiteral(","));
      values += QLatin1Char(' ') + Value(kColumns[i], row) + (last ? QString() : QStringLiteral(","));
    }
    return QStringLiteral("insert into 会員登録マスタ (") + names + QStringLiteral(" ) VALUES (") + values +
           QStringLiteral(" );");
  }

  // Sets every column of kColumns, 顧客コード included (to its own value), and selects the row by that
  // code.
  QString Update(const db::Recordset& row, const QString& code) {
    QString out = QStringLiteral("Update  会員登録マスタ SET");
    const std::size_t n = std::size(kColumns);
    for (std::size_t i = 0; i < n; ++i) {
      const RegColumn& col = kColumns[i];
      // The first two items have one blank before them, the rest two.
      out += (i < 2 ? QStringLiteral(" ") : QStringLiteral("  ")) + QString::fromUtf8(col.name) + QStringLiteral(" =") +
             Value(col, row) + (i + 1 == n ? QString() : QStringLiteral(","));
    }
    return out + QStringLiteral("  where 顧客コード = ") + code;
  }

  shell::Common& c_;
  db::Connection& store_;
  shell::StatementTrail trail_;  // read: the last store-side or look-up statement; write: the last insert or update
};

}  // namespace

std::int16_t KariMemMstCollect(shell::Common& c, const QDate& day) {
  RegistrationUpload upload(c);
  return upload.Run(day);
}

}  // namespace customers
