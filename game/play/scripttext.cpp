// The mission scripts' texts (see scripttext.h).
//
// The forms are rows of two tables: a form's name, its text (a fixed format
// or a numbered text with its filling style), the negated text of a
// condition, the values that fill it and its argument descriptors. The few
// forms whose text depends on their arguments are written out in code.
// Numbered texts come from the localised table, which a translator edits:
// they are filled by a formatter that checks each conversion against its
// value, so a text that asks for a string where a number is given shows the
// conversion instead of reading memory it was never given.
#include "game/play/scripttext.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "game/sim/dcbs.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/equipment.h"
#include "shared/data/objdef.h"
#include "shared/data/upgrade.h"

namespace {

// Room for one finished line, terminator included. RowText and SpecialAction pass this size on for
// whatever buffer they are handed, so a buffer given to them must hold at least this much, as the
// static ones of the two line builders do.
constexpr int kLineSize = 300;
// The most values one text can take. It matches the argument digits 0 to 3 that Values accepts and
// sizes the arrays there, in FillStyle and in SpecialAction, so a fifth value would need changes
// in each of those places.
constexpr int kValues = 4;

// Styles: "p" filled like printf, "pb" the same bounded, "m" by markers
// %1..%4, "x" no text of its own, "?" written out in code.
struct TextRow {
    // Together these are the key of a row. The same pair can stand in both tables with different
    // meanings, and the order of rows is free: in the action table kind 13 comes before kind 11.
    int32_t kind, form;
    // Number of the form's name in the text table. It is read when nameWord is null, so rows that
    // carry a word leave it 0.
    int32_t nameText;
    // A fixed name that wins over nameText when it is set.
    const char* nameWord;
    // Must not be null, because RowText looks at its first character. When it has characters it
    // wins over textID.
    const char* format;
    // Read when format has no characters; 0 then means that the row has no text, and RowText
    // reports that to its caller.
    int32_t textID;
    // FillStyle tells "m" apart from the rest, and the other styles that reach it go through the
    // checked formatter with typed values. "?" and "x" are caught by script_CreateActionString
    // before a row's text is looked up.
    const char* style;
    // The wording for a condition with the negate flag. It wins over negTextID, and a row that has
    // neither shows its positive text even when negated.
    const char* negFormat;
    int32_t negTextID;
    // Read in pairs, in the order in which the text uses the values, which need not be the order
    // of the arguments. Action 4.15 has "n1n0" for "Add %i levels to unit %i": with arguments 7
    // and 3 it reads "Add 3 levels to unit 7". The letter must suit the conversion, 'n' for a
    // number and the other known letters for "%s".
    const char* values;       // codes: a letter (how) and an argument digit
    // Parsed by Descriptors, one entry for each argument place. The label is either the number of
    // a text or a quoted word, and "none" leaves its place blank.
    const char* descriptors;  // "kind:label[:limit], ..."
};

// One row for each condition form. A new form also needs its kind's figure raised in
// filter_GetSubFilterCount, which is kept by hand. Condition 8.1 is here for its name and
// descriptors; filter_CreateFilterString builds its line before it would look for a row.
const TextRow kConditionRows[] = {
    {1, 1, 1172, nullptr, "Team %i is dead", 0, "p", "Team %i is not dead", 0, "n0", "4:1158"},
    {1, 2, 1173, nullptr, "Team %i is alive", 0, "p", "Team %i is not alive", 0, "n0", "4:1158"},
    {1, 3, 1174, nullptr, "Team %i has %i units or more", 0, "p", "Team %i has less than %i units", 0, "n0n1",
     "4:1158, 1:\"X\""},
    {1, 4, 1175, nullptr, "Team %i has %i buildings or more", 0, "p", "Team %i has less than %i buildings", 0, "n0n1",
     "4:1158, 1:\"X\""},
    {1, 5, 1176, nullptr, "Team %i has %i plat or more", 0, "p", "Team %i has less than %i plat", 0, "n0n1",
     "4:1158, 1:\"X\""},
    {1, 6, 1177, nullptr, "Team %i has %i or more units of type %i", 0, "p",
     "Team %i has less than %i units of type %i", 0, "n0n1n2", "4:1158, 1:\"X\", 5:1203:1"},
    {1, 7, 1178, nullptr, "Team %i has %i or more buildings of type %i", 0, "p",
     "Team %i has less than %i buildings of type %i", 0, "n0n1n2", "4:1158, 1:\"X\", 5:1204:2"},
    {1, 8, 1179, nullptr, "Team %i has been attacked by team %i", 0, "p", "Team %i has not been attacked by team %i", 0,
     "n0n1", "4:153, 4:1205"},
    {1, 9, 1180, nullptr, "Team %i has had %i or more units exit", 0, "p", "Team %i has not had %i units exit", 0,
     "n0n1", "4:1158, 1:\"X\""},
    {1, 10, 1181, nullptr, "Team %i has item %s", 0, "p", "Team %i does not have item %s", 0, "n0i1",
     "4:1158, 18:1206:1024"},
    {1, 11, 1182, nullptr, "Team %i has upgrade %s", 0, "p", "Team %i does not have upgrade %s", 0, "n0g1",
     "4:1158, 20:1207"},
    {1, 12, 1844, nullptr, "Team %s has %i or more units exited and in group %s", 0, "p",
     "Team %s has less than %i units exited and in group %s", 0, "t0n1t2", "4:1158, 1:\"X\", 3:1052"},
    {2, 1, 1172, nullptr, "Group %i is dead", 0, "p", "Group %i is not dead", 0, "n0", "3:1052"},
    {2, 2, 1173, nullptr, "Group %i is alive", 0, "p", "Group %i is not alive", 0, "n0", "3:1052"},
    {2, 3, 1179, nullptr, "Group %i has been attacked by team %i", 0, "p", "Group %i has not been attacked by team %i",
     0, "n0n1", "3:1052, 4:1158"},
    {2, 4, 1183, nullptr, "Group %i has %i or more members", 0, "p", "Group %i has less than %i members", 0, "n0n1",
     "3:1052, 1:1208"},
    {2, 5, 1181, nullptr, "", 999, "m", "", 998, "n0i1", "3:1052, 18:1206:1024"},
    {3, 1, 1172, nullptr, "", 1001, "p", "", 1000, "u0", "2:1209:163"},
    {3, 2, 1173, nullptr, "", 1003, "p", "", 1002, "u0", "2:1209:163"},
    {3, 3, 1184, nullptr, "Unit \"%s\" is team %i", 0, "p", "Unit \"%s\" is not team %i", 0, "u0n1",
     "2:1209:167, 4:153"},
    {3, 4, 1179, nullptr, "Unit \"%s\" has been attacked by team %i", 0, "p",
     "Unit \"%s\" has not been attacked by team %i", 0, "u0n1", "2:1209:163, 4:1205"},
    {3, 5, 1185, nullptr, "", 1009, "p", "", 1008, "u0", "2:1209:1"},
    {3, 6, 1186, nullptr, "", 1011, "p", "", 1010, "u0", "2:1209:163"},
    {3, 7, 1176, nullptr, "", 1013, "m", "", 1012, "u0n1", "2:1209:163, 1:233"},
    {3, 8, 1181, nullptr, "", 1015, "m", "", 1014, "u0i1", "2:1209:163, 18:1206:1024"},
    {3, 9, 1187, nullptr, "", 1017, "m", "", 1016, "u0n2n1", "2:1209:163, 2:1210:167, 1:1211"},
    {3, 10, 0, "Exists", "If %s does exist", 0, "p", "If %s does not exist", 0, "u0", "2:1209:163"},
    {4, 1, 1188, nullptr, "Pad group %i is triggered by team %i", 0, "p",
     "Pad group %i has not been triggered by team %i", 0, "n0n1", "3:1212, 4:153, 1:1213"},
    {4, 2, 1189, nullptr, "Pad group %i is triggered by group %i", 0, "p",
     "Pad group %i has not been triggered by group %i", 0, "n0n1", "3:1212, 3:1052, 1:1213"},
    {4, 3, 1190, nullptr, "Pad group %i is triggered by unit %i", 0, "p",
     "Pad group %i has not been triggered by unit %i", 0, "n0n1", "3:1212, 2:1209:231"},
    {4, 4, 1191, nullptr, "Pad group %i is triggered by unit type %i, team %i", 0, "p",
     "Pad group %i has not been triggered by unit type %i, team %i", 0, "n0n1n2", "3:1212, 5:1214:3, 4:153, 1:1213"},
    {4, 5, 1192, nullptr, "Team %i has buildings in Pad %i", 0, "p", "Team %i has no buildings in Pad %i", 0, "n1n0",
     "3:1212, 4:153, 1:1215"},
    {4, 6, 1193, nullptr, "Item %s is in Pad %i", 0, "p", "Item %s is not in Pad %i", 0, "i1n0",
     "3:1212, 18:1206:1024, 1:1216"},
    {5, 1, 1194, nullptr, "", 1031, "p", "", 1030, "t0", "13:1171"},
    {6, 1, 1195, nullptr, "Script %i has been triggered", 0, "p", "Script %i has not been triggered", 0, "n0",
     "6:1055"},
    {6, 2, 1196, nullptr, "Script %i has been executed", 0, "p", "Script %i has not been executed", 0, "n0", "6:1055"},
    {7, 1, 1197, nullptr, "", 1037, "p", "", 1036, "u0", "2:1209:231"},
    {7, 2, 1198, nullptr, "", 1039, "p", "", 1038, "u0", "2:1209:231"},
    {7, 3, 1199, nullptr, "", 1041, "p", "", 1040, "", ""},
    {7, 4, 1200, nullptr, "", 1043, "p", "", 1042, "", ""},
    {7, 5, 1201, nullptr, "", 1045, "p", "", 1044, "d0", "2:1209:231"},
    {8, 1, 1202, nullptr, "", 0, "?", "", 0, "", "1:1217"},
};
// One row for each action form, except that kind 1 has no rows and is written out in
// script_GetSubActionParams and script_CreateActionString. A new form also needs its kind's figure
// raised in script_GetSubActionCount, and a row with style "?" needs a case in SpecialAction.
const TextRow kActionRows[] = {
    {2, 1, 1064, nullptr, "", 0, "?", "", 0, "", "4:153, 19:\"Silent\""},
    {2, 2, 1065, nullptr, "Vaporize team %i", 0, "p", "", 0, "n0", "4:153"},
    {2, 3, 1066, nullptr, "Set team %i plat to %i", 0, "p", "", 0, "n0n1", "4:153, 1:233"},
    {2, 4, 1067, nullptr, "Increase team %i plat by %i", 0, "p", "", 0, "n0n1", "4:153, 1:233"},
    {2, 5, 1068, nullptr, "Team %i force build building type %i at marker %s group %i", 0, "p", "", 0, "n0n1t2n3",
     "4:153, 5:1204:2, 2:1219:4, 3:1220"},
    {2, 6, 1069, nullptr, "Set Team %i vs Team %i to %s", 0, "p", "", 0, "n0n1r2", "4:1221, 4:1222, 1:1223"},
    {2, 7, 1070, nullptr, "Set both Team %i and Team %i to %s", 0, "p", "", 0, "n0n1r2", "4:1221, 4:1222, 1:1223"},
    {2, 8, 1071, nullptr, "Ping map, team %i, at marker %i", 0, "p", "", 0, "n0n1", "4:153, 2:1219:231"},
    {2, 9, 1072, nullptr, "Set Team %i color to index %i", 0, "p", "", 0, "n0n1", "4:153, 1:1224"},
    {2, 10, 1073, nullptr, "Team %i build building type %i at marker %s group %i", 0, "p", "", 0, "n0n1t2n3",
     "4:153, 5:1204:2, 2:1219:4, 3:1220"},
    {2, 11, 1074, nullptr, "Team %i gets a %i percent experience boost", 0, "p", "", 0, "n0n1", "4:153, 1:1225"},
    {2, 12, 1075, nullptr, "Team %i will research upgrade %s at %s", 0, "p", "", 0, "n0g1t2",
     "4:153, 20:1207, 2:712:2"},
    {2, 13, 1076, nullptr, "Team %i will get upgrade %s at %s", 0, "p", "", 0, "n0g1t2", "4:153, 20:1207, 2:712:2"},
    {2, 14, 1845, nullptr, "Set max units for Team %i to %i", 0, "p", "", 0, "n0n1", "4:153, 1:1859"},
    {2, 15, 1846, nullptr, "", 1866, "m", "", 0, "n0n2d1", "4:153, 5:1204:2, 1:1860"},
    {2, 16, 1847, nullptr, "", 1867, "m", "", 0, "n0A1E2", "4:153, 21:1079, 22:1861"},
    {2, 17, 1848, nullptr, "", 1868, "m", "", 0, "n0n1", "4:153, 1:1862"},
    {2, 18, 1849, nullptr, "", 1869, "m", "", 0, "n0n1", "4:153, 19:1863"},
    {3, 1, 1064, nullptr, "", 0, "?", "", 0, "", "3:1052, 19:\"Silent\""},
    {3, 2, 1065, nullptr, "Vaporize group %i", 0, "p", "", 0, "n0", "3:1052"},
    {3, 3, 1077, nullptr, "Set group %i to team %i", 0, "p", "", 0, "n0n1", "3:1052, 4:153"},
    {3, 4, 1078, nullptr, "", 0, "?", "", 0, "", "3:1052, 2:1219:231, 1:1226"},
    {3, 5, 1079, nullptr, "Group %i is to attack %i", 0, "p", "", 0, "n0n1", "3:1052, 2:1227:3"},
    {3, 6, 1080, nullptr, "", 0, "?", "", 0, "", "3:1052, 2:1209:4099, 1:1211"},
    {3, 7, 1081, nullptr, "Group %i is to advance on marker %i", 0, "p", "", 0, "n0n1", "3:1052, 2:1219:231"},
    {3, 8, 1082, nullptr, "Group %i to harvest %i", 0, "p", "", 0, "n0n1", "3:1052, 2:1219:2"},
    {3, 9, 1083, nullptr, "Issue Cancel Action command to group %s", 0, "p", "", 0, "t0", "3:1052"},
    {3, 10, 1084, nullptr, "Group %i to patrol to marker %i", 0, "p", "", 0, "n0n1", "3:1052, 2:1219:231"},
    {3, 11, 1085, nullptr, "Group %i to build unit type %i", 0, "p", "", 0, "n0n1", "3:1052, 5:1203:1, 3:1228"},
    {3, 12, 1086, nullptr, "Group %i to set rally flag to marker %i", 0, "p", "", 0, "n0n1", "3:1052, 2:1219:231"},
    {3, 13, 1087, nullptr, "Change group %i to group %i", 0, "p", "", 0, "n0n1", "3:1052, 3:1229"},
    {3, 14, 1088, nullptr, "All buldings in group %i stop building", 0, "p", "", 0, "n0", "3:1052"},
    {3, 15, 1089, nullptr, "Teleport group %i to marker %i", 0, "p", "", 0, "n0n1", "3:1052, 2:1230:231"},
    {3, 16, 1090, nullptr, "Group %i is to Stand Firm", 0, "p", "", 0, "n0", "3:1052"},
    {3, 17, 1091, nullptr, "Group %i is to Face %s", 0, "p", "", 0, "n0t1", "3:1052, 2:1227:231"},
    {3, 18, 1092, nullptr, "Change Group %i emitters to %i", 0, "p", "", 0, "n0n1", "3:1052, 15:1231"},
    {3, 19, 1074, nullptr, "Award %i percent experience to group %i", 0, "p", "", 0, "n1n0", "3:1052, 1:1225"},
    {3, 20, 1093, nullptr, "", 834, "m", "", 0, "n0n1", "3:1052, 12:1232:256"},
    {3, 21, 1094, nullptr, "", 835, "m", "", 0, "n0n1", "3:1052, 12:1232:512"},
    {3, 22, 1095, nullptr, "", 836, "m", "", 0, "n0n1n2", "3:1052, 1:1233, 19:1065"},
    {3, 23, 1096, nullptr, "", 837, "m", "", 0, "n0n1n2n3", "3:1052, 1:1234, 1:1233, 19:1065"},
    {3, 24, 1097, nullptr, "", 838, "m", "", 0, "n0n1n2n3", "3:1052, 1:1235, 1:1233, 19:1065"},
    {4, 1, 1064, nullptr, "", 0, "?", "", 0, "", "2:1209:3, 19:\"Silent\""},
    {4, 2, 1065, nullptr, "Vaporize unit %i", 0, "p", "", 0, "n0", "2:1209:7"},
    {4, 3, 1077, nullptr, "Set unit %i to team %i", 0, "p", "", 0, "n0n1", "2:1209:7, 4:153"},
    {4, 4, 1078, nullptr, "Move unit %i to marker %i", 0, "p", "", 0, "n0n1", "2:1209:1, 2:1219:231, 1:1226, 1:1236"},
    {4, 5, 1079, nullptr, "Unit %i is to attack %i", 0, "p", "", 0, "n0n1", "2:1209:3, 2:1227:3"},
    {4, 6, 1080, nullptr, "", 0, "?", "", 0, "", "2:1209:1, 2:1209:4099, 1:1211"},
    {4, 7, 1081, nullptr, "Unit %i is to advance on marker %i", 0, "p", "", 0, "n0n1", "2:1209:1, 2:1219:231"},
    {4, 8, 1082, nullptr, "Unit %i to harvest %i", 0, "p", "", 0, "n0n1", "2:1209:1, 2:1219:2"},
    {4, 9, 1083, nullptr, "", 1274, "p", "", 0, "t0", "2:1209:3"},
    {4, 10, 1084, nullptr, "Unit %i to patrol to marker %i", 0, "p", "", 0, "n0n1", "2:1209:1, 2:1219:4, 1:1236"},
    {4, 11, 1085, nullptr, "Unit %i to to build unit type %i", 0, "p", "", 0, "n0n1", "2:712:2, 5:1203:1, 3:1228"},
    {4, 12, 1086, nullptr, "Unit %i to set rally flag to marker %i", 0, "p", "", 0, "n0n1", "2:1209:2, 2:1219:231"},
    {4, 13, 1088, nullptr, "Unit %i stop building", 0, "p", "", 0, "n0", "2:1209:2"},
    {4, 14, 1098, nullptr, "Knight unit %i", 0, "p", "", 0, "n0", "2:1209:1"},
    {4, 15, 124, nullptr, "Add %i levels to unit %i", 0, "p", "", 0, "n1n0", "2:1209:1, 1:1237"},
    {4, 16, 1099, nullptr, "Highlight %i", 0, "p", "", 0, "n0", "2:1209:3"},
    {4, 17, 1090, nullptr, "Unit %i will Stand Firm", 0, "p", "", 0, "n0", "2:1209:1"},
    {4, 18, 1091, nullptr, "Unit %i will face %s", 0, "p", "", 0, "n0t1", "2:1209:1, 2:1227:231"},
    {4, 19, 1092, nullptr, "Unit %i will change emitter to %s", 0, "p", "", 0, "n0t1", "2:1209:4, 15:1231"},
    {4, 20, 1089, nullptr, "", 512, "m", "", 0, "n0n1", "2:1209:1, 2:1230:231"},
    {4, 21, 1074, nullptr, "", 839, "m", "", 0, "n1n0", "2:1209:1, 1:1225"},
    {4, 22, 1095, nullptr, "", 840, "m", "", 0, "n0n1n2", "2:1209:1, 1:1233, 19:1065"},
    {4, 23, 1096, nullptr, "", 841, "m", "", 0, "n0n1n2n3", "2:1209:1, 1:1234, 1:1233, 19:1065"},
    {4, 24, 1097, nullptr, "", 842, "m", "", 0, "n0n1n2n3", "2:1209:1, 1:1235, 1:1233, 19:1065"},
    {4, 25, 1100, nullptr, "", 843, "m", "", 0, "n0i1", "2:1209:1, 18:1206:1024"},
    {4, 26, 1101, nullptr, "", 844, "m", "", 0, "n0n1", "2:1209:1, 2:1206:32"},
    {4, 27, 1102, nullptr, "", 845, "m", "", 0, "n0i1", "2:1209:1, 18:1206:1024"},
    {4, 28, 1103, nullptr, "", 0, "?", "", 0, "", "2:1209:1, 1:1238, 2:1227:3"},
    {4, 29, 1104, nullptr, "", 848, "m", "", 0, "n0d1", "2:1209:231, 5:1239:231"},
    {4, 30, 1105, nullptr, "", 553, "p", "", 0, "t0t1", "2:1209:1, 12:1232:256"},
    {4, 31, 1106, nullptr, "", 554, "m", "", 0, "n0n1", "2:1209:1, 12:1232:512"},
    {4, 32, 1107, nullptr, "", 961, "m", "", 0, "n0n1", "2:1209:3, 1:1240"},
    {4, 33, 1740, nullptr, "", 0, "?", "", 0, "", "2:1209:1, 19:1740"},
    {4, 34, 1850, nullptr, "", 1878, "m", "", 0, "n0n1", "2:1209:2, 2:1227:4102"},
    {4, 35, 1849, nullptr, "", 1879, "m", "", 0, "n0n1", "2:1209:1, 19:1863"},
    {4, 36, 1851, nullptr, "", 1880, "pb", "", 0, "t0", "2:1209:1"},
    {4, 37, 1852, nullptr, "", 1881, "m", "", 0, "n0n1", "2:1209:1, 1:1864"},
    {4, 38, 0, "Exit", "Exit unit %s", 0, "p", "", 0, "t0", "2:1209:1"},
    {5, 1, 1108, nullptr, "", 513, "p", "", 0, "n0", "1:1241"},
    {5, 2, 1109, nullptr, "", 514, "p", "", 0, "n0", "1:1241"},
    {6, 1, 1109, nullptr, "Clear Script %i", 0, "p", "", 0, "n0", "6:1242"},
    {6, 2, 1110, nullptr, "Trigger Script %i", 0, "p", "", 0, "n0", "6:1242"},
    {6, 3, 1111, nullptr, "Execute Script %i", 0, "p", "", 0, "n0", "6:1242"},
    {6, 4, 1112, nullptr, "Enable Script %i", 0, "p", "", 0, "n0", "6:1242"},
    {6, 5, 241, nullptr, "Disable Script %i", 0, "p", "", 0, "n0", "6:1242"},
    {7, 1, 1113, nullptr, "Message Box String ID %i to all players", 0, "p", "", 0, "n0", "7:1243"},
    {7, 2, 1114, nullptr, "Message Box String ID %i to team %i", 0, "p", "", 0, "n0n1", "7:1243, 4:153"},
    {7, 3, 1115, nullptr, "Send game message String ID %i to all players", 0, "p", "", 0, "n0", "7:1243"},
    {7, 4, 1116, nullptr, "Send game message String ID %i to team %i", 0, "p", "", 0, "n0n1", "7:1243, 4:153"},
    {7, 5, 1117, nullptr, "Send system message String ID %i to all players", 0, "p", "", 0, "n0", "7:1243"},
    {7, 6, 1118, nullptr, "Send system message String ID %i to team %i", 0, "p", "", 0, "n0n1", "7:1243, 4:153"},
    {7, 7, 1119, nullptr, "Send String ID %i to the Quest Log", 0, "p", "", 0, "n0", "7:1243, 4:153"},
    {7, 8, 1120, nullptr, "Mark String ID %i as complete in the Quest Log", 0, "p", "", 0, "n0", "7:1243, 4:153"},
    {7, 9, 1921, nullptr, "Mark as failed in the Quest Log: String ID %i", 0, "p", "", 0, "n0", "7:1243, 4:153"},
    {7, 10, 1853, nullptr, "Send fade text String ID %i to all players", 0, "p", "", 0, "n0", "7:1243"},
    {7, 11, 1854, nullptr, "Quest Log, Side Quest: String ID %i", 0, "p", "", 0, "n0", "7:1243, 4:153"},
    {8, 1, 1121, nullptr, "Disable Pad %i", 0, "p", "", 0, "n0", "9:1244"},
    {8, 2, 1122, nullptr, "Enable Pad %i", 0, "p", "", 0, "n0", "9:1244"},
    {8, 3, 1123, nullptr, "", 0, "?", "", 0, "", "9:1244, 4:153, 3:1052"},
    {8, 4, 1124, nullptr, "Set Pad %i to Teleport, target %i", 0, "p", "", 0, "n0n1", "9:1244, 2:1245:231"},
    {9, 1, 241, nullptr, "", 534, "p", "", 0, "d0", "5:1246:3"},
    {9, 2, 1112, nullptr, "", 533, "p", "", 0, "d0", "5:1246:3"},
    {10, 1, 1125, nullptr, "", 535, "p", "", 0, "t0", "8:1247"},
    {10, 2, 1126, nullptr, "", 536, "p", "", 0, "t0", "8:1247"},
    {10, 3, 1855, nullptr, "", 1885, "p", "", 0, "t0", "8:1247"},
    {13, 1, 1153, nullptr, "", 0, "?", "", 0, "", "1:1217"},
    {11, 1, 1127, nullptr, "", 538, "p", "", 0, "q0", "16:1060"},
    {11, 2, 1128, nullptr, "", 539, "m", "", 0, "n0n1", "2:1209:1, 1:1248"},
    {11, 3, 1129, nullptr, "", 540, "m", "", 0, "n0n1", "2:1209:1, 2:1249:231"},
    {11, 4, 1130, nullptr, "", 541, "p", "", 0, "t0", "2:1209:33, 10:1250, 19:1251"},
    {11, 5, 1131, nullptr, "", 542, "p", "", 0, "n0", ""},
    {11, 6, 1132, nullptr, "", 543, "p", "", 0, "t0", "2:1252:16"},
    {11, 7, 1133, nullptr, "", 544, "p", "", 0, "t0", "2:1252:16"},
    {11, 8, 1134, nullptr, "", 545, "m", "", 0, "n0n1", "2:1252:16, 11:1253"},
    {11, 9, 1135, nullptr, "", 546, "m", "", 0, "n0n1", "2:1252:16, 2:1209:231"},
    {11, 10, 1136, nullptr, "", 547, "m", "", 0, "n0n1", "2:1252:16, 2:1209:231"},
    {11, 11, 1137, nullptr, "", 548, "m", "", 0, "n0n1", "2:1252:16, 1:1254"},
    {11, 12, 1138, nullptr, "", 549, "m", "", 0, "n0n1", "2:1252:16, 1:1255, 1:1256"},
    {11, 13, 1139, nullptr, "", 0, "x", "", 0, "", "2:1252:16, 1:1257, 1:1258, 1:1259"},
    {11, 14, 1140, nullptr, "", 550, "m", "", 0, "n0n1n2", "2:1252:16, 1:1260, 1:1261"},
    {11, 15, 1141, nullptr, "", 551, "m", "", 0, "n0n1n2n3", "2:1252:16, 1:1261, 1:1262, 1:1263"},
    {11, 16, 1142, nullptr, "", 552, "p", "", 0, "t0", "2:1209:1"},
    {11, 17, 1105, nullptr, "", 553, "m", "", 0, "n0n1", "2:1209:1, 12:1232:256"},
    {11, 18, 1106, nullptr, "", 554, "m", "", 0, "n0n1", "2:1209:1, 12:1232:512"},
    {11, 19, 1143, nullptr, "", 555, "p", "", 0, "t0", "3:1052"},
    {11, 20, 1144, nullptr, "", 556, "p", "", 0, "t0", "3:1052"},
    {11, 21, 1145, nullptr, "", 1275, "p", "", 0, "t0", "3:1052"},
    {11, 22, 1146, nullptr, "", 1276, "p", "", 0, "t0", "3:1220"},
    {11, 23, 1147, nullptr, "", 1277, "m", "", 0, "n1n0n2", "2:1264:3, 1:1265, 2:1266:3"},
    {12, 1, 1148, nullptr, "", 557, "m", "", 0, "n0n1", "3:1052, 1:1267"},
    {12, 2, 1149, nullptr, "", 1278, "p", "", 0, "h0t3", "17:1268, none, none, 19:1745"},
    {12, 3, 1086, nullptr, "", 1086, "p", "", 0, "", ""},
    {12, 4, 1150, nullptr, "", 1279, "p", "", 0, "n0", "1:1269"},
    {12, 5, 1151, nullptr, "", 1280, "p", "", 0, "t0", "3:1052"},
    {12, 6, 1152, nullptr, "", 1281, "p", "", 0, "t0", "2:1209:3"},
    {14, 1, 1154, nullptr, "", 1282, "p", "", 0, "", ""},
    {14, 2, 1155, nullptr, "", 1283, "p", "", 0, "n0", "1:1270"},
    {14, 3, 1156, nullptr, "", 1284, "m", "", 0, "n0n1", "1:1271, 1:1272"},
    {14, 4, 1157, nullptr, "", 1285, "m", "", 0, "n0n1", "2:1219:4, 3:1273"},
    {14, 5, 1856, nullptr, "", 1886, "pb", "", 0, "i0", "18:1206:1024"},
};

// Searches from the top, so the first of two rows with the same key would win. A null result is
// normal for numbers that come from a script, and the callers turn it into an "Unknown" text or
// blank descriptors.
const TextRow* FindRow(const TextRow* rows, int count, int kind, int form) {
    for (int i = 0; i < count; i++)
        if (rows[i].kind == kind && rows[i].form == form) return &rows[i];
    return nullptr;
}
// The row count is taken from the array itself, so adding a row needs no change here.
const TextRow* ConditionRow(int kind, int form) {
    return FindRow(kConditionRows, (int)(sizeof kConditionRows / sizeof kConditionRows[0]), kind, form);
}
const TextRow* ActionRow(int kind, int form) {
    return FindRow(kActionRows, (int)(sizeof kActionRows / sizeof kActionRows[0]), kind, form);
}

const char* Text(int id) { return text_GetText(id); }

// The text a value code stands for, in one of four rotating buffers.
const char* NumberText(int32_t n) {
    // Eight buffers take turns, so a result stays intact through the next seven calls. FillStyle
    // relies on this: it holds up to four results at once while it fills a line.
    static char buffers[8][64];
    static int next;
    char* b = buffers[next++ % 8];
    snprintf(b, 64, "%d", n);
    return b;
}

// Turns one code letter and its argument into a value for the formatter. It starts as text with
// the number kept beside it, and the cases either supply the text or mark it as a plain number.
// The text often lies in a static buffer of a name function, so the caller must copy it before
// asking for another.
ScriptTextValue Value(char how, int32_t a, bool kind9) {
    ScriptTextValue v{1, a, nullptr};
    switch (how) {
    case 'n': v.isText = 0; break;
    case 't': v.text = NumberText(a); break;
    case 'u': v.text = dcbs_GetDCBName(a); break;
    case 'i': v.text = script_GetEquipmentName(a); break;
    case 'g': v.text = script_GetUpgradeName(a); break;
    case 'd': {
        // Rows of kind 9 get the name from another lookup than the other kinds do. Both may come
        // back without a name, which becomes an empty text.
        const char* name = kind9 ? objdef_GetNameByID(a) : script_GetObjDefName(a);
        v.text = name ? name : "";
        break;
    }
    case 'r': v.text = script_GetRelationName(a); break;
    case 'A': v.text = script_GetAIAttackModeName(a); break;
    case 'E': v.text = script_GetAIExpansionModeName(a); break;
    case 'h': v.text = script_GetHUDElementName(a); break;
    // The number in quotation marks, so 12 becomes "12" with the marks shown. There is a single
    // buffer, which the next 'q' value overwrites.
    case 'q': {
        static char quoted[64];
        snprintf(quoted, sizeof quoted, "\"%d\"", a);
        v.text = quoted;
        break;
    }
    // An unknown letter acts like 'n', so the value then fits "%i" and not "%s".
    default: v.isText = 0; break;
    }
    // Values hands the text straight to str_SafeCopy, so a name function that found nothing must
    // leave an empty string here and not null.
    if (v.isText && !v.text) v.text = "";
    return v;
}

// Copies each name into a buffer of its own: the name functions share theirs.
int Values(const char* codes, const int32_t* a, bool kind9, ScriptTextValue out[kValues], char copies[kValues][72]) {
    int n = 0;
    // Two characters are taken at a time, and a lone last letter ends the loop. At most kValues
    // values are stored.
    for (int i = 0; codes[i] && codes[i + 1] && n < kValues; i += 2) {
        int arg = codes[i + 1] - '0';
        // A digit outside 0 to 3 is passed over without using up a place in out, so the values
        // after it move one place forward.
        if (arg < 0 || arg > 3) continue;
        ScriptTextValue v = Value(codes[i], a[arg], kind9);
        if (v.isText) {
            // The value now points into copies, so the caller must keep that array alive as long
            // as it uses out. RowText holds both in its own frame until the line is written.
            str_SafeCopy(copies[n], v.text, 72);
            v.text = copies[n];
        }
        out[n++] = v;
    }
    return n;
}

// Looks for a percent sign followed directly by a digit from 1 to 9. A printf width such as "%5d"
// matches as well, so a text meant for the "%s" route must not use one. A null format has no
// marker.
bool HasMarker(const char* format) {
    for (const char* p = format; p && p[0]; p++)
        if (p[0] == '%' && p[1] >= '1' && p[1] <= '9') return true;
    return false;
}

// A text filled by markers takes every value as text. One text serves a form
// filled like printf and a form filled by markers (553), so a marker text
// without markers is given the same text values through the checked
// formatter: its "%s" conversions take them in order.
void FillStyle(char* out, const char* format, const char* style, const ScriptTextValue* v, int n) {
    // Numbers are turned into text first, because str_FormatPositionalV takes strings. The same
    // strings are also wrapped as text values for the other route, which leaves "%i" unfilled
    // there: such a text has to ask for "%s".
    if (strcmp(style, "m") == 0) {
        const char* texts[kValues];
        ScriptTextValue asText[kValues];
        for (int i = 0; i < n; i++) {
            texts[i] = v[i].isText ? v[i].text : NumberText(v[i].number);
            asText[i] = ScriptTextValue{1, v[i].number, texts[i]};
        }
        // A text without a percent sign, or a null one, takes the marker route too. The checked
        // formatter is used when there is a percent sign but no marker: "%s: %s" with the numbers
        // 4 and 9 gives "4: 9".
        if (HasMarker(format) || !strchr(format ? format : "", '%'))
            str_FormatPositionalV(out, kLineSize, format, n, texts);
        else
            scripttext_Fill(out, kLineSize, format, asText, n);
        return;
    }
    // Here the values keep their types, so "%i" needs a number and "%s" a text.
    scripttext_Fill(out, kLineSize, format, v, n);
}

// A row's text (or its negated text) into out; 0 when the row has none.
int RowText(char* out, const TextRow* r, const int32_t* a, bool negated) {
    // The values point into copies, so both arrays must live until FillStyle has written the line
    // at the end.
    ScriptTextValue v[kValues];
    char copies[kValues][72];
    int n = Values(r->values, a, r->kind == 9, v, copies);
    const char* format = nullptr;
    // Condition 1.3 with arguments 2 and 5 shows the choice. Plain, it reads "Team 2 has 5 units
    // or more"; negated, negFormat gives "Team 2 has less than 5 units". Both wordings share the
    // one values string, so they must use the same values in the same order.
    if (negated && (r->negFormat[0] || r->negTextID))
        format = r->negFormat[0] ? r->negFormat : Text(r->negTextID);
    else
        format = r->format[0] ? r->format : r->textID ? Text(r->textID) : nullptr;
    // Nothing has been written to out at this point. The condition builder then puts in its own
    // message, while the action builder keeps the one it began with.
    if (!format) return 0;
    // A fixed format is always written with printf conversions, so it is filled that way whatever
    // the row's style says. The style counts when the text is a numbered one, including a numbered
    // negated text beside a fixed positive one.
    FillStyle(out, format, r->format[0] && !(negated && r->negTextID) ? "p" : r->style, v, n);
    return 1;
}

ScriptTextValue Num(int32_t n) { return ScriptTextValue{0, n, nullptr}; }
// Null becomes an empty text here, so the value can go to the formatter as it is.
ScriptTextValue Str(const char* t) { return ScriptTextValue{1, 0, t ? t : ""}; }

// The forms whose text depends on their arguments.
void SpecialAction(char* out, int kind, int form, const int32_t* a) {
    ScriptTextValue v[kValues];
    char unit[72];
    // Fills a numbered text by markers, where the first value given answers to %1, the second to
    // %2 and so on. The list must not be longer than kValues, since the array is filled without a
    // check.
    auto pos = [&](int id, std::initializer_list<const char*> values) {
        const char* texts[kValues];
        int n = 0;
        for (const char* t : values) texts[n++] = t;
        str_FormatPositionalV(out, kLineSize, Text(id), n, texts);
    };
    // The arguments as text, for the marker texts and the "%s" texts. Sixteen bytes hold the
    // longest int32_t, which takes eleven characters with its sign.
    char n0[16], n1[16], n2[16];
    snprintf(n0, sizeof n0, "%d", a[0]);
    snprintf(n1, sizeof n1, "%d", a[1]);
    snprintf(n2, sizeof n2, "%d", a[2]);
    // Kind and form make one number, so action 4.28 is case 428. This stays unambiguous while
    // forms are below 100; the highest in the table is 38. The cases must cover the rows with
    // style "?".
    switch (kind * 100 + form) {
    case 201:
    case 301:
    case 401: {
        // Passed as text, so the numbered texts used below must ask for it with "%s"; a "%i" there
        // would be shown unfilled.
        v[0] = Str(n0);
        // Argument 1 is the silent switch. When it is 0 the line comes from the localised table,
        // otherwise from a fixed English text.
        if (a[1] == 0) {
            scripttext_Fill(out, kLineSize, Text(kind == 2 ? 468 : kind == 3 ? 476 : 494), v, 1);
        } else {
            const char* f = kind == 2   ? "Kill team %s (silent)"
                            : kind == 3 ? "Kill group %s (silent)"
                                        : "Kill unit %s (silent)";
            scripttext_Fill(out, kLineSize, f, v, 1);
        }
        break;
    }
    // Argument 2 is the facing, and 0 leaves it out of the line. Arguments 5, 8 and 0 give "Move
    // group 5 to marker 8"; with 90 in the last place " and face 90" follows. The count passed on
    // changes with the format.
    case 304:
        v[0] = Num(a[0]);
        v[1] = Num(a[1]);
        v[2] = Num(a[2]);
        scripttext_Fill(out, kLineSize,
                        a[2] == 0 ? "Move group %i to marker %i" : "Move group %i to marker %i and face %i", v,
                        a[2] == 0 ? 2 : 3);
        break;
    case 306:
    case 406: {
        // Each kind has four texts in a row: base with both optional arguments, +1 with argument 1
        // alone, +2 with argument 2 alone, +3 with neither. A unit action with arguments 6, 0 and
        // 3 uses text 1876 with "6" and "3", so %2 there stands for argument 2.
        int base = kind == 3 ? 1870 : 1874;
        if (a[1] != 0 && a[2] != 0)
            pos(base, {n0, n1, n2});
        else if (a[1] != 0)
            pos(base + 1, {n0, n1});
        else if (a[2] != 0)
            pos(base + 2, {n0, n2});
        else {
            // The text for neither argument is filled through "%s", unlike its three neighbours,
            // which use markers. A translation has to keep that difference.
            v[0] = Str(n0);
            scripttext_Fill(out, kLineSize, Text(base + 3), v, 1);
        }
        break;
    }
    // Argument 2 is optional: when it is 0, the text with two markers is used in place of the one
    // with three.
    case 428:
        if (a[2] != 0)
            pos(846, {n0, n1, n2});
        else
            pos(847, {n0, n1});
        break;
    // Argument 1 chooses between two whole texts and is not shown itself.
    case 433:
        v[0] = Str(n0);
        scripttext_Fill(out, kLineSize, Text(a[1] != 0 ? 1742 : 1743), v, 1);
        break;
    case 803:
        v[0] = Num(a[0]);
        // The group is tested before the team, so when both are set the line names the group.
        // Arguments 4, 2 and 7 give "Set Pad 4 to Exit for Group 7", and the team 2 is not
        // mentioned.
        if (a[2] != 0) {
            v[1] = Num(a[2]);
            scripttext_Fill(out, kLineSize, "Set Pad %i to Exit for Group %i", v, 2);
        } else if (a[1] != 0) {
            v[1] = Num(a[1]);
            scripttext_Fill(out, kLineSize, "Set Pad %i to Exit for Team %i", v, 2);
        } else {
            scripttext_Fill(out, kLineSize, "Set Pad %i to Exit", v, 1);
        }
        break;
    case 1301: {
        // The argument counts seconds, and the text gets minutes and two-digit seconds separately:
        // 125 gives "2" and "05". The remainder of a negative number is negative in C++, so abs
        // keeps a second minus sign away: -65 gives "-1" and "05".
        char minutes[16], seconds[16];
        snprintf(minutes, sizeof minutes, "%d", a[0] / 60);
        snprintf(seconds, sizeof seconds, "%02d", abs(a[0] % 60));
        pos(558, {minutes, seconds});
        break;
    }
    // Leaves out untouched, so the line keeps the message that script_CreateActionString put there
    // first.
    default: break;
    }
    (void)unit;
}

// Descriptors from their written form.
void Descriptors(const char* text, ScriptParamDesc out[4]) {
    // Quoted labels are copied here because the descriptors hold pointers. The slots go round over
    // all calls, so a label lasts until 256 more entries have been parsed. An entry with a
    // numbered label uses up a slot as well.
    static char labels[256][32];
    static int nextLabel;
    // All four places are cleared first, so arguments that the text does not describe come out
    // with kind 0, a null label and limit 0.
    for (int i = 0; i < 4; i++) out[i] = ScriptParamDesc{0, nullptr, 0};
    const char* p = text;
    for (int i = 0; i < 4 && p && *p; i++) {
        while (*p == ' ' || *p == ',') p++;
        // The place stays blank but is still counted. "17:1268, none, none, 19:1745" fills places
        // 0 and 3, which keeps the last entry lined up with argument 3.
        if (strncmp(p, "none", 4) == 0) {
            p += 4;
            continue;
        }
        char* end = nullptr;
        out[i].kind = (int32_t)strtol(p, &end, 10);
        p = end;
        // An entry without a colon ends the parsing. Its kind and the places before it are kept,
        // and the later places stay blank.
        if (*p != ':') break;
        p++;
        char* label = labels[nextLabel++ % 256];
        if (*p == '"') {
            const char* close = strchr(p + 1, '"');
            // Without a closing quote the label is empty and the parsing moves to the end of the
            // text. Longer labels are cut to 31 characters, which leaves room for the terminator.
            int len = close ? (int)(close - p - 1) : 0;
            if (len > 31) len = 31;
            memcpy(label, p + 1, (size_t)len);
            label[len] = 0;
            p = close ? close + 1 : p + strlen(p);
            out[i].label = label;
        } else {
            int id = (int)strtol(p, &end, 10);
            p = end;
            // Points straight at what the text table returned, without a copy in labels.
            out[i].label = Text(id);
        }
        // The limit is optional and stays 0 when absent. "2:1209:163" gives kind 2, the text 1209
        // as label and limit 163. Moving p past the number lets the next turn start at the comma.
        if (*p == ':') out[i].limit = (int32_t)strtol(p + 1, &end, 10), p = end;
    }
}

}  // namespace

// ------------------------------------------------------------ the formatter

int scripttext_Fill(char* out, int size, const char* format, const ScriptTextValue* values, int count) {
    // With no room at all nothing is written, not even a terminator. Otherwise out always ends up
    // terminated.
    if (!out || size <= 0) return 0;
    int at = 0, next = 0;
    // The single way into out. It keeps the last byte free for the terminator and silently drops
    // what does not fit. Since at counts stored characters, the function returns the length
    // written, not the length the full text would have had, as snprintf does.
    auto put = [&](const char* s, int len) {
        for (int i = 0; i < len && at < size - 1; i++) out[at++] = s[i];
    };
    const char* p = format ? format : "";
    while (*p) {
        if (*p != '%') {
            put(p++, 1);
            continue;
        }
        // A doubled percent sign prints one and takes no value.
        if (p[1] == '%') {
            put("%", 1);
            p += 2;
            continue;
        }
        // %[flags][width]conversion
        const char* start = p++;
        while (*p == '-' || *p == '0' || *p == '+' || *p == ' ') p++;
        while (*p >= '0' && *p <= '9') p++;
        // Precision and length modifiers are not part of the accepted form. In "%.3s" the scan
        // stops at the dot, so "%." is copied as it stands, no value is taken, and "3s" follows as
        // ordinary text.
        char c = *p;
        // The text ended inside a conversion. What there is of it is shown, and p must not be
        // moved past the terminator.
        if (!c) {
            put(start, (int)(p - start));
            break;
        }
        p++;
        int len = (int)(p - start);
        bool number = c == 'i' || c == 'd' || c == 'u';
        bool text = c == 's';
        // The length limit of 12 keeps the conversion within the 16-byte copy made further down.
        // The order of the tests matters too: next is compared with count before values[next] is
        // read.
        if ((!number && !text) || len > 12 || next >= count || (number && values[next].isText) ||
            (text && !values[next].isText)) {
            // A conversion without a value of its type stays as text; it
            // still takes its place in the list, so the next one gets its own.
            put(start, len);
            // With the format "%s %i" and the numbers 3 and 5, "%s" is shown as it is but uses up
            // the 3, so the result is "%s 5". An unsupported letter such as "%x" uses up nothing.
            if ((number || text) && next < count) next++;
            continue;
        }
        char conversion[16];
        memcpy(conversion, start, (size_t)len);
        conversion[len] = 0;
        // One value can fill at most a whole line; snprintf cuts a longer one, and put then cuts
        // again to the room left in out.
        char filled[kLineSize + 1];
        if (number) {
            // The letter becomes 'd' because the value is a signed 32-bit integer, so the
            // conversion given to snprintf fits its argument whichever letter the text used. "%u"
            // with -1 therefore prints -1.
            conversion[len - 1] = 'd';
            snprintf(filled, sizeof filled, conversion, values[next].number);
        } else {
            snprintf(filled, sizeof filled, conversion, values[next].text ? values[next].text : "");
        }
        next++;
        put(filled, (int)strlen(filled));
    }
    // put never lets at pass size - 1, so the terminator stays within out.
    out[at] = 0;
    return at;
}

// ------------------------------------------------------------ names

const char* filter_GetFilterName(int kind) {
    // Indexed by condition kind, with kind 0 first. The array has to grow together with the range
    // check below and the one in filter_GetSubFilterCount.
    static const int ids[9] = {1050, 153, 1052, 1053, 1057, 1171, 1055, 1061, 1062};
    static char buffer[64];
    if (kind >= 0 && kind <= 8) return Text(ids[kind]);
    snprintf(buffer, sizeof buffer, "Unknown Condition (%d)", kind);
    return buffer;
}

int filter_GetSubFilterCount(int kind) {
    // Each figure is one more than the highest form in the condition table, because form 0,
    // "Null", counts as well: kind 1 has forms 1 to 12 and so 13. A caller can run from 0 up to
    // the count, and kinds out of range have none.
    static const int counts[9] = {0, 13, 6, 11, 7, 2, 3, 6, 2};
    return kind >= 0 && kind <= 8 ? counts[kind] : 0;
}

const char* filter_GetSubFilterName(int kind, int form) {
    static char buffer[64];
    // Form 0 has no row in the table, so it is answered before the search, whatever the kind.
    if (form == 0) return "Null";
    if (const TextRow* r = ConditionRow(kind, form)) return r->nameWord ? r->nameWord : Text(r->nameText);
    snprintf(buffer, sizeof buffer, "Unknown Subcondition (%d, %d)", kind, form);
    return buffer;
}

void filter_GetSubFilterParams(int kind, int form, ScriptParamDesc out[4]) {
    const TextRow* r = ConditionRow(kind, form);
    // A missing row is parsed as an empty text, which clears all four places, so the caller does
    // not find old descriptors in out.
    Descriptors(r ? r->descriptors : "", out);
}

const char* script_GetActionName(int kind) {
    static char buffer[64];
    if (kind >= 0 && kind <= 14) {
        // Indexed by action kind, 0 to 14. Actions and conditions number their kinds differently:
        // 3 is text 1052 here and 1053 for a condition.
        static const int ids[15] = {1050, 1051, 153,  1052, 1053, 1054, 1055, 1056,
                                    1057, 1058, 1059, 1060, 1061, 1062, 1063};
        return Text(ids[kind]);
    }
    snprintf(buffer, sizeof buffer, "Unknown Action (%d)", kind);
    return buffer;
}

int script_GetSubActionCount(int kind) {
    // Counted as for conditions, with form 0 included: kind 4 has forms up to 38 and so 39. Kinds
    // 0 and 1 have no subactions to choose from and give 0.
    static const int counts[15] = {0, 0, 19, 25, 39, 3, 6, 12, 5, 3, 4, 24, 7, 2, 6};
    return kind >= 0 && kind <= 14 ? counts[kind] : 0;
}

const char* script_GetSubActionName(int kind, int form) {
    static char buffer[64];
    if (form == 0) return "Null";
    if (const TextRow* r = ActionRow(kind, form)) return r->nameWord ? r->nameWord : Text(r->nameText);
    snprintf(buffer, sizeof buffer, "Unknown Subaction (%d, %d)", kind, form);
    return buffer;
}

void script_GetSubActionParams(int kind, int form, ScriptParamDesc out[4]) {
    // Kind 1 has no forms and no row, so its two arguments are described here. They must stay in
    // step with the line that script_CreateActionString writes for it, a team and then a string
    // number.
    if (kind == 1) {
        Descriptors("4:1158, 7:1243", out);
        return;
    }
    const TextRow* r = ActionRow(kind, form);
    Descriptors(r ? r->descriptors : "", out);
}

const char* script_GetRelationName(int relation) {
    static char buffer[32];
    // The three relations have consecutive texts, 1159 to 1161, so the number is simply added.
    // Other numbers are shown as they are.
    if (relation >= 0 && relation <= 2) return Text(1159 + relation);
    snprintf(buffer, sizeof buffer, "Unknown (%d)", relation);
    return buffer;
}

const char* script_GetAIAttackModeName(int mode) {
    static char buffer[32];
    if (mode == 0) return Text(151);
    if (mode == 1) return Text(1857);
    if (mode == 2) return Text(1858);
    snprintf(buffer, sizeof buffer, "Unknown (%d)", mode);
    return buffer;
}

const char* script_GetAIExpansionModeName(int mode) {
    static char buffer[32];
    if (mode == 0) return Text(151);
    if (mode == 1) return Text(1887);
    if (mode == 2) return "No Expansion";
    snprintf(buffer, sizeof buffer, "Unknown (%d)", mode);
    return buffer;
}

const char* script_GetHUDElementName(int element) {
    if (element == 0) return Text(1050);
    // Elements 1 to 6 have consecutive texts, so element 1 is text 1163 and element 6 is 1168. The
    // later elements lie elsewhere in the table and are listed one by one.
    if (element >= 1 && element <= 6) return Text(1162 + element);
    if (element == 7) return Text(1119);
    if (element == 8) return Text(205);
    if (element == 9) return Text(1169);
    return "Unknown HUD";
}

const char* script_GetCameraModeName(int mode) {
    static char buffer[32];
    if (mode == 0) return Text(1050);
    if (mode == 1) return Text(1162);
    snprintf(buffer, sizeof buffer, "Unknown (%d)", mode);
    return buffer;
}

const char* script_GetEquipmentName(int id) {
    // One buffer for all calls, so a caller that needs two names together must copy the first, as
    // Values does. Forty characters of name, the brackets and the longest number come to 54
    // characters, so the closing bracket is never cut off.
    static char buffer[64];
    const Equipment* e = equipment_GetEquipmentByID(id);
    if (e)
        snprintf(buffer, sizeof buffer, "%.40s (%d)", e->name, id);
    else
        snprintf(buffer, sizeof buffer, "Unknown Equipment (%d)", id);
    return buffer;
}

const char* script_GetUpgradeName(int id) {
    static char buffer[64];
    const Upgrade* u = upgrade_GetUpgradeByID(id);
    if (u)
        snprintf(buffer, sizeof buffer, "%.40s (%d)", u->name, id);
    else
        snprintf(buffer, sizeof buffer, "Unknown Equipment (%d)", id);
    return buffer;
}

const char* script_GetObjDefName(int id) {
    static char buffer[32];
    const ObjDef* d = objdef_GetObjDefByID(id);
    // A known definition's name is returned in place, without its number and without a copy; the
    // buffer is used when the ID is unknown.
    if (d) return d->name;
    snprintf(buffer, sizeof buffer, "Unknown ObjDefID (%d)", id);
    return buffer;
}

const char* script_GetOnOffName(int flag) { return flag ? "on" : "off"; }

const char* script_FormatInt(int number) {
    // A single buffer, unlike the rotating ones of NumberText, so the next call overwrites the
    // text returned by the last.
    static char buffer[64];
    snprintf(buffer, sizeof buffer, "%d", number);
    return buffer;
}

// ------------------------------------------------------------ lines

const char* filter_CreateFilterString(const ScriptCondition* c, int last) {
    // The returned line lives here until the next call, so a caller that lists several conditions
    // must copy or draw each before asking for the next.
    static char buffer[kLineSize];
    str_SafeCopy(buffer, "filter_CreateFilterString(): Unknown", sizeof buffer);
    if (!c) return buffer;
    bool negated = c->flags & SCRIPT_COND_NEGATE;
    if (c->kind == 0) {
        str_SafeCopy(buffer, Text(1050), sizeof buffer);
    } else if (c->kind < 0 || c->kind > 8) {
        str_SafeCopy(buffer, "Unknown Condition", sizeof buffer);
    } else if (c->form == 0 && c->kind != 2 && c->kind != 8) {
        // Kind 2 has a message of its own below. Kind 8 with form 0 is left out of both tests,
        // finds no row and ends as "Unknown Subcondition".
        str_SafeCopy(buffer, Text(1218), sizeof buffer);
    } else if (c->form == 0 && c->kind == 2) {
        str_SafeCopy(buffer, "Subtype Null", sizeof buffer);
    } else if (c->kind == 8 && c->form == 1) {
        // The time is joined into one string before it goes into the text, so the text has a
        // single marker: 90 seconds gives "1:30". The timer action differs here, passing minutes
        // and seconds as two values.
        char minutes[16], seconds[16];
        snprintf(minutes, sizeof minutes, "%d", c->p[0] / 60);
        snprintf(seconds, sizeof seconds, "%02d", abs(c->p[0] % 60));
        char clock[40];
        snprintf(clock, sizeof clock, "%s:%s", minutes, seconds);
        const char* texts[1] = {clock};
        str_FormatPositionalV(buffer, sizeof buffer, Text(1046), 1, texts);
    } else if (const TextRow* r = ConditionRow(c->kind, c->form)) {
        // A row that has no text of its own gets the same message as a form without a row.
        if (!RowText(buffer, r, c->p, negated)) str_SafeCopy(buffer, "Unknown Subcondition", sizeof buffer);
    } else {
        str_SafeCopy(buffer, "Unknown Subcondition", sizeof buffer);
    }
    if (!last) {
        // The joining word belongs to the condition before it, so the last one in a list gets
        // none. The OR flag is looked at before XOR and wins if both are set; with neither, text
        // 1048 is used.
        int join = (c->flags & SCRIPT_COND_OR) ? 1047 : (c->flags & SCRIPT_COND_XOR) ? 1049 : 1048;
        str_SafeCat(buffer, " ", sizeof buffer);
        str_SafeCat(buffer, Text(join), sizeof buffer);
    }
    return buffer;
}

const char* script_CreateActionString(const ScriptAction* a) {
    static char buffer[kLineSize];
    // This message stands unless a branch below replaces it. It remains for a form without a row,
    // for style "x" and for a row without a text.
    str_SafeCopy(buffer, "script_CreateActionString(): Unknown", sizeof buffer);
    if (!a) return buffer;
    if (a->kind == 0) {
        str_SafeCopy(buffer, Text(1050), sizeof buffer);
    } else if (a->kind == 1) {
        // Arguments 2 and 310 give "Team 2 wins: string ID 310". The string is shown by its number
        // and is not looked up.
        ScriptTextValue v[2] = {Num(a->p[0]), Num(a->p[1])};
        scripttext_Fill(buffer, sizeof buffer, "Team %i wins: string ID %i", v, 2);
    } else if (a->kind < 0 || a->kind > 14) {
        str_SafeCopy(buffer, Text(559), sizeof buffer);
    } else if (a->kind == 11 && a->form == 0) {
        // Form 0 has its own text for kind 11 alone. For the other kinds that have rows it finds
        // none, and the message set at the start remains.
        str_SafeCopy(buffer, Text(537), sizeof buffer);
    } else if (const TextRow* r = ActionRow(a->kind, a->form)) {
        // "?" is tested first because the wording of those rows is chosen from the argument
        // values, which RowText cannot do. Actions have no negated wording, so RowText is asked
        // for the plain one.
        if (strcmp(r->style, "?") == 0)
            SpecialAction(buffer, a->kind, a->form, a->p);
        else if (strcmp(r->style, "x") != 0)
            RowText(buffer, r, a->p, false);
    }
    return buffer;
}
