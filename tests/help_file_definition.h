// The record layout of a help file for tests that make their own: 84-byte
// records, key 0 the topic and the line, two unsigned 16-bit segments.
// Header only.
#pragma once

#include "messages/help.h"
#include "platform/record_manager/file_definition.h"

inline FileDefinition HelpFileDefinition() {
  FileDefinition d;
  d.iRecordLength = HelpRecordLength;
  KeySegment topic;
  topic.iPosition = 0;
  topic.iLength = 2;
  topic.iFlags = KeySegmented | KeyExtendedType;
  topic.cType = KeyTypeUnsigned;
  KeySegment line = topic;
  line.iPosition = 2;
  line.iFlags = KeyExtendedType;
  d.segments = {topic, line};
  return d;
}
