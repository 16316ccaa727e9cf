// The network's table, as the missions' folder reads it. It has no start of
// its own: the network's start fills it and its shutdown clears it, and until
// then the defaults answer as when no session runs.
#include "game/play/session.h"

static struct { SessionNetOps net; } session;

void session_SetNetOps(const SessionNetOps* ops) { session.net = ops ? *ops : SessionNetOps{}; }

SessionView session_GetView(void) { return session.net.view ? session.net.view() : SessionView{}; }

void session_SendCommand(const uint8_t* bytes, int length) {
    if (session.net.sendCommand) session.net.sendCommand(bytes, length);
}

void session_Update(void) {
    if (session.net.update) session.net.update();
}

void session_Leave(void) {
    if (session.net.leave) session.net.leave();
}

void session_End(void) {
    if (session.net.end) session.net.end();
}
