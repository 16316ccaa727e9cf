// The mission script editor in its least form: a map has no scripts,
// cinematics or dialogues yet, and the export hands the writer three empty
// lists. The script editor replaces it in place. Main thread only.
#pragma once

void scriptedit_BuildScriptTables(void);
void scriptedit_FreeScriptTables(void);
