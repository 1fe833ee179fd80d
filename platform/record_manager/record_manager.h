// The record manager: fixed-length record files with keys, one SQLite file
// each (see record_store.h), served through one call.
//
// The program reaches it as it always has, by software interrupt with DS:DX
// at a 28-byte parameter block (offsets below; far pointers as offset then
// segment, see far_buffers.h for host buffers):
//   int 7Bh            the single-user variant; present when vector 7Bh
//                      points at its entry (offset 0x33). While another
//                      process holds the file, it waits itself.
//   int 2Fh AX=AB00h   AL = 'M' when the multi-user variant is loaded.
//   int 2Fh AX=AB01h   a call (AB02h with BX = the process id from an
//                      earlier call): AL = 0 when taken, BX = the process
//                      id; AL != 0 when the record manager is busy and the
//                      caller should yield and try again.
//   int 7Fh AX=0200h   give up the processor for a moment.
// Which variant is there, or none at all, is part of the PC machine set up
// by InitialisePcMachine (pc_memory.h).
//
// Operations: 0 Open (key buffer: path; key number: mode, 0 or 99 normal,
// -1 fast writes, -2 read-only), 1 Close, 2 Insert, 5 Get Equal, 6 Get Next,
// 12 Get First,
// 14 Create (data buffer: the file description of file_definition.h; key
// buffer: path; key number -1: refuse to replace an existing file),
// 15 Stat, 22 Get Position, 23 Get Direct (data buffer: the 4-byte position).
// Reads put the record into the data buffer, its length into the data
// length and the key of reference's value into the key buffer.
#pragma once

#include <cstdint>

struct CpuRegs;

// Statuses, in the classic numbering.
constexpr int RmInvalidOperation = 1;
constexpr int RmIoError = 2;
constexpr int RmFileNotOpen = 3;
constexpr int RmKeyNotFound = 4;
constexpr int RmDuplicateKey = 5;
constexpr int RmInvalidKeyNumber = 6;
constexpr int RmDifferentKeyNumber = 7;
constexpr int RmInvalidPositioning = 8;
constexpr int RmEndOfFile = 9;
constexpr int RmInvalidFileName = 11;
constexpr int RmFileNotFound = 12;
constexpr int RmDiskFull = 18;
constexpr int RmNotLoaded = 20;
constexpr int RmKeyBufferTooShort = 21;
constexpr int RmDataBufferTooShort = 22;
constexpr int RmPageSizeError = 24;
constexpr int RmCreateIoError = 25;
constexpr int RmKeyCountError = 26;
constexpr int RmKeyPositionError = 27;
constexpr int RmRecordLengthError = 28;
constexpr int RmKeyLengthError = 29;
constexpr int RmNotRecordManagerFile = 30;
constexpr int RmInvalidRecordAddress = 43;
constexpr int RmAccessDenied = 46;
constexpr int RmFileExists = 59;
constexpr int RmFileTableFull = 86;

// Parameter block layout.
constexpr int ParamBlockSize = 28;
constexpr int RmpDataBuffer = 0;        // far pointer
constexpr int RmpDataLength = 4;        // 16-bit, rewritten
constexpr int RmpPositionPlus38 = 6;    // far pointer
constexpr int RmpPositionBlock = 10;    // far pointer
constexpr int RmpOperation = 14;        // 16-bit
constexpr int RmpKeyBuffer = 16;        // far pointer
constexpr int RmpKeyBufferLength = 20;  // 8-bit
constexpr int RmpKeyNumber = 21;        // 8-bit, the open mode for Open
constexpr int RmpStatusWord = 22;       // far pointer to a 16-bit status
constexpr int RmpInterfaceId = 26;      // 16-bit
constexpr uint16_t InterfaceId = 0x6176;
constexpr int RecordPositionBlockSize = 128;

// One operation with host buffers, for the interrupt services and for tools.
struct RecordManagerRequest {
  int iOperation = 0;
  uint8_t* pPositionBlock = nullptr;   // 128 bytes
  uint8_t* pDataBuffer = nullptr;
  uint32_t lDataBufferSize = 0;        // bytes that may be read or written
  uint16_t iDataLength = 0;            // in: the caller's length; out: the answer's
  uint8_t* pKeyBuffer = nullptr;
  uint32_t lKeyBufferSize = 0;
  int8_t iKeyNumber = 0;
};

// Tries once; when another process holds the file, sets busy and changes
// nothing. Otherwise answers the status.
int TryRecordManagerOperation(RecordManagerRequest& request, bool& busy);

// Waits while the file is busy, yielding between tries.
int RecordManagerOperation(RecordManagerRequest& request);

// Give up the processor for a moment (int 7Fh function 0200h).
void RecordManagerYield();

// Operations taken so far in this process, by operation code, and the open
// mode of the most recent Open.
uint32_t RecordManagerOperationCount(int operation);
int RecordManagerLastOpenMode();
// How often a call found the file held by another process and waited.
uint32_t RecordManagerBusyCount();
// Counted by the record store while a commit waits for readers.
void CountRecordManagerBusy();

// Tests: what the most recent call by interrupt handed over, as it came in.
struct RecordManagerCallTrace {
  uint8_t iInterrupt = 0;              // 0x7B or 0x2F
  uint16_t iAx = 0, iBx = 0;           // registers on entry
  uint8_t caBlock[ParamBlockSize] = {};
  uint16_t iStatusAtEntry = 0;         // the status word before the call
  // Host addresses that the block's far pointers named (null: none).
  const uint8_t* pDataBuffer = nullptr;
  const uint8_t* pPositionPlus38 = nullptr;
  const uint8_t* pPositionBlock = nullptr;
  const uint8_t* pKeyBuffer = nullptr;
  const uint8_t* pStatusWord = nullptr;
};
const RecordManagerCallTrace& RecordManagerLastCall();

// The interrupt services (called by Interrupt in platform/interrupts.cc).
void RecordManagerInterrupt(CpuRegs& regs);       // 7Bh
void RecordManagerMultiplex(CpuRegs& regs);       // 2Fh
void RecordManagerYieldInterrupt(CpuRegs& regs);  // 7Fh
