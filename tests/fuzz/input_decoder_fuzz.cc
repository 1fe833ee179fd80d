// The terminal input decoder on any bytes, fed in pieces at varying times:
// it never keeps bytes pending once the timeout has passed, never reports a
// mouse event outside its area, and gives the same keys whether the bytes
// come at once or piece by piece with no pause long enough to settle them
// (noise longer than any sequence aside).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/display/terminal/input_decoder.h"
#include "tests/fuzz/fuzz_machine.h"

namespace {

std::string Describe(const std::vector<InputEvent>& events) {
  std::string out;
  for (const InputEvent& e : events) {
    out += std::to_string(static_cast<int>(e.eKind)) + ":" + std::to_string(e.iKeyWord) + "," +
           std::to_string(e.iRow) + "," + std::to_string(e.iColumn) + "," + std::to_string(e.iButtons) + " ";
  }
  return out;
}

// A run after an Esc longer than any real sequence, with no final byte: the
// decoder drops such noise once it is too long, and where it cuts depends
// on how the bytes arrive, so the two ways of feeding may differ there.
bool HasOverlongSequence(const std::string& bytes) {
  for (size_t k = 0; k < bytes.size(); ++k) {
    if (bytes[k] != '\x1b') continue;
    size_t n = 0;
    for (size_t j = k + 1; j < bytes.size(); ++j, ++n) {
      uint8_t b = static_cast<uint8_t>(bytes[j]);
      if (b < 0x20 || (b >= 0x40 && b <= 0x7E && j > k + 1)) break;
    }
    if (n > 60) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes in(data, size);
  uint8_t options = in.Byte();
  int rows = 1 + in.Byte() % 60;
  int columns = 1 + in.Byte() % 200;
  std::string bytes = in.Rest();

  auto Setup = [&](InputDecoder& d) {
    d.SetBackspaceIsCtrlH(options & 1);
    d.SetMouseArea(rows, columns);
    if (options & 2) d.SetExtraKeys({{"\x1b[99~", 0x3B00}, {"\x1bOw", 0x4700}, {"\x1b", 0x011B}});
  };

  // All at once, then settled.
  InputDecoder whole;
  Setup(whole);
  std::vector<InputEvent> atOnce;
  uint64_t now = 1000;
  whole.Feed(bytes.data(), bytes.size(), now, atOnce);
  now += InputDecoder::EscTimeoutMs + 1;
  whole.Tick(now, atOnce);
  if (whole.MillisecondsUntilTimeout(now) != -1) FuzzFault("bytes still pending after the timeout");

  // Piece by piece, each piece a millisecond after the last.
  InputDecoder pieces;
  Setup(pieces);
  std::vector<InputEvent> inPieces;
  uint64_t t = 1000;
  size_t step = 1 + (options >> 4);
  for (size_t at = 0; at < bytes.size(); at += step) {
    size_t n = bytes.size() - at < step ? bytes.size() - at : step;
    pieces.Feed(bytes.data() + at, n, t, inPieces);
    pieces.Tick(t, inPieces);
    int wait = pieces.MillisecondsUntilTimeout(t);
    if (wait > InputDecoder::EscTimeoutMs) FuzzFault("a timeout longer than the decoder's own");
    ++t;
  }
  t += InputDecoder::EscTimeoutMs + 1;
  pieces.Tick(t, inPieces);
  if (pieces.MillisecondsUntilTimeout(t) != -1) FuzzFault("bytes still pending after the timeout");

  for (const std::vector<InputEvent>* events : {&atOnce, &inPieces}) {
    for (const InputEvent& e : *events) {
      if (e.eKind == InputEvent::Mouse &&
          (e.iRow < 0 || e.iRow >= rows || e.iColumn < 0 || e.iColumn >= columns)) {
        FuzzFault("a mouse event outside the mouse area", Describe(*events));
      }
    }
  }
  if (!HasOverlongSequence(bytes) && Describe(atOnce) != Describe(inPieces)) {
    FuzzFault("pieces decode differently from the whole", Describe(atOnce) + "\n" + Describe(inPieces));
  }
  return 0;
}
