// Services the lobby screens share with the mission interface: a game
// object's model drawn as a portrait into the render target that is current
// (the staging room's hero and the command panel's 3D portrait), and the
// name of a victory condition.
#pragma once
#include <cstdint>

struct DCB;
struct View;
struct ViewportSlot;

// Draws the object's model, lit by the current scene, where the object pass
// placed it, into the render target that is current, through a view the
// caller framed on it (the portrait frames its camera by the object's
// height offset and scale, which are passed for that). The model's placement
// is left alone, so the mission's view of it is untouched. 0 (nothing
// drawn) for an object without a model.
int tarnlobby_DrawModelPortrait(DCB* object, const View* view, uint32_t flags, float heightOffset, float scale);

// The description text of the victory condition (id 352 + condition); "" when none.
const char* lobby_GetVictoryConditionName(int condition);
