// The renderer's and the sound's part of a mission: the map's lights and
// scenes, the scene stack, the live lights a saved game records, the map
// pictures' preview textures, and the mission's sounds. The missions' folder
// reaches them through its import table (game/play/imports.h), which the
// program's start-up fills from here; a program without a renderer or sound
// leaves them out and starts, saves and loads missions all the same.
#pragma once

struct PlayImports;

// These entries, written into the table the program fills (main_FillImports).
void mainview_PlayEntries(PlayImports* imports);
