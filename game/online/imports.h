// What the online adapter and the lobby ask of the program above them: a
// main state request (the staging room starts loading). The program fills the
// table once, in its start-up table's "imports" step (main_FillImports), and
// puts it back at shutdown; an entry left unfilled does nothing and answers 0.
// The main states are those of game/play/imports.h.
#pragma once
#include <cstdint>

struct OnlineImports {
    int (*requestState)(int32_t state) = [](int32_t) { return 0; };  // 1 when recorded
};

// The table in force; never null, every entry set.
const OnlineImports* onlineimports_Get(void);
// Takes the given entries; a null entry, or a null table, keeps the default.
void onlineimports_Set(const OnlineImports* imports);
