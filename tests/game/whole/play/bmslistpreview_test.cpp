// The mission list's previews, which the renderer makes through the
// missions' import table: a growing block of entries that is reused and
// releases the previews of the entries before, and the previews' pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/play/bmslist.h"
#include "shared/render/d3d.h"
#include "shared/render/texturemgr.h"
#include "support/bmslist_fixture.h"

namespace {

using namespace bmstest;

class BmsListPreviewTest : public BmsListFixture {};

// The block grows for a larger folder and is kept for a smaller one, and the
// previews of the entries before are released on every refill.
TEST_F(BmsListPreviewTest, ASmallerFolderAfterALargerKeepsTheBlock) {
    setenv("ORU_HEADLESS", "1", 1);
    ASSERT_EQ(d3d_Init(nullptr, 0, 0, 0, 0), 1) << AllReports();
    std::filesystem::create_directories("large");
    std::filesystem::create_directories("small");
    for (int i = 0; i < 5; i++) Copy(kSkirmish, "large/m" + std::to_string(i) + ".bms");
    Copy(kSkirmish, "small/only.bms");

    const MissionList* list = bmslist_ReadFolder("large", BMSLOAD_FILTER_MAPS, 1);
    ASSERT_EQ(list->count, 6);
    EXPECT_EQ(list->capacity, 6);
    TmTexture* first = list->entries[1].preview;
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->name, "mt_m0.bms");
    ASSERT_EQ(first->refs, 1);
    first->refs++;  // held here too, to see the list let its own go
    const MissionListEntry* block = list->entries;

    list = bmslist_ReadFolder("small", BMSLOAD_FILTER_MAPS, 1);
    EXPECT_EQ(list->count, 2);
    EXPECT_EQ(list->capacity, 6);
    EXPECT_EQ(list->entries, block) << "the block is reused";
    EXPECT_EQ(Names(list), (std::vector<std::string>{"..", "only.bms"}));
    EXPECT_EQ(first->refs, 1) << "the refill released the preview";
    EXPECT_EQ(tmtexture_Release(first), 0);

    list = bmslist_ReadFolder("large", BMSLOAD_FILTER_MAPS, 0);
    EXPECT_EQ(list->count, 6);
    EXPECT_EQ(list->capacity, 6);
    for (int i = 0; i < list->count; i++) EXPECT_EQ(list->entries[i].preview, nullptr);
    bmslist_Shutdown();
    EXPECT_EQ(bmslist_GetList()->entries, nullptr);
    EXPECT_EQ(bmslist_GetList()->capacity, 0);
    d3d_Shutdown();
}

// The save and load windows' previews are opaque everywhere; the front end's
// choosers show a pixel of exactly 0xFF000000 as transparent.
TEST_F(BmsListPreviewTest, PreviewPixels) {
    setenv("ORU_HEADLESS", "1", 1);
    ASSERT_EQ(d3d_Init(nullptr, 0, 0, 0, 0), 1) << AllReports();
    const uint32_t in[] = {0xFF000000u, 0x00000000u, 0x12345678u, 0xFFFFFFFFu, 0x01000000u};
    const uint32_t opaque[] = {0xFF000000u, 0xFF000000u, 0xFF345678u, 0xFFFFFFFFu, 0xFF000000u};
    const uint32_t keyed[] = {0x00000000u, 0xFF000000u, 0xFF345678u, 0xFFFFFFFFu, 0xFF000000u};
    std::vector<uint32_t> pixels(BMSLIST_PREVIEW_SIDE * BMSLIST_PREVIEW_SIDE, 0x00000000u);
    // One of each in the first row and in the last row's end, so a wrong pitch or row shows.
    const int last = (BMSLIST_PREVIEW_SIDE - 1) * BMSLIST_PREVIEW_SIDE + BMSLIST_PREVIEW_SIDE - 5;
    for (int i = 0; i < 5; i++) pixels[(size_t)i] = pixels[(size_t)(last + i)] = in[i];
    for (int keyBlack : {0, 1}) {
        TmTexture* t = bmslist_CreatePreview(pixels.data(), "shown", keyBlack);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->width, BMSLIST_PREVIEW_SIDE);
        EXPECT_EQ(t->format, D3DFMT_A8R8G8B8);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(t->texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (int at : {0, last}) {
            const auto* row = (const uint8_t*)locked.pBits + (size_t)(at / BMSLIST_PREVIEW_SIDE) * locked.Pitch;
            for (int i = 0; i < 5; i++) {
                uint32_t p;
                memcpy(&p, row + 4 * (at % BMSLIST_PREVIEW_SIDE + i), 4);
                EXPECT_EQ(p, keyBlack ? keyed[i] : opaque[i]) << keyBlack << " " << at << " " << i;
            }
        }
        t->texture->UnlockRect(0);
        tmtexture_Release(t);
    }
    d3d_Shutdown();
    EXPECT_EQ(bmslist_CreatePreview(pixels.data(), "no device", 0), nullptr);
}

}  // namespace
