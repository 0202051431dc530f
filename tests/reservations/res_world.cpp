#include "reservations/res_world.h"

#include "shell/ango.h"

#include <QStringList>
#include <QTime>

namespace tpt::reservations {

QString Lit(const QString& text) { return QLatin1Char('\'') + text + QLatin1Char('\''); }
QString Lit(const char* text) { return Lit(QString::fromUtf8(text)); }

QString Code(const QDate& day, int n) {
  return day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
}
QString Code(int n) { return Code(kRunDay, n); }

ResWorld::ResWorld(StoreKind kind) : kind_(kind) {
  env.SetNow(QDateTime(kRunDay, QTime(10, 0)));
  env.CreateStoreFile();
  env.CreateHead();
  env.OpenLocal();
  env.OpenHead();
  c().StoreCode = kStoreCode;
  c().StoreName = QStringLiteral("本店");
  if (kind == StoreKind::Server) {
    CreateServerDatabase(env.ServerFolder(), QStringLiteral("STORE"), QStringLiteral("store"));
    c().cnStore.Open(ServerConnectionString(env.ServerFolder(), QStringLiteral("STORE")));
    c().StoreSqlAddress = env.ServerAddress();
    server = env.OpenServer(QStringLiteral("STORE"));
  }
  head = env.OpenServer(QStringLiteral("TESTHQ"));
  file = env.OpenStoreFile();
  SetCipher(QStringLiteral("0"));
  // The store's staff: the head office's E01 is the store's S01.
  Store().Execute(QStringLiteral(
      "insert into 従業者マスタ (従業者コード, 従業者名, 社員番号) values ('S01', 'Hanako', 'E01')"));
}

db::Connection& ResWorld::Store() { return kind_ == StoreKind::Server ? server : file; }

void ResWorld::Insert(db::Connection& cn, const QString& table, const Row& row) {
  QStringList names, values;
  for (auto it = row.begin(); it != row.end(); ++it) {
    names << it.key();
    values << it.value();
  }
  cn.Execute(QStringLiteral("insert into ") + table + QStringLiteral(" (") + names.join(QLatin1Char(',')) +
             QStringLiteral(") values (") + values.join(QLatin1Char(',')) + QLatin1Char(')'));
}

void ResWorld::HeadRow(const QString& table, const QString& code, const Row& over) {
  Row r{{QStringLiteral("店舗コード"), Lit(kStoreCode)},
        {QStringLiteral("予約コード"), Lit(code)},
        {QStringLiteral("顧客コード"), Lit("C001")},
        {QStringLiteral("顧客名"), Lit("山田花子")},
        {QStringLiteral("予約日"), Lit(kRunDay.toString(QStringLiteral("yyyy/MM/dd")))},
        {QStringLiteral("WEB送信日"), Lit(kRunDay.toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral(" 09:00:00"))},
        {QStringLiteral("技術者コード"), Lit("E01")},
        {QStringLiteral("マス目_sub2"), Lit("2")},
        {QStringLiteral("暗号コード"), QStringLiteral("1")}};
  if (table == QStringLiteral("予約更新履歴テーブル2")) r.insert(QStringLiteral("更新予約コード"), Lit(code + QStringLiteral("-1")));
  for (auto it = over.begin(); it != over.end(); ++it) r.insert(it.key(), it.value());
  Insert(head, table, r);
}

std::optional<db::Recordset> ResWorld::StoreRow(const QString& table, const QString& key, const QString& value) {
  db::Recordset rs = Store().Execute(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ") + key +
                                     QStringLiteral(" = ") + Lit(value));
  if (rs.RecordCount() == 0) return std::nullopt;
  return rs;
}

long ResWorld::Count(db::Connection& cn, const QString& table) {
  return cn.Execute(QStringLiteral("SELECT * FROM ") + table).RecordCount();
}

void ResWorld::Drop(Side side, const QString& table, const QString& column) {
  db::Connection& cn = side == Side::Head ? head : side == Side::File ? file : Store();
  cn.Execute(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" DROP COLUMN ") + column);
}

void ResWorld::SetCipher(const QString& flag, int angoCode) {
  head.Execute(QStringLiteral("DELETE FROM システム管理テーブル"));
  head.Execute(QStringLiteral("INSERT INTO システム管理テーブル (暗号コード, 暗号FLG) VALUES (%1, %2)")
                   .arg(angoCode)
                   .arg(Lit(flag)));
  c().AngoCode = static_cast<std::int16_t>(angoCode);
}

QString ResWorld::Encipher(int key, const QString& value) {
  shell::Ango ango;
  ango.KeySet(c().AngoKey[static_cast<size_t>(key)]);
  return ango.Encrypt(value);
}

QString Text(const std::optional<db::Recordset>& rs, const char* field) {
  return rs->Fields(QString::fromUtf8(field)).ToString();
}

bool IsNull(const std::optional<db::Recordset>& rs, const char* field) {
  return rs->Fields(QString::fromUtf8(field)).IsNull();
}

}  // namespace tpt::reservations
