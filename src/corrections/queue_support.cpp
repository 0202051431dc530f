#include "corrections/queue_support.h"

#include "platform/db/db_error.h"

namespace corrections {

bool Probe(db::Connection& cn, const QString& sql) {
  try {
    cn.Execute(sql);
    return true;
  } catch (const db::DbError&) {
    return false;
  }
}

}  // namespace corrections
