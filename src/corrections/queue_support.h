#pragma once
// What the head-office queue processors share: the probe read with errors
// ignored.

#include "platform/db/connection.h"

#include <QString>

namespace corrections {

// Runs a statement with errors ignored: true when it raised none.
bool Probe(db::Connection& cn, const QString& sql);

}  // namespace corrections
