#include "sales/sales_restores.h"

#include "platform/db/db_error.h"
#include "sales/detail/restore_support.h"
#include "sales/detail/slip_columns.h"
#include "shell/column_probe.h"
#include "shell/log.h"
#include "shell/personal_mask.h"
#include "shell/sql_literal.h"
#include "shell/statement_trail.h"
#include "shell/value_forms.h"

#include <array>
#include <exception>

namespace sales {

namespace {

// Where the store side of a probe runs.
enum class StoreProbe {
  StoreDb,         // the store connection, every row
  Local,           // the store database file, every row
  LocalCondition,  // the store database file, " Where 伝票コード = '1'"
};
// The head-office side of a probe.
enum class HeadProbe { None, Plain, Condition };

struct ProbeDef {
  short row;
  const char* columns;
  Record table;
  StoreProbe store;
  HeadProbe head;
  bool provisional;  // also probed by the provisional restore
};

constexpr ProbeDef kProbes[] = {
    {1, "指名担当者コード", Record::Slip, StoreProbe::StoreDb, HeadProbe::Plain, true},
    {2, "g1", Record::Slip, StoreProbe::StoreDb, HeadProbe::None, true},
    {3, "min(消費税)", Record::Line, StoreProbe::StoreDb, HeadProbe::None, true},
    {4, "プリ値引額計", Record::Slip, StoreProbe::StoreDb, HeadProbe::Plain, true},
    {5, "プリ値引額", Record::Line, StoreProbe::StoreDb, HeadProbe::Plain, true},
    {6, "付箋内容", Record::Slip, StoreProbe::Local, HeadProbe::Plain, true},
    {7, "請求先＿１", Record::Slip, StoreProbe::Local, HeadProbe::Plain, true},
    {8, "倍数", Record::Slip, StoreProbe::StoreDb, HeadProbe::Plain, true},
    {9, "元ポイント", Record::Slip, StoreProbe::StoreDb, HeadProbe::Plain, true},
    {10, "来店動機", Record::Slip, StoreProbe::LocalCondition, HeadProbe::Condition, true},
    {11, "販促品FLG", Record::Line, StoreProbe::LocalCondition, HeadProbe::Condition, true},
    {12, "赤伝票コード", Record::Slip, StoreProbe::LocalCondition, HeadProbe::Condition, true},
    {13, "優待カード1", Record::Slip, StoreProbe::LocalCondition, HeadProbe::Condition, true},
    {14, "カード種別_3", Record::Slip, StoreProbe::LocalCondition, HeadProbe::Condition, true},
    {15, "元伝票コード, 先伝票コード, 先伝票区分", Record::Slip, StoreProbe::StoreDb,
     HeadProbe::Plain, true},
    {16, "元伝票区分", Record::Slip, StoreProbe::StoreDb, HeadProbe::Plain, false},
    {17, "変更不可", Record::Line, StoreProbe::StoreDb, HeadProbe::Plain, true},
    {18, "自動精算無しFLG, 自動値引ポイント", Record::Line, StoreProbe::StoreDb,
     HeadProbe::Plain, true},
    {19, "値引額計_2", Record::Slip, StoreProbe::LocalCondition, HeadProbe::Condition, false},
};

const QString kNoSlip = QStringLiteral(" Where 伝票コード = '1'");
// The probe of the line tax, an aggregate over the store's lines.
constexpr short kAggregateRow = 3;

class SlipRestore {
 public:
  SlipRestore(shell::Common& c, const SlipTableNames& tables, bool provisional, QString tag, QString endLine)
      : c_(c),
        store_(c.StoreDb()),
        tables_(tables),
        provisional_(provisional),
        endLine_(std::move(endLine)),
        staff_([&c](const QString& code) { return shell::StaffCodeCnv2(c, code); }),
        trail_(c, std::move(tag)) {}

  // No value when the head office lacks a provisional table (the
  // provisional restore's gate).
  std::optional<int> Run(const QDate& date) {
    try {
      if (provisional_)
        for (const QString& table : {tables_.slip, tables_.line})
          if (!trail_.Probe(c_.cnHead, QStringLiteral("SELECT top 1 店舗コード FROM ") + table)) return std::nullopt;
      ProbeColumns();
      Restore(date);
    } catch (const std::exception&) {
      return trail_.Fail();
    }
    shell::LogSet(c_, endLine_, QStringLiteral("NO"));
    return 0;
  }

 private:
  const QString& TableOf(Record r) const { return r == Record::Slip ? tables_.slip : tables_.line; }

  void ProbeColumns() {
    for (const ProbeDef& p : kProbes) {
      if (provisional_ && !p.provisional) continue;
      const QString columns = QString::fromUtf8(p.columns);
      const QString& table = TableOf(p.table);
      const QString cond = p.store == StoreProbe::LocalCondition ? kNoSlip : QString();
      db::Connection& cn = p.store == StoreProbe::StoreDb ? store_ : c_.cnLocal;
      const QString storeProbe = QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") + table + cond;
      // The line tax is asked by an aggregate over every line: whatever
      // refuses it (a column missing or one that cannot be aggregated, a
      // line that cannot be read) switches the tax off.
      bool on = p.row == kAggregateRow ? cn.Probe(storeProbe) : trail_.Probe(cn, storeProbe);
      if (on && p.head != HeadProbe::None) {
        const QString headCond = p.head == HeadProbe::Condition ? kNoSlip : QString();
        on = trail_.Probe(c_.cnHead, QStringLiteral("SELECT top 1 ") + columns + QStringLiteral(" FROM ") + table +
                                         headCond);
      }
      switches_.Set(ProbeSwitch(p.row), on);
    }
    const bool quillor = c_.CompanyTag == QLatin1String("QUILLOR");
    switches_.Set(Switch::Quillor, quillor);
    // 性別 comes from the head office's own column when it keeps one.
    if (quillor)
      switches_.Set(Switch::QuillorSex,
                    trail_.Probe(c_.cnHead, QStringLiteral("SELECT top 1 性別 FROM ") + tables_.slip));
    switches_.Set(Switch::Prepaid, c_.Hensu90004 == QLatin1String("1"));
    switches_.Set(Switch::SetMenu, c_.Hensu90027 == QLatin1String("1"));
    switches_.Set(Switch::Terminal, c_.Hensu90028 == QLatin1String("1"));
  }

  // Whether the slip statement being built writes 決済PC名: asked of the
  // store's table for every slip.
  bool PayPcOn() {
    return switches_.On(Switch::Terminal) && trail_.ProbeColumn(store_, tables_.slip, QStringLiteral("決済PC名"));
  }

  void Restore(const QDate& date) {
    Switches withPc = switches_;
    withPc.Set(Switch::PayPc);
    const std::array<StatementPlan, 2> slipInsert{
        StatementPlan(Record::Slip, Statement::Insert, switches_, provisional_),
        StatementPlan(Record::Slip, Statement::Insert, withPc, provisional_)};
    const std::array<StatementPlan, 2> slipUpdate{
        StatementPlan(Record::Slip, Statement::Update, switches_, provisional_),
        StatementPlan(Record::Slip, Statement::Update, withPc, provisional_)};
    const StatementPlan lineInsert(Record::Line, Statement::Insert, switches_, provisional_);
    const StatementPlan lineUpdate(Record::Line, Statement::Update, switches_, provisional_);

    const QString store = shell::sql::Quote(c_.StoreCode);
    trail_.read = QStringLiteral("SELECT * FROM ") + tables_.slip +
                  QStringLiteral(" WHERE convert(char(10),売上日時,111) >= ") + shell::sql::QuoteDate(date) +
                  QStringLiteral(" AND 店舗コード = ") + store;
    db::Recordset slips = c_.cnHead.Execute(trail_.read);

    for (; !slips.Eof(); slips.MoveNext()) {
      const QString code = shell::sql::Quote(slips.Fields(QStringLiteral("伝票コード")));
      trail_.read = QStringLiteral("SELECT * FROM ") + tables_.line + QStringLiteral(" WHERE 伝票コード = ") + code +
                    QStringLiteral(" AND 店舗コード = ") + store;
      db::Recordset lines = c_.cnHead.Execute(trail_.read);
      if (lines.RecordCount() > 0) {
        trail_.read = QStringLiteral("SELECT * FROM ") + tables_.slip + QStringLiteral(" WHERE 伝票コード = ") + code;
        const bool found = store_.Execute(trail_.read).RecordCount() > 0;
        const int pc = PayPcOn() ? 1 : 0;
        Write(tables_.slip, found ? slipUpdate[pc] : slipInsert[pc], slips);

        // The count above read every line already; they are written from it.
        for (lines.MoveFirst(); !lines.Eof(); lines.MoveNext()) {
          trail_.read = QStringLiteral("SELECT * FROM ") + tables_.line + QStringLiteral(" WHERE 伝票コード = ") +
                        shell::sql::Quote(lines.Fields(QStringLiteral("伝票コード"))) + QStringLiteral(" AND 行No = ") +
                        shell::sql::Number(lines.Fields(QStringLiteral("行No")));
          const bool lineFound = store_.Execute(trail_.read).RecordCount() > 0;
          Write(tables_.line, lineFound ? lineUpdate : lineInsert, lines);
          c_.ui->DoEvents();
        }
      }
      c_.ui->DoEvents();
    }
  }

  void Write(const QString& table, const StatementPlan& plan, const db::Recordset& head) {
    trail_.write.clear();
    trail_.personal.Clear();
    AppendStatement(trail_.write, table, plan, head, staff_, &trail_.personal);
    store_.Execute(trail_.write);
  }

  shell::Common& c_;
  db::Connection& store_;
  const SlipTableNames tables_;
  const bool provisional_;
  const QString endLine_;
  shell::forms::StaffConverter staff_;
  Switches switches_;
  // read: the last query built (head-office read or store look-up); write:
  // the last write statement, as far as it was built; personal: of write
  shell::StatementTrail trail_;
};

}  // namespace

int UriDataCollect(shell::Common& c, const QDate& date) {
  SlipRestore restore(c, SalesTables(), false, QStringLiteral("(UriDataCollect):"),
                      QStringLiteral("　→売上関連の復元終了"));
  return restore.Run(date).value_or(0);
}

std::optional<int> UriDataCollect_Kari(shell::Common& c, const QDate& date) {
  // Head offices without the provisional tables have nothing to restore.
  SlipRestore restore(c, ProvisionalTables(), true, QStringLiteral("(UriDataCollect_Kari):"),
                      QStringLiteral("　→売上関連仮の復元終了"));
  return restore.Run(date);
}

}  // namespace sales
