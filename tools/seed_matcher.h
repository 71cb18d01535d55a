// Tells, for many result lines, whether any of a list of seeds occurs in a line the way FindText
// finds it: byte for byte, starting at the first byte of a character of the line.
//
// One pass over each line, whatever the number of seeds: the seeds form one automaton over the
// line's characters (a byte below 0x80, or a lead byte with the byte after it), so a seed can only
// be found where a character of the line begins. A seed whose last byte is a lead byte with
// nothing after it matches a line character that begins with that byte, as FindText does.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/text.h"

namespace kw {

class SeedMatcher {
 public:
  explicit SeedMatcher(const std::vector<std::string_view>& seeds);

  // True exactly when FindText(line, seed) is not -1 for some seed. An empty seed is found in
  // every non-empty line; nothing is found in an empty line.
  bool Matches(std::string_view line) const;

 private:
  struct Node {
    int32_t fail = 0;
    // A seed ends here or at a node on the fail chain.
    bool hit = false;
    // Lead bytes (less 0x80) that end a seed right after this node or a node on its fail chain.
    std::array<uint64_t, 2> leadEnds{};
  };

  int32_t Child(int32_t node, uint32_t token) const;
  int32_t Step(int32_t node, uint32_t token) const;

  bool emptySeed_ = false;
  bool anySeed_ = false;
  std::vector<Node> nodes_;
  std::unordered_map<uint64_t, int32_t> edges_;  // (node << 16 | token) -> child
};

}  // namespace kw
