#pragma once
// The staff records. The store keys its 従業者マスタ by its own staff code
// 従業者コード; the head office keys its staff by the chain-wide 社員番号 and
// links each store staff code to it in 店舗従業者テーブル (StoreStaff), with
// a copy of each store's whole staff list, leavers included, in
// 店舗従業者履歴テーブル (StoreStaffHistory).

#include "platform/db/recordset.h"
#include "platform/db/value.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace shell { class PersonalValues; }

namespace staff_cash {

// True for the pseudo staff entries (codes ending in "999" or "990"), which
// no staff upload sends.
bool IsPseudoStaff(const QString& code);

// A row of the store's 従業者マスタ, as far as the staff uploads read it.
struct Staff {
  QString code;           // 従業者コード
  QString name;           // 従業者名
  QString callName;       // 呼名
  db::Value staffNumber;  // 社員番号, may be Null
  db::Value staffClass;   // スタッフ区分
  db::Value order;        // 出力順
  bool present = false;   // 出社
  db::Value reservation;  // 予約
  db::Value colour;       // 色コード (read when the store has the second-generation program)
  db::Value joined;       // 入店日
  db::Value left;         // 退店日

  // The current row of rs; fields the statement did not select stay Null.
  static Staff FromRow(const db::Recordset& rs);
};

// The store's colour (BBGGRR, red in the lowest byte) as the head office's
// decimal RRGGBB.
QString ColourToHead(std::int64_t colour);

// A row of 店舗従業者テーブル built from a store staff row. Each member holds
// the value as it goes into SQL text (a literal).
struct StoreStaff {
  // wideOrder: 出力順 with at least three digits (7 as 007), else its plain text.
  static StoreStaff From(const Staff& s, const QString& storeCode, bool withColour, bool wideOrder);

  QString code, store, name, callName, staffClass, sortKey, reservation;
  std::optional<QString> colour;  // only with the colour column
  QString staffNumber;            // 社員番号, or the store code when Null

  // The columns and literals in the order of the table, up to 色コード
  // (社員番号 is left to the caller, since the history puts dates before it).
  QStringList Columns() const;
  QStringList Values() const;
  // Adds the literals of the personal columns (the names) to values.
  void AddPersonalValues(shell::PersonalValues& values) const;
};

// A row of 店舗従業者履歴テーブル: the link's columns up to 色コード, then
// 入店日, 退店日 (NULL for Null or a year before 1900), then 社員番号.
struct StoreStaffHistory {
  static StoreStaffHistory From(const Staff& s, const QString& storeCode, bool withColour);
  StoreStaff link;
  QString joined, left;

  QString InsertSql() const;
};

}  // namespace staff_cash
