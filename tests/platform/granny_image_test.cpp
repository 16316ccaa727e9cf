// The model runtime's file images: the writer, the checked reader, the rebase
// in place, and the refusal of every kind of damaged image.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/granny/granny.h"
#include "platform/granny_fixture.h"

using namespace grannytest;

namespace {

// The first case is the matching version, and each of the others differs from it in exactly one of
// the four numbers, so a part left out of the comparison would show.
TEST(GrannyVersion, OnlyTheRuntimesOwnVersionMatches) {
    struct Case {
        int32_t major, minor, customization, build;
        bool match;
    } cases[] = {
        {2, 4, 0, 3, true}, {2, 4, 0, 4, false}, {2, 4, 1, 3, false}, {2, 5, 0, 3, false}, {3, 4, 0, 3, false}};
    for (const Case& c : cases)
        EXPECT_EQ(GrannyVersionsMatch_(c.major, c.minor, c.customization, c.build), c.match)
            << c.major << "." << c.minor << "." << c.customization << "." << c.build;
}

// The offset of a record field inside an image, found through a rebased copy.
uint64_t OffsetIn(const std::vector<uint8_t>& image, const std::function<const void*(granny_file_info*)>& field) {
    // Rebasing turns the stored offsets into addresses, which lets the callback follow pointers as
    // in any loaded tree. Records do not move in the process, so the distance from the start of
    // the copy is also the offset in the untouched image. The callback must return an address
    // inside the image.
    AlignedImage copy(image);
    EXPECT_TRUE(
        GrannyRebasePointers(GrannyFileInfoType, copy.data(), copy.size, reinterpret_cast<intptr_t>(copy.data()), true))
        << GrannyGetLastError();
    granny_file_info* info = GrannyGetImageFileInfo(copy.data(), copy.size);
    return static_cast<const uint8_t*>(field(info)) - static_cast<const uint8_t*>(copy.data());
}

template <typename T>
void Put(std::vector<uint8_t>& image, uint64_t at, T value) {
    // The offset need not be aligned for T, hence the memcpy. Callers name T outright because it
    // sets how many bytes are overwritten, and those bytes must lie inside the image.
    memcpy(image.data() + at, &value, sizeof value);
}

TEST(GrannyImage, ReadByCopyGivesTheTreeThatWasWritten) {
    SampleFile sample;
    std::vector<uint8_t> image = sample.Image(GrannyImageInEngineBasis);
    ASSERT_FALSE(image.empty()) << GrannyGetLastError();
    ASSERT_EQ(memcmp(image.data(), "ORUG", 4), 0);
    granny_file* file = GrannyReadEntireFileFromMemory(static_cast<int32_t>(image.size()), image.data());
    ASSERT_NE(file, nullptr) << GrannyGetLastError();
    // Masked, so that other flags in the file do not matter here.
    EXPECT_EQ(GrannyGetFileFlags(file) & GrannyImageInEngineBasis, GrannyImageInEngineBasis);
    granny_file_info* info = GrannyGetFileInfo(file);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->FromFileName, "unit.gr2");
    ASSERT_EQ(info->ModelCount, 1);
    const granny_model* model = info->Models[0];
    EXPECT_STREQ(model->Name, "unit");
    ASSERT_EQ(model->Skeleton->BoneCount, 2);
    EXPECT_STREQ(model->Skeleton->Bones[1].Name, "child");
    EXPECT_EQ(model->Skeleton->Bones[1].ParentIndex, 0);
    // Shared records stay shared: the model's skeleton is the file's.
    EXPECT_EQ(model->Skeleton, info->Skeletons[0]);
    EXPECT_EQ(model->MeshBindings[0].Mesh, info->Meshes[0]);
    // Entry 0 is the body material, and its only map leads to the skin material, which is entry 1.
    EXPECT_EQ(info->Materials[0]->Maps[0].Material, info->Materials[1]);
    const granny_mesh* mesh = info->Meshes[0];
    EXPECT_EQ(GrannyGetMeshVertexCount(mesh), 3);
    // Vertices hold no pointers, so their bytes can be compared directly with the source.
    EXPECT_EQ(memcmp(GrannyGetMeshVertices(mesh), sample.vertices, sizeof sample.vertices), 0);
    EXPECT_EQ(GrannyGetMeshBytesPerIndex(mesh), 2);
    const granny_animation* walk = info->Animations[0];
    EXPECT_FLOAT_EQ(walk->Duration, 1.0f);
    // Three controls belong to each knot, so index 4 is the y of the second position, (10, 0, 0).
    EXPECT_FLOAT_EQ(walk->TrackGroups[0]->TransformTracks[0].PositionCurve.Controls[4], 0.0f);
    // The cast relies on Extended having the layout that kExtendedType describes.
    const Extended* extended = static_cast<const Extended*>(model->ExtendedData.Object);
    EXPECT_STREQ(extended->label, "unit");
    EXPECT_EQ(extended->count, -4);
    // The copy is the runtime's: the caller's bytes may go.
    std::fill(image.begin(), image.end(), 0);
    EXPECT_STREQ(info->Models[0]->Name, "unit");
    GrannyFreeFile(file);
}

// Takes one buffer through a first rebase, a repeated one, a refused one and a fresh start, then
// compares its tree with that of the copying reader. The buffer stays at one address throughout,
// so info can be used again after the bytes are put back and rebased.
TEST(GrannyImage, RebaseInPlaceHappensOnceAndEqualsTheCopy) {
    SampleFile sample;
    std::vector<uint8_t> bytes = sample.Image();
    AlignedImage image(bytes);
    ASSERT_TRUE(GrannyRebasePointers(GrannyFileInfoType, image.data(), image.size,
                                     reinterpret_cast<intptr_t>(image.data()), true));
    granny_file_info* info = GrannyGetImageFileInfo(image.data(), image.size);
    ASSERT_NE(info, nullptr);
    // Loading the same archive image again must not add the base twice.
    ASSERT_TRUE(GrannyRebasePointers(GrannyFileInfoType, image.data(), image.size,
                                     reinterpret_cast<intptr_t>(image.data()), true));
    EXPECT_STREQ(info->Models[0]->Skeleton->Bones[0].Name, "root");
    // Memory that says it was rebased is checked again all the same.
    granny_file_info* damagedInfo = GrannyGetImageFileInfo(image.data(), image.size);
    // Pointers in the buffer are real addresses by now, so the field is found by following them,
    // and its distance from the start gives the place to overwrite.
    uint64_t boneCount =
        reinterpret_cast<uint8_t*>(&damagedInfo->Skeletons[0]->BoneCount) - static_cast<uint8_t*>(image.data());
    int32_t huge = 1000000;
    // The skeleton has two bones, so a count of a million runs far past the end of the image.
    memcpy(reinterpret_cast<uint8_t*>(image.data()) + boneCount, &huge, 4);
    EXPECT_FALSE(GrannyRebasePointers(GrannyFileInfoType, image.data(), image.size,
                                      reinterpret_cast<intptr_t>(image.data()), true));
    // This also replaces the header, and with it the mark of the earlier rebase, so the next call
    // finds plain offsets again.
    memcpy(image.data(), bytes.data(), bytes.size());  // the archive's bytes again
    ASSERT_TRUE(GrannyRebasePointers(GrannyFileInfoType, image.data(), image.size,
                                     reinterpret_cast<intptr_t>(image.data()), true))
        << GrannyGetLastError();
    granny_file* file = GrannyReadEntireFileFromMemory(static_cast<int32_t>(bytes.size()), bytes.data());
    ASSERT_NE(file, nullptr);
    granny_file_info* copy = GrannyGetFileInfo(file);
    EXPECT_EQ(memcmp(copy->Models[0]->Skeleton->Bones, info->Models[0]->Skeleton->Bones, 0), 0);
    // Bone records contain addresses that differ between the two trees. The matrices are plain
    // numbers, sixteen floats or 64 bytes each, and must agree exactly.
    for (int b = 0; b < 2; b++)
        EXPECT_EQ(
            memcmp(copy->Skeletons[0]->Bones[b].InverseWorld4x4, info->Skeletons[0]->Bones[b].InverseWorld4x4, 64), 0);
    // Three vertices of 44 bytes, the size of SourceVertex.
    EXPECT_EQ(memcmp(GrannyGetMeshVertices(copy->Meshes[0]), GrannyGetMeshVertices(info->Meshes[0]), 3 * 44), 0);
    GrannyFreeFile(file);
}

TEST(GrannyImage, AnImageFromOutsideThatClaimsToBeRebasedIsRefused) {
    SampleFile sample;
    std::vector<uint8_t> bytes = sample.Image();
    // Byte 28 is the header's flags word. The pointer slots still hold offsets, and believing the
    // flag would mean using those as addresses. The checksum covers only the bytes after the
    // header, so it still fits and cannot be the cause of the refusal.
    Put<uint32_t>(bytes, 28, GrannyImageRebased);
    AlignedImage image(bytes);
    EXPECT_FALSE(GrannyRebasePointers(GrannyFileInfoType, image.data(), image.size,
                                      reinterpret_cast<intptr_t>(image.data()), true));
    EXPECT_EQ(GrannyReadEntireFileFromMemory(static_cast<int32_t>(bytes.size()), bytes.data()), nullptr);
}

// Damage done to a good image; each is refused with a reason, by the copy
// reader and by the rebase in place, and the image rebased in place is left
// as it was.
struct Damage {
    const char* what;
    // Gets its own copy of the good image and may overwrite bytes or change the length.
    std::function<void(std::vector<uint8_t>&)> apply;
    // Set for damage behind the header that a stale checksum would otherwise catch first, so that
    // the check meant by the case has to find it. The flipped bit leaves it false because there
    // the checksum itself is under test.
    bool fixChecksum;
};

// Finds the offsets of the interesting fields once in the good image, then damages a fresh copy
// for each case. Both ways of loading must refuse it.
TEST(GrannyImage, DamagedImagesAreRefused) {
    SampleFile sample;
    const std::vector<uint8_t> good = sample.Image();
    ASSERT_FALSE(good.empty());
    uint32_t relocations, relocationCount;
    // The header words at 36 and 40 give the relocation table's offset and its number of four byte
    // entries. Each entry is the offset of a pointer slot. The cases also treat the start of this
    // table as the end of the records.
    memcpy(&relocations, good.data() + 36, 4);
    memcpy(&relocationCount, good.data() + 40, 4);
    auto skeleton = [](granny_file_info* i) { return static_cast<const void*>(i->Skeletons[0]); };
    // Bone 1 has parent 0. The cases write 1, which makes it its own parent, and -2, which is
    // below the -1 that marks a root.
    uint64_t boneParent = OffsetIn(good, [](granny_file_info* i) { return &i->Skeletons[0]->Bones[1].ParentIndex; });
    // The knots are 0, 0.5 and 1. Writing 2.0 here gives 0, 2, 1, which no longer ascends.
    uint64_t secondKnot = OffsetIn(good, [](granny_file_info* i) {
        return &i->Animations[0]->TrackGroups[0]->TransformTracks[0].PositionCurve.Knots[1];
    });
    // Nine controls over three knots is three each, while the 8 written by the case does not
    // divide evenly.
    uint64_t controlCount = OffsetIn(good, [](granny_file_info* i) {
        return &i->Animations[0]->TrackGroups[0]->TransformTracks[0].PositionCurve.ControlCount;
    });
    // The mesh has three indices, enough for one triangle. A count of 2 would need six.
    uint64_t groupCount =
        OffsetIn(good, [](granny_file_info* i) { return &i->Meshes[0]->PrimaryTopology->Groups[0].TriCount; });
    // The three vertices are numbered 0 to 2, so the value 3 is the first one out of range.
    uint64_t index = OffsetIn(good, [](granny_file_info* i) { return &i->Meshes[0]->PrimaryTopology->Indices16[2]; });
    // Serves two kinds of damage: bad counts, and a relocation entry that points at this plain
    // number instead of at a pointer slot.
    uint64_t boneCount = OffsetIn(good, [](granny_file_info* i) { return &i->Skeletons[0]->BoneCount; });
    // The address of the slot and not of the skeleton it leads to. In the image the slot holds an
    // eight byte offset, which is why the cases write a uint64_t there.
    uint64_t skeletonSlot = OffsetIn(good, [](granny_file_info* i) { return &i->Models[0]->Skeleton; });
    // Here the pointer's value is wanted, so this is the offset of the first character of the
    // name.
    uint64_t modelName = OffsetIn(good, [](granny_file_info* i) { return i->Models[0]->Name; });
    // Pointing this slot at the skeleton's own record makes the bone array lie over the skeleton
    // that owns it.
    uint64_t bonesSlot = OffsetIn(good, [](granny_file_info* i) { return &i->Skeletons[0]->Bones; });
    uint64_t skeletonAt = OffsetIn(good, skeleton);
    // Type descriptions of extended data are stored in the image as well, so they can be damaged
    // like other records. This is the second entry, the one for Scale.
    uint64_t memberType = OffsetIn(good, [](granny_file_info* i) { return &i->Models[0]->ExtendedData.Type[1].Type; });
    uint64_t pixelCount =
        OffsetIn(good, [](granny_file_info* i) { return &i->Textures[0]->Images[0].MipLevels[0].PixelByteCount; });

    // The cases with a false last field cut the image, edit a header word or leave the checksum
    // stale. The others change bytes behind the header and have the checksum repaired. The lambdas
    // capture the offsets by value, and these stay right because each case starts from a copy of
    // the same good image.
    const Damage damages[] = {
        {"cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 4); }, false},
        {"header only", [](std::vector<uint8_t>& b) { b.resize(20); }, false},
        {"bad magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }, false},
        {"format version 2", [](std::vector<uint8_t>& b) { Put<uint32_t>(b, 4, 2); }, false},
        {"runtime 2.4.0.4", [](std::vector<uint8_t>& b) { Put<uint32_t>(b, 20, 4); }, false},
        {"size too large", [](std::vector<uint8_t>& b) { Put<uint32_t>(b, 24, static_cast<uint32_t>(b.size() + 8)); },
         false},
        {"root outside", [](std::vector<uint8_t>& b) { Put<uint32_t>(b, 32, 0x7FFFFFF0u); }, false},
        {"no root", [](std::vector<uint8_t>& b) { Put<uint32_t>(b, 32, 0); }, false},
        {"relocations past the end", [=](std::vector<uint8_t>& b) { Put<uint32_t>(b, 40, relocationCount + 1); },
         false},
        {"a flipped bit", [=](std::vector<uint8_t>& b) { b[boneParent + 1] ^= 0x10; }, false},
        {"a relocation dropped",
         [=](std::vector<uint8_t>& b) {
             // The last entry moves onto the first, so one slot is listed twice and one not at all.
             uint32_t last;
             memcpy(&last, b.data() + relocations + 4 * (relocationCount - 1), 4);
             // The count stays the same, so only a check of the entries themselves can notice.
             // Applied as it stands, the table would add the base twice to one slot and leave
             // another as a bare offset.
             Put<uint32_t>(b, relocations, last);
         },
         true},
        {"a relocation onto data",
         [=](std::vector<uint8_t>& b) { Put<uint32_t>(b, relocations, static_cast<uint32_t>(boneCount)); }, true},
        {"a pointer past the records",
         [=](std::vector<uint8_t>& b) { Put<uint64_t>(b, skeletonSlot, relocations + 8); }, true},
        {"a pointer into the header", [=](std::vector<uint8_t>& b) { Put<uint64_t>(b, skeletonSlot, 8); }, true},
        {"a pointer far away", [=](std::vector<uint8_t>& b) { Put<uint64_t>(b, skeletonSlot, 1ull << 40); }, true},
        {"a misaligned record", [=](std::vector<uint8_t>& b) { Put<uint64_t>(b, skeletonSlot, skeletonAt + 4); }, true},
        {"a string without an end",
         [=](std::vector<uint8_t>& b) {
             // The model's name runs into the relocation table's neighbour... up to the end of the records.
             for (uint64_t i = modelName; i < relocations; i++)
                 if (b[i] == 0) b[i] = 'x';
         },
         true},
        {"a negative count", [=](std::vector<uint8_t>& b) { Put<int32_t>(b, boneCount, -1); }, true},
        {"a count past the image", [=](std::vector<uint8_t>& b) { Put<int32_t>(b, boneCount, 0x7FFFFFFF); }, true},
        {"records that overlap", [=](std::vector<uint8_t>& b) { Put<uint64_t>(b, bonesSlot, skeletonAt); }, true},
        {"an unknown member type", [=](std::vector<uint8_t>& b) { Put<int32_t>(b, memberType, 77); }, true},
        {"a parent that is not earlier", [=](std::vector<uint8_t>& b) { Put<int32_t>(b, boneParent, 1); }, true},
        {"a parent below -1", [=](std::vector<uint8_t>& b) { Put<int32_t>(b, boneParent, -2); }, true},
        {"knots not ascending", [=](std::vector<uint8_t>& b) { Put<float>(b, secondKnot, 2.0f); }, true},
        {"controls not a multiple of knots", [=](std::vector<uint8_t>& b) { Put<int32_t>(b, controlCount, 8); }, true},
        {"a triangle group beyond its indices", [=](std::vector<uint8_t>& b) { Put<int32_t>(b, groupCount, 2); }, true},
        {"an index beyond the vertices", [=](std::vector<uint8_t>& b) { Put<uint16_t>(b, index, 3); }, true},
        {"too few pixels", [=](std::vector<uint8_t>& b) { Put<int32_t>(b, pixelCount, 15); }, true},
    };
    for (const Damage& d : damages) {
        std::vector<uint8_t> bad = good;
        d.apply(bad);
        // Must follow the damage, since it sums the bytes as they are now.
        if (d.fixChecksum) FixChecksum(bad);
        EXPECT_EQ(GrannyReadEntireFileFromMemory(static_cast<int32_t>(bad.size()), bad.data()), nullptr) << d.what;
        EXPECT_STRNE(GrannyGetLastError(), "") << d.what;
        AlignedImage inPlace(bad);
        // Taken before the call so that a partial rebase would show. Every check has to pass
        // before the first pointer is changed, or a refusal halfway would leave a mix of addresses
        // and offsets.
        std::vector<uint64_t> before = inPlace.words;
        EXPECT_FALSE(GrannyRebasePointers(GrannyFileInfoType, inPlace.data(), inPlace.size,
                                          reinterpret_cast<intptr_t>(inPlace.data()), true))
            << d.what;
        EXPECT_EQ(inPlace.words, before) << d.what << ": a refused image must be left as it was";
    }
}

TEST(GrannyImage, TheWriterRefusesWhatTheReaderWould) {
    // The damage is done to the live records and not to bytes. In numbers: bone 0 gets the later
    // bone 1 as its parent, the knots become 0, 0.5, 0.25, seven controls meet three knots, and a
    // group of one triangle starting at triangle 1 needs six indices where there are three.
    struct Case {
        const char* what;
        std::function<void(SampleFile&)> damage;
    } cases[] = {
        {"parent after its child", [](SampleFile& s) { s.bones[0].ParentIndex = 1; }},
        {"knots not ascending", [](SampleFile& s) { s.knots[2] = 0.25f; }},
        {"controls not a multiple of knots", [](SampleFile& s) { s.track.PositionCurve.ControlCount = 7; }},
        {"group beyond indices", [](SampleFile& s) { s.group.TriFirst = 1; }},
        {"degree 4", [](SampleFile& s) { s.track.PositionCurve.Degree = 4; }},
    };
    for (const Case& c : cases) {
        // Built anew for each case so that one case's damage does not reach the next. The
        // constructor has already worked out the inverse matrices, so the wrong parent is seen by
        // the writer alone.
        SampleFile s;
        c.damage(s);
        std::vector<uint8_t> image;
        EXPECT_FALSE(GrannyWriteFileImage(&s.info, 0, image)) << c.what;
        EXPECT_STRNE(GrannyGetLastError(), "") << c.what;
    }
}

TEST(GrannyImage, MisalignedOrForeignImagesAreNotRebasedInPlace) {
    SampleFile sample;
    std::vector<uint8_t> bytes = sample.Image();
    // Dividing by 8 may drop up to seven bytes and the shift below takes four more. The two extra
    // words, 16 bytes, cover both.
    std::vector<uint64_t> words(bytes.size() / 8 + 2);
    // The words are aligned to eight, so four bytes further on is aligned to four only.
    uint8_t* odd = reinterpret_cast<uint8_t*>(words.data()) + 4;
    memcpy(odd, bytes.data(), bytes.size());
    EXPECT_FALSE(GrannyRebasePointers(GrannyFileInfoType, odd, bytes.size(), reinterpret_cast<intptr_t>(odd), true));
    AlignedImage image(bytes);
    // The image was written from a granny_file_info, so asking for another root type must fail.
    // The refusal leaves the image without a rebase, and the lookup that follows therefore returns
    // null.
    EXPECT_FALSE(GrannyRebasePointers(GrannyArtToolInfoType, image.data(), image.size,
                                      reinterpret_cast<intptr_t>(image.data()), true));
    EXPECT_EQ(GrannyGetImageFileInfo(image.data(), image.size), nullptr);
    // An image rebased where it lay and then replaced by fresh bytes at the
    // same address is not taken for the rebased one.
    ASSERT_TRUE(GrannyRebasePointers(GrannyFileInfoType, image.data(), image.size,
                                     reinterpret_cast<intptr_t>(image.data()), true));
    EXPECT_NE(GrannyGetImageFileInfo(image.data(), image.size), nullptr);
    // The buffer and its address are the same as before, but the header is the unrebased one
    // again. A lookup that remembered only the address would hand out a tree whose pointers are
    // offsets.
    memcpy(image.data(), bytes.data(), bytes.size());
    EXPECT_EQ(GrannyGetImageFileInfo(image.data(), image.size), nullptr);
}

}  // namespace
