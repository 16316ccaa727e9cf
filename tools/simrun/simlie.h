// Test hooks of a networked simrun peer that lies on the wire (--test-lie):
// what a hostile machine, written from the wire format, can send its
// leader. The session's own code never runs them.
#pragma once
#include <cstdint>
#include <string>

// Sets the lie ("flood", "future-record", "wrong-record", "forge-held") and
// the frame it starts from; "" lies not at all.
void simlie_Set(const std::string& kind, int fromFrame);
// The datagram sender while the lie rewrites what leaves (records, held
// commands): the import table's sendDatagram.
int simlie_SendDatagram(uint32_t address, uint16_t port, const uint8_t* data, int length);
// After each frame this peer runs: a flood's commands for the frames ahead.
void simlie_FrameDone(int frame, int team);
// Whether the lie rewrites datagrams (then simlie_SendDatagram is the sender).
int simlie_RewritesDatagrams(void);

// --test-forge: a forger's datagram in the name of this peer's partner (the
// leader's first follower, a follower's leader), handed to this peer's own
// receive callback as the socket layer hands datagrams over, after frame
// `frame` and then every `every` frames (0: once). Its packet id is the
// newest this peer took from the partner plus `offset` (random from -600 to
// 1,000 when `randomOffset`), its acknowledgement this peer's last id sent
// to the partner plus `ack` (0: none); `content` is "empty", "chat",
// "command" (a StandFirm of the partner's team), or "malformed".
struct SimForge {
    int frame = 0;  // 0: no forging
    int offset = 0;
    bool randomOffset = false;
    int ack = 0;
    std::string content;
    int every = 0;
};
void simlie_SetForge(const SimForge& forge);
