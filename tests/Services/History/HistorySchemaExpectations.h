#pragma once

#include "Support/HistoryTestSupport.h"

namespace pelmox::test {

// Checks that `file` has exactly the current schema: the tables, their columns in order with
// types, NOT NULL, defaults and keys, their CHECKs and their indexes. Written out from the
// schema's definition, independently of the store's own SQL texts.
void expectCurrentSchema(SqliteFile& file);

}  // namespace pelmox::test
