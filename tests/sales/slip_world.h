#pragma once
// A store with its head office for the slip restore tests: the program's
// environment, the store database of the chosen kind (the store file alone,
// or a store-side server beside the file), separate connections for seeding
// and checking, and builders of head-office slips and lines.

#include "sales/store_world.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

namespace tpt::sales {

// A slip code of the run day.
QString Code(int n);

class SlipWorld : public StoreWorld {
 public:
  SlipWorld(StoreKind kind, bool provisional);

  QString Slips() const;
  QString Lines() const;

  // A head-office slip of the store with every money column set; over
  // replaces or adds columns.
  void HeadSlip(const QString& code, const QDateTime& sold, const Row& over = {},
                const QString& store = kStoreCode);
  void HeadLine(const QString& code, int no, const Row& over = {});

  std::optional<db::Recordset> StoreSlip(const QString& code);
  std::optional<db::Recordset> StoreLine(const QString& code, int no);

  // Runs the step of this world (sales or provisional).
  std::optional<int> Run();

 private:
  bool provisional_;
};

}  // namespace tpt::sales
