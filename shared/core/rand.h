// Random streams: 32 independent linear congruential generators. Stream 1
// is the lockstep simulation's stream (seeded from the mission setup and
// compared between peers); stream 0 serves local effects and the interface.
#pragma once
#include <cstdint>

constexpr int RAND_STREAMS = 32;
constexpr int RAND_WHOLE_LIMIT = 32768;

int rand_Seed(int stream, uint32_t seed);  // 1, or 0 for a bad stream number
int rand_Rand(int stream);                 // 0 .. 65535
int rand_WholeNumber(int stream, int n);   // 0 .. n - 1 for 1 <= n <= 32768
int rand_WriteTestFile(int stream);        // writes "randtest.txt"

// A stream's whole state, so that a saved game or a test can put it back
// with rand_Seed. A bad stream number reads as 0.
uint32_t rand_GetState(int stream);
