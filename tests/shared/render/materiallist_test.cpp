// The material list: the method list a device gets, loading from a library
// with "Auto" or a named method, the cache keys, purging, and texture names.
#include <cstring>
#include <string>
#include <vector>

#include "render_fixture.h"
#include "shared/core/allocator.h"
#include "shared/core/bsf.h"
#include "shared/render/materiallist.h"
#include "shared/render/matscript.h"
#include "support/child_process.h"

namespace {

// Checks which methods a device is offered and what happens to materials loaded by method name.
// The fixture pretends the device has 1.1 shaders, starts the list and writes a small library to
// disk. Tests then load from that library by path, material name and method, and look at the cache
// through names, pointers and reference counts. Loads and finds hand out references that the tests
// give back before the list is shut down. The last test does the same with the demo libraries and
// without the pretended shaders.
TEST(MaterialListMethods, FollowTheDeviceAndTheClock) {
    // The rows pin which inputs work together. Device 0x5144 yields radeon7200 under vendor 0x1002
    // but not under 0x10DE, and vertex version 0xFFFE0000 counts as no vertex shader, so pixel
    // shader 1.4 alone does not bring radeon8500. The minSpec entry appears at 800 and 1000 MHz
    // and is gone at 1200.
    struct Case {
        uint32_t vs, ps, vendor, device, mhz;
        std::vector<std::string> methods;
    } cases[] = {
        {0, 0, 0, 0, 2000, {"geForce2"}},
        {0xFFFE0101u, 0xFFFF0104u, 0, 0, 1000, {"radeon8500", "geForce3", "geForce4MX", "minSpec", "geForce2"}},
        {0xFFFE0101u, 0xFFFF0101u, 0, 0, 1200, {"geForce3", "geForce4MX", "geForce2"}},
        {0xFFFE0101u, 0, 0, 0, 3000, {"geForce4MX", "geForce2"}},
        {0xFFFE0000u, 0xFFFF0104u, 0x1002, 0x5157, 2000, {"radeon7200", "geForce2"}},
        {0, 0, 0x1002, 0x5144, 800, {"minSpec", "radeon7200", "geForce2"}},
        {0, 0, 0x10DE, 0x5144, 2000, {"geForce2"}},
    };
    for (const Case& c : cases) {
        const char* names[MATERIALLIST_MAX_METHODS] = {};
        int n = materiallist_ChooseMethods(c.vs, c.ps, c.vendor, c.device, c.mhz, names);
        // Just the first n entries become strings; the slots behind them are still null and would
        // crash the string constructor.
        EXPECT_EQ(std::vector<std::string>(names, names + n), c.methods) << std::hex << c.vs << " " << c.ps;
    }
}

// A device with vertex shader 1.1 and pixel shader 1.1, so "Auto" tries
// geForce3 before geForce2, and a library holding "Water" with both methods.
class MaterialListTest : public rendertest::NullDevice {
protected:
    void SetUp() override {
        // Set before the base setup, so that whatever it reads about shader support while making
        // the device already sees version 1.1.
        d3d_OverrideShaderSupport(0xFFFE0101u, 0xFFFF0101u, 96);
        NullDevice::SetUp();
        ASSERT_TRUE(materiallist_Init(device));
        MaterialBuilder* b = matscript_CreateFileBuilder("Water", &allocator_Default);
        // geForce2 goes in first on purpose for the cache test: when "Auto" then picks geForce3,
        // the order of the device's method list must have decided, not the order in the library.
        for (const char* method : {"geForce2", "geForce3"}) {
            ASSERT_TRUE(matscript_AddMethod(b, method));
            // The pass carries the method's name, which lets a test read from pass 0 which method
            // was built.
            ASSERT_TRUE(matscript_AddPass(b, method));
            ASSERT_TRUE(matscript_AddStage(b));
            ASSERT_TRUE(matscript_SetStageTextureName(b, "$TextureDir\\$Climate.dds"));
            matscript_SetPassFVF(b, 0x102);
        }
        AddStream(b, "Water");
        matscript_DestroyBuilder(b);
    }
    void TearDown() override {
        // The list goes down while the device still exists, because the materials it holds were
        // made on that device.
        materiallist_Shutdown();
        NullDevice::TearDown();
    }
    void AddStream(const MaterialBuilder* b, const char* name) {
        uint32_t size = 0;
        uint8_t* block = matscript_WriteMaterialBlock(b, &allocator_Default, &size);
        ASSERT_NE(block, nullptr);
        AddBytes(name, block, size);
        // The block came from allocator_Default and goes back to it. A failed assertion inside
        // AddBytes returns just from AddBytes, so the block is still freed here.
        allocator_Default.free(&allocator_Default, block);
    }
    void AddBytes(const char* name, const void* data, uint32_t size) {
        StreamStore* store = bsf_Open(kLibrary, MTTB_TAG, &allocator_Default);
        ASSERT_TRUE(bsf_AddStream(store, name, data, size));
        // Saving before the close puts the stream into the file, where materiallist_LoadMaterial
        // finds it by path.
        ASSERT_TRUE(bsf_Save(store));
        bsf_Close(store);
    }
    static constexpr const char* kLibrary = "water.rmt";
};

TEST_F(MaterialListTest, AutoAndNamedMethodsAreCachedUnderTheirOwnKeys) {
    EXPECT_STREQ(materiallist_GetMethod(0), "geForce3");
    Material* automatic = materiallist_LoadMaterial(kLibrary, "Water", "Auto");
    ASSERT_NE(automatic, nullptr) << reports.Text();
    EXPECT_STREQ(material_GetName(automatic), "Water_Auto");
    EXPECT_STREQ(material_GetPassName(automatic, 0), "geForce3") << "the first method of the list the material has";
    // One reference belongs to the list and one to the caller. The second "Auto" load below
    // returns the same object and raises the count to 3.
    EXPECT_EQ(automatic->refs, 2);
    Material* named = materiallist_LoadMaterial(kLibrary, "Water", "geForce3");
    ASSERT_NE(named, nullptr);
    // Both were built from the geForce3 method, yet they are two objects: the key joins the
    // material name and the method as it was asked for, "Water_Auto" against "Water_geForce3".
    EXPECT_NE(named, automatic);
    EXPECT_STREQ(material_GetName(named), "Water_geForce3");
    EXPECT_EQ(materiallist_LoadMaterial(kLibrary, "Water", "Auto"), automatic) << "answered from the cache";
    EXPECT_EQ(automatic->refs, 3);
    Material* found = materiallist_FindMaterial("Water_geForce3");
    EXPECT_EQ(found, named);
    // Four references were handed out: two by the "Auto" loads, one by the named load and one by
    // the find. Hence automatic appears twice in the list.
    for (Material* m : {automatic, automatic, named, found}) material_Release(m);
    EXPECT_FALSE(reports.SawAny()) << reports.Text();
}

TEST_F(MaterialListTest, MissingThingsGiveNullWithoutAReport) {
    // The rows cover a missing file, a missing stream, names in the wrong case, a method the
    // library lacks and a null for each argument. Lookups are case-sensitive: "water", "auto" and
    // "GEFORCE3" find nothing.
    struct Case {
        const char* library;
        const char* material;
        const char* method;
    } cases[] = {
        {"missing.rmt", "Water", "Auto"}, {kLibrary, "Fire", "Auto"},      {kLibrary, "water", "Auto"},
        {kLibrary, "Water", "auto"},      {kLibrary, "Water", "GEFORCE3"}, {kLibrary, "Water", "radeon8500"},
        {nullptr, "Water", "Auto"},       {kLibrary, nullptr, "Auto"},     {kLibrary, "Water", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(materiallist_LoadMaterial(c.library, c.material, c.method), nullptr)
            << (c.material ? c.material : "-") << " " << (c.method ? c.method : "-");
    EXPECT_FALSE(reports.SawAny()) << reports.Text();
}

TEST_F(MaterialListTest, DamagedMaterialIsReportedByLibraryAndName) {
    // The material tag in stored byte order, then a size of 255 with two bytes behind it. The
    // stream is found and recognised but cannot be read, which is reported, unlike a stream that
    // is absent.
    const uint8_t junk[] = {'L', 'R', 'T', 'M', 0xFF, 0, 0, 0, 1, 2};
    AddBytes("Broken", junk, sizeof junk);
    EXPECT_EQ(materiallist_LoadMaterial(kLibrary, "Broken", "Auto"), nullptr);
    EXPECT_TRUE(reports.Saw("Broken", ERROR_LEVEL_WARNING)) << reports.Text();
    EXPECT_TRUE(reports.Saw(kLibrary, ERROR_LEVEL_WARNING));
}

TEST_F(MaterialListTest, PurgeFreesWhatOnlyTheListHolds) {
    Material* kept = materiallist_LoadMaterial(kLibrary, "Water", "geForce2");
    Material* dropped = materiallist_LoadMaterial(kLibrary, "Water", "geForce3");
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(dropped, nullptr);
    // Leaves the list as the one holder, so the purge frees the object. The pointer dropped must
    // not be used after that.
    material_Release(dropped);
    materiallist_PurgeUnused();
    EXPECT_EQ(materiallist_FindMaterial("Water_geForce3"), nullptr);
    Material* again = materiallist_FindMaterial("Water_geForce2");
    EXPECT_EQ(again, kept);
    // Compared with null and not with dropped, since the new object may get the freed one's
    // address.
    Material* reloaded = materiallist_LoadMaterial(kLibrary, "Water", "geForce3");
    EXPECT_NE(reloaded, nullptr) << "loaded again after the purge";
    for (Material* m : {kept, again, reloaded}) material_Release(m);
}

TEST_F(MaterialListTest, TextureNamesExpandWithTheListVariables) {
    Material* m = materiallist_LoadMaterial(kLibrary, "Water", "geForce2");
    ASSERT_NE(m, nullptr);
    // The test sets Climate alone; "textures" for $TextureDir comes from the list's own variables.
    // The value has to be in place before the names are expanded.
    ASSERT_TRUE(materiallist_SetEnvironmentVariable("Climate", "snow"));
    materiallist_ExpandTextureNames(m);
    EXPECT_STREQ(material_GetStageTextureName(m, 0, 0), "textures\\snow.dds");
    material_Release(m);
}

}  // namespace

// The demo data set's libraries, as matc compiled them into the runnable
// folder: every material the game asks for builds on a device without
// programmable shaders, without a report.
class DemoMaterials : public rendertest::NullDevice {};

TEST_F(DemoMaterials, EveryMaterialTheGameAsksForBuildsWithoutShaders) {
    ASSERT_TRUE(materiallist_Init(device));
    const std::string run = (testsupport::BuildFolder() / "run").string();
    struct Case {
        const char *library, *material;
    } cases[] = {{"materials/PrimitiveMaterials.rmt", "BaseRWinMaterial"},
                 {"materials/effectMaterials.rmt", "QM_Construction"},
                 {"materials/effectMaterials.rmt", "HighLight"},
                 {"materials/AutoMapMaterials.rmt", "MapFOW"},
                 {"materials/AutoMapMaterials.rmt", "MapObj"}};
    for (const Case& c : cases) {
        // The path string is a temporary that lives until the call returns.
        Material* m = materiallist_LoadMaterial((run + "/" + c.library).c_str(), c.material, "Auto");
        ASSERT_NE(m, nullptr) << c.library << " " << c.material << " " << reports.Text();
        EXPECT_GE(material_GetPassCount(m), 1) << c.material;
        material_Release(m);
    }
    EXPECT_FALSE(reports.SawAny()) << reports.Text();
    // The fixture has no teardown of its own, so the list is closed here, before the base class
    // removes the device.
    materiallist_Shutdown();
}
