// The render-name table: each name's draw and visual-update kinds, the
// fallback for unknown names, "NULL" drawing nothing, case-blind names and
// the functions the render side hands in.
#include "game/sim/rfunc.h"

#include <gtest/gtest.h>

namespace {

// Looks render names up on both sides of the table: the first test goes from a name to its draw
// and update kinds, the second from a name through its kind to the function registered for that
// kind. The kinds need no registration, but the functions come from a table shared by all callers.
// The second test therefore clears that table before it registers its own functions and again at
// its end.
TEST(RFuncTable, NamesBindTheirDrawAndUpdateKinds) {
    struct Case {
        const char* name;
        RFuncDrawKind draw;
        RFuncUpdateKind update;
    } cases[] = {
        {"Test", RFUNC_DRAW_NONE, RFUNC_UPDATE_BUILDING},
        {"Simple", RFUNC_DRAW_MODEL, RFUNC_UPDATE_BUILDING},
        {"Trap", RFUNC_DRAW_MODEL, RFUNC_UPDATE_TRAP},
        {"Tree", RFUNC_DRAW_TREE, RFUNC_UPDATE_TREE},
        {"Resourcer", RFUNC_DRAW_MODEL, RFUNC_UPDATE_CARRIER},
        {"PlasmaConShell", RFUNC_DRAW_MODEL, RFUNC_UPDATE_BUILDING},
        {"DragRCaster", RFUNC_DRAW_FAN, RFUNC_UPDATE_EFFECT},
        {"Ghost", RFUNC_DRAW_MODEL, RFUNC_UPDATE_GHOST},
        {"SimpleSpell", RFUNC_DRAW_EFFECT, RFUNC_UPDATE_EFFECT},
        {"GrvlRCaster", RFUNC_DRAW_EFFECT, RFUNC_UPDATE_EFFECT},
        {"Building", RFUNC_DRAW_MODEL, RFUNC_UPDATE_BUILDING},
        {"PerturbedWater", RFUNC_DRAW_MODEL, RFUNC_UPDATE_WATER},
        {"NULL", RFUNC_DRAW_NONE, RFUNC_UPDATE_BUILDING},
        {"null", RFUNC_DRAW_NONE, RFUNC_UPDATE_BUILDING},
        {"tREE", RFUNC_DRAW_TREE, RFUNC_UPDATE_TREE},
        {"NoSuchRender", RFUNC_DRAW_MODEL, RFUNC_UPDATE_BUILDING},
        {"", RFUNC_DRAW_MODEL, RFUNC_UPDATE_BUILDING},
        {nullptr, RFUNC_DRAW_MODEL, RFUNC_UPDATE_BUILDING},
    };
    for (const Case& c : cases) {
        const char* shown = c.name ? c.name : "(null)";
        EXPECT_EQ(rfunc_GetDrawKind(c.name), c.draw) << shown;
        EXPECT_EQ(rfunc_GetUpdateKind(c.name), c.update) << shown;
    }
}

// Empty bodies suffice, because the tests compare addresses and call none of these.
void ModelDraw(DCB*) {}
void TreeDraw(DCB*) {}
void BuildingUpdate(DCB*) {}
void WaterUpdate(DCB*) {}

TEST(RFuncTable, RenderSideFunctionsAreBoundByKind) {
    rfunc_ClearFuncs();
    EXPECT_EQ(rfunc_GetDrawFunc("Building"), nullptr) << "nothing handed in: nothing bound";
    ASSERT_EQ(rfunc_SetDrawFunc(RFUNC_DRAW_MODEL, ModelDraw), 1);
    ASSERT_EQ(rfunc_SetDrawFunc(RFUNC_DRAW_TREE, TreeDraw), 1);
    ASSERT_EQ(rfunc_SetUpdateFunc(RFUNC_UPDATE_BUILDING, BuildingUpdate), 1);
    ASSERT_EQ(rfunc_SetUpdateFunc(RFUNC_UPDATE_WATER, WaterUpdate), 1);
    // A refused registration returns 0. Were this one taken, "NULL" and "Test" would yield
    // ModelDraw below instead of null.
    EXPECT_EQ(rfunc_SetDrawFunc(RFUNC_DRAW_NONE, ModelDraw), 0) << "no draw stays no draw";
    EXPECT_EQ(rfunc_SetDrawFunc(RFUNC_DRAW_KINDS, ModelDraw), 0);
    EXPECT_EQ(rfunc_SetUpdateFunc(RFUNC_UPDATE_KINDS, WaterUpdate), 0);

    // An unlisted name falls back to the model and building kinds, so it reaches whatever is
    // registered for those.
    EXPECT_EQ(rfunc_GetDrawFunc("SomethingNew"), &ModelDraw);
    EXPECT_EQ(rfunc_GetUpdateFunc("SomethingNew"), &BuildingUpdate);
    EXPECT_EQ(rfunc_GetDrawFunc("NULL"), nullptr);
    // "NULL" suppresses drawing alone; its update kind is still the building one.
    EXPECT_EQ(rfunc_GetUpdateFunc("NULL"), &BuildingUpdate);
    EXPECT_EQ(rfunc_GetDrawFunc("Test"), nullptr);
    EXPECT_EQ(rfunc_GetDrawFunc("tree"), &TreeDraw);
    EXPECT_EQ(rfunc_GetUpdateFunc("PerturbedWater"), &WaterUpdate);
    rfunc_ClearFuncs();
    EXPECT_EQ(rfunc_GetDrawFunc("Simple"), nullptr);
}

}  // namespace
