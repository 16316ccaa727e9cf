// The simulation state a saved game keeps beyond its object records: the
// synchronised random stream, the next object id, and for every saved
// object the words its record has no place for (timers, movement, the path
// it walks, combat and spell state). A game loaded with them goes on exactly
// as the saved one would have.
//
// The block is little-endian: u32 version, u32 random state, u32 next id,
// u32 object count, u32 the next order serial, then per object u32 id, u32
// slot index, u32 1 when it has a state block of its own (0 for
// decorations), the words of the registry's visit of its record and, with a
// state block, of the block (dcbsvisit.h; a fixed list before version 3),
// then with a state block u32 path point count, f32 path cost and that many
// point pairs; from version 2 the neighbour lists follow (see simsave.cpp).
// Objects are matched by id; a word naming another object stores its id.
#pragma once
#include <cstdint>

// 1: without the neighbour lists; 2: an object's words in a fixed list;
// 3: the registry's visit. All are read.
constexpr uint32_t SIMSAVE_VERSION = 3;
// A path of more points than this is refused (no search makes one).
constexpr int32_t SIMSAVE_MAX_PATH_POINTS = 1 << 20;

// Whether an object's state goes into the block: the objects a saved game
// writes (no free slot, effect or id above the allocated range).
int simsave_IsKept(const struct DCB* object);
// The block's size for the objects alive now.
uint32_t simsave_Measure(void);
// Writes the block into out (at least simsave_Measure() bytes); the bytes
// written.
uint32_t simsave_Write(uint8_t* out, uint32_t capacity);
// The block as version 2 wrote it (an object's words in the fixed list),
// for the tests of the reader of older saved games; the bytes, 0 when they
// do not fit.
uint32_t simsave_WriteVersion2ForTest(uint8_t* out, uint32_t capacity);
// Gives the object registry each saved object's slot, for the object
// records read after the block (a saved game writes it before them); reads
// only what the bytes hold and sets no hint past a malformed part. 0 for a
// block of another version.
int simsave_HintSlots(const uint8_t* data, uint32_t size);
// Checks the whole block, then puts its state back into the live objects
// (which must stand by their ids by now). 1 when applied; 0 (reported, level
// 2) for a malformed block, which changes nothing.
int simsave_Apply(const uint8_t* data, uint32_t size);

// The effects, kept apart from the objects (they have no id of their own):
// the slot the next effect takes and each effect's slot, definition, id and
// state (see simsave.cpp). Applied after the objects, whose ids they name;
// the effects the load made give way to them. 1 when applied; 0 (reported)
// for a malformed block, which changes nothing.
constexpr uint32_t SIMSAVE_EFFECTS_VERSION = 2;  // 1: the words of the fixed list, still read
uint32_t simsave_MeasureEffects(void);
// The largest block a reader takes: every slot with a state block and one
// path of the longest kind.
uint32_t simsave_MostEffectsBytes(void);
uint32_t simsave_WriteEffects(uint8_t* out, uint32_t capacity);
int simsave_ApplyEffects(const uint8_t* data, uint32_t size);
