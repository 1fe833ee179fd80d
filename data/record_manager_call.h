// The call layer: finds the record manager once, fills its 28-byte parameter
// block and makes the call.
#pragma once

#include <cstdint>

// Operation codes.
constexpr int OpOpen = 0;
constexpr int OpClose = 1;
constexpr int OpInsert = 2;
constexpr int OpGetEqual = 5;
constexpr int OpGetNext = 6;
constexpr int OpCreate = 14;
constexpr int OpStat = 15;
constexpr int OpGetPosition = 22;
constexpr int OpGetDirect = 23;

constexpr int PositionBlockSize = 128;
constexpr int StatusFileNotOpen = 3;
constexpr int StatusNotLoaded = 20;

// One call: the record manager's status. dataLength goes in as the buffer
// size and comes back as the length the record manager reports. The key
// buffer holds keyBufferSize bytes; the record manager never writes beyond.
int RecordManagerCall(int operation, uint8_t* positionBlock, void* dataBuffer,
                      uint16_t* dataLength, void* keyBuffer, uint32_t keyBufferSize,
                      int keyNumber);

// Tests: forget the detection so that the next call looks again.
void ResetRecordManagerDetection();
