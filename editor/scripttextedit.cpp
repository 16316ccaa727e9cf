// The editor's lines for mission-script conditions and actions (see
// scripttextedit.h).
//
// A form is a row: its text (a numbered text, or for a condition a pair
// chosen by the negation bit, or a fixed format of the program), how the
// text is filled, and the labels that fill it. The few forms whose text
// depends on their values pick a row in code. Every argument is built into a
// buffer of its own before the line is filled, since the label operations
// share theirs between calls. Numbered texts are data a translator edits, so
// they are filled by the game's checked formatter (printf-like texts) or by
// markers: a conversion a text should not have prints as it stands.
#include "editor/scripttextedit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/objdef.h"

namespace {

// A line takes at most four arguments, as many as there are variables; Fill stops after the fourth
// pair of its args string.
constexpr int kArgs = 4;
// An argument may be as long as a whole line, so a long name is first cut by the line's own limit
// of 300 and not by its buffer.
constexpr int kArgSize = SCRIPTTEXT_LINE_SIZE;
constexpr int kTextNull = 1050, kTextNullForm = 1218, kTextUnknownAction = 559, kTextStartUnit = 1170;
constexpr int kTextJoinOr = 1047, kTextJoinAnd = 1048, kTextJoinXor = 1049, kTextClock = 1046;
constexpr int kTextKillTeam = 468, kTextKillGroup = 476, kTextKillUnit = 494, kTextWait = 558;

// Styles: 'p' the text filled like printf, 'm' filled by markers %1..%4.
// Argument codes, a letter and the variable (1 to 4): t team, T team2,
// g group, G group2, u unit, U unit (65001 by text 1170), s script,
// S string, c cinematic, o sound, d object type, D object type (kind 9),
// e equipment, p upgrade, r relation, a attack mode, x expansion mode,
// h HUD element, n number as text, N number.
struct LineRow {
    // These two are the key FindRow searches by. The first match wins, so a second row with the
    // same pair would not be reached.
    int16_t kind, form;
    // A textOther of 0 makes FillRow use text in both cases; the action rows rely on this, having
    // no negation.
    int16_t text, textOther;  // a condition's text with the negation bit, and without
    // When set, this wins over the numbered text, and the numbers of the row are then 0 and
    // unread.
    const char* fixed;        // a fixed format instead of a numbered text
    // Null makes FillRow use fixed in both cases, as in the fixed rows of the actions.
    const char* fixedOther;
    char style;
    // Pairs of a code letter and a digit. The digit picks the variable, while the place of the
    // pair picks where it goes in the text: "t1n3d2" puts the third variable at %2 and the second
    // at %3. For style 'p' the pairs must stand in the order of the text's conversions.
    const char* args;
};

// Kind 8 has no rows: filter_CreateFilterString builds its form 1, the clock, in code, and its
// other forms end as an unknown subcondition. The same function answers form 0 of kinds 1 to 7
// before it looks here.
const LineRow kConditions[] = {
    {1, 1, 968, 969, nullptr, nullptr, 'p', "t1"},
    {1, 2, 970, 971, nullptr, nullptr, 'p', "t1"},
    {1, 3, 972, 973, nullptr, nullptr, 'm', "t1n2"},
    {1, 4, 974, 975, nullptr, nullptr, 'm', "t1n2"},
    {1, 5, 976, 977, nullptr, nullptr, 'm', "t1n2"},
    {1, 6, 978, 979, nullptr, nullptr, 'm', "t1n2d3"},
    {1, 7, 980, 981, nullptr, nullptr, 'm', "t1n2d3"},
    {1, 8, 982, 983, nullptr, nullptr, 'm', "t1T2"},
    {1, 9, 984, 985, nullptr, nullptr, 'm', "t1n2"},
    {1, 10, 986, 987, nullptr, nullptr, 'm', "t1e2"},
    {1, 11, 988, 989, nullptr, nullptr, 'm', "t1p2"},
    {1, 12, 0, 0, "Team %s has less than %i units exited and in group %s",
     "Team %s has %i or more units exited and in group %s", 'p', "t1N2g3"},
    {2, 1, 990, 991, nullptr, nullptr, 'p', "g1"},
    {2, 2, 992, 993, nullptr, nullptr, 'p', "g1"},
    {2, 3, 994, 995, nullptr, nullptr, 'm', "g1t2"},
    {2, 4, 996, 997, nullptr, nullptr, 'm', "g1n2"},
    {2, 5, 998, 999, nullptr, nullptr, 'm', "g1e2"},
    {3, 1, 1000, 1001, nullptr, nullptr, 'p', "u1"},
    {3, 2, 1002, 1003, nullptr, nullptr, 'p', "u1"},
    {3, 3, 1004, 1005, nullptr, nullptr, 'm', "u1t2"},
    {3, 4, 1006, 1007, nullptr, nullptr, 'm', "u1t2"},
    {3, 5, 1008, 1009, nullptr, nullptr, 'p', "u1"},
    {3, 6, 1010, 1011, nullptr, nullptr, 'p', "u1"},
    {3, 7, 1012, 1013, nullptr, nullptr, 'm', "u1n2"},
    {3, 8, 1014, 1015, nullptr, nullptr, 'm', "u1e2"},
    {3, 9, 1016, 1017, nullptr, nullptr, 'm', "u1n3U2"},
    {3, 10, 0, 0, "If %s does not exist", "If %s does exist", 'p', "u1"},
    {4, 1, 1018, 1019, nullptr, nullptr, 'm', "g1t2"},
    {4, 2, 1020, 1021, nullptr, nullptr, 'm', "g1G2"},
    {4, 3, 1022, 1023, nullptr, nullptr, 'm', "g1u2"},
    {4, 4, 1024, 1025, nullptr, nullptr, 'm', "g1d2t3"},
    {4, 5, 1026, 1027, nullptr, nullptr, 'm', "t2g1"},
    {4, 6, 1028, 1029, nullptr, nullptr, 'm', "e2g1"},
    {5, 1, 1030, 1031, nullptr, nullptr, 'p', "N1"},
    {6, 1, 1032, 1033, nullptr, nullptr, 'p', "s1"},
    {6, 2, 1034, 1035, nullptr, nullptr, 'p', "s1"},
    {7, 1, 1036, 1037, nullptr, nullptr, 'p', "u1"},
    {7, 2, 1038, 1039, nullptr, nullptr, 'p', "u1"},
    {7, 3, 1040, 1041, nullptr, nullptr, 'p', ""},
    {7, 4, 1042, 1043, nullptr, nullptr, 'p', ""},
    {7, 5, 1044, 1045, nullptr, nullptr, 'p', "d1"},
};

// Shortens an action row to its single text: textOther is 0 and both fixed formats are null. It is
// undefined after the table so that the one-letter name does not reach later code.
#define A(kind, form, text, style, args) \
    { kind, form, text, 0, nullptr, nullptr, style, args }
// Kind 1 and the forms listed in SpecialAction are left out on purpose of lookup order:
// script_CreateActionString handles those first, so a row added here for one of them would not be
// used.
const LineRow kActions[] = {
    A(2, 2, 469, 'p', "t1"),
    A(2, 3, 470, 'm', "t1n2"),
    A(2, 4, 471, 'm', "t1n2"),
    A(2, 5, 472, 'm', "t1d2U3g4"),
    A(2, 10, 472, 'm', "t1d2U3g4"),
    A(2, 6, 473, 'm', "t1T2r3"),
    A(2, 7, 474, 'm', "t1T2r3"),
    A(2, 8, 475, 'm', "t1u2"),
    {2, 9, 0, 0, "Set Team %s color to index %i", nullptr, 'p', "t1N2"},
    A(2, 11, 830, 'm', "t1n2"),
    A(2, 12, 831, 'm', "t1p2U3"),
    A(2, 13, 832, 'm', "t1p2U3"),
    A(2, 14, 1865, 'm', "t1n2"),
    A(2, 15, 1866, 'm', "t1n3d2"),
    A(2, 16, 1867, 'm', "t1a2x3"),
    A(2, 17, 1868, 'm', "t1n2"),
    A(2, 18, 1869, 'm', "t1n2"),
    A(3, 2, 477, 'p', "g1"),
    A(3, 3, 478, 'm', "g1t2"),
    A(3, 5, 481, 'm', "g1u2"),
    A(3, 7, 483, 'm', "g1u2"),
    A(3, 8, 484, 'm', "g1u2"),
    A(3, 10, 485, 'm', "g1u2"),
    A(3, 12, 487, 'm', "g1u2"),
    A(3, 15, 490, 'm', "g1u2"),
    {3, 9, 0, 0, "Issue Cancel Action command to group %s", nullptr, 'p', "g1"},
    A(3, 11, 486, 'm', "g1d2"),
    A(3, 13, 488, 'm', "g1G2"),
    A(3, 14, 489, 'p', "g1"),
    A(3, 16, 491, 'p', "g1"),
    A(3, 17, 492, 'm', "g1U2"),
    A(3, 18, 493, 'm', "g1n2"),
    A(3, 20, 834, 'm', "g1n2"),
    A(3, 21, 835, 'm', "g1n2"),
    A(3, 19, 833, 'm', "n2g1"),
    A(3, 22, 836, 'm', "g1n2n3"),
    A(3, 23, 837, 'm', "g1n2n3n4"),
    A(3, 24, 838, 'm', "g1n2n3n4"),
    A(4, 2, 495, 'p', "u1"),
    A(4, 13, 505, 'p', "u1"),
    A(4, 14, 506, 'p', "u1"),
    A(4, 16, 508, 'p', "u1"),
    A(4, 17, 509, 'p', "u1"),
    A(4, 3, 496, 'm', "u1t2"),
    A(4, 4, 497, 'm', "u1u2"),
    A(4, 5, 498, 'm', "u1u2"),
    A(4, 7, 500, 'm', "u1u2"),
    A(4, 8, 501, 'm', "u1u2"),
    A(4, 10, 502, 'm', "u1u2"),
    A(4, 12, 504, 'm', "u1u2"),
    A(4, 9, 1274, 'p', "U1"),
    A(4, 11, 503, 'm', "u1d2"),
    A(4, 15, 507, 'm', "n2u1"),
    A(4, 18, 510, 'm', "u1U2"),
    A(4, 19, 511, 'm', "u1n2"),
    A(4, 20, 512, 'm', "U1U2"),
    A(4, 26, 844, 'm', "U1U2"),
    A(4, 34, 1878, 'm', "U1U2"),
    A(4, 21, 839, 'm', "n2U1"),
    A(4, 22, 840, 'm', "U1n2n3"),
    A(4, 23, 841, 'm', "U1n2n3n4"),
    A(4, 24, 842, 'm', "U1n2n3n4"),
    A(4, 25, 843, 'm', "U1e2"),
    A(4, 27, 845, 'm', "U1e2"),
    A(4, 29, 848, 'm', "U1d2"),
    A(4, 30, 553, 'm', "U1n2"),
    A(4, 31, 554, 'm', "U1n2"),
    A(4, 32, 961, 'm', "U1n2"),
    A(4, 35, 1879, 'm', "U1n2"),
    A(4, 37, 1881, 'm', "U1n2"),
    A(4, 36, 1880, 'p', "U1"),
    {4, 38, 0, 0, "Exit unit %s", nullptr, 'p', "U1"},
    A(5, 1, 513, 'p', "N1"),
    A(5, 2, 514, 'p', "N1"),
    A(6, 1, 515, 'p', "s1"),
    A(6, 2, 516, 'p', "s1"),
    A(6, 3, 517, 'p', "s1"),
    A(6, 4, 518, 'p', "s1"),
    A(6, 5, 519, 'p', "s1"),
    A(7, 1, 520, 'p', "S1"),
    A(7, 3, 522, 'p', "S1"),
    A(7, 5, 524, 'p', "S1"),
    A(7, 7, 526, 'p', "S1"),
    A(7, 8, 527, 'p', "S1"),
    A(7, 9, 1882, 'p', "S1"),
    A(7, 10, 1883, 'p', "S1"),
    A(7, 11, 1884, 'p', "S1"),
    A(7, 2, 521, 'm', "S1t2"),
    A(7, 4, 523, 'm', "S1t2"),
    A(7, 6, 525, 'm', "S1t2"),
    A(8, 1, 528, 'p', "g1"),
    A(8, 2, 529, 'p', "g1"),
    A(8, 4, 532, 'm', "g1U2"),
    A(9, 1, 534, 'p', "D1"),
    A(9, 2, 533, 'p', "D1"),
    A(10, 1, 535, 'p', "o1"),
    A(10, 2, 536, 'p', "o1"),
    A(10, 3, 1885, 'p', "o1"),
    A(11, 0, 537, 'p', ""),
    A(11, 1, 538, 'p', "c1"),
    A(11, 2, 539, 'm', "U1n2"),
    A(11, 8, 545, 'm', "U1n2"),
    A(11, 11, 548, 'm', "U1n2"),
    A(11, 12, 549, 'm', "U1n2"),
    A(11, 3, 540, 'm', "U1U2"),
    A(11, 9, 546, 'm', "U1U2"),
    A(11, 10, 547, 'm', "U1U2"),
    A(11, 4, 541, 'p', "U1"),
    A(11, 6, 543, 'p', "U1"),
    A(11, 7, 544, 'p', "U1"),
    A(11, 16, 552, 'p', "U1"),
    A(11, 5, 542, 'p', "N1"),
    A(11, 14, 550, 'm', "U1n2n3"),
    A(11, 15, 551, 'm', "U1n2n3n4"),
    A(11, 17, 553, 'm', "U1n2"),
    A(11, 18, 554, 'm', "U1n2"),
    A(11, 19, 555, 'p', "g1"),
    A(11, 20, 556, 'p', "g1"),
    A(11, 21, 1275, 'p', "g1"),
    A(11, 22, 1276, 'p', "g1"),
    A(11, 23, 1277, 'm', "n2U1U3"),
    A(12, 1, 557, 'm', "g1n2"),
    A(12, 2, 1278, 'p', "h1n4"),
    A(12, 3, 1086, 'p', ""),
    A(12, 4, 1279, 'p', "N1"),
    A(12, 5, 1280, 'p', "g1"),
    A(12, 6, 1281, 'p', "U1"),
    A(14, 1, 1282, 'p', ""),
    A(14, 2, 1283, 'p', "N1"),
    A(14, 3, 1284, 'm', "n1n2"),
    A(14, 4, 1285, 'm', "U1n2"),
    A(14, 5, 1886, 'p', "e1"),
};
#undef A

// A plain scan from the top. Null means that the pair has no row, and the two line operations then
// print their own fallback.
const LineRow* FindRow(const LineRow* rows, int count, int kind, int form) {
    for (int i = 0; i < count; i++)
        if (rows[i].kind == kind && rows[i].form == form) return &rows[i];
    return nullptr;
}

// A label through the caller's table, or the number when it has none.
const char* Label(const char* (*fn)(int), int value, char* spare) {
    // A missing operation and a null result are treated alike, so a table may be filled in only
    // partly.
    const char* text = fn ? fn(value) : nullptr;
    if (text) return text;
    // 16 characters hold the longest 32-bit number, "-2147483648", with its end. The result may
    // point into spare, so it is valid only as long as the caller's buffer.
    snprintf(spare, 16, "%d", value);
    return spare;
}

// One argument into its own buffer; numbers ('N') stay numbers unless the
// line is filled by markers.
ScriptTextValue Argument(char code, int32_t value, bool markers, const ScriptTextLabels* l, char* out) {
    // A caller without labels gets a table of null entries, so the cases below can read a field
    // without testing the table; names then print as numbers.
    const ScriptTextLabels none{};
    if (!l) l = &none;
    char spare[16];
    const char* text = nullptr;
    switch (code) {
    case 't': text = Label(l->team, value, spare); break;
    // A table without team2 falls back to team. That still works for a line with two teams,
    // because the first name has been copied to its own buffer by the time the second is asked
    // for.
    case 'T': text = Label(l->team2 ? l->team2 : l->team, value, spare); break;
    case 'g': text = Label(l->group, value, spare); break;
    case 'G': text = Label(l->group2 ? l->group2 : l->group, value, spare); break;
    case 'u': text = Label(l->unit, value, spare); break;
    // Unlike 'u', this code goes through script_GetUnitName, so 65001 prints as the start unit's
    // text and not through the unit label.
    case 'U': text = script_GetUnitName(value, l); break;
    case 's': text = Label(l->script, value, spare); break;
    case 'S': text = Label(l->string, value, spare); break;
    case 'c': text = script_GetQuotedCinematicName(value, l); break;
    case 'o': text = script_GetQuotedSoundName(value, l); break;
    case 'd': text = script_GetObjDefName(value); break;
    case 'D': text = objdef_GetNameByID(value); break;
    case 'e': text = script_GetEquipmentName(value); break;
    case 'p': text = script_GetUpgradeName(value); break;
    case 'r': text = script_GetRelationName(value); break;
    case 'a': text = script_GetAIAttackModeName(value); break;
    case 'x': text = script_GetAIExpansionModeName(value); break;
    case 'h': text = script_GetHudName(value); break;
    case 'n': text = script_FormatInt(value); break;
    default:
        // The first field tells text (1) from number (0). A printf-like text needs the plain
        // number for its %i, while markers take texts only, so there the number is formatted
        // first.
        if (!markers) return ScriptTextValue{0, value, nullptr};
        text = script_FormatInt(value);
        break;
    }
    // The copy is what lets a line use one operation twice: for "U1U2" both names come from the
    // same static buffer of script_GetUnitName, and the second call overwrites the first result. A
    // null name becomes an empty text.
    str_SafeCopy(out, text ? text : "", kArgSize);
    return ScriptTextValue{1, value, out};
}

// The row's text filled with its arguments from the four variables.
void Fill(char* out, const char* format, char style, const char* args, const int32_t* p,
          const ScriptTextLabels* labels) {
    // One buffer for each place in the line, reused by the next Fill. The values and texts below
    // point into them, so they must not be kept after this call.
    static char buffers[kArgs][kArgSize];
    ScriptTextValue values[kArgs];
    const char* texts[kArgs];
    int n = 0;
    // Reads the codes two characters at a time and stops at the end of the string, at an
    // incomplete pair or after four arguments. An empty string gives a line without arguments.
    for (int i = 0; args[i] && args[i + 1] && n < kArgs; i += 2) {
        int variable = args[i + 1] - '1';
        // A pair with a digit outside 1 to 4 is dropped and n does not move, so the next pair
        // takes its place in the text.
        if (variable < 0 || variable >= 4) continue;
        // With style 'm' the markers flag is set, so numbers come back as text too and texts[n] is
        // not null when the markers are filled.
        values[n] = Argument(args[i], p[variable], style == 'm', labels, buffers[n]);
        texts[n] = values[n].text;
        n++;
    }
    if (!format) format = "";
    if (style == 'm')
        str_FormatPositionalV(out, SCRIPTTEXT_LINE_SIZE, format, n, texts);
    else
        scripttext_Fill(out, SCRIPTTEXT_LINE_SIZE, format, values, n);
}

// Chooses between a row's two wordings and fills the choice. For a condition, first is the
// negation bit: row {1, 1, 968, 969} gives text 968 with it and 969 without. Actions pass true.
void FillRow(char* out, const LineRow* r, bool first, const int32_t* p, const ScriptTextLabels* labels) {
    const char* format = nullptr;
    if (r->fixed)
        format = first || !r->fixedOther ? r->fixed : r->fixedOther;
    else
        format = text_GetText(first || !r->textOther ? r->text : r->textOther);
    Fill(out, format, r->style, r->args, p, labels);
}

// Minutes and seconds of a time in seconds: "%i" and "%02i".
void Clock(int32_t seconds, char* minutes, char* rest) {
    // A time of 125 gives "2" and "05"; 3600 gives "60" and "00", as hours are not split off.
    snprintf(minutes, 16, "%d", seconds / 60);
    // The remainder of a negative time is negative in C++, so abs keeps a second minus sign out of
    // the seconds: -65 gives "-1" and "05".
    snprintf(rest, 16, "%02d", abs(seconds % 60));
}

// The action forms whose text depends on their values; 0 when not one of them.
int SpecialAction(char* out, const ScriptAction* a, const ScriptTextLabels* l) {
    const int32_t* p = a->p;
    // Fills a numbered text into the caller's line from this action's variables, so the cases
    // below name only the text, the style and the arguments.
    auto text = [&](int id, char style, const char* args) { Fill(out, text_GetText(id), style, args, p, l); };
    // Kind and form make one key: kind 4, form 28 is case 428 and kind 13, form 1 is case 1301.
    // Forms handled here have to stay below 100 for the two parts to remain distinct.
    switch (a->kind * 100 + a->form) {
    // In the three kill actions a second variable other than 0 chooses the silent wording, which
    // is a fixed format. The variable itself is not printed, so both wordings take one argument.
    case 201: Fill(out, p[1] ? "Kill team %s (silent)" : text_GetText(kTextKillTeam), 'p', "t1", p, l); return 1;
    case 301: Fill(out, p[1] ? "Kill group %s (silent)" : text_GetText(kTextKillGroup), 'p', "g1", p, l); return 1;
    case 401: Fill(out, p[1] ? "Kill unit %s (silent)" : text_GetText(kTextKillUnit), 'p', "U1", p, l); return 1;
    case 304:
        // The third variable is printed only when it is not 0; text 480 is the wording without it.
        if (p[2])
            text(479, 'm', "g1u2n3");
        else
            text(480, 'm', "g1u2");
        return 1;
    // Groups (kind 3) and units (kind 4) share this case, with four texts in a row for each. The
    // base text has both extras, +1 only the second variable, +2 only the third and +3 neither.
    case 306:
    case 406: {
        bool group = a->kind == 3;
        // A unit action with p[1] = 0 and p[2] = 5 takes text 1874 + 2 = 1876 and prints the 5 at
        // %2, since "U1n3" puts the third variable in second place. These numbers must keep their
        // order in the text table.
        int base = group ? 1870 : 1874;
        if (p[1] && p[2])
            text(base, 'm', group ? "g1U2n3" : "U1U2n3");
        else if (p[1])
            text(base + 1, 'm', group ? "g1U2" : "U1U2");
        else if (p[2])
            text(base + 2, 'm', group ? "g1n3" : "U1n3");
        else
            text(base + 3, 'p', group ? "g1" : "U1");
        return 1;
    }
    case 428:
        // The third variable is a unit here, and 0 stands for none, which selects the shorter
        // text.
        if (p[2])
            text(846, 'm', "U1n2U3");
        else
            text(847, 'm', "U1n2");
        return 1;
    // The second variable only picks the text and is not printed.
    case 433: text(p[1] ? 1742 : 1743, 'p', "U1"); return 1;
    case 803:
        // The third variable, a group, is tested first, so it decides the wording even when the
        // second, a team, is set too. With both 0 the group stands alone.
        if (p[2])
            text(1744, 'm', "g1G3");
        else if (p[1])
            text(530, 'm', "g1t2");
        else
            text(531, 'p', "g1");
        return 1;
    // The wait line skips Fill because both of its markers come from one variable: p[0] = 90 fills
    // %1 with "1" and %2 with "30".
    case 1301: {
        char minutes[16], seconds[16];
        Clock(p[0], minutes, seconds);
        const char* texts[2] = {minutes, seconds};
        str_FormatPositionalV(out, SCRIPTTEXT_LINE_SIZE, text_GetText(kTextWait), 2, texts);
        return 1;
    }
    // The line is left untouched here, so the caller can go on to the table of rows.
    default: return 0;
    }
}

}  // namespace

// The result lies in a static buffer that building a line with a 'U' argument also uses. Copy it
// before making another line.
const char* script_GetUnitName(int unitId, const ScriptTextLabels* labels) {
    static char buffer[kArgSize];
    if (unitId == SCRIPTTEXT_START_UNIT) {
        // The id goes along as a number argument, which the text can print with a number
        // conversion.
        ScriptTextValue v{0, unitId, nullptr};
        scripttext_Fill(buffer, sizeof buffer, text_GetText(kTextStartUnit), &v, 1);
        return buffer;
    }
    char spare[16];
    // Without labels, or without a name for the unit, the id is printed. The copy is needed
    // because Label may return spare, which ends with this call.
    str_SafeCopy(buffer, Label(labels ? labels->unit : nullptr, unitId, spare), sizeof buffer);
    return buffer;
}

const char* script_GetQuotedCinematicName(int id, const ScriptTextLabels* labels) {
    static char buffer[kArgSize];
    char spare[16];
    // A cinematic without a label prints its number between the quotes, so id 12 gives "12" with
    // the quotes.
    str_SafeSprintf(buffer, sizeof buffer, "\"%s\"", Label(labels ? labels->cinematic : nullptr, id, spare));
    return buffer;
}

// Differs from the other names in not falling back to the number: a missing table, a missing
// operation and an unknown id give the same fixed words. The pointer returned is the label
// operation's own result, not a copy.
const char* script_GetSoundName(int id, const ScriptTextLabels* labels) {
    const char* name = labels && labels->sound ? labels->sound(id) : nullptr;
    return name ? name : "Unknown Sound ID";
}

const char* script_GetQuotedSoundName(int id, const ScriptTextLabels* labels) {
    static char buffer[kArgSize];
    // The quotes also go around the fallback words when no sound is found.
    str_SafeSprintf(buffer, sizeof buffer, "\"%s\"", script_GetSoundName(id, labels));
    return buffer;
}

const char* script_GetHudName(int value) { return script_GetHUDElementName(value); }

// Tests run from the general to the particular: unknown kinds first, then form 0, the clock, and
// last the table. A null condition gives an empty line without a joining suffix.
const char* filter_CreateFilterString(const ScriptCondition* c, int shortForm, const ScriptTextLabels* labels) {
    static char buffer[SCRIPTTEXT_LINE_SIZE];
    buffer[0] = 0;
    if (!c) return buffer;
    // The bit selects the first wording of a row, as in "If %s does not exist" against "If %s does
    // exist".
    bool first = c->flags & SCRIPT_COND_NEGATE;
    if (c->kind == 0) {
        str_SafeCopy(buffer, text_GetText(kTextNull), sizeof buffer);
    } else if (c->kind < 0 || c->kind > 8) {
        str_SafeCopy(buffer, "Unknown Condition", sizeof buffer);
    } else if (c->form == 0 && c->kind == 2) {
        str_SafeCopy(buffer, "Subtype Null", sizeof buffer);
    } else if (c->form == 0 && c->kind != 8) {
        // Kind 8 is kept out of this branch, so its form 0 ends below as an unknown subcondition.
        str_SafeCopy(buffer, text_GetText(kTextNullForm), sizeof buffer);
    } else if (c->kind == 8 && c->form == 1) {
        char minutes[16], seconds[16], clock[40];
        // The clock condition keeps its time in seconds in p[0]; 125 fills the single marker of
        // text 1046 with "2:05".
        Clock(c->p[0], minutes, seconds);
        // Two parts of up to 15 characters, the colon and the end need 32, so 40 is enough.
        snprintf(clock, sizeof clock, "%s:%s", minutes, seconds);
        const char* texts[1] = {clock};
        str_FormatPositionalV(buffer, sizeof buffer, text_GetText(kTextClock), 1, texts);
    } else if (const LineRow* r =
                   FindRow(kConditions, (int)(sizeof kConditions / sizeof kConditions[0]), c->kind, c->form)) {
        FillRow(buffer, r, first, c->p, labels);
    } else {
        str_SafeCopy(buffer, "Unknown Subcondition", sizeof buffer);
    }
    if (!shortForm) {
        // Or is tested before xor, so a condition with both bits joins with or. With neither bit
        // it joins with and.
        int join = (c->flags & SCRIPT_COND_OR)    ? kTextJoinOr
                   : (c->flags & SCRIPT_COND_XOR) ? kTextJoinXor
                                                  : kTextJoinAnd;
        char suffix[SCRIPTTEXT_LINE_SIZE];
        // The suffix goes through the formatter with no values instead of being copied, so its
        // text gets the same checked treatment as the other numbered texts.
        scripttext_Fill(suffix, sizeof suffix, text_GetText(join), nullptr, 0);
        str_SafeCat(buffer, " ", sizeof buffer);
        str_SafeCat(buffer, suffix, sizeof buffer);
    }
    return buffer;
}

const char* script_CreateActionString(const ScriptAction* a, const ScriptTextLabels* labels) {
    static char buffer[SCRIPTTEXT_LINE_SIZE];
    // The fallback is written first and stays in place for a null action, a negative kind and a
    // pair that has no row.
    str_SafeCopy(buffer, "script_CreateActionString(): Unknown", sizeof buffer);
    if (!a) return buffer;
    if (a->kind == 0) {
        str_SafeCopy(buffer, text_GetText(kTextNull), sizeof buffer);
    } else if (a->kind > 14) {
        str_SafeCopy(buffer, text_GetText(kTextUnknownAction), sizeof buffer);
    } else if (a->kind == 1) {
        // Kind 1 prints the same line for every form: the team from p[0] and the string from p[1].
        Fill(buffer, "Team %s wins: %s", 'p', "t1S2", a->p, labels);
    } else if (a->kind > 1 && !SpecialAction(buffer, a, labels)) {
        // Reached only when SpecialAction returned 0, which means that it wrote nothing. If no row
        // is found either, the fallback from the top remains.
        if (const LineRow* r = FindRow(kActions, (int)(sizeof kActions / sizeof kActions[0]), a->kind, a->form))
            FillRow(buffer, r, true, a->p, labels);
    }
    return buffer;
}
