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

// What a portrait with a background draws behind the model: nothing (no
// model, or the model's bounding sphere outside the view), the texture
// tiled into a rectangle, the gradient, or the dark veil.
enum : int {
    TARNLOBBY_BACK_NONE = 0,
    TARNLOBBY_BACK_TEXTURE = 1,
    TARNLOBBY_BACK_GRADIENT = 2,
    TARNLOBBY_BACK_VEIL = 3,
};
struct PortraitPlan {
    int draw;        // 0: nothing at all is drawn
    int background;  // TARNLOBBY_BACK_*
    float x, y, w, h;
};
PortraitPlan tarnlobby_PlanPortrait(int hasModel, int inView, int backgroundOn, int hasTexture, float viewWidth,
                                    float viewHeight, float scale, int x, int y, int width, int height);
struct TmTexture;
// The portrait over its background: the model's bounding sphere (its
// position, the scale times the model's bound radius, 90 when it gives
// none) is tested against the view first, so a unit outside the view
// draws nothing, not even its background. 0 when nothing was drawn.
int tarnlobby_DrawModelPortraitOver(DCB* object, const View* view, int backgroundOn, float scale, TmTexture* background,
                                    int x, int y, int width, int height);

// The description text of the victory condition (id 352 + condition); "" when none.
const char* lobby_GetVictoryConditionName(int condition);
