// Fog of war, invisibility and traps: three views of the world that belong
// to this machine's local team. The fog map says which cells the team sees
// now, has seen, or has never seen; the seer and detector lists say which
// invisible units and traps the team may make out. Every machine computes
// them for its own team, and they set only what is drawn (the fog texture
// and objects' opacity): nothing here is read back by the simulation, the
// game-state checksum or a command.
#pragma once
#include <cstdint>

struct DCB;

// Fog bytes.
enum : int {
    FOW_SEEN = 0,        // seen now; 1..127 fade back toward remembered
    FOW_EXPLORED = 128,  // 128 and a little above: explored, not seen now
    FOW_NEVER_SEEN = 254,
    FOW_RIM = 255,  // never seen, on the soft rim around a sight circle
};
// The fade of fow_UpdateAll (any value other than 0 and 254 fades).
constexpr int FOW_FADE = FOW_EXPLORED;
// The highest byte a fade may reach: one more would read as never seen.
constexpr int FOW_FADE_CEILING = FOW_NEVER_SEEN - 1;
// Bounds of the fade step: one frame's worth at least, and small enough that
// a fading byte (below 128) plus the step stays below never seen.
constexpr int FOW_MIN_STEP = 1;
constexpr int FOW_MAX_STEP = 127;
// Cells of soft rim around a sight circle when the card draws it.
constexpr int FOW_RIM_CELLS = 6;
// The first slots of the record block that reveal (objects to markers) and
// that the seer and detector lists are drawn from (objects and buildings).
constexpr int FOW_REVEAL_SLOTS = 2048;
constexpr int FOW_LIST_SLOTS = 768;
constexpr int FOW_MAX_SEERS = 256;
constexpr int FOW_MAX_DETECTORS = 64;
// The fog fades and is revealed on the game frames where (frame & 3) is 3.
constexpr int32_t FOW_FRAME_MASK = 3;

// Bytes of the fog buffer of a map of width x height cells: a guard row, a
// spare byte, the map rows, a guard row and a spare byte. Cell (x, y) is
// byte width + 1 + y x width + x.
constexpr uint32_t fow_BufferSize(int width, int height) { return (uint32_t)width * (uint32_t)(height + 2) + 2u; }

// Start-up: enabled, the last reveal at the current frame, no map.
int fow_Init(void);
void fow_Shutdown(void);
// Mission start: a map of width x height cells (twice the terrain's
// power-of-two size in tiles), never seen. Nothing when a map exists; 0 on
// a bad size or no memory (reported).
int fow_CreateMap(int width, int height);
// Mission end.
void fow_FreeMap(void);
int fow_IsMapCreated(void);
void fow_GetMapSize(int* width, int* height);
// A cell's byte; never seen outside the map or without one.
int fow_GetCell(int x, int y);

// 0 or 254: every cell and the top guard row take it (0 reveals all, 254
// hides all). FOW_FADE: every byte below 128 grows by the fade step, up to
// FOW_FADE_CEILING. Nothing unless enabled and a map exists.
void fow_UpdateAll(int value);
// The reveal: the fade step follows the frames since the previous reveal
// (bounded to FOW_MIN_STEP..FOW_MAX_STEP); then each of count slots from
// objects that the local team counts as allied or itself reveals a circle
// of its sight range.
void fow_UpdateDCB(DCB* objects, int count);
// Cells within radius of (trunc x, trunc y) move toward target by twice the
// fade step; with target 0, never-seen cells within the rim beyond the
// radius become FOW_RIM.
void fow_RevealCircle(float x, float y, int radius, int target);
int fow_GetFadeStep(void);
// Whether the card draws the soft rim (both shader kinds): the presentation
// side tells the fog, which never asks the renderer itself.
void fow_SetRimDrawn(int on);
// The frames of this run's per-frame object update call these two around
// the objects: the fade before, the reveal after.
void fow_BeforeObjectUpdate(int32_t frame);
void fow_AfterObjectUpdate(int32_t frame);

// The 3 x 3 blur (1-2-1 / 2-4-2 / 1-2-1, /16) of the fog into the blur
// buffer, width x height bytes, returned; null unless enabled with a map.
const uint8_t* fow_UpdateTerrain(void);
// The fog texture's texels from the last blur: alpha 255 - blurred value,
// colour 0; pitch in bytes. The presentation side locks the texture and
// calls this. Returns 0 without a blurred map.
int fow_WriteTexels(void* texels, int pitch);

// Saved games (chunk FOGW): the whole buffer and its size; null without a map.
const uint8_t* fow_GetMap(uint32_t* sizeOut);
// Creates the map from the terrain's size when there is none or it is of
// another size, then copies data over the whole buffer. Data of any other
// size than the buffer's is refused (0, nothing copied).
int fow_RestoreMap(const void* data, uint32_t size);

// Invisibility: the seers are the units and buildings, not dying, whose
// definition sees invisible ones; rebuilt once a second.
void invis_GenerateListServer(void);
int invis_GetSeerCount(void);
// Opacity target 1 for an object that is not invisible; 0.5 for an
// invisible one that the local team may see (its own or an ally's, or in
// sight of one of its or its allies' seers); else 0.
void invis_UpdateVisibility(DCB* object);

// Traps: the detectors are the units and buildings, not dying, whose
// definition detects traps; rebuilt once a second.
void traps_GenerateListServer(void);
int traps_GetDetectorCount(void);
// A trap's opacity, at once: 1 when its team is the local team's or an
// ally's, or one of their detectors has it in sight; else 0.
void traps_UpdateVisibility(DCB* object);
