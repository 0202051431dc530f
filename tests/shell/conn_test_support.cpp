/*
 * Helpers for the connection tests. StoreRows creates the store file, empties 管理テーブル and 変数テーブル,
 * and inserts rows through its own connection. CreateStoreServer builds the pelmoSQL server
 * database with the staff schema and returns a connection to it.
 */
#include "conn_test_support.h"

#include "shell/sql_literal.h"

namespace conntest {

StoreRows::StoreRows(tpt::Env& env) {
  env.CreateStoreFile();
  cn_ = env.OpenStoreFile();
  cn_.Execute(QStringLiteral("delete from 管理テーブル"));
  cn_.Execute(QStringLiteral("delete from 変数テーブル"));
}

// memberNo, newTaxRate, name and hasuKbn go in as raw SQL. The process date, start date, old rate
// 8 and 丸め区分 1 are fixed.
void StoreRows::Control(const QString& memberNo, const QString& newTaxRate, const QString& name,
                        const QString& hasuKbn) {
  cn_.Execute(QStringLiteral("insert into 管理テーブル (会員番号, 会員名, 処理日, 新消費税率, 旧消費税率, "
                             "新消費税開始日, 丸め区分, 端数処理区分) values (") +
              memberNo + QStringLiteral(", ") + name + QStringLiteral(", #2024/04/01#, ") + newTaxRate +
              QStringLiteral(", 8, #2019/10/01#, 1, ") + hasuKbn + QStringLiteral(")"));
}

void StoreRows::Variable(const QString& storeCode, const QString& code, const QString& value) {
  // Quotes the store code and code here; value goes in as raw SQL, so NULL is possible.
  cn_.Execute(QStringLiteral("insert into 変数テーブル (会員番号, コード, 変数) values (") +
              shell::sql::Quote(storeCode) + QStringLiteral(", ") + shell::sql::Quote(code) +
              QStringLiteral(", ") + value + QStringLiteral(")"));
}

db::Connection CreateStoreServer(tpt::Env& env) {
  db::Connection::CreateDatabaseFile(env.ServerFolder() + QStringLiteral("/pelmoSQL.sqlite"));
  db::Connection cn = env.OpenServer(QStringLiteral("pelmoSQL"));
  tpt::ApplySchema(cn, QStringLiteral("store/15_staff.sql"));
  return cn;
}

}  // namespace conntest
