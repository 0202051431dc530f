/*
 * Builds the World used by the master upload tests. The constructor adds each column in
 * kStoreColumns that the store schema lacks, to the store file and, for the Server kind, to the
 * store-side server. The other members run SQL text, read the head office's ログテーブル, inject
 * head-office faults, and give expected log texts with apostrophes doubled.
 */
#include "masters/masters_world.h"

namespace tpt::masters {

namespace {

// Columns of the shared store tables that the uploads read, added where the
// store's schema lacks them.
const char* const kStoreColumns[] = {
    "従業者マスタ|従業者カナ名 TEXT", "従業者マスタ|呼名 TEXT", "従業者マスタ|誕生日 DATETEXT COLLATE DT",
    "従業者マスタ|予約 TEXT", "従業者マスタ|スタッフ区分 TEXT", "従業者マスタ|部門コード TEXT",
    "管理テーブル|市外局番 TEXT", "管理テーブル|開店時間 TEXT", "管理テーブル|FAX番号 TEXT",
    "管理テーブル|郵便番号 TEXT", "管理テーブル|住所1 TEXT", "管理テーブル|住所2 TEXT",
    "管理テーブル|勤怠締日 TEXT", "管理テーブル|売上締日 TEXT", "管理テーブル|顧客コード開始 TEXT",
    "管理テーブル|顧客コード終了 TEXT", "管理テーブル|ポイントレート REAL", "管理テーブル|店販ポイント単価 REAL",
    "管理テーブル|ポイントレート_カード REAL", "管理テーブル|店販ポイント単価_カード REAL",
    "管理テーブル|ポイント割増係数 REAL", "管理テーブル|ポイント丸め区分 TEXT",
    "管理テーブル|追加ポイント_来店期間_0 INTEGER", "管理テーブル|追加ポイント_来店期間_日数_0 INTEGER",
    "管理テーブル|追加ポイント_来店期間_1 INTEGER", "管理テーブル|追加ポイント_来店期間_日数_1 INTEGER",
};

// Each spec is "table|column definition". A failing ALTER counts as the column already being
// there, so the call works on any store schema.
void AddStoreColumns(db::Connection& cn) {
  for (const char* spec : kStoreColumns) {
    const QStringList parts = QString::fromUtf8(spec).split(QLatin1Char('|'));
    try {
      cn.Execute(QStringLiteral("ALTER TABLE ") + parts[0] + QStringLiteral(" ADD COLUMN ") + parts[1]);
    } catch (const db::DbError&) {
      // the schema has it already
    }
  }
}

}  // namespace

World::World(StoreKind kind) : TestWorld(kind, kStoreCode, QStringLiteral("Store")) {
  AddStoreColumns(file);
  if (kind == StoreKind::Server) AddStoreColumns(server);
}

void World::Sql(db::Connection& cn, const QString& text) { ApplySql(cn, text); }

QStringList World::HeadLog() {
  QStringList out;
  for (db::Recordset rs = head.Execute(QStringLiteral("SELECT LOG_MES FROM ログテーブル")); !rs.Eof();
       rs.MoveNext())
    out << rs.Fields(0).ToString();
  return out;
}

void World::FailHead(const QString& pattern, int n, int count) {
  // The fault is always a GeneralFailure, placed on the head-office connection held by c().
  c().cnHead.InjectFault(pattern, n, count, db::FaultKind::GeneralFailure);
}

// Doubles each apostrophe the way log lines store them, so an expected statement text can be
// compared with a Log() entry.
QString Logged(QString text) { return text.replace(QLatin1Char('\''), QStringLiteral("''")); }

}  // namespace tpt::masters
