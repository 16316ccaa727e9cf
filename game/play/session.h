// The network as the missions' folder sees it: the few facts of a
// peer-to-peer session that the command queue, the loader and the saved
// games read, and the few things they ask of it, called straight into the
// network (which carries a command as its wire form's bytes). Outside a
// session every answer is that of no session (none runs, this machine does
// not lead, no command delay, no debug dump) and every request does nothing;
// only the playback of a networked game's replay answers as that game did
// (a session with its command delay), so that the queue stamps what the
// simulation orders in the recorded frames.
//
// The other way round the network reaches this folder only through its own
// import table; session_NetEntries writes this folder's part of it: the
// phase of the main loop, the game frame, the setup's start slots and
// settings, the game-state record, partners' commands, a dropped side's
// concede and the notice that the host was lost.
#pragma once
#include <cstdint>

struct NetImports;

struct SessionView {
    int32_t active;        // a session runs
    int32_t leader;        // this machine leads it
    int32_t commandDelay;  // frames a user's command waits for the peers (read while a session runs)
    int32_t debugDump;     // the network's debug switch: every command run goes to the player log
    int32_t droppedAt;     // the frame the leader dropped this machine from the game in (0: it was not)
};

// What the network asks of the missions' folder, written into a table its
// filler sets (the game's start-up list, game/play/gamestart.h).
void session_NetEntries(NetImports* imports);
SessionView session_GetView(void);
// Queues a command of this machine's user, in its wire form, for the partners.
void session_SendCommand(const uint8_t* bytes, int length);
void session_Update(void);  // one tick of the session, for a long load
void session_Leave(void);   // the end of a networked mission: last heartbeats and goodbyes
void session_End(void);     // the session ends at once
