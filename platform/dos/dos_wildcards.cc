/*
 * Matches names by walking raw character ranges, recursing at each run of stars; when the pattern
 * has a dot, base and extension are walked separately and both must match to their ends.
 */
#include "platform/dos/dos_wildcards.h"

#include <cctype>

namespace {

unsigned char Fold(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  // Bytes from 128 up compare unchanged, and going through unsigned char keeps toupper's argument
  // in range where char is signed.
  return u < 128 ? static_cast<unsigned char>(std::toupper(u)) : u;
}

bool MatchPart(const char* p, const char* pEnd, const char* n, const char* nEnd) {
  while (p < pEnd) {
    if (*p == '*') {
      while (p < pEnd && *p == '*') ++p;
      if (p == pEnd) return true;
      // Tries nEnd too, so that what follows the star may match nothing: "A*?" matches "A".
      for (const char* from = n; from <= nEnd; ++from) {
        if (MatchPart(p, pEnd, from, nEnd)) return true;
      }
      return false;
    }
    if (*p == '?') {
      ++p;
      if (n < nEnd) ++n;  // at the end of the name, '?' matches nothing
      continue;
    }
    if (n == nEnd || Fold(*p) != Fold(*n)) return false;
    ++p;
    ++n;
  }
  return n == nEnd;
}

}  // namespace

bool DosHasWildcards(const std::string& text) {
  return text.find_first_of("*?") != std::string::npos;
}

bool DosNameMatches(std::string_view pattern, std::string_view name) {
  const char* p = pattern.data();
  const char* n = name.data();
  size_t patternDot = pattern.rfind('.');
  if (patternDot == std::string_view::npos) {
    return MatchPart(p, p + pattern.size(), n, n + name.size());
  }
  // A name without a dot gets an empty extension: "README" matches "*.*" and also "*.", while
  // "A.TXT" fails "*." because TXT is left over.
  size_t nameDot = name.rfind('.');
  size_t nameBase = nameDot == std::string_view::npos ? name.size() : nameDot;
  size_t nameExt = nameDot == std::string_view::npos ? name.size() : nameDot + 1;
  return MatchPart(p, p + patternDot, n, n + nameBase) &&
         MatchPart(p + patternDot + 1, p + pattern.size(), n + nameExt, n + name.size());
}
