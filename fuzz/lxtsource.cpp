// Fuzz target: the editor's map source reader with the check it makes before
// a read. The input is the source and its four companions (height picture,
// texture picture, string table, sound table), in that order, each after a
// line "@@companion@@": a companion left out is missing. The map is opened
// from these buffers as Open opens it (without a window), and the document
// it leaves must stay inside its tables: a map size, at most the lights,
// scenes, scripts, cinematics, dialogues and animation entries they hold.
//
// Seeds: maps made by the editor and saved, and hostile sources, written by
//
//   fuzz_lxtsource --seeds <folder>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "editor/animtable.h"
#include "editor/costmapwnd.h"
#include "editor/lightlist.h"
#include "editor/scriptedit.h"
#include "editor/soundlist.h"
#include "editor/stringtable.h"
#include "editor/teamedit.h"
#include "editor/terr.h"
#include "editor/terrlxt.h"
#include "editor/terrobj.h"
#include "editor/undo.h"
#include "shared/core/file.h"
#include "shared/data/objdef.h"
#include "shared/render/light.h"
#include "shared/world/terrain.h"
#include "tests/support/quiet_errors.h"

namespace {

const char kSplit[] = "\n@@companion@@\n";

struct Parts {
    std::string source;
    std::vector<std::string> companions;
};

Parts Split(const std::string& input) {
    Parts p;
    size_t at = input.find(kSplit);
    p.source = input.substr(0, at);
    while (at != std::string::npos && p.companions.size() < TERRLXT_COMPANIONS) {
        size_t from = at + sizeof kSplit - 1;
        at = input.find(kSplit, from);
        p.companions.push_back(input.substr(from, at == std::string::npos ? std::string::npos : at - from));
    }
    return p;
}

int FetchPart(int kind, const char*, void* user, const void** data, int* length) {
    const Parts* p = (const Parts*)user;
    if (kind < 0 || kind >= (int)p->companions.size()) return 0;
    *data = p->companions[(size_t)kind].data();
    *length = (int)p->companions[(size_t)kind].size();
    return 1;
}

void NoPause(unsigned) {}

bool Start() {
    testsupport::QuietErrors("fuzz");
    // The demo definitions, read from the source tree's data folder; the
    // working folder is given back, so relative corpus paths still work.
    char here[PATH_MAX];
    if (!getcwd(here, sizeof here) || chdir(ORU_SOURCE_DIR "/data") != 0) return false;
    file_Init(nullptr);
    objdef_Init(nullptr);
    objdef_ReadSoundSetFile("soundcommandbindings.tab");
    objdef_ReadFile("objdef.tab");
    if (chdir(here) != 0) return false;
    undo_SetPause(NoPause);
    return terr_Init() && terr_NewMap(64, 64);
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int WriteSeed(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0) {
        fprintf(stderr, "%s: not written\n", path.c_str());
        return 1;
    }
    printf("%s: %zu bytes\n", path.c_str(), bytes.size());
    return 0;
}

// A map saved by the editor, joined into one input.
std::string SavedMap(const std::string& folder, const char* base) {
    std::string source = folder + "/" + base + ".lxt";
    if (!terr_WriteLxt(source.c_str(), 0)) return "";
    std::string joined = Slurp(source);
    for (const char* suffix : {"h.pcx", "t.pcx", "st.tab", "snd.tab"}) {
        std::string companion = folder + "/" + base + suffix;
        joined += kSplit + Slurp(companion);
        remove(companion.c_str());
    }
    remove(source.c_str());
    return joined;
}

int WriteSeeds(const char* folder) {
    if (!Start()) return fprintf(stderr, "no demo definitions\n"), 1;
    int failed = 0;
    // A new map, and one with something in every section.
    failed |= WriteSeed(std::string(folder) + "/new", SavedMap(folder, "seednew"));
    terrain_SetWaterCell(3, 5, 7.25f, 0xFF0000FFu);
    costmapwnd_BlockGround(10, 12);
    costmapwnd_BlockAir(11, 20);
    terr_PlaceObject(20.5f, 20.5f, 1600);
    terr_PlaceObject(30.5f, 20.5f, 10);
    EditorLight* spot = lightlist_CreateEditorLight(LIGHT_SPOT, 41);
    if (spot) lightlist_SetDesc(spot, "Gate lamp");
    teamedit_SetDiplomacy(2, 3, TEAMEDIT_ALLIED);
    ScriptEditRecord* s = scriptedit_AppendScript();
    if (s) {
        snprintf(s->name, sizeof s->name, "Wave");
        s->conditionCount = 1;
        s->actionCount = 1;
    }
    if (CinematicEditRecord* c = scriptedit_AppendCinematic()) {
        snprintf(c->name, sizeof c->name, "Opening");
        c->id = 5;
        c->actionCount = 1;
    }
    if (DialogEditRecord* d = scriptedit_AppendDialog()) d->word[0] = 3;
    scriptedit_SetGroupName(5, "Raiders");
    stringtable_AddString("A line of the tale");
    soundlist_AddString("voices\\hail.wav");
    animtable_AddAnim("walk.gr2");
    failed |= WriteSeed(std::string(folder) + "/full", SavedMap(folder, "seedfull"));
    // Hostile sources: a stray end, nested blocks, a stance the game refuses,
    // a cut object, missing and odd companions.
    const struct {
        const char* name;
        const char* text;
    } hostile[] = {
        {"strayend",
         "begin general\n\tdimension 64 64\n\theightmapname \"ah.pcx\"\nend general\nend general\n"
         "dimension 256 256\nend general\n"},
        {"nested",
         "begin lights\nbegin light\nbegin light\nbegin light\ntype spot\nend lights\n"
         "begin Scenes\nbegin Scene \"a\"\nbegin Scene \"b\"\nend Scenes\n"},
        {"stance", "begin dtable\n\trow  2 0 1 2 247 0 0 0 0 0 0 0 0 0 0 0 0\nend dtable\n"},
        {"cut", "begin objectlist 2\n\tbegin object 0\n\t\tname Old\n\t\tid 1600\n\t\tposition 4 4 0\n"},
        {"dot", "begin general\n\theightmapname \".\"\n\ttexturemapname \"\"\nend general\n"},
    };
    for (const auto& h : hostile) failed |= WriteSeed(std::string(folder) + "/" + h.name, h.text);
    return failed;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    if (*argc == 3 && strcmp((*argv)[1], "--seeds") == 0) exit(WriteSeeds((*argv)[2]));
    if (!Start()) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Two pictures of 257 x 257 and a long source fit well inside this.
    if (size > 400000) return 0;
    const Parts parts = Split(std::string((const char*)data, size));
    if (terr_OpenMapBuffer("fuzz.lxt", parts.source.data(), (int)parts.source.size(), FetchPart, (void*)&parts,
                           nullptr)) {
        const int w = terr_GetWidth(), h = terr_GetHeight();
        if (w < TERR_MIN_SIDE || w > TERR_MAX_SIDE || h < TERR_MIN_SIDE || h > TERR_MAX_SIDE) abort();
        if (terr_GetSceneCount() > TERR_MAX_SCENES) abort();
        // The read's lights, and the two defaults the open may add.
        if (lightlist_GetCount() > TERRLXT_MAX_LIGHTS + 2) abort();
        if (scriptedit_GetScriptCount() > SCRIPTEDIT_SCRIPTS ||
            scriptedit_GetCinematicCount() > SCRIPTEDIT_CINEMATICS ||
            scriptedit_GetDialogCount() > SCRIPTEDIT_DIALOGS || animtable_GetCount() > ANIMTABLE_ENTRIES)
            abort();
        for (int a = 0; a < TEAMEDIT_TEAMS; a++)
            for (int b = 0; b < TEAMEDIT_TEAMS; b++) {
                int32_t stance = teamedit_GetDiplomacy(a, b);
                if (stance < TEAMEDIT_NEUTRAL || stance > TEAMEDIT_ALLIED) abort();
            }
        if (terrobj_CountObjects() > TERR_OBJECT_SLOTS) abort();
    }
    if (terrlxt_GetWarningCount() < 0) abort();
    return 0;
}
