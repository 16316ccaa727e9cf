// The network as the missions' folder sees it: the few facts of a
// peer-to-peer session that the command queue, the loader and the saved
// games read, and the few things they ask of it. The network fills the table
// when it starts and clears it when it shuts down; without it every answer
// is that of no session (none runs, this machine does not lead, no command
// delay, no debug dump) and every request does nothing. Nothing of the
// network's own is included here: a command travels as its wire form's bytes.
#pragma once
#include <cstdint>

struct SessionView {
    int32_t active;        // a session runs
    int32_t leader;        // this machine leads it
    int32_t commandDelay;  // frames a user's command waits for the peers (read while a session runs)
    int32_t debugDump;     // the network's debug switch: every command run goes to the player log
};

// The network's part; a null entry keeps that entry's default.
struct SessionNetOps {
    SessionView (*view)(void);
    // Queues a command of this machine's user, in its wire form, for the partners.
    void (*sendCommand)(const uint8_t* bytes, int length);
    void (*update)(void);  // one tick of the session, for a long load
    void (*leave)(void);   // the end of a networked mission: last heartbeats and goodbyes
    void (*end)(void);     // the session ends at once
};

// Fills the table (null: every entry back to its default).
void session_SetNetOps(const SessionNetOps* ops);
SessionView session_GetView(void);
void session_SendCommand(const uint8_t* bytes, int length);
void session_Update(void);
void session_Leave(void);
void session_End(void);
