// Models for the instance, manager and skinning tests: a model file built in
// code (the sample two-bone skeleton, in the engine basis so positions stay as
// written), written under models/, the binding tables from texts, and the
// null device with the texture manager and the material list started.
#pragma once
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/granny_fixture.h"
#include "shared/core/mem.h"
#include "shared/data/grnfile.h"
#include "shared/render/material.h"
#include "shared/render/materiallist.h"
#include "shared/render/render_fixture.h"
#include "shared/render/texturemgr.h"
#include "shared/world/animcontrol.h"
#include "shared/world/modeldata.h"
#include "shared/world/modelmaterials.h"
#include "shared/world/modelmgr.h"
#include "shared/world/tmmodel.h"

namespace modeltest {

// A model file: the sample file with its skeleton's bones renamed and a mesh
// of the given vertices.
struct ModelFile : grannytest::SampleFile {
    std::vector<grannytest::SourceVertex> verts;
    std::vector<uint16_t> idx;

    explicit ModelFile(const char* name, const char* rootBone = "Master", int vertexCount = 3) {
        art = {"builder", 100.0f, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, 0};
        model.Name = name;
        bones[0].Name = rootBone;
        boneBindings[0] = {rootBone};
        for (int i = 0; i < vertexCount; i++) {
            grannytest::SourceVertex v = vertices[i % 3];
            v.position[2] = static_cast<float>(i / 3);
            verts.push_back(v);
        }
        for (int i = 0; i + 2 < vertexCount && i < 3000; i += 3)
            idx.insert(idx.end(), {(uint16_t)i, (uint16_t)(i + 1), (uint16_t)(i + 2)});
    }
    std::vector<uint8_t> Write() {
        vertexData.VertexCount = (int32_t)verts.size();
        vertexData.Vertices = verts.data();
        topology.Index16Count = (int32_t)idx.size();
        topology.Indices16 = idx.data();
        group.TriCount = (int32_t)idx.size() / 3;
        info.AnimationCount = 0;
        return Image();
    }
};

inline std::string BindingsHeader() {
    std::string t =
        "Model ID\tModel Name\tMaterial Template Filename Name\tMaterial Template Name\tMethod Name\tLOD1 "
        "Name\tLOD1 Dist";
    for (int s = 0; s < MODELDATA_SLOTS; s++) t += std::string("\t") + modeldata_GetSlotColumn(s);
    return t + "\n";
}

inline std::string BindingsRow(int id, const std::string& name) {
    std::string t = std::to_string(id) + "\t" + name + "\tNone\tNone\tAuto\tNone\t0";
    for (int s = 0; s < MODELDATA_SLOTS; s++) t += "\t1";
    return t + "\n";
}

class ModelTest : public rendertest::NullDevice {
protected:
    void SetUp() override {
        NullDevice::SetUp();
        mkdir("models", 0700);
        mkdir("textures", 0700);
        grnfile_SetArchiveMode(0);
        ASSERT_EQ(texturemgr_Init(device), 1);
        materiallist_Init(device);
        // The renderer's material calls, as the program's model start-up step names them.
        modelmaterials_Install();
    }
    void TearDown() override {
        modelmgr_Shutdown();
        modelmaterials_Uninstall();
        animcontrol_Shutdown();
        modeldata_Shutdown();
        grnfile_FreeAll();
        grnfile_SetArchiveMode(-1);
        materiallist_Shutdown();
        texturemgr_Shutdown();
        NullDevice::TearDown();
    }
    static void WriteModel(const std::string& name, ModelFile& f) {
        std::vector<uint8_t> bytes = f.Write();
        ASSERT_TRUE(rendertest::WriteBytes("models/" + name + ".gr2", bytes));
    }
    // Tables from texts: rows (id, model name) and attachment rows "base\ta1\ta2...".
    void Tables(const std::vector<std::pair<int, std::string>>& rows, const std::string& attachments = "") {
        bindings = BindingsHeader();
        for (auto& [id, name] : rows) bindings += BindingsRow(id, name);
        lookup = "Animation ID\tAnimation Filename\n5\twalk\n";
        attach =
            "Base Model ID\tAttachment 1 Model ID\tInherit Base Anim State 1\tAttachment 2 Model ID\tInherit Base "
            "Anim State 2\n" +
            attachments;
        ASSERT_TRUE(modeldata_ReadTablesText({"modeldatabindings.tab", bindings.data(), (int)bindings.size()},
                                             {"animationlookup.tab", lookup.data(), (int)lookup.size()},
                                             {"modelattachments.tab", attach.data(), (int)attach.size()}));
    }
    // A material with one pass and one stage naming the texture.
    Material* NewMaterial(const char* name, const char* texture = nullptr) {
        Material* m = material_Create(device, 0, &allocator_Default);
        material_SetName(m, name);
        int pass = material_AddPass(m, "p0");
        int stage = material_AddStage(m, pass);
        if (texture) material_SetStageTextureName(m, pass, stage, texture);
        return m;
    }
    // Gives the model data's first mesh `count` slots of the material (one reference each).
    static void GiveSlots(ModelData* d, Material* m, int count) {
        ModelDataMesh& mesh = d->level->meshes[0];
        for (int i = 0; i < count; i++) {
            mesh.materials[i] = m;
            m->refs++;
        }
        mesh.materialCount = count;
    }
    std::string bindings, lookup, attach;
};

}  // namespace modeltest
