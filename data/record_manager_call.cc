// The parameter block is built here in host memory and handed over, with
// the caller's buffers, as far pointers lent for the length of the call
// (platform/record_manager/far_buffers.h): the buffers stay where they are
// and the record manager can reach neither more nor other bytes than the
// caller lent it.
#include "data/record_manager_call.h"

#include <cstring>

#include "platform/pc/cpu.h"
#include "platform/record_manager/far_buffers.h"
#include "platform/record_manager/record_manager.h"

namespace {

// The flag bDetected also stays set when no multi-user variant was found. A process id of 0 means
// that none has been obtained yet.
struct CallState {
  bool bDetected = false;
  bool bMultiUser = false;
  uint16_t iProcessId = 0;
};

CallState gCall;

// Writes the low byte first whatever the host's byte order.
void PutWord(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Far pointers are stored as offset, then segment.
void PutFar(uint8_t* p, uint32_t pointer) {
  PutWord(p, static_cast<uint16_t>(pointer));
  PutWord(p + 2, static_cast<uint16_t>(pointer >> 16));
}

// Only the offset moves and it wraps within its segment: offset 0xFFF0 plus 38 gives 0x0016 with
// the segment unchanged.
uint32_t AddOffset(uint32_t pointer, uint16_t add) {
  return (pointer & 0xFFFF0000u) | static_cast<uint16_t>((pointer & 0xFFFF) + add);
}

// The multi-user query is made only from DOS major version 3 on. An answer other than 'M' selects
// the single-user path until the state is reset.
void Detect() {
  gCall.bDetected = true;
  CpuRegs regs;
  regs.ax = 0x3000;
  Interrupt(0x21, regs);
  if (regs.al() >= 3) {
    CpuRegs mux;
    mux.ax = 0xAB00;
    Interrupt(0x2F, mux);
    gCall.bMultiUser = mux.al() == 'M';
  }
}

// Asks DOS for the vector of interrupt 0x7B and compares only its offset.
bool SingleUserPresent() {
  CpuRegs regs;
  regs.ax = 0x357B;
  Interrupt(0x21, regs);
  return regs.bx == 0x33;
}

}  // namespace

// The dataLength pointer must be valid even without a data buffer. When the record manager is not
// loaded, the length is left unchanged.
int RecordManagerCall(int operation, uint8_t* positionBlock, void* dataBuffer,
                      uint16_t* dataLength, void* keyBuffer, uint32_t keyBufferSize,
                      int keyNumber) {
  if (!gCall.bDetected) Detect();
  if (!gCall.bMultiUser && !SingleUserPresent()) return StatusNotLoaded;

  uint8_t block[ParamBlockSize] = {};
  uint8_t statusWord[2] = {0, 0};
  uint32_t blockPtr = LendFarBuffer(block, sizeof block);
  uint32_t statusPtr = LendFarBuffer(statusWord, sizeof statusWord);
  // The incoming length decides how many bytes are lent, so it must not exceed the real buffer. A
  // null buffer becomes far pointer 0.
  uint32_t dataPtr = dataBuffer != nullptr ? LendFarBuffer(dataBuffer, *dataLength) : 0;
  uint32_t positionPtr = LendFarBuffer(positionBlock, PositionBlockSize);
  uint32_t keyPtr = keyBuffer != nullptr ? LendFarBuffer(keyBuffer, keyBufferSize) : 0;

  PutFar(block + RmpDataBuffer, dataPtr);
  PutWord(block + RmpDataLength, *dataLength);
  PutFar(block + RmpPositionPlus38, AddOffset(positionPtr, 38));
  PutFar(block + RmpPositionBlock, positionPtr);
  PutWord(block + RmpOperation, static_cast<uint16_t>(operation));
  PutFar(block + RmpKeyBuffer, keyPtr);
  block[RmpKeyBufferLength] = 255;
  block[RmpKeyNumber] = static_cast<uint8_t>(keyNumber);
  PutFar(block + RmpStatusWord, statusPtr);
  PutWord(block + RmpInterfaceId, InterfaceId);

  CpuRegs regs;
  if (!gCall.bMultiUser) {
    regs.ds = static_cast<uint16_t>(blockPtr >> 16);
    regs.dx = static_cast<uint16_t>(blockPtr);
    Interrupt(0x7B, regs);
  } else {
    for (;;) {
      // Registers are rebuilt on each pass because the interrupt returns its results in them.
      regs = CpuRegs{};
      if (gCall.iProcessId == 0) {
        regs.ax = 0xAB01;
      } else {
        regs.ax = 0xAB02;
        regs.bx = gCall.iProcessId;
      }
      regs.ds = static_cast<uint16_t>(blockPtr >> 16);
      regs.dx = static_cast<uint16_t>(blockPtr);
      Interrupt(0x2F, regs);
      // A nonzero AL means the request was not taken, so the loop yields and sends the same block
      // again.
      if (regs.al() == 0) break;
      CpuRegs yield;
      yield.ax = 0x0200;
      Interrupt(0x7F, yield);
    }
    if (gCall.iProcessId == 0) gCall.iProcessId = regs.bx;
  }
  // Ends the loans before the local block and status word go out of scope.
  ReturnFarBuffers();
  *dataLength = static_cast<uint16_t>(block[RmpDataLength] | (block[RmpDataLength + 1] << 8));
  return statusWord[0] | (statusWord[1] << 8);
}

void ResetRecordManagerDetection() { gCall = CallState{}; }
