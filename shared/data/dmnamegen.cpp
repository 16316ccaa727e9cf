// The random name generator and the text filter.
//
// A name is put together from up to five parts, one row choice per part
// position (initial, first, middle and final syllable, suffix), from its race
// group's table, then checked: length 4 to 15, a vowel between a doubled
// consonant start, no three equal letters or four consonants in a row, and
// none of the race group's forbidden clusters. At most 50 attempts are made.
#include "shared/data/dmnamegen.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "shared/core/error.h"
#include "shared/core/rand.h"
#include "shared/core/str.h"

namespace {

// Builds random names from the syllable tables and scrambles unwanted words in typed text.
// dmnamegen_CreateName draws the parts, repairs a doubled consonant start, then puts the candidate
// through dmnamegen_IsUnpronounceable and dmnamegen_IsOffensive, starting afresh when either
// rejects it. dmnamegen_FilterText shares only the word lists with that path and edits the
// caller's buffer in place. The order and number of draws on this stream are part of the result,
// so an extra or missing draw changes the names that follow.
constexpr int kSyncStream = 1;

// Indexed by race group, row and part position. The row is drawn anew for each position, so a name
// mixes rows, and a syllable that stands in several rows comes up more often: in group 0, "G"
// fills two of the ten initials. Editing an entry changes the names that the same random numbers
// give.
const char* const kParts[DMNAMEGEN_RACES][DMNAMEGEN_ROWS][DMNAMEGEN_PARTS] = {
    {
        // 0: the game's own callers use this group only
        {"K", "ab", "ar", "tik", "a"},
        {"G", "on", "an", "er", "u"},
        {"J", "ib", "ek", "n", "y"},
        {"V", "ab", "ar", "tik", "a"},
        {"G", "on", "an", "er", "u"},
        {"X", "as", "ek", "n", "y"},
        {"K", "ar", "ar", "tik", "a"},
        {"Z", "ob", "an", "er", "u"},
        {"J", "eb", "ek", "n", "y"},
        {"L", "en", "ob", "ab", "i"},
    },
    {
        // 1
        {"Br", "ul", "ug", "ak", "a"},
        {"Dr", "ag", "um", "ak", "u"},
        {"Kh", "or", "um", "gar", "a"},
        {"Br", "or", "an", "gar", "uk"},
        {"B", "un", "ok", "rag", "a"},
        {"D", "or", "ar", "ak", "uk"},
        {"B", "ur", "ar", "rag", "uk"},
        {"Br", "ul", "ok", "gar", "o"},
        {"D", "ur", "um", "dak", "a"},
        {"G", "ur", "ok", "rag", "uk"},
    },
    {
        // 2
        {"Fa", "ith", "ia", "las", "e"},
        {"Va", "al", "an", "dor", "ie"},
        {"Il", "ir", "el", "dor", "a"},
        {"Sy", "ae", "ar", "wen", "e"},
        {"Fa", "ae", "an", "las", "a"},
        {"Va", "ir", "el", "wen", "ie"},
        {"Ca", "el", "el", "dor", "e"},
        {"Ae", "ir", "ar", "wen", "ie"},
        {"Ti", "ir", "il", "dor", "is"},
        {"Il", "al", "an", "riel", "is"},
    },
    {
        // 3
        {"Dro", "or", "ak", "oth", "os"},
        {"Vu", "ax", "ir", "oth", "i"},
        {"Vu", "eth", "ak", "oth", "i"},
        {"Qu", "ar", "oth", "ul", "a"},
        {"Qu", "ul", "ak", "ul", "a"},
        {"Sa", "ax", "ir", "eth", "os"},
        {"Sa", "or", "ir", "eth", "a"},
        {"Sa", "ar", "ir", "ul", "a"},
        {"Dro", "ax", "ir", "ul", "i"},
        {"Qu", "ul", "ak", "eth", "i"},
    },
    {
        // 4
        {"M", "al", "ne", "ley", "a"},
        {"F", "al", "ne", "ton", "a"},
        {"L", "ed", "wi", "ham", "on"},
        {"B", "ed", "li", "ham", "a"},
        {"P", "ed", "ty", "ford", "on"},
        {"L", "el", "wi", "ham", "y"},
        {"P", "el", "ri", "by", "e"},
        {"M", "al", "ri", "ham", "on"},
        {"F", "al", "li", "by", "a"},
        {"B", "al", "wi", "ham", "a"},
    },
    {
        // 5
        {"Ki", "ki", "ka", "ko", "u"},
        {"Ha", "ru", "ka", "to", "a"},
        {"Ko", "ra", "ta", "to", "a"},
        {"Mi", "ki", "ri", "ro", "i"},
        {"Ka", "ru", "no", "ro", "a"},
        {"To", "ra", "ri", "to", "a"},
        {"Ko", "ki", "ri", "ka", "u"},
        {"Yo", "ra", "no", "ka", "o"},
        {"Ko", "ki", "ta", "ro", "u"},
        {"Ko", "ra", "no", "ru", "a"},
    },
    {
        // 6
        {"Tr", "im", "ek", "it", "o"},
        {"Sk", "ip", "ob", "ob", "y"},
        {"Gl", "ob", "ob", "it", "y"},
        {"Pl", "im", "ek", "in", "o"},
        {"Kn", "ob", "ek", "ob", "o"},
        {"Gn", "ek", "ip", "ob", "y"},
        {"Gl", "im", "ip", "ik", "o"},
        {"Tr", "ob", "bl", "it", "y"},
        {"Kn", "ip", "bl", "ob", "o"},
        {"Fl", "ek", "ob", "ik", "y"},
    },
    {
        // 7
        {"Or", "br", "ia", "l", "a"},
        {"Er", "dr", "io", "l", "o"},
        {"Or", "th", "ea", "l", "a"},
        {"On", "br", "ea", "n", "i"},
        {"Or", "dr", "oa", "l", "e"},
        {"Un", "st", "oa", "th", "i"},
        {"Un", "gr", "oa", "th", "a"},
        {"Er", "dr", "ea", "n", "a"},
        {"Or", "dr", "io", "l", "o"},
        {"On", "dr", "ai", "l", "o"},
    },
    {
        // 8
        {"Ts", "en", "mi", "ov", "a"},
        {"Dz", "en", "la", "in", "o"},
        {"Dz", "ir", "ro", "ov", "i"},
        {"Ts", "ad", "ko", "in", "ya"},
        {"Sh", "en", "la", "ak", "ya"},
        {"Ch", "at", "ni", "ek", "ya"},
        {"Pr", "ov", "ko", "ek", "o"},
        {"Zh", "en", "la", "ek", "o"},
        {"Ch", "ad", "ro", "ek", "i"},
        {"Ch", "ir", "mi", "ov", "o"},
    },
    {
        // 9
        {"Sve", "i", "rn", "er", "a"},
        {"Bjo", "u", "ld", "or", "a"},
        {"Ein", "i", "ld", "or", "r"},
        {"Rag", "e", "nn", "ir", "a"},
        {"Hal", "u", "ld", "er", "n"},
        {"Nor", "a", "rk", "ur", "n"},
        {"Bjo", "o", "nn", "ir", "i"},
        {"Tor", "a", "ld", "ir", "n"},
        {"Gun", "u", "lf", "ar", "n"},
        {"Gun", "o", "rk", "ar", "r"},
    },
    {
        // 10
        {"Lo", "la", "lo", "ba", "u"},
        {"Ba", "ku", "ka", "ru", "i"},
        {"Lo", "ku", "ka", "ma", "a"},
        {"Zu", "la", "lo", "ma", "i"},
        {"Ka", "ku", "lo", "ba", "o"},
        {"Ka", "ba", "we", "ma", "i"},
        {"Ja", "nu", "lo", "ba", "o"},
        {"Ka", "ma", "lo", "ko", "i"},
        {"Ka", "ba", "ka", "ma", "u"},
        {"Ki", "ba", "lo", "ma", "i"},
    },
    {
        // 11
        {"Ax", "ze", "ax", "on", "a"},
        {"Ix", "ra", "ox", "is", "s"},
        {"Ix", "vi", "ix", "on", "x"},
        {"Yx", "ze", "ox", "el", "y"},
        {"Ax", "ne", "ax", "on", "x"},
        {"Qy", "vi", "ix", "el", "s"},
        {"Ys", "ze", "ix", "ra", "a"},
        {"Ux", "lo", "ex", "on", "x"},
        {"Ax", "lo", "ax", "is", "a"},
        {"Ox", "lo", "ix", "is", "x"},
    },
    {
        // 12
        {"Sp", "ou", "l", "op", "o"},
        {"Str", "ie", "s", "up", "a"},
        {"Sp", "ou", "r", "ep", "i"},
        {"Ph", "ie", "r", "ap", "i"},
        {"Sp", "ea", "m", "op", "e"},
        {"St", "ai", "n", "ap", "a"},
        {"Scr", "ai", "l", "ep", "a"},
        {"St", "ea", "r", "ep", "i"},
        {"Pt", "ou", "s", "op", "a"},
        {"Ps", "ue", "m", "ep", "e"},
    },
    {
        // 13
        {"Ia", "mo", "sa", "ri", "e"},
        {"Ao", "mo", "ma", "ni", "o"},
        {"E", "ro", "ma", "ri", "o"},
        {"Ao", "lo", "na", "si", "e"},
        {"Io", "no", "la", "mi", "o"},
        {"Ea", "no", "na", "si", "e"},
        {"Ia", "so", "ra", "li", "a"},
        {"Y", "ro", "sa", "li", "e"},
        {"O", "no", "na", "li", "o"},
        {"U", "ro", "ra", "si", "o"},
    },
    {
        // 14
        {"Tes", "ol", "or", "mund", "o"},
        {"Jev", "ev", "ul", "moor", "e"},
        {"Tes", "ev", "ra", "mund", "i"},
        {"Dun", "ol", "an", "moor", "o"},
        {"Vos", "es", "an", "moor", "i"},
        {"Kes", "mar", "or", "ath", "a"},
        {"Vos", "mar", "an", "ik", "a"},
        {"Mun", "mar", "ek", "ath", "a"},
        {"Kes", "ol", "an", "ik", "u"},
        {"Tol", "es", "ul", "moor", "u"},
    },
};

// Part weights: the chance in percent that a part is used. The suffix's
// weight is 100 when it is allowed and 0 otherwise.
const int kWeights[DMNAMEGEN_PARTS] = {100, 80, 80, 100, 100};

// Eight entries; list 0 takes them three times and adds one to fill its 25 slots. The capital
// forms are needed because the compare keeps case: "K" followed directly by "tik" gives "Ktik",
// which only "Kt" catches.
#define CLUSTERS0 "jt", "lt", "gt", "kt", "Jt", "Lt", "Gt", "Kt"
// Thirteen entries shared by lists 1 to 14. With twelve of its own, each of those lists fills
// DMNAMEGEN_LIST_SIZE exactly, so one more entry here would no longer compile unless the size
// grows too.
#define HARSH "tk", "kg", "gk", "dt", "td", "bp", "pb", "vf", "fv", "zs", "sz", "kx", "xk"

// Forbidden substrings, compared with case. Null entries are empty slots.
const char* const kLists[DMNAMEGEN_LISTS][DMNAMEGEN_LIST_SIZE] = {
    {CLUSTERS0, CLUSTERS0, CLUSTERS0, "jt"},
    {HARSH, "gd", "kd", "gb", "kb", "Merosh", "mk", "nk", "rg", "gr", "dg", "bk", "bg"},
    {HARSH, "ae", "ia", "aa", "ee", "ii", "lw", "rw", "sw", "nw", "Merosh", "ll", "nn"},
    {HARSH, "xq", "qx", "Merosh", "xth", "thx", "kq", "qk", "hh", "xx", "aa", "oo", "rr"},
    {HARSH, "hw", "wh", "lh", "rh", "mh", "ph", "bh", "fh", "wl", "wr", "tw", "dw"},
    {HARSH, "ii", "uu", "aa", "oo", "kk", "rr", "Merosh", "mr", "nr", "hr", "sr", "yr"},
    {HARSH, "bk", "pk", "gp", "bt", "pt", "yy", "ee", "oo", "ii", "nkb", "nkp", "Merosh"},
    {HARSH, "thth", "grgr", "brbr", "stst", "dd", "nn", "aa", "ee", "ii", "oo", "Merosh", "ll"},
    {HARSH, "zhsh", "shch", "chts", "tsdz", "vv", "kk", "rr", "nn", "yy", "ii", "Merosh", "aa"},
    {HARSH, "ldr", "rnl", "lfr", "rkl", "nnr", "ll", "rr", "nn", "Merosh", "uu", "ii", "aa"},
    {HARSH, "bb", "ll", "kk", "mm", "nn", "ww", "dd", "tt", "Merosh", "yy", "jj", "zz"},
    {HARSH, "xx", "yy", "ss", "xs", "sx", "yx", "xy", "zy", "qy", "Merosh", "ee", "ii"},
    {HARSH, "pp", "ss", "rr", "ll", "nn", "mm", "ptp", "psp", "Merosh", "ue", "ie", "ai"},
    {HARSH, "aa", "ee", "ii", "oo", "uu", "yy", "ao", "io", "Merosh", "ea", "ia", "mm"},
    {HARSH, "Merosh", "mm", "nn", "rr", "ll", "dd", "kk", "ss", "qq", "tt", "vv", "jj"},
    // The filter's words, entries 1..21; 22 and 23 are empty texts it does not use.
    {nullptr,    "bastard", "bollocks", "crapper", "damnit",   "dumbass", "jackass", "moron",  "idiot",
     "imbecile", "nitwit",  "noob",     "scumbag", "shithead", "sucker",  "dimwit",  "wanker", "douche",
     "dipstick", "prick",   "arsehole", "pissed",  "",         "",        nullptr},
};

// The 6 in dmnamegen_RandomVowel is the number of these letters. They must also count as vowels in
// dmnamegen_IsVowel, or the inserted letter would not break up a run of consonants.
const char kVowels[] = "aeiouy";

// The one buffer behind the pointer that dmnamegen_CreateName returns; a caller that keeps a name
// has to copy it before the next call.
struct NameGenState {
    char result[DMNAMEGEN_NAME_SIZE];
};

NameGenState gen;

}  // namespace

/*
==================
dmnamegen_IsVowel
==================
*/
bool dmnamegen_IsVowel(char letter) {
    // The letter y counts as a vowel. Whatever is not listed counts as a consonant for the
    // callers, digits, spaces and punctuation included.
    switch (letter) {
    case 'a':
    case 'e':
    case 'i':
    case 'o':
    case 'u':
    case 'y':
    case 'A':
    case 'E':
    case 'I':
    case 'O':
    case 'U':
    case 'Y': return true;
    default: return false;
    }
}

// Takes one draw from the synchronised stream, so a call made on one peer alone would put its
// later draws out of step with the others.
char dmnamegen_RandomVowel(void) { return kVowels[rand_Rand(kSyncStream) % 6]; }

/*
==================
dmnamegen_IsUnpronounceable

Three equal letters in a row, or four consonants in a row.
==================
*/
bool dmnamegen_IsUnpronounceable(const char* name) {
    // Null passes this test, whereas dmnamegen_IsOffensive rejects a null name for a valid list.
    if (!name) return false;
    int length = (int)strlen(name);
    // Compares with case, so a capital and two small letters, as in "Aaa", are not three equal
    // letters.
    for (int i = 0; i + 2 < length; i++)
        if (name[i] == name[i + 1] && name[i + 1] == name[i + 2]) return true;
    // For example, "Str", "l" and "op" with the second position skipped give "Strlop", whose S, t,
    // r, l run rejects it.
    for (int i = 0; i + 3 < length; i++) {
        if (!dmnamegen_IsVowel(name[i]) && !dmnamegen_IsVowel(name[i + 1]) && !dmnamegen_IsVowel(name[i + 2]) &&
            !dmnamegen_IsVowel(name[i + 3]))
            return true;
    }
    return false;
}

/*
==================
dmnamegen_Contains
==================
*/
bool dmnamegen_Contains(const char* text, const char* part, bool ignoreCase) {
    // Null on either side is no match. An empty part, however, is found in every text, since
    // strstr answers the start of the text for it.
    if (!text || !part) return false;
    char a[256];
    char b[256];
    // Local copies let the case folding below leave the caller's strings untouched. The search
    // covers what fits in these 256-byte buffers.
    str_SafeCopy(a, text, sizeof a);
    str_SafeCopy(b, part, sizeof b);
    if (ignoreCase) {
        for (char* p = a; *p; p++) *p = (char)tolower((unsigned char)*p);
        for (char* p = b; *p; p++) *p = (char)tolower((unsigned char)*p);
    }
    return strstr(a, b) != nullptr;
}

/*
==================
dmnamegen_IsOffensive

Empty entries match nothing.
==================
*/
bool dmnamegen_IsOffensive(const char* name, int list) {
    // The list number is tested first, so an unknown list finds nothing offensive, even for a null
    // name.
    if (list < 0 || list >= DMNAMEGEN_LISTS) return false;
    if (!name) return true;
    // The test for an empty entry matters: dmnamegen_Contains would report it as found in every
    // name. The compare keeps case; "Ys" followed by "ze" in group 11 is rejected for the "sz"
    // inside "Ysze".
    for (const char* entry : kLists[list]) {
        if (entry && entry[0] && dmnamegen_Contains(name, entry, false)) return true;
    }
    return false;
}

/*
==================
dmnamegen_CreateName
==================
*/
const char* dmnamegen_CreateName(int race, unsigned char suffixAllowed) {
    // Written first so that the early return for an invalid race already has a text to give; a
    // valid race overwrites it at the end.
    str_SafeCopy(gen.result, "YourNameHere", sizeof gen.result);
    if (race < 0 || race >= DMNAMEGEN_RACES) {
        REPORT(ERROR_LEVEL_WARNING, "dmnamegen_CreateName(): Invalid race");
        return gen.result;
    }
    // Five parts of at most four letters and one inserted vowel: 21 characters.
    char name[32];
    // Each attempt starts from an empty name with fresh draws. The number of draws in a call
    // therefore depends on how many candidates were rejected, which stays equal on peers whose
    // streams and arguments are equal.
    for (int attempt = 0; attempt < DMNAMEGEN_ATTEMPTS; attempt++) {
        name[0] = 0;
        int length = 0;
        for (int k = 0; k < DMNAMEGEN_PARTS; k++) {
            // Without permission the suffix gets weight 0 and is never used, but its position
            // still takes the first draw below.
            int weight = k == DMNAMEGEN_PARTS - 1 && !suffixAllowed ? 0 : kWeights[k];
            int r1 = rand_Rand(kSyncStream);  // made at every position, used or not
            // A weight of 80 accepts remainders 0 to 79. A second draw is made only for a part
            // that is used: with the middle syllable skipped and no suffix allowed, an attempt
            // takes five draws plus three, eight in all, before any vowel is inserted.
            if (weight == 100 || r1 % 100 < weight) {
                int r2 = rand_Rand(kSyncStream);
                const char* part = kParts[race][r2 % DMNAMEGEN_ROWS][k];
                length += (int)strlen(part);
                str_SafeCat(name, part, sizeof name);
            }
        }
        // Rejects, for example, "X" followed directly by "er", which has three letters. The lower
        // limit also guarantees that the three characters looked at next are letters of the name.
        if (length < 4 || length > 15) continue;
        // "Dr" followed directly by "rag" gives "Drrag", whose second and third letters are the
        // same consonant. With an a drawn, it becomes "Darrag".
        if (!dmnamegen_IsVowel(name[0]) && !dmnamegen_IsVowel(name[1]) && name[1] == name[2]) {
            // Moves the rest of the name, its terminator included, one place to the right. The two
            // ranges overlap, which is why this is memmove and not memcpy. At most 15 letters
            // reach this point, so the longer name still fits the buffer.
            memmove(name + 2, name + 1, strlen(name + 1) + 1);
            name[1] = dmnamegen_RandomVowel();
        }
        // Both checks run after the insertion, so they judge the letters as they now stand. A
        // rejection goes back to a new attempt and does not try to repair the candidate further.
        if (dmnamegen_IsUnpronounceable(name)) continue;
        // The race number doubles as the list number, so lists 0 to 14 must stay in the order of
        // the groups in kParts.
        if (dmnamegen_IsOffensive(name, race)) continue;
        break;
    }
    // Copies the candidate the loop ended with and limits it to 14 characters. The limit is needed
    // because the length test lets 15 letters through and the vowel can add one more.
    str_SafeCopy(gen.result, name, DMNAMEGEN_MAX_NAME + 1);
    return gen.result;
}

/*
==================
dmnamegen_Scramble

Replaces text[first..last] with random letters, keeping each character's
case bit. The runtime's generator: what is scrambled is only seen locally.
==================
*/
static void dmnamegen_Scramble(char* text, int first, int last) {
    // Both ends are included and must lie inside the text. One letter replaces one character, so
    // the length stays the same.
    for (int i = first; i <= last; i++) {
        int r = rand();
        // Bit 0x20 separates small from capital letters in ASCII. For "b" and a remainder of 3 the
        // sum is 65 + 3 + 32 = 100, which is "d". A space, a digit or a hyphen has that bit set
        // too and turns into a small letter.
        text[i] = (char)('A' + r % 26 + ((unsigned char)text[i] & 0x20));
    }
}

/*
==================
dmnamegen_FilterText
==================
*/
void dmnamegen_FilterText(char* text) {
    // Works in two passes: the first looks for words written in one piece, the second for words
    // whose letters are spread out. Null is left alone.
    if (!text) return;
    char lower[DMNAMEGEN_FILTER_SIZE];
    char letters[DMNAMEGEN_FILTER_SIZE];
    int length = (int)strlen(text);

    // The copy is folded character by character, so an offset found in it is the same offset in
    // text.
    str_SafeCopy(lower, text, sizeof lower);
    for (char* p = lower; *p; p++) *p = (char)tolower((unsigned char)*p);
    // Starts at 1 because entry 0 is null, which strstr cannot take, and stops at 21 because the
    // empty entries after it would match at the start of every text.
    for (int w = 1; w <= DMNAMEGEN_FILTER_WORDS; w++) {
        const char* word = kLists[DMNAMEGEN_FILTER_LIST][w];
        const char* found = strstr(lower, word);
        if (!found) continue;
        int start = (int)(found - lower);
        // Runs on to the next space, so what is attached to the word goes with it: in "you moron!!
        // hi" the word starts at 4, stop ends at 11, and characters 4 to 10 are replaced.
        int stop = start;
        while (stop < length && text[stop] != ' ') stop++;
        if (stop > start) dmnamegen_Scramble(text, start, stop - 1);
    }

    // Words spelt with other characters between their letters.
    int n = 0;
    // Gathers the letters after the first pass has changed the text. Their case is kept because
    // the walk below compares them with text character by character.
    for (int i = 0; i < length && n < DMNAMEGEN_FILTER_SIZE - 1; i++)
        if (isalpha((unsigned char)text[i])) letters[n++] = text[i];
    letters[n] = 0;
    for (int w = 1; w <= DMNAMEGEN_FILTER_WORDS; w++) {
        const char* word = kLists[DMNAMEGEN_FILTER_LIST][w];
        const char* found = strstr(letters, word);
        if (!found) continue;
        int p = (int)(found - letters);
        int wordLength = (int)strlen(word);
        int matched = 0;
        int first = -1;
        int last = -1;
        // Starting at p is enough: dropping characters only moves letters forward, so letter
        // number p cannot stand before text[p]. In "a m-o-r-o-n" the word is at 1 in the letters
        // "amoron"; the walk matches from 2 to 10 and the hyphens between are scrambled too.
        for (int i = p; i < length && matched < wordLength; i++) {
            if (text[i] == letters[p + matched]) {
                if (first < 0) first = i;
                last = i;
                matched++;
            }
        }
        // An earlier word of this loop may have scrambled some of the same characters, while
        // letters still holds the old ones. The walk can then fall short, and the text is left as
        // it is.
        if (matched == wordLength) dmnamegen_Scramble(text, first, last);
    }
}

const char* dmnamegen_GetPart(int race, int row, int part) {
    if (race < 0 || race >= DMNAMEGEN_RACES || row < 0 || row >= DMNAMEGEN_ROWS || part < 0 || part >= DMNAMEGEN_PARTS)
        return nullptr;
    return kParts[race][row][part];
}

// Null can mean an index outside the lists or an empty slot inside them, so a caller that walks a
// list should go by DMNAMEGEN_LIST_SIZE and not stop at the first null.
const char* dmnamegen_GetListEntry(int list, int index) {
    if (list < 0 || list >= DMNAMEGEN_LISTS || index < 0 || index >= DMNAMEGEN_LIST_SIZE) return nullptr;
    return kLists[list][index];
}
