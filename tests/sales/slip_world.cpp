#include "sales/slip_world.h"

#include "sales/slip_restore.h"

#include <QStringList>

namespace tpt::sales {

QString Lit(const QString& text) { return QLatin1Char('\'') + text + QLatin1Char('\''); }
QString Lit(const char* text) { return Lit(QString::fromUtf8(text)); }

QString Code(int n) { return QStringLiteral("20240401%1").arg(n, 4, 10, QLatin1Char('0')); }

SlipWorld::SlipWorld(StoreKind kind, bool provisional) : kind_(kind), provisional_(provisional) {
  env.SetNow(QDateTime(kRunDay, QTime(10, 0)));
  env.CreateStoreFile();
  env.CreateHead();
  env.OpenLocal();
  env.OpenHead();
  c().StoreCode = kStoreCode;
  if (kind == StoreKind::Server) {
    CreateServerDatabase(env.ServerFolder(), QStringLiteral("STORE"), QStringLiteral("store"));
    c().cnStore.Open(ServerConnectionString(env.ServerFolder(), QStringLiteral("STORE")));
    c().StoreSqlAddress = env.ServerAddress();
    server = env.OpenServer(QStringLiteral("STORE"));
  }
  head = env.OpenServer(QStringLiteral("TESTHQ"));
  file = env.OpenStoreFile();
  // The store's staff: the head office's E01 is the store's S01.
  Store().Execute(QStringLiteral(
      "insert into 従業者マスタ (従業者コード, 従業者名, 社員番号) values ('S01', 'Hanako', 'E01')"));
}

db::Connection& SlipWorld::Store() { return kind_ == StoreKind::Server ? server : file; }

QString SlipWorld::Slips() const {
  return provisional_ ? QStringLiteral("売上テーブル_仮") : QStringLiteral("売上テーブル");
}
QString SlipWorld::Lines() const {
  return provisional_ ? QStringLiteral("売上明細テーブル_仮") : QStringLiteral("売上明細テーブル");
}

void SlipWorld::Insert(db::Connection& cn, const QString& table, const Row& row) {
  QStringList names, values;
  for (auto it = row.begin(); it != row.end(); ++it) {
    names << it.key();
    values << it.value();
  }
  cn.Execute(QStringLiteral("insert into ") + table + QStringLiteral(" (") +
             names.join(QLatin1Char(',')) + QStringLiteral(") values (") +
             values.join(QLatin1Char(',')) + QLatin1Char(')'));
}

void SlipWorld::HeadSlip(const QString& code, const QDateTime& sold, const Row& over,
                         const QString& store) {
  Row r{{QStringLiteral("店舗コード"), Lit(store)},
        {QStringLiteral("伝票コード"), Lit(code)},
        {QStringLiteral("売上日時"), Lit(sold.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")))},
        {QStringLiteral("顧客コード"), Lit("C001")},
        {QStringLiteral("主担当者コード"), Lit("E01")},
        {QStringLiteral("chk_flg"), QStringLiteral("0")},
        {QStringLiteral("予約コード"), Lit("R1")}};
  for (const char* money : {"小計", "消費税", "合計", "金額計", "値引額計", "現金", "カード",
                            "プリペイド", "端数処理額", "カード支払額", "カード支払額_2",
                            "消費税_総額", "内金"})
    r.insert(QString::fromUtf8(money), QStringLiteral("100"));
  for (const char* g : {"g1", "g2", "g3", "g4", "g5", "s1", "s2"})
    r.insert(QString::fromUtf8(g), QStringLiteral("1"));
  for (auto it = over.begin(); it != over.end(); ++it) r.insert(it.key(), it.value());
  Insert(head, Slips(), r);
}

void SlipWorld::HeadLine(const QString& code, int no, const Row& over) {
  Row r{{QStringLiteral("店舗コード"), Lit(kStoreCode)},
        {QStringLiteral("伝票コード"), Lit(code)},
        {QStringLiteral("行No"), QString::number(no)},
        {QStringLiteral("技術商品コード"), Lit("T01")},
        {QStringLiteral("数量"), QStringLiteral("1")},
        {QStringLiteral("単価"), QStringLiteral("1000")},
        {QStringLiteral("金額"), QStringLiteral("1000")},
        {QStringLiteral("主技術者分配額"), QStringLiteral("0")},
        {QStringLiteral("明細担当者コード"), Lit("E01")}};
  for (auto it = over.begin(); it != over.end(); ++it) r.insert(it.key(), it.value());
  Insert(head, Lines(), r);
}

std::optional<db::Recordset> SlipWorld::StoreSlip(const QString& code) {
  db::Recordset rs = Store().Execute(QStringLiteral("SELECT * FROM ") + Slips() +
                                     QStringLiteral(" WHERE 伝票コード = ") + Lit(code));
  if (rs.RecordCount() == 0) return std::nullopt;
  return rs;
}

std::optional<db::Recordset> SlipWorld::StoreLine(const QString& code, int no) {
  db::Recordset rs = Store().Execute(QStringLiteral("SELECT * FROM ") + Lines() +
                                     QStringLiteral(" WHERE 伝票コード = ") + Lit(code) +
                                     QStringLiteral(" AND 行No = ") + QString::number(no));
  if (rs.RecordCount() == 0) return std::nullopt;
  return rs;
}

long SlipWorld::Count(const QString& table) {
  return Store().Execute(QStringLiteral("SELECT * FROM ") + table).RecordCount();
}

void SlipWorld::Drop(Side side, const QString& table, const QString& column) {
  db::Connection& cn = side == Side::Head ? head : side == Side::File ? file : Store();
  cn.Execute(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" DROP COLUMN ") + column);
}

std::optional<int> SlipWorld::Run() {
  if (provisional_) return ::sales::UriDataCollect_Kari(c(), kRunDay);
  return ::sales::UriDataCollect(c(), kRunDay);
}

QString Text(const std::optional<db::Recordset>& rs, const char* field) {
  return rs->Fields(QString::fromUtf8(field)).ToString();
}

bool IsNull(const std::optional<db::Recordset>& rs, const char* field) {
  return rs->Fields(QString::fromUtf8(field)).IsNull();
}

}  // namespace tpt::sales
