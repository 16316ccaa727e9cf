// The placed objects' graphics blocks: the drawn side of the document's
// object slots, and the one block of the placement preview. A slot's block is
// made when the 3D view first asks for it, for the definition the slot holds,
// and made again when the slot holds another; the sweep the view runs each
// frame clears the blocks of slots freed or changed since. So every way a
// slot changes (placing, removal, undo, a map read, a new map) reaches the
// drawing without the document knowing of it. Markers are the exception:
// the document restarts their effects when it opens, moves or edits them,
// and releases a removed object's block at once. Blocks exist only between
// objvisual_Start and objvisual_Stop, while the view's renderer runs.
// Main thread only.
#pragma once
#include <cstdint>

struct gblock;
struct TerrObject;

// The renderer's calls handed to the graphics blocks, drawn instances on.
void objvisual_Start(void);
// Every block cleared, drawn instances off.
void objvisual_Stop(void);
int objvisual_IsStarted(void);

// The block of an object in use, made on first ask for its definition; null
// for a free slot, an unknown definition or one without a model, and before
// objvisual_Start.
gblock* objvisual_Get(const TerrObject* object);
// Clears the blocks of slots freed, or holding another definition, since
// their block was made.
void objvisual_Sweep(void);
// The mark the camera step sets on the objects it found in view; cleared
// for every object at the start of each camera step.
void objvisual_SetVisible(const TerrObject* object, int visible);
int objvisual_IsVisible(const TerrObject* object);
void objvisual_ClearVisible(void);
int objvisual_GetCount(void);  // blocks held for slots

// Markers: a marker's block is made even without a model, since its effect
// (emitter slot 0) lives in it; without a model it stays out of the model and
// decal passes (objvisual_Get answers null for it). The effect restarts from
// the object's marker effect (the particle sub-script) at its marker
// position raised by the height offset, turned by the binary angle, looping.
// The block, or null for no marker, a free slot or before objvisual_Start.
gblock* objvisual_StartMarkerEffect(const TerrObject* object, uint32_t angle, float heightOffset);
// The block a marker holds (model or not); null for none.
gblock* objvisual_GetMarker(const TerrObject* object);
// Clears the slot's block at once, its effects with it (a removed object's
// effect goes with it rather than at the next sweep).
void objvisual_Release(int slot);

// The placement preview's block, for a definition (made again when the
// definition changes); null as objvisual_Get.
gblock* objvisual_GetPreview(int defId);

// A placed object's angle in degrees as the model placement takes it:
// trunc(degrees x 2^32 / 360 / 1024), shifted left by 10.
uint32_t objvisual_BinaryAngle(float degrees);
// Model units to world units.
constexpr float OBJVISUAL_MODEL_SCALE = 0.03f;
