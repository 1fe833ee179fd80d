/*
 * Keeps a single listener and hands each box on to it; with none set, the note is dropped.
 */
#include "platform/core/shown_boxes.h"

namespace {
ShownBoxListener gListener = nullptr;
}  // namespace

void SetShownBoxListener(ShownBoxListener listener) { gListener = listener; }

void NoteShownBox(int number, const char* text, bool waits) {
  if (gListener != nullptr) gListener(number, text, waits);
}
