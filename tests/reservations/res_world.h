#pragma once
// A store with its head office for the reservation restore tests: the shared
// test world (support/test_world.h) with the store's staff (the head office's
// E01 is the store's S01) and the head office's system row, and builders of
// head-office rows.

#include "support/test_world.h"

#include <QDate>
#include <QString>
#include <optional>

namespace tpt::reservations {

using tpt::IsNull;
using tpt::kRunDay;
using tpt::kStoreCode;
using tpt::Lit;
using tpt::Row;
using tpt::StoreKind;
using tpt::Text;

// A reservation code of the day (yyyyMMdd and a four-digit number).
QString Code(const QDate& day, int n);
QString Code(int n);  // of the run day

class ResWorld : public TestWorld {
 public:
  explicit ResWorld(StoreKind kind);

  // A head-office row of the reservation layout for this store; over replaces
  // or adds columns.
  void HeadRow(const QString& table, const QString& code, const Row& over = {});

  std::optional<db::Recordset> StoreRow(const QString& table, const QString& key, const QString& value);

  // The head office's system row: 暗号FLG and the system-wide key number.
  void SetCipher(const QString& flag, int angoCode = 1);
  // value enciphered under key number key (as the head office stores it).
  QString Encipher(int key, const QString& value);
};

}  // namespace tpt::reservations
