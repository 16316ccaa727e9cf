// Export of the game's map file: the open document written through the
// game's own map writer (bmssave.h). The export fills the writer's tables
// from the document and the data editors, runs the writer with an object
// callback that writes one DEC0 record per decoration and one DCBE record
// per other placed object, in slot order, and frees the tables again. It
// changes nothing in the document but its object count, and leaves the
// modified flag alone. Main thread only.
#pragma once
#include <cstdint>

// The whole export; 1 when the file was written and replaced any old one,
// 0 (with the reason in terr_ExportFailure) when the writer failed, which
// leaves an old file as it was.
int terr_ExportBms(const char* path, int unused);
const char* terr_ExportFailure(void);
// The object callback handed to the writer.
int terr_WriteObjectChunks(int file);
// Fills the header, the terrain size record, the object count, the cost
// layers and the strip table; 0 when a table could not be made.
int terr_WriteStripObjects(void);
void terr_FreeExportWriters(void);
// The level a placed object of the definition is exported with.
int terr_MapLevelForExport(int defId, int level);
// The header the last export handed the writer.
struct MapHeader;
const MapHeader* terr_GetExportHeader(void);
