#include "tools/mox4help/help_source.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

namespace {

bool Fail(std::string& errorOut, const std::string& fileName, int line, const std::string& what) {
  errorOut = fileName + ":" + std::to_string(line) + ": " + what;
  return false;
}

bool ParseNumber(const std::string& text, long low, long high, long& out) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 6) return false;
  out = std::strtol(text.c_str(), nullptr, 10);
  return out >= low && out <= high;
}

// Escapes a text for a quoted field of the record text.
std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void AppendRecord(std::string& out, unsigned topic, unsigned line, unsigned width, const std::string& text) {
  out += "record\n";
  out += "  0 u16 " + std::to_string(topic) + "\n";
  out += "  2 u16 " + std::to_string(line) + "\n";
  out += "  4 u16 " + std::to_string(width) + "\n";
  out += "  6 ztext 78 " + Quote(text) + "\n";
  out += "end\n";
}

}  // namespace

bool ParseHelpSource(const std::string& text, const std::string& fileName, HelpSource& out,
                     std::string& errorOut) {
  out = HelpSource{};
  std::map<long, std::string> titles;
  std::map<long, int> titleLines;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  HelpTopicSource* topic = nullptr;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (topic != nullptr) {
      if (line == "end") {
        if (topic->lines.empty()) return Fail(errorOut, fileName, number, "topic has no lines");
        topic = nullptr;
        continue;
      }
      if (line.size() > topic->iWidth || line.size() > static_cast<size_t>(HelpMaxLineText)) {
        return Fail(errorOut, fileName, number,
                    "line is " + std::to_string(line.size()) + " characters, wider than the topic's width " +
                        std::to_string(topic->iWidth));
      }
      topic->lines.push_back(line);
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "topic") {
      std::string n, widthWord, w;
      words >> n >> widthWord >> w;
      long topicNumber = 0, width = 0;
      if (!ParseNumber(n, 1, 65534, topicNumber) || widthWord != "width" ||
          !ParseNumber(w, 1, HelpMaxWidth, width)) {
        return Fail(errorOut, fileName, number,
                    "expected: topic N width W (N 1 to 65534, W 1 to " + std::to_string(HelpMaxWidth) + ")");
      }
      for (const HelpTopicSource& t : out.topics) {
        if (t.iTopic == topicNumber) return Fail(errorOut, fileName, number, "topic " + n + " is given twice");
      }
      out.topics.push_back({static_cast<uint16_t>(topicNumber), static_cast<uint16_t>(width), {}});
      topic = &out.topics.back();
    } else if (word == "title") {
      std::string n;
      words >> n;
      long titleNumber = 0;
      if (!ParseNumber(n, 1, 65534, titleNumber)) return Fail(errorOut, fileName, number, "expected: title N TEXT");
      std::string rest;
      std::getline(words, rest);
      size_t start = rest.find_first_not_of(' ');
      rest = start == std::string::npos ? "" : rest.substr(start);
      if (rest.empty()) return Fail(errorOut, fileName, number, "title " + n + " has no text");
      if (rest.size() > static_cast<size_t>(HelpMaxLineText)) return Fail(errorOut, fileName, number, "title too long");
      if (titles.count(titleNumber) != 0) return Fail(errorOut, fileName, number, "title " + n + " is given twice");
      titles[titleNumber] = rest;
      titleLines[titleNumber] = number;
    } else {
      return Fail(errorOut, fileName, number, "expected topic, title or a comment");
    }
  }
  if (topic != nullptr) return Fail(errorOut, fileName, number, "topic " + std::to_string(topic->iTopic) + " has no end");
  long expected = 1;
  for (const auto& [n, title] : titles) {
    if (n != expected) return Fail(errorOut, fileName, titleLines[n], "titles must be numbered 1, 2, 3 ...");
    bool found = false;
    for (const HelpTopicSource& t : out.topics) found = found || t.iTopic == n;
    if (!found) return Fail(errorOut, fileName, titleLines[n], "title " + std::to_string(n) + " has no topic");
    out.titles.push_back(title);
    ++expected;
  }
  return true;
}

std::string HelpRecordText(const HelpSource& source) {
  std::string out = "# Made from the help source; do not edit.\n";
  for (const HelpTopicSource& t : source.topics) {
    AppendRecord(out, t.iTopic, 0, t.iWidth, std::to_string(t.lines.size()));
    for (size_t i = 0; i < t.lines.size(); ++i) AppendRecord(out, t.iTopic, static_cast<unsigned>(i + 1), 0, t.lines[i]);
  }
  for (size_t i = 0; i < source.titles.size(); ++i) {
    AppendRecord(out, 0xFFFF, static_cast<unsigned>(i + 1), 0, source.titles[i]);
  }
  return out;
}
