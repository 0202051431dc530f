#pragma once
// A store with its head office for the customer restore tests: the shared
// test world (support/test_world.h) with the store's staff (the head office's
// E01 is the store's S01) and its 管理テーブル row at the head office, and
// builders of head-office rows.

#include "support/test_world.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

namespace tpt::customers {

using tpt::IsNull;
using tpt::kOtherStore;
using tpt::kRunDay;
using tpt::kStoreCode;
using tpt::Row;
using tpt::StoreKind;
using tpt::Text;

// 'text' with its apostrophes doubled.
QString Lit(const QString& text);
QString Lit(const char* text);

// yyyy/MM/dd HH:mm:ss of the run day (or of another day).
QString At(int h, int m, int s = 0, const QDate& day = kRunDay);

class World : public TestWorld {
 public:
  explicit World(StoreKind kind);

  // The head office's system row: 暗号FLG, WEXUMFLG (NULL when not given)
  // and 暗号コード 3.
  void HeadSystem(const QString& cipherFlag, const QString& wexumFlag = QString());
  // A head-office customer of the store sent at webSent (a literal, such as
  // Lit(At(...)) or NULL); over replaces or adds columns.
  void HeadCustomer(const QString& code, const QString& webSent, const Row& over = {},
                    const QString& store = kStoreCode);

  std::optional<db::Recordset> StoreCustomer(const QString& code);
  db::Recordset Select(const QString& sql);
  // The store's run-status text at the head office ("" when none).
  QString Status();
};

}  // namespace tpt::customers
