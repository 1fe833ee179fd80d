// A screen-resource pair written for a fuzz input and opened as the program
// opens its own: data file and index on drive R:.
#pragma once

#include <string>

// Writes the pair into a fresh directory mapped as R: (with C: for the
// rest), opens it and returns the result of OpenResourceFile.
int OpenFuzzResourcePair(const std::string& data, const std::string& index);

// The pair of one resource, number 1, with this payload.
void OneResourcePair(const std::string& payload, std::string& data, std::string& index);
