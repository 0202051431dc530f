// Temporary pass-through; replaced by the tokenizer-based rewriter.
#include "platform/db/dialect.h"

namespace db::dialect {
QString Rewrite(const QString& sql, Dialect) { return sql; }
void RegisterFunctions(sqlite3*, const Connection::Clock*) {}
}  // namespace db::dialect
