// Automatic spell casting (see autospell.h), least form.
#include "game/sim/autospell.h"

int autospell_Run(DCB* unit) {
    (void)unit;
    return 0;
}
