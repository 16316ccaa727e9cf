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
