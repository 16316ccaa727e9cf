// The model binding tables, least form: empty until the model tables arrive; reading them succeeds with no rows.
#include "shared/world/modeldata.h"

namespace {
struct ModelDataTables {
    int loaded;
};
ModelDataTables tables;
}  // namespace

int modeldata_ReadTables(void) {
    tables.loaded = 1;
    return 1;
}
void modeldata_FreeTables(void) { tables.loaded = 0; }
