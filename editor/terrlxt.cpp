/*
The map source (see terrlxt.h).

The text is written line by line, CR LF at each end, the sections in a fixed
order; every value the document keeps is written so that reading it back
gives the same document. The reader is a keyword-line reader: a begin line
sets its section's flag and an end line clears it (a toggle would let a
stray end turn a section back on), every other line is a key of the
innermost section that is on. It reads text from outside, so every index,
count and text length is checked against the document's tables before it
is stored: a line that names a slot, cell, camera, team or row outside them
changes nothing, a text longer than its field is cut, and a table that is
full skips the rest of its lines with one warning. The warnings of a read
are logged with their lines and shown once, in one box, when it ends.

Opening replaces the whole document, so everything that could make the new
map unusable is checked first, before anything is reset: the source must
name at least one section the reader knows, its size must be a map size,
and each companion picture that exists must decode to exactly the map's
size. Only then is the old map dropped and the source read for real. The
check follows the sections as the read does, and the read takes no other
size: the pictures are stored only at the size they were read at.
*/
#include "editor/terrlxt.h"

#include <strings.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/animtable.h"
#include "editor/camtools.h"
#include "editor/costmapwnd.h"
#include "editor/lightlist.h"
#include "editor/objpalette.h"
#include "editor/objvisual.h"
#include "editor/scriptedit.h"
#include "editor/soundlist.h"
#include "editor/stringtable.h"
#include "editor/teamedit.h"
#include "editor/terr.h"
#include "editor/terrobj.h"
#include "platform/win32/windlg.h"
#include "platform/win32/winfile.h"
#include "platform/win32/winrange.h"
#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/builtinids.h"
#include "shared/data/objdef.h"
#include "shared/render/light.h"
#include "shared/render/lightmgr.h"
#include "shared/render/scene.h"
#include "shared/render/tload.h"
#include "shared/world/strips.h"
#include "shared/world/terrain.h"

namespace {

// Section flags of the reader.
enum : uint32_t {
    // The flags are single bits, so an outer and an inner section can be on together: inside an
    // object block both kObjectList and kObject are set, 0x12. The same bits serve the reader's
    // lx.flags and the check's pre.flags.
    kGeneral = 0x1,
    kObjectList = 0x2,
    kObject = 0x10,
    kTeams = 0x20,
    kDTable = 0x40,
    kScriptList = 0x80,
    kIgcList = 0x100,
    kGroupList = 0x200,
    kLights = 0x2000,
    kCameraState = 0x4000,
    kLight = 0x8000,
    kWaterCell = 0x10000,
    kWaterCellList = 0x20000,
    kBuildTree = 0x40000,
    kScenes = 0x100000,
    kScene = 0x200000,
    kDialogList = 0x400000,
    kAnimList = 0x800000,
    kCostCellList = 0x1000000,
    kCostCellSkyList = 0x2000000,
};
struct SectionName {
    const char* name;
    uint32_t flag;
};
// Searched by word, without regard to case, in SectionFlag, and by flag in OpenSection to get the
// word back. The word "cameras" has no row: SectionLine ignores its lines, and PrescanLine accepts
// it as a known section by a test of its own.
const SectionName kSections[] = {
    {"general", kGeneral},
    {"objectlist", kObjectList},
    {"object", kObject},
    {"teams", kTeams},
    {"dtable", kDTable},
    {"scriptlist", kScriptList},
    {"IGCList", kIgcList},
    {"grouplist", kGroupList},
    {"lights", kLights},
    {"cameraState", kCameraState},
    {"light", kLight},
    {"watercell", kWaterCell},
    {"watercelllist", kWaterCellList},
    {"buildtree", kBuildTree},
    {"Scenes", kScenes},
    {"Scene", kScene},
    {"DialogList", kDialogList},
    {"AnimList", kAnimList},
    {"costcelllist", kCostCellList},
    {"costcellskylist", kCostCellSkyList},
};

// The position in this table is the light's kind: WriteLights indexes it with l->kind and
// LightKind returns the index it found, so the words must stay in the order of the LIGHT_ kinds.
const char* const kLightTypes[LIGHT_KINDS] = {"point", "directional", "spot", "ambient"};
const char kCaptionUpper[] = "ORUEdit Warning";
const char kCaptionMixed[] = "OruEdit Warning";

constexpr int kTextLoading = 1301;
constexpr int kTextDetail = 1920;
constexpr int kTextOtherTeams = 1687;
constexpr int kDetailDensity = 5;
constexpr uint32_t kStripPointOnGround = 0x2;

// One kind of reader warning: its words, how often it came and where first.
struct WarningKind {
    // Caption and text together identify a kind; Warn compares both before it starts a new entry.
    char caption[TERRLXT_CAPTION_SIZE];
    char text[TERRLXT_WARNING_SIZE];
    int count;
    // Holds the first line numbers at which the warning came. count goes on rising when this is
    // full, and ReportWarnings then ends the list with ", ...".
    int lines[TERRLXT_FIRST_LINES];
    int lineCount;
};

// The limits a read stops at, one warning each.
enum : uint32_t {
    // A bit is set by the first Limit call for it and stays set for the rest of the read, which is
    // what keeps each of these warnings to one.
    kLimitLights = 0x1,
    kLimitScenes = 0x2,
    kLimitScripts = 0x4,
    kLimitConditions = 0x8,
    kLimitActions = 0x10,
    kLimitCinematics = 0x20,
    kLimitCinematicActions = 0x40,
    kLimitDialogs = 0x80,
    kLimitAnims = 0x100,
    kLimitWarnings = 0x200,
    kLimitObjectCount = 0x400,
    // Not limits: the last script, cinematic or dialogue was skipped, its lines with it.
    kLimitSkipScript = 0x10000,
    // The skip bits share lx.limits with the limits but are cleared again: those of a script,
    // cinematic or dialogue when a later record gets past its limit test, that of a light at its
    // next begin or end line. While one is set, the key lines of that kind are dropped and not
    // added to the last record stored.
    kLimitSkipCinematic = 0x20000,
    kLimitSkipDialog = 0x40000,
    kLimitSkipLight = 0x80000,
};

// The line callbacks get a token line and a number but no user pointer, so all that passes from
// one line to the next lives in the single instance lx. That allows one read at a time.
// terr_OpenMapBuffer clears the warnings and limits when it starts and the section state once the
// check has passed.
struct LxtState {
    // The reader's state, kept from one read to the next.
    uint32_t flags;
    int object;  // slot, -1 none
    int team;    // -1 none
    CamToolsState* camera;
    EditorLight* light;
    Scene* scene;  // one reference held
    // The cell the open watercell block names. Both are set together, and -1 in waterX makes the
    // reader drop the lines of the block.
    int waterX, waterY;
    int line;         // the line being read, 0 outside the text
    // Set back to 0 by terr_OpenMapBuffer, so a limit met in one open is reported again in the
    // next.
    uint32_t limits;  // the limits met in this read
    // The last open's warnings and the last failure.
    int warningCount;
    // The first warnings in the order they came. warningCount may run past the array, so an index
    // needs testing against both, as terrlxt_GetWarning does.
    TerrLxtWarning warnings[TERRLXT_WARNINGS_KEPT];
    int kindCount;
    // Counts warnings, not kinds, since a kind that found no place in the table cannot be told
    // from another one later.
    int otherKinds;  // warnings of kinds past the table
    WarningKind kinds[TERRLXT_WARNING_KINDS];
    char failure[256];
    HWND owner;
    HWND box;
    int loading;
    int templateRegistered;
};
LxtState lx = {};

// The check reads the sections as the reader does (the same flags, the same
// owner of each key line), so the size it finds is the size the read takes.
struct Prescan {
    int known;  // begin or end lines of a section the reader knows
    uint32_t flags;
    int dimensionSeen;
    // These start as the size of the open document. terr_NewMap is later called with that same
    // size, so a source without a dimension line is checked against the size its map will have.
    int width, height;
    char heightName[TERR_NAME_SIZE];
    char textureName[TERR_NAME_SIZE];
};
Prescan pre;

// ---------------------------------------------------------------- small helpers

int Is(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// A missing token reads as 0, and so does one that starts with no number; "12x" gives 12. A caller
// that must tell a missing value from a 0 has to test t->count itself.
int Int(const FileTokenLine* t, int index) { return index < t->count ? (int)strtol(t->tokens[index], nullptr, 10) : 0; }
float Float(const FileTokenLine* t, int index) { return index < t->count ? strtof(t->tokens[index], nullptr) : 0.0f; }

// The tokens from index on joined with single blanks, cut to size - 1 (the
// empty token a closing quote leaves at the line's end adds nothing).
void Joined(const FileTokenLine* t, int index, char* out, int size) {
    // The bound size - 1 keeps room for the closing zero. With a size of 4, the tokens "ab" and
    // "cd" give "ab ": two letters, the blank, and then no room for more.
    int n = 0;
    for (int i = index; i < t->count; i++) {
        if (!t->tokens[i][0]) continue;
        if (n > 0 && n < size - 1) out[n++] = ' ';
        for (const char* c = t->tokens[i]; *c && n < size - 1; c++) out[n++] = *c;
    }
    out[n] = 0;
}

void Failure(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Keeps one reason, cut to the size of lx.failure, for terrlxt_GetFailure. A second call replaces
// the first, which is why terr_WriteLxt gives its general message only when no closer one has been
// stored.
void Failure(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(lx.failure, sizeof lx.failure, format, args);
    va_end(args);
    REPORT_CAPTION(ERROR_LEVEL_WARNING, "terr", "%s", lx.failure);
}

// A reader warning: logged with its line, kept for the script's open line and
// gathered by kind for the one box the open ends with; reading goes on. Past
// TERRLXT_WARNINGS_LIMIT warnings the rest are only counted.
void Warn(const char* caption, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Warn(const char* caption, const char* format, ...) {
    char text[TERRLXT_WARNING_SIZE];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (!caption) caption = "";
    // The array stops filling here while the counter below goes on, so the total in the final box
    // stays right.
    if (lx.warningCount < TERRLXT_WARNINGS_KEPT) {
        TerrLxtWarning& w = lx.warnings[lx.warningCount];
        str_SafeCopy(w.caption, caption, sizeof w.caption);
        str_SafeCopy(w.text, text, sizeof w.text);
        w.line = lx.line;
    }
    lx.warningCount++;
    WarningKind* kind = nullptr;
    // The finished text is compared, not the format. Two messages with different numbers in them
    // are therefore two kinds, while the same text from many lines is gathered under one.
    for (int i = 0; i < lx.kindCount && !kind; i++)
        if (!strcmp(lx.kinds[i].text, text) && !strcmp(lx.kinds[i].caption, caption)) kind = &lx.kinds[i];
    if (!kind && lx.kindCount < TERRLXT_WARNING_KINDS) {
        // The entry may still hold counts and lines of an earlier open, as an open sets only
        // kindCount back to 0; the assignment that follows clears them.
        kind = &lx.kinds[lx.kindCount++];
        *kind = WarningKind{};
        str_SafeCopy(kind->caption, caption, sizeof kind->caption);
        str_SafeCopy(kind->text, text, sizeof kind->text);
    }
    if (kind) {
        kind->count++;
        if (kind->lineCount < TERRLXT_FIRST_LINES && lx.line > 0) kind->lines[kind->lineCount++] = lx.line;
    } else {
        lx.otherKinds++;
    }
    if (lx.warningCount <= TERRLXT_WARNINGS_LIMIT) {
        if (lx.line > 0)
            REPORT_FULL(ERROR_LEVEL_WARNING, caption, ERRC_NO_DISPLAY, 0, "line %d: %s", lx.line, text);
        else
            REPORT_FULL(ERROR_LEVEL_WARNING, caption, ERRC_NO_DISPLAY, 0, "%s", text);
    } else if (lx.warningCount == TERRLXT_WARNINGS_LIMIT + 1) {
        // The test is for exactly one past the limit, so this notice is logged once however many
        // warnings follow.
        REPORT_FULL(ERROR_LEVEL_WARNING, caption, ERRC_NO_DISPLAY, 0,
                    "line %d: more than %d warnings: the rest are counted, not logged", lx.line,
                    TERRLXT_WARNINGS_LIMIT);
    }
}

// A limit of the document's tables met: said once a read, the rest skipped.
void Limit(uint32_t which, const char* what, int limit) {
    // Marking the limit before the warning keeps the reader quiet for the rest of the read, even
    // when thousands of lines run into the same full table.
    if (lx.limits & which) return;
    lx.limits |= which;
    Warn(kCaptionMixed, "More than %d %s: the rest are skipped", limit, what);
}

// The warnings of a read in one box: each kind with its count and first lines.
void ReportWarnings(const char* path) {
    if (lx.warningCount == 0) return;
    char text[ERROR_MESSAGE_SIZE];
    int n = snprintf(text, sizeof text, "%s: %d warning%s", path ? path : "the map source", lx.warningCount,
                     lx.warningCount == 1 ? "" : "s");
    int shown = 0;
    // The loop stops 120 characters before the end so that the closing "and n more kinds" line has
    // room. snprintf returns the length it would have liked to write, so n can pass the buffer's
    // size; each further call is guarded by n < sizeof text, since the subtraction would otherwise
    // wrap to a huge size.
    for (int i = 0; i < lx.kindCount && n > 0 && n < (int)sizeof text - 120; i++, shown++) {
        const WarningKind& k = lx.kinds[i];
        n += snprintf(text + n, sizeof text - (size_t)n, "\n%s (%d", k.text, k.count);
        for (int l = 0; l < k.lineCount && n < (int)sizeof text; l++)
            n += snprintf(text + n, sizeof text - (size_t)n, "%s%d",
                          l == 0 ? k.count == 1 ? ", line " : ", lines " : ", ", k.lines[l]);
        if (n < (int)sizeof text && k.lineCount > 0 && k.count > k.lineCount)
            n += snprintf(text + n, sizeof text - (size_t)n, ", ...");
        if (n < (int)sizeof text) n += snprintf(text + n, sizeof text - (size_t)n, ")");
    }
    // Kinds in the table that did not fit, plus one for all that found no place in the table. With
    // 10 kinds, 7 shown and 4 other warnings this is 3 + 1 = 4.
    int rest = lx.kindCount - shown + (lx.otherKinds > 0);
    if (rest > 0 && n > 0 && n < (int)sizeof text)
        snprintf(text + n, sizeof text - (size_t)n, "\nand %d more kind%s", rest, rest == 1 ? "" : "s");
    // A warning count above 0 means Warn has run, and its first call filled kinds[0], so the
    // caption of the first kind can be taken for the whole box.
    REPORT_CAPTION(ERROR_LEVEL_WARNING, lx.kinds[0].caption[0] ? lx.kinds[0].caption : kCaptionMixed, "%s", text);
}

// The folder of a path with its separator ("" when it has none).
void FolderOf(const char* path, char* out, int size) {
    // The path is copied whole and cut after its last separator of either sort: "maps/isle.lxt"
    // becomes "maps/", and "isle.lxt" becomes "".
    str_SafeCopy(out, path, size);
    char* cut = nullptr;
    for (char* c = out; *c; c++)
        if (*c == '/' || *c == '\\') cut = c + 1;
    if (cut)
        *cut = 0;
    else
        out[0] = 0;
}

// The file name of a path without folder and extension.
void BaseOf(const char* path, char* out, int size) {
    // "maps/isle.v2.lxt" gives "isle.v2": the part after the last separator, less its last dot and
    // what follows.
    const char* name = path;
    for (const char* c = path; *c; c++)
        if (*c == '/' || *c == '\\') name = c + 1;
    str_SafeCopy(out, name, size);
    char* dot = strrchr(out, '.');
    // A name whose one dot comes first, such as ".lxt", is kept whole; cutting it would leave an
    // empty base for the companion names.
    if (dot && dot != out) *dot = 0;
}

// A companion's file name: stored names never carry a folder of their own.
void Companion(const char* folder, const char* name, char* out, int size) {
    // With the folder "maps/" a stored name "old/isleh.pcx" becomes "maps/isleh.pcx", so a name
    // out of the source cannot lead to another folder.
    const char* bare = name;
    for (const char* c = name; *c; c++)
        if (*c == '/' || *c == '\\') bare = c + 1;
    str_SafeSprintf(out, size, "%s%s", folder, bare);
}

// ---------------------------------------------------------------- writing

struct Writer {
    int id;
    // Once this is 0 every later Put returns at once. The section writers can therefore run to
    // their end without checking anything, and terr_WriteLxt reads the result a single time when
    // it closes the file.
    int ok;
};

// One or more lines: every "\n" of the text is written as CR LF. Lines are
// never cut: one longer than the reader takes (FILE_TOKEN_LINE_SIZE - 1
// characters) fails the save instead, so what is written always reads back.
void Put(Writer& w, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Put(Writer& w, const char* format, ...) {
    if (!w.ok) return;
    char text[FILE_TOKEN_LINE_SIZE + 2];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // vsnprintf returns the full length even when it had to cut the text, so a line that did not
    // fit is recognised here. n covers the whole call, line ends included, so a format with two
    // lines shares one limit.
    if (n < 0 || n >= FILE_TOKEN_LINE_SIZE) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "terr", "terr_WriteLxt(): a line of %d characters is too long", n);
        w.ok = 0;
        return;
    }
    // Twice the size covers the worst case, a text of nothing but line ends, each of which becomes
    // two characters.
    char out[2 * sizeof text];
    int m = 0;
    for (int i = 0; i < n; i++) {
        if (text[i] == '\n') out[m++] = '\r';
        out[m++] = text[i];
    }
    // A short write, as on a full disk, counts as a failure just like an error.
    if (file_Write(w.id, out, m) != m) w.ok = 0;
}

void WriteGeneral(Writer& w, const TerrMapInfo& m) {
    Put(w, "%s %s\n", "begin", "general");
    Put(w, "\t%s %s\n", "name", m.mapName);
    // The dimension has to stand before boundoffset: GeneralKey clamps the bounds against the size
    // the document has when it meets that line.
    Put(w, "\t%s %d %d\n", "dimension", m.width, m.height);
    Put(w, "\t%s %d %d %d %d\n", "boundoffset", m.bounds[0], m.bounds[1], m.bounds[2], m.bounds[3]);
    // File names go in quotes because GeneralKey takes a single token for them, and a blank inside
    // an unquoted name would end it early. The author needs none, as the reader joins the rest of
    // that line again.
    Put(w, "\t%s \"%s\"\n", "heightmapname", m.heightMapFile);
    Put(w, "\t%s \"%s\"\n", "texturemapname", m.textureMapFile);
    Put(w, "\t%s \"%s\"\n", "stringtabname", m.stringTableFile);
    Put(w, "\t%s \"%s\"\n", "soundtabname", m.soundTableFile);
    Put(w, "\t%s \"%s\"\n", "cloudname", m.cloudName);
    Put(w, "\t%s %i\n", "textureset", m.textureSet);
    Put(w, "\t%s %s\n", "author", m.author);
    // Written as a signed number, so a value with its top bit set comes out negative: 0x80000000
    // is written as -2147483648. The reader's cast from int back to uint32_t gives the same bits.
    Put(w, "\t%s %i\n", "attrib", (int)m.attrib);
    Put(w, "\t%s %i\n", "nametextid", m.nameTextId);
    Put(w, "\t%s %i\n", "desctextid", m.descTextId);
    Put(w, "\t%s %i\n", "objectivetextid", m.objectiveTextId);
    Put(w, "\t%s %i\n", "areatextid", m.areaTextId);
    Put(w, "\t%s %i\n", "teamgroupings", m.teamGrouping);
    Put(w, "\t%s %i %i %i\n", "trooptransfer", m.troopTransfer[0], m.troopTransfer[1], m.troopTransfer[2]);
    Put(w, "%s %s\n", "end", "general");
    Put(w, "/\n");
}

void WriteLights(Writer& w) {
    Put(w, "%s %s\n", "begin", "lights");
    for (int i = 0; i < LIGHTLIST_CUSTOM_COLOURS; i++)
        Put(w, "\t%s %d %d\n", "customcolor", i, (int)lightlist_GetCustomColors()[i]);
    for (int i = 0; i < lightlist_GetCount(); i++) {
        const EditorLight* e = lightlist_GetAt(i);
        const Light* l = e->light;
        // The kind indexes kLightTypes below, so one outside the table is left out together with
        // entries that have no light behind them.
        if (!l || l->kind >= (uint32_t)LIGHT_KINDS) continue;
        Put(w, "\t%s %s\n", "begin", "light");
        // This line must be the first of its block: LightKey creates the light from it and refuses
        // other keys until there is one. The id is written because the scene blocks name their
        // lights by it.
        Put(w, "\t\t%s %s %d \n", "general", kLightTypes[l->kind], (int)l->id);
        if (lightlist_GetDesc(e)) Put(w, "\t\t%s \"%s\"\n", "desc", lightlist_GetDesc(e));
        if (l->kind != LIGHT_AMBIENT) {
            Put(w, "\t\t%s %f %f %f \n", "diffuse", l->diffuse[0], l->diffuse[1], l->diffuse[2]);
            Put(w, "\t\t%s %f %f %f \n", "specular", l->specular[0], l->specular[1], l->specular[2]);
        }
        Put(w, "\t\t%s %f %f %f \n", "ambient", l->ambient[0], l->ambient[1], l->ambient[2]);
        // The two lambdas group the keys by what a kind has. A point light is placed, a
        // directional one is turned, a spot is both, which matches the kinds that LightKey's rule
        // table accepts for these keys; a key too many would bring a warning at the next open.
        auto rotation = [&] {
            Put(w, "\t\t%s %f %f %f\n", "rotation", lightlist_GetYaw(e), lightlist_GetPitch(e), lightlist_GetRoll(e));
        };
        auto placed = [&] {
            Put(w, "\t\t%s %f %f %f\n", "position", l->position[0], l->position[1], l->position[2]);
            Put(w, "\t\t%s %f %f %f\n", "attenuation", l->attenuation[0], l->attenuation[1], l->attenuation[2]);
            Put(w, "\t\t%s %f\n", "range", l->range);
        };
        if (l->kind == LIGHT_POINT) placed();
        if (l->kind == LIGHT_DIRECTIONAL) rotation();
        if (l->kind == LIGHT_SPOT) {
            rotation();
            placed();
            Put(w, "\t\t%s %f\n", "falloff", l->falloff);
            Put(w, "\t\t%s %f\n", "umbra", l->theta);
            Put(w, "\t\t%s %f\n", "penumbra", l->phi);
        }
        Put(w, "\t%s %s\n", "end", "light");
    }
    Put(w, "%s %s\n", "end", "lights");
    Put(w, "/\n");
}

void WriteCameras(Writer& w) {
    Put(w, "/\n");
    Put(w, "%s %s\n", "begin", "cameras");
    for (int c = 0; c < CAMTOOLS_CAMERAS; c++)
        for (int s = 0; s < CAMTOOLS_STATES; s++) {
            const CamToolsState* st = camtools_GetState(c, s);
            // A state with a negative terrIndex belongs to no object slot and is not written.
            if (st->terrIndex < 0) continue;
            Put(w, "\t%s %s %d\n", "begin", "cameraState", s);
            // The begin line holds just the state number, which the reader does not use. The
            // camera line that follows names camera and state, and it must come first, since
            // CameraKey drops keys until it has picked one.
            Put(w, "\t\t%s %d %d\n", "camera", c, s);
            Put(w, "\t\t%s %s\n", "name", st->name);
            Put(w, "\t\t%s %d\n", "pointAt", st->pointAt);
            Put(w, "\t\t%s %d\n", "chase", st->chase);
            Put(w, "\t\t%s %1.2f\n", "height", st->height);
            Put(w, "\t\t%s %1.2f\n", "yaw", st->yaw);
            Put(w, "\t\t%s %1.2f\n", "pitch", st->pitch);
            Put(w, "\t\t%s %d\n", "terrIndex", st->terrIndex);
            Put(w, "\t\t%s %d\n", "iris", st->iris ? 1 : 0);
            Put(w, "\t%s %s %d\n/\n", "end", "cameraState", s);
        }
    Put(w, "%s %s\n/\n", "end", "cameras");
}

void WriteWater(Writer& w, int width, int height) {
    Put(w, "/\n");
    Put(w, "%s %s %d %d\n", "begin", "watercelllist", width, height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            TerrainWaterCell cell = terrain_GetWaterCell(x, y);
            // Cells at level 0 are left out, which keeps the section to the cells that differ from
            // that level.
            if (cell.level == 0.0f) continue;
            Put(w, "\t%s %s %d %d\n", "begin", "watercell", x, y);
            Put(w, "\t\t%s %f\n", "level", cell.level);
            // The format is %u followed by a plain letter l, so the colour 255 is written as
            // "255l". The reader's strtoull stops at the letter and gives 255 back.
            Put(w, "\t\t%s %ul\n", "color", cell.colour);
            Put(w, "\t%s %s\n", "end", "watercell");
        }
    Put(w, "%s %s\n", "end", "watercelllist");
}

void WriteCost(Writer& w, const char* section, uint16_t bit, int width, int height) {
    Put(w, "/\n");
    // The cost grid has two cells for each map cell along both sides: a map 64 cells wide has cost
    // columns 0 to 127. Blocked cells alone are listed, so the two cost sections differ just in
    // their name and in the test the bit selects.
    Put(w, "%s %s %d %d\n", "begin", section, 2 * width, 2 * height);
    for (int y = 0; y < 2 * height; y++)
        for (int x = 0; x < 2 * width; x++)
            if (bit == COST_GROUND_BLOCKED ? costmapwnd_IsGroundBlocked(x, y) : costmapwnd_IsAirBlocked(x, y))
                Put(w, "\t%s %d %d\n", "costcell", x, y);
    Put(w, "%s %s\n", "end", section);
}

// Every scene of the scene list, in list order.
void WriteScenes(Writer& w) {
    Put(w, "%s %s\n", "begin", "Scenes");
    for (int i = 0; i < terr_GetSceneCount(); i++) {
        const Scene* scene = terr_GetScene(i);
        Put(w, "%s %s \"%s\"\n", "begin", "Scene", Scene_GetName(scene));
        for (int k = 0; k < Scene_GetLightCount(scene); k++) {
            // Scene_GetLight hands out a reference that has to be given back, hence the release
            // after the id is written.
            Light* light = Scene_GetLight(scene, k);
            if (!light) continue;
            Put(w, "%s %d \n", "light", (int)light->id);
            light_Release(light);
        }
        Put(w, "%s %s\n", "end", "Scene");
    }
    Put(w, "%s %s\n", "end", "Scenes");
}

void WriteTeams(Writer& w) {
    Put(w, "/\n");
    Put(w, "%s %s\n", "begin", "teams");
    // Team 0 has no block here, though the diplomacy table below has a row and a column for it.
    for (int t = 1; t < TEAMEDIT_TEAMS; t++) {
        const TeamRecord* r = teamedit_GetTeam(t);
        int32_t group = 0;
        // The group lives in the first four of the record's reserved bytes. It is copied in and
        // out with memcpy, here and in TeamKey, so both places have to agree on those bytes.
        memcpy(&group, r->reserved, sizeof group);
        // The index opens a team's lines: TeamKey applies what follows to the team named last,
        // until the next teamindex.
        Put(w, "\t%s %i\n", "teamindex", t);
        Put(w, "\t%s \"%s\"\n", "teamname", r->name);
        Put(w, "\t%s %i\n", "teamattrib", (int)r->attributes);
        Put(w, "\t%s %i\n", "teamplat", r->plat);
        Put(w, "\t%s %i\n", "teamunitcapbase", r->baseUnitCap);
        Put(w, "\t%s %i\n", "teammegafaction", r->megaFaction);
        Put(w, "\t%s %i\n", "teamgroup", group);
    }
    Put(w, "%s %s\n", "end", "teams");
    Put(w, "/\n");
    Put(w, "/\n");
    Put(w, "%s %s\n", "begin", "buildtree");
    // Signed output again: a mask with all bits set is written as -1, and the reader's strtoul
    // with its cast to uint32_t turns that back into 0xFFFFFFFF.
    Put(w, "\t%s %i\n", "btd_jt", (int)teamedit_GetBuildMask(0));
    Put(w, "\t%s %i\n", "btd_vq", (int)teamedit_GetBuildMask(1));
    Put(w, "\t%s %i\n", "btd_qm", (int)teamedit_GetBuildMask(2));
    Put(w, "%s %s\n", "end", "buildtree");
    Put(w, "/\n");
    Put(w, "/\n");
    Put(w, "%s %s\n", "begin", "dtable");
    for (int r = 0; r < TEAMEDIT_TEAMS; r++) {
        char row[160];
        // The row is put together in a buffer first because the reader needs all its stances on
        // one line. The loop ends if n ever reaches the buffer's size, as the space left would
        // then wrap.
        int n = snprintf(row, sizeof row, "\t%s %2i", "row", r);
        for (int c = 0; c < TEAMEDIT_TEAMS && n > 0 && n < (int)sizeof row; c++)
            n += snprintf(row + n, sizeof row - (size_t)n, " %i", teamedit_GetDiplomacy(r, c));
        Put(w, "%s\n", row);
    }
    Put(w, "%s %s\n", "end", "dtable");
    Put(w, "/\n");
}

void WriteObjects(Writer& w) {
    Put(w, "/\n");
    int count = 0;
    // Counted in a pass of its own because the begin line comes before the objects. The reader
    // hands the number to terr_SetObjectCount, and the progress bar takes its range from it.
    for (int slot = 0; slot < TERR_OBJECT_SLOTS; slot++) count += terr_GetObject(slot)->id != 0;
    Put(w, "%s %s %d\n", "begin", "objectlist", count);
    for (int slot = 0; slot < TERR_OBJECT_SLOTS; slot++) {
        const TerrObject* o = terr_GetObject(slot);
        if (!o->id) continue;
        // The slot number is written and empty slots are not closed up: a camera state refers to
        // its object by slot in terrIndex, so an object must come back where it was.
        Put(w, "\t%s %s %d\n", "begin", "object", slot);
        Put(w, "\t\t%s %s\n", "name", o->name);
        // The id has to come before the level. ObjectKey sets the level to -1 when it reads an id,
        // so a level written earlier would be lost.
        Put(w, "\t\t%s %d\n", "id", o->id);
        Put(w, "\t\t%s %d\n", "unitid", o->unitid);
        Put(w, "\t\t%s %f %f %f\n", "position", o->position[0], o->position[1], o->position[2]);
        Put(w, "\t\t%s %f %f %f\n", "rotation", o->rotation[0], o->rotation[1], o->rotation[2]);
        Put(w, "\t\t%s %f\n", "scale", o->scale);
        Put(w, "\t\t%s %f\n", "voffset", o->voffset);
        Put(w, "\t\t%s %i\n", "behavior", o->behavior);
        Put(w, "\t\t%s %d\n", "notransfer", o->notransfer);
        Put(w, "\t\t%s %d\n", "factionswap", o->factionswap);
        Put(w, "\t\t%s %d\n", "team", o->team);
        Put(w, "\t\t%s %d\n", "available01", 0);
        Put(w, "\t\t%s %d %d %d %d\n", "group", o->group[0], o->group[1], o->group[2], o->group[3]);
        Put(w, "\t\t%s %d\n", "available02", 0);
        Put(w, "\t\t%s %d\n", "level", o->level);
        Put(w, "\t\t%s %d\n", "exppercent", o->exppercent);
        Put(w, "\t\t%s %d\n", "hppercent", o->hppercent);
        Put(w, "\t\t%s %d\n", "plat", o->plat);
        Put(w, "\t\t%s %d\n", "particle", o->particle);
        Put(w, "\t\t%s %d %d %d %d %d %d %d %d\n", "inventory", o->items[0], o->charges[0], o->items[1], o->charges[1],
            o->items[2], o->charges[2], o->items[3], o->charges[3]);
        // These three lines are left out at 0, and the reader leaves a field without a line as it
        // was.
        if (o->soundid) Put(w, "\t\t%s %d\n", "soundid", o->soundid);
        if (o->soundvolume) Put(w, "\t\t%s %d\n", "soundvolume", o->soundvolume);
        if (o->soundradius) Put(w, "\t\t%s %d\n", "soundradius", o->soundradius);
        Put(w, "\t\t%s %d\n", "soundflag", o->soundflag);
        Put(w, "\t\t%s %d\n", "light", o->light);
        Put(w, "\t\t%s %d\n", "shade", o->shade);
        Put(w, "\t%s %s %d\n", "end", "object", slot);
        Put(w, "/\n");
    }
    Put(w, "%s %s\n", "end", "objectlist");
    Put(w, "/\n");
}

void WriteAction(Writer& w, const char* key, const ScriptAction& a) {
    // The order of the values is the one ReadAction expects: kind, form, flags, the four
    // parameters, then the time. The time keeps one decimal, so 2.34 is written as 2.3.
    Put(w, "\t\t%s %i %i %i %i %i %i %i %.1f\n", key, a.kind, a.form, (int)a.flags, a.p[0], a.p[1], a.p[2], a.p[3],
        a.time);
}

void WriteScriptData(Writer& w) {
    Put(w, "/\n");
    Put(w, "%s %s\n", "begin", "grouplist");
    // Numbering starts at 1, as in the reader, which turns down group 0. Groups without a name get
    // no line.
    for (int g = 1; g < SCRIPTEDIT_GROUPS; g++) {
        const char* name = scriptedit_GetGroupName(g);
        if (name && name[0]) Put(w, "\t%s %i \"%s\"\n", "groupname", g, name);
    }
    Put(w, "%s %s\n", "end", "grouplist");
    Put(w, "/\n");

    Put(w, "/\n");
    Put(w, "%s %s\n", "begin", "scriptlist");
    for (int i = 0; i < scriptedit_GetScriptCount(); i++) {
        const ScriptEditRecord* s = scriptedit_GetScript(i);
        // The source holds at most SCRIPTEDIT_SOURCE_NAME characters of a name; the copy cuts it
        // here to the length ScriptKey reads back.
        char name[SCRIPTEDIT_SOURCE_NAME + 1];
        str_SafeCopy(name, s->name, sizeof name);
        Put(w, "\t%s %i %i \"%s\"\n", "script", (int)s->flags, s->timer, name);
        // Conditions and actions carry no script number. They belong to the script line above
        // them, so they must be written straight after it. The second bound keeps the loop inside
        // the array whatever the count says.
        for (int k = 0; k < s->conditionCount && k < SCRIPTEDIT_CONDITIONS; k++) {
            const ScriptCondition& c = s->conditions[k];
            Put(w, "\t\t%s %i %i %i %i %i %i %i %i\n", "condition", c.kind, c.form, (int)c.flags, c.p[0], c.p[1],
                c.p[2], c.p[3], (int)c.unused);
        }
        for (int k = 0; k < s->actionCount && k < SCRIPTEDIT_ACTIONS; k++) WriteAction(w, "action", s->actions[k]);
    }
    Put(w, "%s %s\n", "end", "scriptlist");
    Put(w, "/\n");

    // The last three sections are written just when they have entries; without one the reader
    // finds the table as the reset before the read left it.
    if (animtable_GetCount() > 0) {
        Put(w, "/\n");
        Put(w, "%s %s\n", "begin", "AnimList");
        for (int i = 0; i < animtable_GetCount(); i++) {
            const AnimTableEntry* e = animtable_Get(i);
            Put(w, "\t%s %i \"%s\" \"%s\"\n", "Anim", e->id, e->name, e->file);
        }
        Put(w, "%s %s\n", "end", "AnimList");
        Put(w, "/\n");
    }
    if (scriptedit_GetDialogCount() > 0) {
        Put(w, "/\n");
        Put(w, "%s %s\n", "begin", "DialogList");
        for (int i = 0; i < scriptedit_GetDialogCount(); i++) {
            const DialogEditRecord* d = scriptedit_GetDialog(i);
            Put(w, "\t%s %i\n", "Dialog", d->word[0]);
            for (int s = 0; s < SCRIPTEDIT_SPEAKERS; s++) {
                int a = d->word[SCRIPTEDIT_DIALOG_TEXT + s], b = d->word[SCRIPTEDIT_DIALOG_SOUND + s],
                    c = d->word[SCRIPTEDIT_DIALOG_ANIM + s];
                // A speaker whose three values are all 0 is left out. The speaker's index is on
                // the line, so gaps between speakers do not shift the others.
                if (a || b || c) Put(w, "\t\t%s %i %i %i %i\n", "DialogSet", s, a, b, c);
            }
        }
        Put(w, "%s %s\n", "end", "DialogList");
        Put(w, "/\n");
    }
    if (scriptedit_GetCinematicCount() > 0) {
        Put(w, "/\n");
        Put(w, "%s %s\n", "begin", "IGCList");
        for (int i = 0; i < scriptedit_GetCinematicCount(); i++) {
            const CinematicEditRecord* c = scriptedit_GetCinematic(i);
            // The id stands last because CinematicKey takes it from the end of the line, where an
            // empty name before it does no harm.
            Put(w, "\t%s %i \"%s\" %i\n", "IGC", (int)c->flags, c->name, c->id);
            for (int k = 0; k < c->actionCount && k < SCRIPTEDIT_CINEMATIC_ACTIONS; k++)
                WriteAction(w, "IGCAction", c->actions[k]);
        }
        Put(w, "%s %s\n", "end", "IGCList");
        Put(w, "/\n");
    }
}

// The staging name of a file: written whole there, then renamed over it.
void Staged(const char* path, char* out, int size) { str_SafeSprintf(out, size, "%s.new", path); }

// ---------------------------------------------------------------- reading

// The first count texts in double quotes on a line, any of them empty (the
// tokenizer leaves out an empty one); 0 when the line does not hold them.
int QuotedTexts(const char* line, char* const* out, int count, int size) {
    // Works on the raw line and not on the tokens. From the line Anim 3 "" "walk" it takes an
    // empty first text and "walk" as the second, where the tokens would have put "walk" in the
    // first place.
    const char* at = line;
    for (int i = 0; i < count; i++) {
        char* text = out[i];
        const char* open = strchr(at, '"');
        const char* close = open ? strchr(open + 1, '"') : nullptr;
        // Texts found before the missing quote have already been stored. The caller must treat 0
        // as no result and fill all its fields another way.
        if (!close) return 0;
        int n = (int)(close - open - 1);
        // A text longer than its field is cut, yet the search goes on after its real closing
        // quote, so the next text is still found.
        if (n > size - 1) n = size - 1;
        memcpy(text, open + 1, (size_t)n);
        text[n] = 0;
        at = close + 1;
    }
    return 1;
}

CamToolsState* SelectedCamera(void) { return lx.camera; }

void EndScene(void) {
    // Callers need not know whether a scene is open: the end of a scene, the end of the list, a
    // second begin and the end of the text all come through here. The scene goes into the list
    // first, and then the reader gives up the reference it held since Scene_Create.
    if (!lx.scene) return;
    terr_AddScene(lx.scene);
    Scene_Release(lx.scene);
    lx.scene = nullptr;
}

int LightKind(const char* name) {
    for (int k = 0; k < LIGHT_KINDS; k++)
        if (Is(name, kLightTypes[k])) return k;
    return -1;
}

// A key of a light block.
void LightKey(const FileTokenLine* t) {
    if (lx.limits & kLimitSkipLight) return;  // a light past the limit, its lines with it
    const char* key = t->tokens[0];
    const bool type = Is(key, "type"), general = Is(key, "general");
    if (type || general) {
        // SectionLine clears lx.light at each light begin and end, so one that is set here was
        // made by an earlier line of this same block.
        if (lx.light) {
            Warn(kCaptionMixed, "Light type found twice in one light block.  Second type ignored");
            return;
        }
        int kind = t->count > 1 ? LightKind(t->tokens[1]) : -1;
        if (kind < 0) {
            Warn(kCaptionMixed, "Unknow Light type found in light block");
            return;
        }
        // The kind is checked first, so a line with an unknown type does not count against the
        // limit. The skip mark then silences the rest of the block, which would otherwise warn
        // about keys without a light.
        if (lightlist_GetCount() >= TERRLXT_MAX_LIGHTS) {
            Limit(kLimitLights, "lights", TERRLXT_MAX_LIGHTS);
            lx.limits |= kLimitSkipLight;
            return;
        }
        uint32_t id;
        // A general line with an id keeps it, since scene blocks find their lights by that number.
        // A type line, or a general line cut short, gets the next free id, which no scene line of
        // the source was written for.
        if (general && t->count > 2) {
            id = (uint32_t)strtoul(t->tokens[2], nullptr, 10);
        } else {
            if (general) Warn(kCaptionMixed, "Incomplete light block found. A recovery will be attempted");
            id = lightmgr_GetNextLightID();
        }
        lx.light = lightlist_CreateEditorLight((uint32_t)kind, id);
        return;
    }
    // Keys of an existing light: which kinds take them, and their two warnings.
    struct LightKeyRule {
        const char* key;
        const char* missing;  // "... tag file without a valid light"
        const char* wrong;    // "... specified on ..." (null: every kind takes it)
        // Bit k stands for the kind with index k in kLightTypes: 0x5 is point and spot, 0x6
        // directional and spot, 0x4 spot alone, and 0xF all four. A spot light, kind 2, passes 0x5
        // because 1 << 2 is 4.
        uint32_t kinds;       // a bit per kind that takes it
    };
    static const LightKeyRule kRules[] = {
        {"desc", "Desc", nullptr, 0xF},
        {"ambient", "Ambient", nullptr, 0xF},
        {"diffuse", "Diffuse", nullptr, 0xF},
        {"specular", "Specular", nullptr, 0xF},
        {"attenuation", "Attenuation", "Attenuation specified on a directional or ambient light...", 0x5},
        {"position", "Position", "Position specified on a directional or ambient light...", 0x5},
        {"rotation", "Direction", "Direction specified on a point or ambient light...", 0x6},
        {"range", "Range", "Range specified on a directional or ambient light...", 0x5},
        {"falloff", "Falloff", "Falloff specified on a directional or point or ambient light...", 0x4},
        {"umbra", "Umbra", "Umbra angle specified on a directional or point or ambient light...", 0x4},
        {"penumbra", "Penumbra", "Penumbra angle specified on a directional or point or ambient light...", 0x4},
    };
    const LightKeyRule* rule = nullptr;
    for (const LightKeyRule& r : kRules)
        if (Is(key, r.key)) rule = &r;
    if (!rule) {
        Warn(kCaptionMixed, "unknown tag \"%s\" found in light block", key);
        return;
    }
    // Reached when a key comes before the block's type line, or when that line was refused, so
    // that no light was made.
    if (!lx.light || !lx.light->light) {
        Warn(kCaptionMixed, "%s tag file without a valid light", rule->missing);
        return;
    }
    Light* l = lx.light->light;
    if (!(rule->kinds & (1u << l->kind))) {
        Warn(kCaptionMixed, "%s", rule->wrong);
        return;
    }
    auto three = [&](float* v) {
        for (int i = 0; i < 3; i++) v[i] = Float(t, 1 + i);
    };
    if (Is(key, "desc")) {
        char text[LIGHTLIST_DESCRIPTION_SIZE];
        Joined(t, 1, text, sizeof text);
        lightlist_SetDesc(lx.light, text);
    } else if (Is(key, "ambient")) {
        three(l->ambient);
    } else if (Is(key, "diffuse")) {
        three(l->diffuse);
    } else if (Is(key, "specular")) {
        three(l->specular);
    } else if (Is(key, "attenuation")) {
        three(l->attenuation);
    } else if (Is(key, "position")) {
        three(l->position);
    } else if (Is(key, "rotation")) {
        lightlist_SetYaw(lx.light, Float(t, 1));
        lightlist_SetPitch(lx.light, Float(t, 2));
    } else if (Is(key, "range")) {
        l->range = Float(t, 1);
    } else if (Is(key, "falloff")) {
        l->falloff = Float(t, 1);
    } else if (Is(key, "umbra")) {
        l->theta = Float(t, 1);
    } else if (Is(key, "penumbra")) {
        l->phi = Float(t, 1);
    }
}

void ObjectKey(const FileTokenLine* t) {
    // A slot outside the table was turned into -1 by SectionLine, and the lines of such an object
    // are read and dropped here.
    TerrObject* o = lx.object >= 0 ? terr_GetObject(lx.object) : nullptr;
    if (!o) return;
    const char* key = t->tokens[0];
    struct IntKey {
        const char* key;
        // A pointer to a member lets one loop store all the plain whole-number fields. A new field
        // of that sort needs a row in the table and a line in WriteObjects.
        int32_t TerrObject::*field;
    };
    static const IntKey kInts[] = {
        {"unitid", &TerrObject::unitid},
        {"behavior", &TerrObject::behavior},
        {"notransfer", &TerrObject::notransfer},
        {"factionswap", &TerrObject::factionswap},
        {"team", &TerrObject::team},
        {"level", &TerrObject::level},
        {"exppercent", &TerrObject::exppercent},
        {"hppercent", &TerrObject::hppercent},
        {"plat", &TerrObject::plat},
        {"shade", &TerrObject::shade},
        {"particle", &TerrObject::particle},
        {"soundid", &TerrObject::soundid},
        {"soundradius", &TerrObject::soundradius},
        {"soundvolume", &TerrObject::soundvolume},
        {"light", &TerrObject::light},
    };
    for (const IntKey& k : kInts)
        if (Is(key, k.key)) {
            o->*k.field = Int(t, 1);
            return;
        }
    if (Is(key, "position")) {
        o->position[0] = Float(t, 1);
        o->position[1] = Float(t, 2);
        // The third number of the line, the height, is not taken. SettleObjects calls
        // terrobj_UpdateHeight for the objects it keeps, after the height picture is in place.
        o->position[3] = 0.0f;
    } else if (Is(key, "rotation")) {
        for (int i = 0; i < 3; i++) o->rotation[i] = Float(t, 1 + i);
        o->rotation[3] = 0.0f;
    } else if (Is(key, "voffset")) {
        o->voffset = Float(t, 1);
    } else if (Is(key, "scale")) {
        o->scale = Float(t, 1);
    } else if (Is(key, "name")) {
        Joined(t, 1, o->name, sizeof o->name);
    } else if (Is(key, "id")) {
        o->id = Int(t, 1);
        // -1 marks the level as not given. A level line after this one replaces it, and otherwise
        // SettleObjects puts in the level of the definition.
        o->level = -1;
    } else if (Is(key, "group")) {
        // A line with one number sets the first group and leaves the others alone. With two or
        // more, all groups are stored, and those the line lacks become 0.
        if (t->count >= 3)
            for (int i = 0; i < TERR_OBJECT_GROUPS; i++) o->group[i] = Int(t, 1 + i);
        else
            o->group[0] = Int(t, 1);
    } else if (Is(key, "inventory")) {
        // Items and charges alternate: item 1 is token 3 and its charge token 4. Item 0 is stored
        // as TERR_ITEM_NONE, the document's mark for an empty place.
        for (int i = 0; i < TERR_OBJECT_ITEMS; i++) {
            int item = Int(t, 1 + 2 * i);
            o->items[i] = item == 0 ? TERR_ITEM_NONE : item;
            o->charges[i] = Int(t, 2 + 2 * i);
        }
    } else if (Is(key, "soundflag")) {
        // Just the low four bits are kept: 19 is stored as 3.
        o->soundflag = Int(t, 1) & 0xF;
    }
}

void GeneralKey(const FileTokenLine* t) {
    // The keys below change a copy, which is stored whole at the end. The keys that have setters
    // of their own return before that, so the copy taken here is not written over what the setter
    // did.
    TerrMapInfo info = *terr_GetMapInfo();
    const char* key = t->tokens[0];
    auto text = [&](char* field, int size) {
        // A line without a value leaves the field as it was and does not empty it.
        if (t->count > 1) str_SafeCopy(field, t->tokens[1], size);
    };
    if (Is(key, "dimension")) {
        // The check before the read chose the size and read the pictures at it.
        if (Int(t, 1) != pre.width || Int(t, 2) != pre.height) {
            Warn(kCaptionMixed, "A second size (dimension %d %d) ignored: the map is %d x %d", Int(t, 1), Int(t, 2),
                 pre.width, pre.height);
            return;
        }
        terr_SetDimensions(Int(t, 1), Int(t, 2), 0, 0, 0, 0);
        return;
    }
    if (Is(key, "cloudname")) {
        terr_SetCloudName(t->count > 1 ? t->tokens[1] : "");
        return;
    }
    if (Is(key, "textureset")) {
        terr_SetTextureSet(Int(t, 1));
        return;
    }
    if (Is(key, "boundoffset")) {
        for (int i = 0; i < 4; i++) {
            // Entries 0 and 2 are limited to half the height, 1 and 3 to half the width. On a map
            // 128 wide the bound 70 becomes 64 and -3 becomes 0. Clamping also comes before the
            // cast, since a negative number would turn into a large uint16_t.
            int v = Int(t, 1 + i), hi = (i % 2 == 0 ? info.height : info.width) / 2;
            info.bounds[i] = (uint16_t)(v < 0 ? 0 : v > hi ? hi : v);
        }
    } else if (Is(key, "heightmapname")) {
        text(info.heightMapFile, TERR_NAME_SIZE);
    } else if (Is(key, "texturemapname")) {
        text(info.textureMapFile, TERR_NAME_SIZE);
    } else if (Is(key, "stringtabname")) {
        text(info.stringTableFile, TERR_NAME_SIZE);
    } else if (Is(key, "soundtabname")) {
        text(info.soundTableFile, TERR_NAME_SIZE);
    } else if (Is(key, "author")) {
        Joined(t, 1, info.author, TERR_AUTHOR_SIZE);
    } else if (Is(key, "attrib")) {
        info.attrib = (uint32_t)Int(t, 1);
    } else if (Is(key, "nametextid")) {
        info.nameTextId = Int(t, 1);
    } else if (Is(key, "desctextid")) {
        info.descTextId = Int(t, 1);
    } else if (Is(key, "objectivetextid")) {
        info.objectiveTextId = Int(t, 1);
    } else if (Is(key, "areatextid")) {
        info.areaTextId = Int(t, 1);
    } else if (Is(key, "teamgroupings")) {
        info.teamGrouping = Int(t, 1);
    } else if (Is(key, "trooptransfer")) {
        for (int i = 0; i < 3; i++) info.troopTransfer[i] = Int(t, 1 + i);
    } else {
        // A key this section does not store ends here, with no warning and nothing written back.
        return;
    }
    terr_SetMapInfo(&info);
}

void TeamKey(const FileTokenLine* t) {
    const char* key = t->tokens[0];
    if (Is(key, "teamindex")) {
        int team = Int(t, 1);
        // The team stays chosen for all the lines up to the next teamindex. With an index outside
        // the table it is -1 and those lines change nothing.
        lx.team = team >= 0 && team < TEAMEDIT_TEAMS ? team : -1;
        return;
    }
    TeamRecord* r = lx.team >= 0 ? teamedit_GetTeam(lx.team) : nullptr;
    if (!r) return;
    if (Is(key, "teamname")) {
        char name[TEAM_NAME];
        Joined(t, 1, name, sizeof name);
        // A team without a name in the source gets the game's text for it, or stays without one
        // when that text is missing.
        if (!name[0]) str_SafeCopy(name, text_GetTextOr(kTextOtherTeams, ""), sizeof name);
        str_SafeCopy(r->name, name, sizeof r->name);
    } else if (Is(key, "teamattrib")) {
        r->attributes = (uint32_t)Int(t, 1);
    } else if (Is(key, "teamplat")) {
        r->plat = Int(t, 1);
    } else if (Is(key, "teamunitcapbase")) {
        r->baseUnitCap = Int(t, 1);
    } else if (Is(key, "teammegafaction")) {
        r->megaFaction = Int(t, 1);
    } else if (Is(key, "teamgroup")) {
        int32_t group = Int(t, 1);
        memcpy(r->reserved, &group, sizeof group);
    }
}

void ReadAction(const FileTokenLine* t, ScriptAction* a) {
    a->kind = Int(t, 1);
    a->form = Int(t, 2);
    a->flags = (uint32_t)Int(t, 3);
    // Tokens 4 to 7 are the parameters and token 8 the time. Values missing at the end of the line
    // read as 0.
    for (int i = 0; i < 4; i++) a->p[i] = Int(t, 4 + i);
    a->time = Float(t, 8);
}

void ScriptKey(const FileTokenLine* t) {
    const char* key = t->tokens[0];
    if (Is(key, "script") && t->count >= 3) {
        if (scriptedit_GetScriptCount() >= SCRIPTEDIT_SCRIPTS) {
            Limit(kLimitScripts, "scripts", SCRIPTEDIT_SCRIPTS);
            lx.limits |= kLimitSkipScript;
            return;
        }
        ScriptEditRecord* s = scriptedit_AppendScript();
        if (!s) return;
        // Cleared after the append has worked, so the condition and action lines that follow
        // belong to a script that is really there.
        lx.limits &= ~kLimitSkipScript;
        s->flags = (uint32_t)Int(t, 1);
        s->timer = Int(t, 2);
        str_SafeCopy(s->name, t->count > 3 ? t->tokens[3] : "", SCRIPTEDIT_SOURCE_NAME + 1);
        return;
    }
    // The newest script owns the line. When there is none yet, or its owner was skipped, the line
    // is dropped; without the second test it would be added to the last script that did fit.
    ScriptEditRecord* last = scriptedit_GetScript(scriptedit_GetScriptCount() - 1);
    // The lines of a script skipped go with it.
    if (!last || (lx.limits & kLimitSkipScript)) return;
    // The two tests for a full table stand before the branches that store, so that the index
    // raised there stays inside its array.
    if (Is(key, "condition") && last->conditionCount >= SCRIPTEDIT_CONDITIONS) {
        Limit(kLimitConditions, "conditions in a script", SCRIPTEDIT_CONDITIONS);
    } else if (Is(key, "action") && last->actionCount >= SCRIPTEDIT_ACTIONS) {
        Limit(kLimitActions, "actions in a script", SCRIPTEDIT_ACTIONS);
    } else if (Is(key, "condition")) {
        ScriptCondition& c = last->conditions[last->conditionCount++];
        c.kind = Int(t, 1);
        c.form = Int(t, 2);
        c.flags = (uint32_t)Int(t, 3);
        for (int i = 0; i < 4; i++) c.p[i] = Int(t, 4 + i);
        c.unused = (uint32_t)Int(t, 8);
    } else if (Is(key, "action")) {
        ReadAction(t, &last->actions[last->actionCount++]);
    }
}

void CinematicKey(const FileTokenLine* t) {
    const char* key = t->tokens[0];
    if (Is(key, "IGC") && t->count >= 2) {
        // The name is read between its quotes: an empty one is no token, and
        // the id after it would have been taken for the name.
        char name[SCRIPTEDIT_CINEMATIC_NAME_SIZE] = "";
        char* texts[1] = {name};
        int quoted = QuotedTexts(t->line, texts, 1, sizeof name);
        // Tells whether the name took up a token. For IGC 0 "" 5 there are three tokens and the
        // name used none, so 3 > 2 and the id is 5. For IGC 0 "Intro" 7 there are four and the
        // name used one, so 4 > 3 and the id is 7.
        int nameTokens = quoted && !name[0] ? 0 : 1;
        if (!quoted && t->count < 3) return;
        if (!quoted) str_SafeCopy(name, t->tokens[2], sizeof name);
        int id = t->count > 2 + nameTokens ? Int(t, t->count - 1) : 0;
        if (scriptedit_GetCinematicCount() >= SCRIPTEDIT_CINEMATICS) {
            Limit(kLimitCinematics, "cinematics", SCRIPTEDIT_CINEMATICS);
            lx.limits |= kLimitSkipCinematic;
            return;
        }
        CinematicEditRecord* c = scriptedit_AppendCinematic();
        if (!c) return;
        lx.limits &= ~kLimitSkipCinematic;
        c->flags = (uint32_t)Int(t, 1);
        str_SafeCopy(c->name, name, sizeof c->name);
        // An id of 0, or none on the line, is replaced by the next free one, so a cinematic read
        // here does not keep the id 0.
        c->id = id != 0 ? id : scriptedit_NextCinematicId();
        return;
    }
    CinematicEditRecord* last = scriptedit_GetCinematic(scriptedit_GetCinematicCount() - 1);
    if (!Is(key, "IGCAction") || !last || (lx.limits & kLimitSkipCinematic)) return;
    // The cinematic itself stays when its actions are too many; the surplus actions alone are
    // dropped, with one warning for the whole read.
    if (last->actionCount >= SCRIPTEDIT_CINEMATIC_ACTIONS)
        Limit(kLimitCinematicActions, "actions in a cinematic", SCRIPTEDIT_CINEMATIC_ACTIONS);
    else
        ReadAction(t, &last->actions[last->actionCount++]);
}

void DialogKey(const FileTokenLine* t) {
    const char* key = t->tokens[0];
    if (Is(key, "Dialog")) {
        if (scriptedit_GetDialogCount() >= SCRIPTEDIT_DIALOGS) {
            Limit(kLimitDialogs, "dialogues", SCRIPTEDIT_DIALOGS);
            lx.limits |= kLimitSkipDialog;
            return;
        }
        DialogEditRecord* d = scriptedit_AppendDialog();
        // Word 0 holds the dialogue's own number. The other words used here are three runs, for
        // text, sound and animation, each indexed by speaker.
        if (d) d->word[0] = Int(t, 1);
        lx.limits &= ~kLimitSkipDialog;
        return;
    }
    if (lx.limits & kLimitSkipDialog) return;
    DialogEditRecord* last = scriptedit_GetDialog(scriptedit_GetDialogCount() - 1);
    int set = Int(t, 1);
    // The speaker index comes from outside and is added to the three base positions below, so one
    // out of range would write into a neighbouring run or past the record.
    if (Is(key, "DialogSet") && last && set >= 0 && set < SCRIPTEDIT_SPEAKERS) {
        last->word[SCRIPTEDIT_DIALOG_TEXT + set] = Int(t, 2);
        last->word[SCRIPTEDIT_DIALOG_SOUND + set] = Int(t, 3);
        last->word[SCRIPTEDIT_DIALOG_ANIM + set] = Int(t, 4);
    }
}

void CameraKey(const FileTokenLine* t) {
    const char* key = t->tokens[0];
    if (Is(key, "camera")) {
        // A line that lacks its two numbers selects no state, and the keys after it are dropped
        // until another camera line picks one.
        lx.camera = t->count >= 3 ? camtools_GetState(Int(t, 1), Int(t, 2)) : nullptr;
        return;
    }
    CamToolsState* s = SelectedCamera();
    if (!s) return;
    if (Is(key, "name"))
        Joined(t, 1, s->name, CAMTOOLS_NAME_SIZE);
    else if (Is(key, "pointAt"))
        s->pointAt = Int(t, 1);
    else if (Is(key, "chase"))
        s->chase = Int(t, 1);
    else if (Is(key, "height"))
        s->height = Float(t, 1);
    else if (Is(key, "yaw"))
        s->yaw = Float(t, 1);
    else if (Is(key, "pitch"))
        s->pitch = Float(t, 1);
    else if (Is(key, "terrIndex"))
        s->terrIndex = Int(t, 1);
    else if (Is(key, "iris"))
        s->iris = Int(t, 1) == 1 ? 1 : 0;
}

// The section a begin or end line names, when it may change now (0: a
// section the reader ignores, or an object or water cell outside its list).
uint32_t SectionFlag(uint32_t flags, const char* name) {
    // Takes the flags as an argument and not from lx, so that the check and the read judge a
    // section line by the same rule, each with its own flags.
    uint32_t flag = 0;
    for (const SectionName& s : kSections)
        if (Is(name, s.name)) flag = s.flag;
    // An object block counts just inside an open object list, and a water cell just inside its
    // list. Elsewhere the line has no effect on the flags, so the keys after it go to whichever
    // section is on.
    if (flag == kObject && !(flags & kObjectList)) return 0;
    if (flag == kWaterCell && !(flags & kWaterCellList)) return 0;
    return flag;
}

// A begin sets its section and an end clears it (with the blocks inside it):
// never a toggle, so a stray end cannot turn a section back on.
uint32_t FlagsAfter(uint32_t flags, bool begin, uint32_t flag) {
    if (begin) return flags | flag;
    // Closing an outer section closes its inner one as well. With the list and an object open the
    // flags are 0x12; the end of objectlist leaves 0, even if the object's own end line was
    // missing.
    flags &= ~flag;
    if (flag == kObjectList) flags &= ~kObject;
    if (flag == kWaterCellList) flags &= ~kWaterCell;
    if (flag == kLights) flags &= ~kLight;
    if (flag == kScenes) flags &= ~kScene;
    return flags;
}

// Which section a key line belongs to under these flags (0: none): the
// first match in this order, as the reader dispatches.
uint32_t KeyOwner(uint32_t flags) {
    // The order decides who gets a key when several sections are on. The branches of
    // terr_ReadLxtLine must follow it: if they differed, the check could take a dimension line for
    // the map's size that the read gives to another section.
    static const uint32_t kOrder[] = {kObjectList, kWaterCell, kCameraState, kLights, kScenes,
                                      kGeneral,    kTeams,     kBuildTree,   kDTable, kGroupList,
                                      kScriptList, kAnimList,  kDialogList,  kIgcList};
    for (uint32_t f : kOrder)
        if (flags & f) return f;
    return 0;
}

// The name of the innermost section still open under these flags; null when none is.
const char* OpenSection(uint32_t flags) {
    // Inner sections are tried first, so the warning for a source that was cut names the object
    // block and not just the list around it.
    static const uint32_t kInnerFirst[] = {kObject, kLight, kScene, kWaterCell, kCameraState};
    uint32_t flag = 0;
    for (uint32_t f : kInnerFirst)
        if (!flag && (flags & f)) flag = f;
    if (!flag) flag = KeyOwner(flags);
    // KeyOwner has no entry for the two cost lists or for a water list outside a cell. This pass
    // over the table finds them.
    for (const SectionName& s : kSections)
        if (!flag && (flags & s.flag)) flag = s.flag;
    for (const SectionName& s : kSections)
        if (flag && s.flag == flag) return s.name;
    return nullptr;
}

// A begin or end line; 1 when it was one.
int SectionLine(const FileTokenLine* t) {
    const bool begin = Is(t->tokens[0], "begin");
    if (!begin && !Is(t->tokens[0], "end")) return 0;
    // A begin or end without a name still counts as handled; it must not go on to be read as a
    // key.
    if (t->count < 2) return 1;
    const char* name = t->tokens[1];
    const uint32_t flag = SectionFlag(lx.flags, name);
    if (!flag) return 1;  // cameras, spline and others are ignored
    if (flag == kLight) {
        if (begin) {
            if (lx.flags & kLight) Warn(kCaptionUpper, "Unmatch light begin tag found, Starting a new Light");
        } else if (!(lx.flags & kLight)) {
            Warn(kCaptionUpper, "Unmatch light end tag found");
        }
        lx.flags = FlagsAfter(lx.flags, begin, flag);
        // Begin and end alike let go of the current light. The light itself stays in the light
        // list; what ends is that key lines reach it.
        lx.light = nullptr;
        lx.limits &= ~kLimitSkipLight;
        return 1;
    }
    if (flag == kScene) {
        if (begin) {
            if (lx.flags & kScene) {
                Warn(kCaptionUpper, "Unmatch scene begin tag found, Starting a new Scene");
                EndScene();
            }
            // The section is switched on even when the scene will be skipped. Its lines are then
            // still taken as scene lines, and with lx.scene null they add nothing.
            lx.flags = FlagsAfter(lx.flags, begin, flag);
            // The scene list holds TERR_MAX_SCENES: a scene past it is skipped, its lines with it.
            if (terr_GetSceneCount() >= TERR_MAX_SCENES) {
                Limit(kLimitScenes, "scenes", TERR_MAX_SCENES);
            } else {
                lx.scene = Scene_Create(t->count > 2 ? t->tokens[2] : "");
            }
        } else if (!(lx.flags & kScene)) {
            Warn(kCaptionUpper, "Unmatch scene end tag found");
        } else {
            EndScene();
            lx.flags = FlagsAfter(lx.flags, begin, flag);
        }
        return 1;
    }
    if (!begin) {
        // A scene whose own end line is missing is finished by the end of the list, so it is
        // stored and not lost.
        if (flag == kScenes) EndScene();
        if (flag == kLights) lx.light = nullptr;
        lx.flags = FlagsAfter(lx.flags, begin, flag);
        return 1;
    }
    lx.flags = FlagsAfter(lx.flags, begin, flag);
    if (flag == kObjectList) {
        // This number is a claim of the source, apart from the objects that follow. It is brought
        // into range before the document takes it: -4 becomes 0, and anything above
        // TERR_OBJECT_SLOTS becomes that limit.
        int count = Int(t, 2);
        if (count < 0 || count > TERR_OBJECT_SLOTS) {
            Limit(kLimitObjectCount, "objects in the object list's count", TERR_OBJECT_SLOTS);
            count = count < 0 ? 0 : TERR_OBJECT_SLOTS;
        }
        terr_SetObjectCount(count);
    } else if (flag == kObject) {
        int slot = t->count > 2 ? Int(t, 2) : -1;
        lx.object = slot >= 0 && slot < TERR_OBJECT_SLOTS ? slot : -1;
    } else if (flag == kWaterCell) {
        int x = Int(t, 2), y = Int(t, 3);
        // Both coordinates must be on the line and inside the water grid. They are tested here,
        // once for the block, so its color and level lines can rely on them.
        bool inside = t->count > 3 && x >= 0 && x < TERRAIN_WATER_SIDE && y >= 0 && y < TERRAIN_WATER_SIDE;
        lx.waterX = inside ? x : -1;
        lx.waterY = inside ? y : -1;
    } else if (flag == kCameraState) {
        // Forgets the state of the block before, so keys ahead of the new camera line cannot
        // change the wrong one.
        lx.camera = nullptr;
    }
    return 1;
}

// ---------------------------------------------------------------- the check before an open

int PrescanLine(const FileTokenLine* t, int) {
    // The parser ends with a call without a line; there is nothing to settle then, unlike in
    // terr_ReadLxtLine.
    if (!t || t->count < 1) return 1;
    const char* key = t->tokens[0];
    const bool begin = Is(key, "begin");
    if (begin || Is(key, "end")) {
        if (t->count < 2) return 1;
        // The word "cameras" sets no flag but shows all the same that the text is a map source.
        bool known = Is(t->tokens[1], "cameras");
        for (const SectionName& s : kSections) known = known || Is(t->tokens[1], s.name);
        pre.known += known;
        if (uint32_t flag = SectionFlag(pre.flags, t->tokens[1])) pre.flags = FlagsAfter(pre.flags, begin, flag);
        return 1;
    }
    // Only keys the reader would hand to GeneralKey count. A dimension line inside another
    // section, or outside all of them, says nothing about the size.
    if (KeyOwner(pre.flags) != kGeneral) return 1;
    if (Is(key, "dimension")) {
        // The first dimension line sets the size; the read ignores another that differs.
        if (pre.dimensionSeen) return 1;
        pre.dimensionSeen = 1;
        pre.width = Int(t, 1);
        pre.height = Int(t, 2);
    } else if (Is(key, "heightmapname") && t->count > 1) {
        str_SafeCopy(pre.heightName, t->tokens[1], sizeof pre.heightName);
    } else if (Is(key, "texturemapname") && t->count > 1) {
        str_SafeCopy(pre.textureName, t->tokens[1], sizeof pre.textureName);
    }
    return 1;
}

// The words a companion is named by in warnings and failures.
const char* const kCompanionWords[TERRLXT_COMPANIONS] = {"height picture", "texture picture", "string table",
                                                         "sound table"};

// A companion's bytes through the fetch: a copy the caller frees, with a zero
// after them (the table readers write into their text). 0 when it is missing.
int Fetch(TerrLxtFetchFn fetch, void* user, int kind, const char* name, char** out, int* length) {
    *out = nullptr;
    *length = 0;
    const void* data = nullptr;
    int size = 0;
    // A negative length, or a length without data, is treated like a missing companion. An empty
    // one is accepted and comes back as a single zero byte.
    if (!fetch || !fetch(kind, name, user, &data, &size) || size < 0 || (size > 0 && !data)) return 0;
    *out = (char*)MEM_ALLOC((uint32_t)size + 1, 0, "lxtcompanion");
    if (!*out) return 0;
    if (size > 0) memcpy(*out, data, (size_t)size);
    (*out)[size] = 0;
    *length = size;
    return 1;
}

// A companion picture of exactly width x height, decoded into pixels
// (allocated; null when the source names none or it is missing, which is
// warned of). 0 when it is there but damaged or of another size.
int ReadPicture(TerrLxtFetchFn fetch, void* user, int kind, const char* name, int width, int height, uint8_t** pixels) {
    *pixels = nullptr;
    if (!name[0]) return 1;
    char* data = nullptr;
    int length = 0;
    if (!Fetch(fetch, user, kind, name, &data, &length)) {
        // A missing picture is no failure: the open goes on, pixels stays null, and the map keeps
        // the ground it has after the reset.
        Warn(kCaptionMixed, "The %s \"%s\" is missing: the map keeps a %s", kCompanionWords[kind], name,
             kind == TERRLXT_HEIGHTS ? "flat ground" : "ground of texture 0");
        return 1;
    }
    int w = 0, h = 0;
    // The size is read before any pixels, so the buffer below can be made for the map's size and a
    // picture of another size is refused with both sizes in the message.
    int ok = tload_ReadPCXSize((const uint8_t*)data, (size_t)length, &w, &h) ? 1 : 0;
    if (ok && (w != width || h != height)) {
        MEM_FREE(data);
        Failure("%s holds %d x %d pixels where the map needs %d x %d", name, w, h, width, height);
        return 0;
    }
    if (ok) {
        *pixels = (uint8_t*)MEM_ALLOC((uint32_t)(width * height), 0, "lxtpicture");
        ok = *pixels && tload_ReadPCX((const uint8_t*)data, (size_t)length, *pixels, (size_t)(width * height), nullptr);
    }
    MEM_FREE(data);
    if (!ok) {
        // A failure leaves pixels null, so the caller has to free just what earlier calls gave it.
        if (*pixels) MEM_FREE(*pixels);
        *pixels = nullptr;
        Failure("%s is no readable picture", name);
        return 0;
    }
    return 1;
}

// The fetch of a source on disk: each companion from the source's folder.
struct FolderFetch {
    char folder[TERR_PATH_SIZE];
    void* data;  // the last file read, freed by the next
};

int FetchFromFolder(int, const char* name, void* user, const void** data, int* length) {
    auto* f = (FolderFetch*)user;
    // The bytes of one fetch last until the next one. Fetch makes its own copy straight away, and
    // terr_OpenMap frees the last block.
    if (f->data) MEM_FREE(f->data);
    f->data = nullptr;
    const char* bare = name;
    for (const char* c = name; *c; c++)
        if (*c == '/' || *c == '\\') bare = c + 1;
    // A name that is no file name ("", "." or "..") names no companion.
    if (!bare[0] || !strcmp(bare, ".") || !strcmp(bare, "..")) return 0;
    char path[TERR_PATH_SIZE + 8];
    Companion(f->folder, name, path, sizeof path);
    if (!file_Exists(path)) return 0;
    int n = file_ReadWholeFile(path, &f->data, FILE_READ_BINARY, 0);
    if (n < 0 || !f->data) {
        // A buffer may have been set although the read failed. It is freed and cleared here, so
        // the next fetch does not free it again.
        if (f->data) MEM_FREE(f->data);
        f->data = nullptr;
        return 0;
    }
    *data = f->data;
    *length = n;
    return 1;
}

// Both ends count and the side must be a multiple of the step. With the 64 to 256 in steps of 32
// that the failure text names, 96 passes while 100 and 288 do not.
int ValidSide(int side) { return side >= TERR_MIN_SIDE && side <= TERR_MAX_SIDE && side % TERR_SIDE_STEP == 0; }

// ---------------------------------------------------------------- the progress box

const DialogItem kProgressItems[] = {
    {"STATIC", "", TERRLXT_PROGRESS_TEXT, 8, 8, 184, 10, 0},
    {PROGRESS_CLASS, "", TERRLXT_PROGRESS_BAR, 8, 22, 184, 12, 0},
};
const DialogTemplate kProgress = {TERRLXT_DLG_PROGRESS, "", DS_MODALFRAME, 0, 0, 200, 42, kProgressItems, 2};

void ProgressText(HWND box, int textId, const char* fallback) {
    // There is no box when no owner window was set, and the callers do not test for that
    // themselves.
    if (!box) return;
    char text[128];
    str_SafeSprintf(text, sizeof text, " %s...", text_GetTextOr(textId, fallback));
    SetDlgItemText(box, TERRLXT_PROGRESS_TEXT, text);
}

// ---------------------------------------------------------------- after the text

// The objects read become placed objects: each takes its definition, or goes.
void SettleObjects(HWND box, const char* startFolder) {
    // Runs once the terrain is in place and goes by slot number. An object is tested against the
    // footprints already stamped, so where two would overlap the one in the lower slot stays and
    // the later one is removed.
    const ObjDef* camera = objdef_GetObjDefByName("Editor Camera");
    for (int slot = 0; slot < TERR_OBJECT_SLOTS; slot++) {
        TerrObject* o = terr_GetObject(slot);
        if (!o->id) continue;
        const ObjDef* def = objdef_GetObjDefByID(o->id);
        // Empties the slot of an object whose id has no definition, or whose definition is of a
        // type outside the range from OBJDEF_TYPE_OBJECT to OBJDEF_TYPE_WALL.
        if (!def || def->type < OBJDEF_TYPE_OBJECT || def->type > OBJDEF_TYPE_WALL) {
            *o = TerrObject{};
            continue;
        }
        o->definition = def;
        // Nothing has been stamped or marked for the object yet; both marks start at 0 before the
        // footprint work below.
        o->stamped = 0;
        o->costMarked = 0;
        // One step for each object with a usable definition, including those removed further down.
        // Pumping messages lets the box repaint, as this loop does not go back to the message
        // loop.
        if (box) {
            SendDlgItemMessage(box, TERRLXT_PROGRESS_BAR, PBM_STEPIT, 0, 0);
            terrlxt_PumpProgress(box);
        }
        terrobj_SetFootprintFromDef(o);
        // Markers and definitions without collision may stand on blocked ground, so they are not
        // tested. The footprint has to be set first, as its width and depth go into the test.
        if (def->type != OBJDEF_TYPE_MARKER && !(def->attrib & OBJDEF_NO_COLLISION) &&
            terrobj_IsFootprintBlocked((int)o->position[0], (int)o->position[1], o->footprintWidth,
                                       o->footprintDepth)) {
            terrobj_RemoveObject(slot);
            continue;
        }
        if (o->level == -1) o->level = def->level;
        terrobj_UpdateHeight(o);
        if (def->type == OBJDEF_TYPE_BUILDING || def->type == OBJDEF_TYPE_DECORATION)
            o->flags |= TERR_OBJECT_FLAG_STATIC;
        if (def->type == OBJDEF_TYPE_MARKER) {
            memcpy(o->markerPosition, o->position, sizeof o->markerPosition);
            o->markerEffect = o->particle;
            // An effect marker that names no particle would have nothing to show and is removed
            // again.
            if (o->id == OBJDEF_ID_EFFECT_MARKER && !o->particle) {
                terrobj_RemoveObject(slot);
                continue;
            }
            objvisual_StartMarkerEffect(o, 0, o->voffset);
        }
        if (startFolder && camera && o->id == camera->id) {
            // One index runs through all pairs: the quotient is the camera, the remainder the
            // state. The first state tied to this slot lifts the object by its height, and the
            // search ends there so that it is lifted once.
            for (int c = 0; c < CAMTOOLS_CAMERAS * CAMTOOLS_STATES; c++) {
                const CamToolsState* s = camtools_GetState(c / CAMTOOLS_STATES, c % CAMTOOLS_STATES);
                if (s->terrIndex == slot) {
                    o->position[2] += s->height;
                    break;
                }
            }
        } else if (!(def->attrib & OBJDEF_NO_COLLISION)) {
            // From here on the object blocks the ground for those in later slots. The editor's
            // camera objects take the branch above when a start folder is given and are not
            // stamped.
            terrobj_StampFootprint(o);
        }
    }
}

}  // namespace

/*
==============
Writing
==============
*/
int terr_WriteLxt(const char* path, int autosave) {
    lx.failure[0] = 0;
    if (!path || !path[0]) {
        Failure("No file name to save the map to");
        return 0;
    }
    char folder[TERR_PATH_SIZE], base[TERR_PATH_SIZE];
    FolderOf(path, folder, sizeof folder);
    BaseOf(path, base, sizeof base);

    // The companion names from the base name.
    TerrMapInfo info = *terr_GetMapInfo();
    // For "isle.lxt" the companions are isleh.pcx, islet.pcx, islest.tab and islesnd.tab, all in
    // the folder of the source. They are derived afresh at each save, so saving under another name
    // gives the new map its own set.
    str_SafeSprintf(info.heightMapFile, TERR_NAME_SIZE, "%sh.pcx", base);
    str_SafeSprintf(info.textureMapFile, TERR_NAME_SIZE, "%st.pcx", base);
    str_SafeSprintf(info.colorMapFile, TERR_NAME_SIZE, "%sc.pcx", base);
    str_SafeSprintf(info.stringTableFile, TERR_NAME_SIZE, "%sst.tab", base);
    str_SafeSprintf(info.soundTableFile, TERR_NAME_SIZE, "%ssnd.tab", base);

    // Index 0 is the source, then heights, textures, strings and sounds. files and staged share
    // the index, on which the renaming below depends.
    char files[5][TERR_PATH_SIZE + 8], staged[5][TERR_PATH_SIZE + 16];
    str_SafeCopy(files[0], path, sizeof files[0]);
    Companion(folder, info.heightMapFile, files[1], sizeof files[1]);
    Companion(folder, info.textureMapFile, files[2], sizeof files[2]);
    Companion(folder, info.stringTableFile, files[3], sizeof files[3]);
    Companion(folder, info.soundTableFile, files[4], sizeof files[4]);
    for (int i = 0; i < 5; i++) Staged(files[i], staged[i], sizeof staged[i]);

    Writer w{file_OpenReplacing(staged[0], FILE_WRITE_BINARY), 1};
    if (!w.id) {
        Failure("%s cannot be created", path);
        return 0;
    }
    // Comes after the staging file was opened, so a path that cannot be created leaves the
    // document with its old names.
    terr_SetMapInfo(&info);
    const int width = info.width, height = info.height;
    Put(w, "/\n");
    WriteGeneral(w, info);
    // Lights must be written before scenes: the reader looks up each light of a scene by its id,
    // and finds it only if the light block has already been read.
    WriteLights(w);
    WriteCameras(w);
    WriteWater(w, width, height);
    WriteCost(w, "costcelllist", COST_GROUND_BLOCKED, width, height);
    WriteCost(w, "costcellskylist", COST_AIR_BLOCKED, width, height);
    WriteScenes(w);
    WriteTeams(w);
    WriteObjects(w);
    WriteScriptData(w);
    // The file is closed whatever happened before, and is told whether the content was good. A
    // failed Put and a failed close both end in 0 here.
    int ok = file_CloseReplacing(w.id, w.ok) && w.ok;

    // The pictures from the document's save buffers.
    uint8_t* heights = terr_GetHeightSaveBuffer();
    uint8_t* textures = terr_GetTextureSaveBuffer();
    // Heights belong to the corners of the cells, textures to the cells. A map of 128 x 128 has
    // 129 x 129 = 16641 heights and 16384 textures, one byte each.
    const size_t vertices = (size_t)(width + 1) * (size_t)(height + 1), cells = (size_t)width * (size_t)height;
    memcpy(heights, terrain_GetHeightMap(), vertices);
    memcpy(textures, terrain_GetTextureMap(), cells);
    // Each step runs only when all before it worked, so after a failure no further companion is
    // written and the renaming is not reached.
    ok = ok && tload_WritePCX(staged[1], width + 1, height + 1, heights, nullptr) == 1;
    ok = ok && tload_WritePCX(staged[2], width, height, textures, nullptr) == 1;
    ok = ok && stringtable_WriteTab(staged[3]) && soundlist_WriteTab(staged[4]);

    // All five are whole: each replaces its old file.
    for (int i = 0; i < 5 && ok; i++)
        if (rename(staged[i], files[i]) != 0) {
            Failure("%s cannot replace %s", staged[i], files[i]);
            ok = 0;
        }
    if (!ok) {
        // Removes what was staged, so a failed save leaves no .new files beside the map.
        for (auto& s : staged) file_Delete(s);
        if (!lx.failure[0]) Failure("The map could not be written to %s", path);
        return 0;
    }
    // An autosave leaves the modified flag set, as the user's own save is still to come.
    if (!autosave) terr_ClearModified();
    return 1;
}

/*
==============
Reading
==============
*/
int terr_ReadLxtLine(const FileTokenLine* t, int lineNumber) {
    // Remembered for Warn, which puts it in its log line and in the kind's list of lines.
    lx.line = lineNumber;
    if (!t) {
        // The end: a section still open means the source was cut inside it.
        if (const char* open = OpenSection(lx.flags))
            Warn(kCaptionMixed, "The source ends at line %d inside its %s section: what followed is missing",
                 lineNumber > 1 ? lineNumber - 1 : 1, open);
        return 1;
    }
    if (t->count < 1) return 1;
    // Section lines are used up here, known or not, so a begin or end word cannot reach the key
    // handling.
    if (SectionLine(t)) return 1;
    const char* key = t->tokens[0];
    // Blocked cost cells do not end the line's handling.
    if (Is(key, "costcell") && t->count >= 3) {
        // Both lists are looked at, not one or the other: if both are on, the cell is blocked on
        // the ground and in the air.
        if (lx.flags & kCostCellList) costmapwnd_BlockGround(Int(t, 1), Int(t, 2));
        if (lx.flags & kCostCellSkyList) costmapwnd_BlockAir(Int(t, 1), Int(t, 2));
    }
    // The branches from here on follow the order of KeyOwner. Inside the object list but outside
    // an object the line is dropped, and no later section gets it.
    if (lx.flags & kObjectList) {
        if (lx.flags & kObject) ObjectKey(t);
    } else if (lx.flags & kWaterCell) {
        if (lx.waterX < 0) return 1;
        // The two values of a cell come on separate lines but are stored together. The cell is
        // read first, one value replaced, and both written back, so neither line undoes the other.
        TerrainWaterCell cell = terrain_GetWaterCell(lx.waterX, lx.waterY);
        if (Is(key, "color"))
            cell.colour = (uint32_t)strtoull(t->count > 1 ? t->tokens[1] : "0", nullptr, 10);
        else if (Is(key, "level"))
            cell.level = Float(t, 1);
        else
            return 1;
        terrain_SetWaterCell(lx.waterX, lx.waterY, cell.level, cell.colour);
    } else if (lx.flags & kCameraState) {
        CameraKey(t);
    } else if (lx.flags & kLights) {
        if (lx.flags & kLight) {
            LightKey(t);
        } else if (Is(key, "customcolor")) {
            // Not a warning of the reader's own list: the index is plainly bad.
            if (!lightlist_SetCustomColor((uint32_t)strtoul(t->count > 2 ? t->tokens[2] : "0", nullptr, 10), Int(t, 1)))
                REPORT(ERROR_LEVEL_WARNING, "index out of range for custom colors");
        } else {
            Warn(kCaptionMixed, "Unknow tag found in light block");
        }
    } else if (lx.flags & kScenes) {
        if (!(lx.flags & kScene)) {
            Warn(kCaptionMixed, "Data found in 'Scenes' section");
        } else if (Is(key, "light") && t->count > 1) {
            // The lookup gives a reference, released after the scene has been offered the light.
            // An id that no light has adds nothing and brings no warning.
            Light* light = lightmgr_FindLight((uint32_t)strtoul(t->tokens[1], nullptr, 10));
            if (light && lx.scene) Scene_AddLight(lx.scene, light);
            light_Release(light);
        } else {
            Warn(kCaptionUpper, "Unknown tag found in scene definition");
        }
    } else if (lx.flags & kGeneral) {
        GeneralKey(t);
    } else if (lx.flags & kTeams) {
        TeamKey(t);
    } else if (lx.flags & kBuildTree) {
        static const char* const kMasks[TEAMEDIT_BUILD_MASKS] = {"btd_jt", "btd_vq", "btd_qm"};
        // The masks are found by their words, so their lines may come in another order than the
        // one they are written in.
        for (int i = 0; i < TEAMEDIT_BUILD_MASKS; i++)
            if (Is(key, kMasks[i]))
                teamedit_SetBuildMask(i, (uint32_t)strtoul(t->count > 1 ? t->tokens[1] : "0", nullptr, 10));
    } else if (lx.flags & kDTable) {
        int r = Int(t, 1);
        // The 18 tokens are the key, the row number and sixteen stances. A shorter row is dropped
        // whole, as its missing values would read as 0 and overwrite stances with it.
        if (Is(key, "row") && t->count >= 18 && r >= 0 && r < TEAMEDIT_TEAMS)
            for (int c = 0; c < TEAMEDIT_TEAMS; c++) {
                // The game takes only the three stances: another would make the export unplayable.
                int stance = Int(t, 2 + c);
                // A bad stance spoils just its own pair of teams; the rest of the row is still
                // stored.
                if (stance < TEAMEDIT_NEUTRAL || stance > TEAMEDIT_ALLIED)
                    Warn(kCaptionMixed, "Diplomacy stance %d of teams %d and %d is not 0 to 2: left as it was", stance,
                         r, c);
                else
                    teamedit_SetDiplomacy(r, c, stance);
            }
    } else if (lx.flags & kGroupList) {
        int g = Int(t, 1);
        if (Is(key, "groupname") && t->count >= 3 && g >= 1 && g < SCRIPTEDIT_GROUPS)
            scriptedit_SetGroupName(g, t->tokens[2]);
    } else if (lx.flags & kScriptList) {
        ScriptKey(t);
    } else if (lx.flags & kAnimList) {
        // The game's reader ends the id list at a 0: only ids from 1 up are kept.
        if (Is(key, "Anim") && t->count >= 4 && Int(t, 1) < 1) {
            Warn(kCaptionMixed, "Anim entry with id %d skipped", Int(t, 1));
        } else if (Is(key, "Anim") && t->count >= 4 && animtable_GetCount() >= ANIMTABLE_ENTRIES) {
            Limit(kLimitAnims, "animation entries", ANIMTABLE_ENTRIES);
        } else if (Is(key, "Anim") && t->count >= 4) {
            AnimTableEntry* e = animtable_Append();
            if (e) {
                e->id = Int(t, 1);
                // The tokens lose an empty quoted name; the line keeps both texts in their quotes.
                char* texts[2] = {e->name, e->file};
                // When the quotes are not all there, both fields are filled again from the tokens,
                // which also replaces a first text that was already copied.
                if (!QuotedTexts(t->line, texts, 2, sizeof e->name)) {
                    str_SafeCopy(e->name, t->tokens[2], sizeof e->name);
                    str_SafeCopy(e->file, t->tokens[3], sizeof e->file);
                }
            }
        }
    } else if (lx.flags & kDialogList) {
        DialogKey(t);
    } else if (lx.flags & kIgcList) {
        CinematicKey(t);
    }
    return 1;
}

int terr_OpenMap(const char* path, const char* startFolder) {
    lx.failure[0] = 0;
    lx.warningCount = 0;
    lx.kindCount = lx.otherKinds = 0;
    // Tested before anything is read or reset, so a wrong path leaves the open map as it is.
    if (!path || !file_Exists(path)) {
        Failure("%s does not exist", path ? path : "(no file)");
        return 0;
    }
    char* text = nullptr;
    int length = file_ReadWholeFile(path, (void**)&text, FILE_READ_BINARY, 0);
    if (length < 0 || !text) {
        if (text) MEM_FREE(text);
        Failure("%s cannot be read", path);
        return 0;
    }
    FolderFetch fetch{};
    FolderOf(path, fetch.folder, sizeof fetch.folder);
    int ok = terr_OpenMapBuffer(path, text, length, FetchFromFolder, &fetch, startFolder);
    // The folder fetch still holds the last companion it read; nothing else frees it.
    if (fetch.data) MEM_FREE(fetch.data);
    MEM_FREE(text);
    return ok;
}

int terr_OpenMapBuffer(const char* path, const char* source, int sourceLength, TerrLxtFetchFn fetch, void* user,
                       const char* startFolder) {
    lx.failure[0] = 0;
    lx.warningCount = 0;
    lx.kindCount = lx.otherKinds = 0;
    lx.limits = 0;
    lx.line = 0;
    if (!path) path = "";
    if (!source || sourceLength < 0) {
        Failure("%s cannot be read", path);
        return 0;
    }
    // The reader writes into its text: it reads a copy, and the check another.
    const int length = sourceLength;
    auto* text = (char*)MEM_ALLOC((uint32_t)length + 1, 0, "lxttext");
    auto* copy = (char*)MEM_ALLOC((uint32_t)length + 1, 0, "lxtscan");
    if (!text || !copy) {
        if (text) MEM_FREE(text);
        if (copy) MEM_FREE(copy);
        Failure("No memory to read %s", path);
        return 0;
    }
    memcpy(text, source, (size_t)length);
    text[length] = 0;
    // One byte more than the length, so the closing zero is copied as well.
    memcpy(copy, text, (size_t)length + 1);
    pre = Prescan{};
    pre.width = terr_GetWidth();
    pre.height = terr_GetHeight();
    file_ParseTextBuffer(copy, length, PrescanLine);
    MEM_FREE(copy);
    // No section line with a known name means the text is something else altogether. The open map
    // has not been touched up to this point.
    if (!pre.known) {
        MEM_FREE(text);
        Failure("%s is no map source", path);
        return 0;
    }
    // A source may lack a dimension line; then the open document's size is tested here, because
    // the new map keeps it.
    if (!ValidSide(pre.width) || !ValidSide(pre.height)) {
        MEM_FREE(text);
        Failure("%s holds a map of %d x %d cells, not 64 to 256 in steps of 32", path, pre.width, pre.height);
        return 0;
    }
    uint8_t *heights = nullptr, *textures = nullptr;
    // Each picture is read at the size the check found, and stored only at it.
    const uint32_t heightsSize = (uint32_t)((pre.width + 1) * (pre.height + 1));
    const uint32_t texturesSize = (uint32_t)(pre.width * pre.height);
    // A source that names no picture leaves that map as reset.
    int ok = ReadPicture(fetch, user, TERRLXT_HEIGHTS, pre.heightName, pre.width + 1, pre.height + 1, &heights);
    ok = ok && ReadPicture(fetch, user, TERRLXT_TEXTURES, pre.textureName, pre.width, pre.height, &textures);
    if (!ok) {
        // When the second picture fails it has already cleared its own pointer, so the heights are
        // all there is to free. The warnings are shown here too, since the open ends without
        // reaching its usual report.
        if (heights) MEM_FREE(heights);
        MEM_FREE(text);
        ReportWarnings(path);
        return 0;
    }

    // 2. The old map goes: everything the source holds starts empty.
    lx.loading = 1;
    // Made at the old size for now; the source's dimension line changes it during the read.
    terr_NewMap(terr_GetWidth(), terr_GetHeight());
    terr_ClearSceneList();
    Scene_PopAll();
    lightlist_Clear();
    terr_ClearGrids();
    scriptedit_Reset();
    animtable_Reset();
    stringtable_Reset();
    soundlist_Reset();
    camtools_ResetStates();
    teamedit_ResetTeams();
    for (int i = 0; i < TEAMEDIT_BUILD_MASKS; i++) teamedit_SetBuildMask(i, 0);
    terr_SetCloudsDisabled(0);
    objpalette_Rebuild();
    TerrMapInfo info = *terr_GetMapInfo();
    str_SafeCopy(info.sourcePath, path, TERR_PATH_SIZE);
    // The names of the map before must not survive: a source that names no tables would otherwise
    // load those of the old map in the step after the text.
    info.heightMapFile[0] = info.textureMapFile[0] = info.stringTableFile[0] = info.soundTableFile[0] = 0;
    info.author[0] = 0;
    terr_SetMapInfo(&info);
    lx.flags = 0;
    lx.object = lx.team = -1;
    lx.camera = nullptr;
    lx.light = nullptr;
    // A read that ended early could have left a scene behind; its reference is given up before the
    // pointer is cleared.
    if (lx.scene) Scene_Release(lx.scene);
    lx.scene = nullptr;
    lx.waterX = lx.waterY = -1;

    // 3. The text.
    file_ParseTextBuffer(text, length, terr_ReadLxtLine);
    MEM_FREE(text);
    lx.line = 0;
    // Stores a scene the text broke off in, which no end line has closed.
    EndScene();
    // No key line may find a section still on from this read; the warning about an open section
    // was given at the parser's last call.
    lx.flags = 0;
    lightlist_DropUnusedLights();

    // The text and sound tables the source names, beside it; a table that
    // cannot be read leaves its table empty.
    const TerrMapInfo* named = terr_GetMapInfo();
    for (int kind = TERRLXT_STRINGS; kind <= TERRLXT_SOUNDS; kind++) {
        const char* name = kind == TERRLXT_STRINGS ? named->stringTableFile : named->soundTableFile;
        char* table = nullptr;
        int tableLength = 0;
        // A table without a name, or one that cannot be fetched, is passed over without a warning,
        // unlike a picture.
        if (!name[0] || !Fetch(fetch, user, kind, name, &table, &tableLength)) continue;
        if (kind == TERRLXT_STRINGS)
            stringtable_ReadTabBuffer(table, tableLength);
        else
            soundlist_ReadTabBuffer(table, tableLength);
        MEM_FREE(table);
    }

    // 4. The scene and its default lights.
    if (terr_GetSceneCount() == 0) terr_CreateDefaultScene();
    // Chosen after the default scene has been made, so there is a scene 0 even for a source
    // without any.
    terr_SelectScene(0);
    if (Scene* current = Scene_GetCurrent()) {
        // Each kind is tested apart, so a scene that lacks one of the two gets just that one. The
        // ambient sum is worked out after both, since a new ambient light belongs in it.
        if (Scene_GetLightCountOfKind(current, LIGHT_DIRECTIONAL) == 0) terr_AddDefaultDirectionalLight(current);
        if (Scene_GetLightCountOfKind(current, LIGHT_AMBIENT) == 0) terr_AddDefaultAmbientLight(current);
        Scene_RecomputeAmbient(current);
        Scene_Release(current);
    }

    // 6 and 7. The size (already told by the dimension line) and the pictures.
    char previous[TERR_PATH_SIZE] = "";
    // The current folder changes for the steps that follow and is put back after the objects are
    // settled. previous stays empty without a start folder, and nothing is restored then.
    if (startFolder && startFolder[0]) {
        GetCurrentDirectory(sizeof previous, previous);
        SetCurrentDirectory(startFolder);
    }
    const int width = terr_GetWidth(), height = terr_GetHeight();
    if ((heights || textures) && (width != pre.width || height != pre.height)) {
        // Never: the check and the read take the size alike. Were they to differ,
        // the pictures (made at the check's size) would not fit the map.
        Warn(kCaptionMixed, "The map read as %d x %d, not the %d x %d its pictures were read at: they are left out",
             width, height, pre.width, pre.height);
    } else {
        // The heights have to be in before the strips are built and the objects are settled, as
        // both stand on the ground.
        if (heights) terrain_SetHeightMap(heights, heightsSize);
        if (textures) terrain_SetTextureMap(textures, texturesSize);
    }
    if (heights) MEM_FREE(heights);
    if (textures) MEM_FREE(textures);
    strip_BuildAll();
    strip_SnapAllEnds();

    // 9 and 10. The objects, with the progress box.
    HWND box = nullptr;
    // No owner window means no box. box stays null and the calls below that take it test for that.
    if (lx.owner) {
        terrlxt_RegisterTemplate();
        box = CreateDialogParam(nullptr, MAKEINTRESOURCE(TERRLXT_DLG_PROGRESS), lx.owner, terrlxt_ProgressProc, 0);
        lx.box = box;
    }
    if (box) {
        RECT owner{}, self{};
        GetWindowRect(lx.owner, &owner);
        GetWindowRect(box, &self);
        // Centres the box over its owner: with an owner from 0 to 800 and a box 200 wide, x is 0 +
        // (800 - 200) / 2 = 300.
        int x = (int)(owner.left + (owner.right - owner.left - (self.right - self.left)) / 2);
        int y = (int)(owner.top + (owner.bottom - owner.top - (self.bottom - self.top)) / 2);
        SetWindowPos(box, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        ShowWindow(box, SW_SHOW);
        ProgressText(box, kTextLoading, "Loading objects");
        // The upper end is the count from the objectlist line, while the steps come from the
        // objects really found, so the two can differ in a source edited by hand.
        SendDlgItemMessage(box, TERRLXT_PROGRESS_BAR, PBM_SETRANGE, 0, MAKELPARAM(0, terr_GetObjectCount()));
        SendDlgItemMessage(box, TERRLXT_PROGRESS_BAR, PBM_SETSTEP, 1, 0);
    }
    SettleObjects(box, startFolder);
    if (previous[0]) SetCurrentDirectory(previous);

    // 11 and 12.
    terr_SetPickDirty();
    // From here the derived parts are brought up to date: the strip points take their heights from
    // the new ground, then the detail, the terrain and the cost maps are rebuilt.
    terr_ReseatStrips();
    ProgressText(box, kTextDetail, "Building detail");
    terrain_ScatterDetailPatches(kDetailDensity, 0);
    terr_RebuildTerrain();
    costmapwnd_RefreshAll();
    if (box) DestroyWindow(box);
    lx.box = nullptr;
    // The building of the map went through the same calls as editing. Its traces are dropped here
    // so that a map just opened has no edits to undo and counts as unchanged.
    terr_ForgetEdits();
    terr_ClearModified();
    // Cleared before the warnings are reported, so terrlxt_IsLoading already answers 0 while the
    // box is open.
    lx.loading = 0;
    ReportWarnings(path);
    return 1;
}

void terr_ReseatStrips(void) {
    for (int i = 0; i < STRIP_MAX; i++) {
        Strip* s = strip_Get(i);
        // Slots that are free, or that have no control points, are passed over.
        if (!s || !(s->flags & STRIP_IN_USE) || !s->spline.points) continue;
        for (int p = 0; p < s->spline.count; p++) {
            BSplineControlPoint& point = s->spline.points[p];
            // Only points marked as lying on the ground follow it. Their x and y stay, and z
            // becomes the height of the terrain there; the others keep the height they were given.
            if ((uint32_t)point.user & kStripPointOnGround) point.z = terrain_GetHeight(point.x, point.y, 0);
        }
    }
}

int terrlxt_GetWarningCount(void) { return lx.warningCount; }
const TerrLxtWarning* terrlxt_GetWarning(int index) {
    // The count can be higher than the number kept, so an index needs to pass both bounds; beyond
    // them the answer is null.
    return index >= 0 && index < lx.warningCount && index < TERRLXT_WARNINGS_KEPT ? &lx.warnings[index] : nullptr;
}
const char* terrlxt_GetFailure(void) { return lx.failure; }
void terrlxt_SetProgressOwner(HWND owner) { lx.owner = owner; }

// Answers 1 to the first message, which leaves the focus to the system, and 0 to the rest, which
// then get the default handling.
INT_PTR terrlxt_ProgressProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? 1 : 0; }

void terrlxt_PumpProgress(HWND box) {
    MSG msg;
    // Takes at most two messages: one paint message for any window of the thread, then one of any
    // sort for the box. Other input stays in the queue, so the user cannot act on the map while it
    // is half loaded through this call.
    if (PeekMessage(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessage(&msg);
    if (box && PeekMessage(&msg, box, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
}
int terrlxt_IsLoading(void) { return lx.loading; }
HWND terrlxt_GetProgressBox(void) { return lx.box; }

void terrlxt_RegisterTemplate(void) {
    // Registered once for the life of the program, however many maps are opened.
    if (lx.templateRegistered) return;
    windlg_RegisterTemplate(&kProgress);
    lx.templateRegistered = 1;
}
