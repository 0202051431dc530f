/*
 * Uploads a master table from the local database to the head-office connection inside one
 * transaction. Replace probes optional columns first, then deletes the target rows and rebuilds
 * each local row as an insert statement, which it writes. Frame keeps the last statement text in
 * table and the current insert in its row buffer, so that when Run catches an error it rolls back
 * and logs the failing statement with personal data masked. Delete calls Begin, so the transaction
 * opens at the deletion, and Run commits it only if the body returns without raising.
 */
#include "masters/detail/upload_frame.h"

#include "shell/app_error.h"
#include "shell/connections.h"
#include "shell/log.h"
#include "shell/personal_mask.h"
#include "shell/sql_literal.h"

#include <vector>

namespace masters {

namespace {

// The probe as run: a plain SELECT reads its first row only.
QString OneRow(const QString& text) {
  static const QString kSelect = QStringLiteral("SELECT ");
  if (!text.startsWith(kSelect, Qt::CaseInsensitive)) return text;
  // A text that already names a top count is left as given, so the probe never carries two top
  // clauses.
  if (text.mid(kSelect.size()).startsWith(QStringLiteral("top "), Qt::CaseInsensitive)) return text;
  // Example: "select x FROM t" becomes "SELECT top 1 x FROM t"; a text that is not a SELECT is run
  // unchanged.
  return kSelect + QStringLiteral("top 1 ") + text.mid(kSelect.size());
}

}  // namespace

Frame::Frame(shell::Common& c, QString name) : c_(c), name_(std::move(name)), tx_(c.cnHead) {}

bool Frame::Probe(db::Connection& cn, const QString& text) {
  // table holds the statement as given, while the statement run is the one-row form; LogFailure
  // names table when a later step fails.
  table = text;
  return cn.Probe(OneRow(text));
}

bool Frame::ProbeStore(db::Connection& cn, const QString& tableName, const QString& column) {
  return Probe(cn, QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") + tableName);
}

bool Frame::ProbeHead(const QString& tableName, const QString& column) {
  // This text already has top 1, so OneRow leaves it unchanged.
  return Probe(c_.cnHead, QStringLiteral("SELECT top 1 ") + column + QStringLiteral(" FROM ") + tableName);
}

db::Recordset Frame::Query(db::Connection& cn, const QString& text) {
  table = text;
  return cn.Execute(text);
}

void Frame::Exec(db::Connection& cn, const QString& text) {
  table = text;
  cn.Execute(text);
}

void Frame::Delete(const QString& text) {
  table = text;
  // The transaction opens before the deletion, so the deletion and every later insert are undone
  // together on failure.
  Begin();
  c_.cnHead.Execute(text);
}

void Frame::Begin() {
  // Begin does nothing while tx_ is active, so repeated calls share one transaction.
  if (!tx_.IsActive()) tx_.Begin();
}

void Frame::Commit() {
  if (tx_.IsActive()) tx_.Commit();
}

// The error that ended the upload is the one reported: the rollback's own
// error is not.
void Frame::Rollback() { tx_.Rollback(); }

void Frame::Write(db::Connection& cn) { cn.Execute(row_); }

bool Frame::Run(const std::function<void()>& body) {
  try {
    body();
    // Commit sits inside the try, so a refused commit also takes the failure path and is logged.
    Commit();
    // false means success; the caller reads true as a failed upload.
    return false;
  } catch (...) {
    const QString description = shell::CurrentErrorDescription();
    Rollback();
    LogFailure(description);
    return true;
  }
}

void Frame::LogFailure(const QString& description) {
  // The description passes through personal.Description, and then through HideSecrets when secrets
  // are set, before it is logged.
  QString text = personal.Description(description);
  if (!secrets.isEmpty()) text = shell::HideSecrets(text, secrets);
  // With no hideRow set, the row text is shown after the statement in table.
  const bool hide = hideRow && hideRow(row_);
  shell::LogHandler(c_, QLatin1Char('(') + name_ + QStringLiteral("):"), text,
                    table + (hide ? QString() : personal.Statement(row_)));
}

// --- the table-driven replace ----------------------------------------------

namespace {

QString Utf8(const char* text) { return QString::fromUtf8(text); }

}  // namespace

QString ColumnValue(const ColumnDef& col, const db::Recordset& rs) {
  // The local field is looked up by its store name when one is given, else by its head-office
  // name.
  const db::Value& v = rs.Fields(Utf8(col.store ? col.store : col.head));
  const bool empty = shell::forms::IsNullOrEmpty(v);
  // A rule is inserted into the statement as text as it stands: for Null, and with emptyToo for an
  // empty value as well; it is checked before the fallback.
  if (col.rule && (v.IsNull() || (col.emptyToo && empty))) return Utf8(col.rule);
  // With a fallback, an empty value is replaced by the fallback field rendered as form S, and a
  // Null fallback gives ''.
  if (col.fallback && empty) {
    const db::Value& other = rs.Fields(Utf8(col.fallback));
    return other.IsNull() ? QStringLiteral("''") : shell::forms::Render(Form::S, other);
  }
  // An escaped text without a rule of its own: Null gives the empty text.
  if (col.form == Form::S && v.IsNull()) return QStringLiteral("''");
  return shell::forms::Render(col.form, v);
}

void BuildInsert(QString& row, const QString& table, const std::vector<const ColumnDef*>& cols,
                 const db::Recordset& rs, const QString& close) {
  // Example: columns a and b give "insert into T ( a, b ) VALUES ( v1, v2" followed by close, such
  // as " );".
  row = QStringLiteral("insert into ") + table + QStringLiteral(" (");
  for (std::size_t i = 0; i < cols.size(); ++i)
    row += QLatin1Char(' ') + Utf8(cols[i]->head) + (i + 1 < cols.size() ? QStringLiteral(",") : QString());
  row += QStringLiteral(" ) VALUES (");
  for (std::size_t i = 0; i < cols.size(); ++i) {
    row += QLatin1Char(' ') + ColumnValue(*cols[i], rs);
    if (i + 1 < cols.size()) row += QLatin1Char(',');
  }
  row += close;
}

namespace {

bool GateOn(const shell::Common& c, short gate, const std::vector<bool>& probes) {
  switch (gate) {
    case Always: return true;
    case IfCardTerminal: return c.Hensu90028 == QLatin1String("1");
    case IfXedrun: return c.CompanyTag == QLatin1String("XEDRUN");
    // Any other gate is a 1-based probe number: true only when that probe succeeded; zero,
    // negative or out-of-range numbers give false.
    default: return gate > 0 && static_cast<std::size_t>(gate) < probes.size() && probes[gate];
  }
}

}  // namespace

bool Replace(shell::Common& c, const MasterDef& def, const QString& deleteCondition,
             const QString& selectCondition) {
  Frame f(c, Utf8(def.name));
  const QString table = Utf8(def.table);
  // Local rows are read from storeTable, which is the head table name unless the definition names
  // another.
  const QString storeTable = def.storeTable ? Utf8(def.storeTable) : table;

  // Probes, before anything is deleted; their outcome holds for every row.
  std::vector<bool> on(def.probes.size() + 1, false);
  // Probe i's outcome goes to on[i + 1], matching GateOn's 1-based numbers; on[0] stays false.
  for (std::size_t i = 0; i < def.probes.size(); ++i) {
    const ProbeDef& p = def.probes[i];
    const QString column = Utf8(p.column);
    const QString condition = p.condition ? Utf8(p.condition) : QString();
    bool ok = true;
    // A probe with a store side must run on that local database; with head set it must also run on
    // the head office, and both must succeed.
    if (p.store != StoreSide::None)
      ok = f.Probe(p.store == StoreSide::StoreDb ? c.StoreDb() : c.cnLocal,
                   QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") + storeTable + condition);
    if (p.head) {
      bool headOk = true;
      // headByStore narrows the head-office probe to this store's rows by appending a 店舗コード test
      // after condition.
      if (p.headByStore)
        headOk = f.Probe(c.cnHead, QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") + table +
                                   condition + QStringLiteral(" And 店舗コード = ") +
                                   shell::sql::Quote(c.StoreCode));
      else
        headOk = f.ProbeHead(table, column);
      ok = ok && headOk;
    }
    on[i + 1] = ok;
  }

  std::vector<const ColumnDef*> cols;
  // For store-scoped masters, a nullptr entry marks the 店舗コード column, whose value is the quoted
  // StoreCode.
  if (def.scope == Scope::Store) cols.push_back(nullptr);  // 店舗コード
  for (const ColumnDef& col : def.columns)
    if (GateOn(c, col.gate, on)) cols.push_back(&col);

  // The column list is fixed before the loop, so each row only appends its values to this head
  // text.
  QString head = QStringLiteral("insert into ") + table + QStringLiteral(" (");
  for (std::size_t i = 0; i < cols.size(); ++i)
    head += QLatin1Char(' ') + (cols[i] ? Utf8(cols[i]->head) : QStringLiteral("店舗コード")) +
            (i + 1 < cols.size() ? QStringLiteral(",") : QString());
  head += QStringLiteral(" ) VALUES (");
  const QString storeCode = shell::sql::Quote(c.StoreCode);

  bool lineWritten = false;
  const bool failed = f.Run([&] {
    QString del = QStringLiteral("DELETE FROM ") + table;
    // A caller's delete condition replaces the default; without one, a store-scoped master deletes
    // only this store's rows and any other master empties the table.
    if (!deleteCondition.isEmpty())
      del += deleteCondition;
    else if (def.scope == Scope::Store)
      del += QStringLiteral(" WHERE 店舗コード=") + storeCode;
    f.Delete(del);
    // Query leaves its select text in table, and Write does not change it, so a failed row is
    // logged after this select.
    db::Recordset rs = f.Query(c.cnLocal, QStringLiteral("SELECT * FROM ") + storeTable + selectCondition);
    for (; !rs.Eof(); rs.MoveNext(), c.ui->DoEvents()) {
      // row refers to the Frame's own buffer, so LogFailure sees the insert that failed.
      QString& row = f.Row();
      const auto build = [&] {
        row = head;
        for (std::size_t i = 0; i < cols.size(); ++i) {
          row += QLatin1Char(' ') + (cols[i] ? ColumnValue(*cols[i], rs) : storeCode);
          if (i + 1 < cols.size()) row += QLatin1Char(',');
        }
        row += QStringLiteral(" );");
        f.Write(c.cnHead);
      };
      // Without resume, the first row error leaves the body and Run rolls back the whole upload.
      if (!def.resume) {
        build();
        continue;
      }
      try {
        build();
      } catch (...) {
        // A refused row is logged and passed over; the others go on. When
        // the head office has ended the transaction with the error (a
        // deadlock, an error that aborts it), the delete and the rows before
        // are undone: the upload stops on the failure path, instead of
        // writing the later rows on top of the old ones.
        if (!f.TransactionOpen()) throw;
        f.LogFailure(shell::CurrentErrorDescription());
        // lineWritten makes Replace report failure although the remaining rows were committed.
        lineWritten = true;
      }
    }
  });
  return failed || lineWritten;
}

}  // namespace masters
