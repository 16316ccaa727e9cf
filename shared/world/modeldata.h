// The model binding tables, least form: empty until the model tables arrive; reading them succeeds with no rows.
#pragma once
#include <cstdint>

int modeldata_ReadTables(void);
void modeldata_FreeTables(void);
