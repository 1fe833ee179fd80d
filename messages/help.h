// Help: F1 shows the help topic of the current screen, Shift-F1 the help
// index. Topics are records of two record-manager files in the program
// directory: the context help (catalogue file 50) and the index with its own
// topics (file 51).
//
// Help record (84 bytes): topic (16-bit), line (16-bit), in line 0 the width
// of the topic's text (16-bit), then 78 bytes of NUL-terminated text. Line 0
// holds the number of text lines in decimal; lines 1..n the text. The index
// entries are the records of topic 0xFFFF, lines 1, 2, 3 ...; entry k leads to
// topic k of the index file.
#pragma once

#include <cstdint>

struct HotKeyTable;

constexpr int HelpRecordLength = 84;
constexpr int HelpKeyLength = 4;
constexpr int HelpTextOffset = 6;
constexpr int HelpTextLength = 78;
constexpr uint16_t HelpIndexTopic = 0xFFFF;
constexpr int HelpContextFile = 50;
constexpr int HelpIndexFile = 51;
constexpr int HelpFromContextFile = 2;  // file selector of ShowHelpTopic

// F1 opens the topic `helpNumber` of the context help, Shift-F1 the index;
// any other key does nothing. With a table, its hot-key bar is dimmed
// meanwhile. Always 27: the caller takes it as an Esc already handled.
int HelpHotKey(int key, int helpNumber, const HotKeyTable* table);

// The viewer on one topic: selector 2 reads the context help file, any
// other value the index file. Returns when the user leaves it.
void ShowHelpTopic(int topic, int fileSelector);

// The help index: a pick list of the index titles; each choice opens its
// topic, and the list comes back where it was when the topic is closed.
void ShowHelpIndex();
