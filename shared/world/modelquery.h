// What the simulation reads of a model, asked by model id: whether the id
// names model data, the length of an animation state, a bone's index by name
// and its place in the rest skeleton, and the bounds. The answers come from
// the model data the model manager builds from the model files (or the
// description a test gave), never from a drawn instance, so a machine that
// draws, one with the null device and a headless program with no device at
// all answer alike: nothing here depends on what can be drawn.
//
// A model id here is what a game object keeps: MODELDATA_NONE (and any
// negative id) names nothing; an id without a table row or whose file
// cannot be built names the empty record (no bones, no animations, radius 0).
// Main thread only, as the model manager.
#pragma once
#include <cstdint>

struct ModelData;

// A model's bounds: the radius (0 means none given), the centre and the
// second bound value (the largest distance from the centre).
struct ModelBounds {
    float radius;
    float centre[3];
    float bound2;
};

// The id to keep for a model asked for: the id itself when it names model
// data, MODELDATA_NONE otherwise.
int modelquery_Resolve(int modelID);
// Whether the id names model data (the empty record included).
int modelquery_HasModel(int modelID);
// Seconds of the animation bound to an animation state; 0 without one, for a
// state out of range or an id that names nothing.
float modelquery_GetStateSeconds(int modelID, int state);
// A bone's index in the rest skeleton by name (no case), -1 when none.
int modelquery_FindBone(int modelID, const char* name);
// A bone's rest position; 0 (and the origin) for a bad bone or no model.
int modelquery_GetBoneRest(int modelID, int bone, float out[3]);
// The bounds; 0 (and all zero) when the id names nothing.
int modelquery_GetBounds(int modelID, ModelBounds* out);
