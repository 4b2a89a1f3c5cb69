// The values of the report list's compound-field columns: each row's association names a formula,
// evaluated over the row's live quote. The frame installs it as the tables' formula-column source.
#pragma once
#include "platform/core/WinTypes.h"

#include <string>

// The text of compound-field column columnId for the row's security (its 10-byte row key); false when
// the row has no field of that column. A field whose formula gives no value shows " －".
bool CompoundColumnText(const BYTE* rowKey, int columnId, std::string& text);
