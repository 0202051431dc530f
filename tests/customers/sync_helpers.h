#pragma once
// Helpers of the customer upload and pull tests: customers of the store and
// of the head office's 顧客マスタ, the cipher of the test keys.

#include "customers/customer_world.h"
#include "shell/ango.h"

#include <QStringList>
#include <memory>
#include <optional>

namespace tpt::customers {

inline QString S(const char* text) { return QString::fromUtf8(text); }

// A store customer waiting for the upload (WEB送信日 Null unless given).
inline void StoreCust(World& w, const QString& code, const Row& over = {}) {
  Row r{{S("顧客コード"), Lit(code)}, {S("顧客名"), Lit(S("店") + code)}};
  for (auto it = over.begin(); it != over.end(); ++it) r.insert(it.key(), it.value());
  w.Insert(w.Store(), S("顧客マスタ"), r);
}

// A customer of the head office's 顧客マスタ.
inline void HeadCust(World& w, const QString& code, const Row& over = {}) {
  Row r{{S("顧客コード"), Lit(code)}, {S("顧客名"), Lit(S("本部") + code)}, {S("店舗コード"), Lit(kStoreCode)}};
  for (auto it = over.begin(); it != over.end(); ++it) r.insert(it.key(), it.value());
  w.Insert(w.head, S("顧客マスタ"), r);
}

inline std::optional<db::Recordset> HeadRow(World& w, const QString& code) {
  db::Recordset rs = w.head.Execute(S("SELECT * FROM 顧客マスタ WHERE 顧客コード = ") + Lit(code));
  if (rs.RecordCount() == 0) return std::nullopt;
  return rs;
}

// Texts enciphered and deciphered under the test key of a number.
inline QString Enc(const QString& plain, int key = 3) {
  shell::Ango a;
  a.KeySet(S("key%1").arg(key, 2, 10, QLatin1Char('0')));
  return a.Encrypt(plain);
}
inline QString Dec(const QString& text, int key = 3) {
  shell::Ango a;
  a.KeySet(S("key%1").arg(key, 2, 10, QLatin1Char('0')));
  return a.Decrypt(text);
}

// Every line of err.log and every message of the head office's ログテーブル.
inline QStringList AllLogText(World& w) {
  QStringList out = w.env.LogLines();
  db::Recordset rows = w.head.Execute(S("SELECT LOG_MES FROM ログテーブル"));
  for (; !rows.Eof(); rows.MoveNext()) out << rows.Fields(S("LOG_MES")).ToString();
  return out;
}

}  // namespace tpt::customers
