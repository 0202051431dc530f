#pragma once
// The sales update history as data: every column of the insert
// into 売上更新履歴テーブル (SalesSlipHistory, the header of a slip as it
// stood before a change) and 売上明細更新履歴テーブル (SalesSlipLineHistory,
// its lines), in the order of the insert, with the head-office field it comes
// from, the group that switches it on and the value form it is written in.
//
// The ways of writing a value are forms of shell/value_forms:
//   text A, text or NULL T, number B, number or NULL N, money M,
//   money or NULL MN, money Null 0 M0, staff K; 売上日 D and 売上時間
//   FullDateTime from 売上日時; 次回予定日 Y; メモ S; chk_flg F;
//   プリペイド支払額 BV; 内金 B0.

#include "platform/db/recordset.h"
#include "shell/value_forms.h"

#include <QString>
#include <QStringList>
#include <bitset>
#include <cstdint>
#include <span>
#include <vector>

namespace shell { class PersonalValues; }

namespace sales {

// What switches a history column on.
enum class HistoryGroup : std::uint8_t {
  Fixed,         // always written
  Quillor,       // CompanyTag "QUILLOR"
  Prepaid,       // Hensu90004 "1"
  Billing,       // probe 請求先＿１ (store file's 売上テーブル and head office)
  Multiplier,    // probe 倍数
  BasePoints,    // probe 元ポイント
  ThirdCard,     // probe カード種別_3 (store file's 売上テーブル and head office)
  AutoSettle,    // probe 自動精算無しFLG, 自動値引ポイント
  CustomerName,  // probe 顧客名 (header names and the line's discounts _2)
  Count
};

struct HistoryColumn {
  const char* store;  // store column (UTF-8)
  const char* head;   // head-office field; nullptr: the same name
  shell::forms::Form form;
  HistoryGroup group;
};

std::span<const HistoryColumn> HistoryHeaderColumns();
std::span<const HistoryColumn> HistoryLineColumns();

class HistoryGroups {
 public:
  bool On(HistoryGroup g) const { return g == HistoryGroup::Fixed || bits_.test(Index(g)); }
  void Set(HistoryGroup g, bool on = true) { bits_.set(Index(g), on); }

 private:
  static std::size_t Index(HistoryGroup g) { return static_cast<std::size_t>(g); }
  std::bitset<static_cast<std::size_t>(HistoryGroup::Count)> bits_;
};

// The columns of one history insert under a set of groups, in insert order.
class HistoryInsert {
 public:
  HistoryInsert(const QString& table, std::span<const HistoryColumn> columns,
                const HistoryGroups& groups);

  const QStringList& storeNames() const { return store_; }

  // Appends "insert into <table> ( cols ) VALUES ( values );" for the current
  // row of head. When a value cannot be formed (a Null where a bare number
  // is needed) it raises, and the text built so far stays in out. personal,
  // when given, receives the values of the personal columns (the customer's
  // name and kana name) for the error line.
  void Append(QString& out, const db::Recordset& head, const shell::forms::StaffConverter& staff,
              shell::PersonalValues* personal = nullptr) const;

 private:
  QString table_;
  QStringList store_;
  QStringList head_;
  std::vector<shell::forms::Form> forms_;
};

}  // namespace sales
