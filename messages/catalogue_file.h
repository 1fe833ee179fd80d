// Opening a file of the data catalogue as a ready RecordFile, its failures
// shown to the operator in the record manager's message boxes.
#pragma once

#include "data/record_file.h"

// Opens file (f & 0x1FF) as a RecordFile, in the alternative open mode when
// bit 9 of f is set and the parent block's open-mode switch allows it.
// r overrides the record length where the catalogue gives none; k is the key
// buffer length (0: sized from the file's longest key, key length set to the
// first key's first segment). Failures are shown to the operator and give
// null with nothing left open or allocated.
RecordFile* OpenCatalogueFile(int f, int r, int k);
