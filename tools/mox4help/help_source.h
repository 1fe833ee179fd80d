// The readable source of a help file:
//
//   # comment (outside a topic)
//   topic N width W       starts topic N (1..65534); W is its text width
//   ...                   the topic's lines, each at most W characters
//   end                   ends the topic
//   title N TEXT          the index entry for topic N (index files only)
//
// Titles must be numbered 1, 2, 3 ... and each needs its topic, since index
// entry k opens topic k of the same file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct HelpTopicSource {
  uint16_t iTopic = 0;
  uint16_t iWidth = 0;
  std::vector<std::string> lines;
};

struct HelpSource {
  std::vector<HelpTopicSource> topics;
  std::vector<std::string> titles;  // title k at index k - 1
};

constexpr int HelpMaxWidth = 72;      // the widest window that fits the screen
constexpr int HelpMaxLineText = 77;   // 78 bytes with the terminator

// Parses and checks the source; false with errorOut ("FILE:LINE: ...").
bool ParseHelpSource(const std::string& text, const std::string& fileName, HelpSource& out,
                     std::string& errorOut);

// The records in the record text form the database tool loads: per topic
// line 0 (width, line count) and its lines, then the index titles under
// topic 0xFFFF.
std::string HelpRecordText(const HelpSource& source);
