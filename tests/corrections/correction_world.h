#pragma once
// A store with its head office for the correction and change queue tests:
// the shared test world (support/test_world.h) for the store kStore.

#include "support/test_world.h"

#include <QString>
#include <QStringList>

namespace tpt::corrections {

using tpt::IsNull;
using tpt::KindName;
using tpt::Lit;
using tpt::Row;
using tpt::StoreKind;
using tpt::Text;

inline const QString kStore = QStringLiteral("0000301234");
inline const QString kOther = QStringLiteral("0000309999");

class CorrectionWorld : public TestWorld {
 public:
  explicit CorrectionWorld(StoreKind kind);

  // The log texts written so far that contain the given text.
  QStringList Lines(const QString& containing) const { return Log(containing); }
};

}  // namespace tpt::corrections
