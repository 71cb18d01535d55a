#include "tools/seed_matcher.h"

#include <utility>

namespace kw {
namespace {

constexpr int32_t kRoot = 0;

uint64_t EdgeKey(int32_t node, uint32_t token) {
  return static_cast<uint64_t>(node) << 16 | token;
}

// A character as one number: a byte below 0x80 stands for itself, a lead byte with its trail
// byte is lead << 8 | trail (always 0x8000 or more).
uint32_t PairToken(unsigned char lead, unsigned char trail) {
  return static_cast<uint32_t>(lead) << 8 | trail;
}

bool HasLeadEnd(const std::array<uint64_t, 2>& set, unsigned char lead) {
  const unsigned bit = lead - 0x80u;
  return (set[bit / 64] >> (bit % 64) & 1u) != 0;
}

}  // namespace

SeedMatcher::SeedMatcher(const std::vector<std::string_view>& seeds) {
  nodes_.emplace_back();
  // The children of every node in the order they were made, for the breadth-first pass.
  std::vector<std::vector<std::pair<uint32_t, int32_t>>> children(1);

  for (std::string_view seed : seeds) {
    if (seed.empty()) {
      emptySeed_ = true;
      continue;
    }
    anySeed_ = true;
    int32_t node = kRoot;
    bool endsInLead = false;
    for (size_t p = 0; p < seed.size();) {
      const auto c = static_cast<unsigned char>(seed[p]);
      uint32_t token;
      if (IsLeadByte(seed[p])) {
        if (p + 1 >= seed.size()) {
          const unsigned bit = c - 0x80u;
          nodes_[node].leadEnds[bit / 64] |= uint64_t{1} << (bit % 64);
          endsInLead = true;
          break;
        }
        token = PairToken(c, static_cast<unsigned char>(seed[p + 1]));
        p += 2;
      } else {
        token = c;
        p += 1;
      }
      int32_t next = Child(node, token);
      if (next < 0) {
        next = static_cast<int32_t>(nodes_.size());
        nodes_.emplace_back();
        children.emplace_back();
        edges_.emplace(EdgeKey(node, token), next);
        children[node].emplace_back(token, next);
      }
      node = next;
    }
    if (!endsInLead) nodes_[node].hit = true;
  }

  // Fail links in breadth-first order, so a node's fail target is done before the node itself;
  // each node inherits what its fail chain matches.
  std::vector<int32_t> queue;
  queue.reserve(nodes_.size());
  for (auto [token, child] : children[kRoot]) {
    nodes_[child].fail = kRoot;
    queue.push_back(child);
  }
  for (size_t head = 0; head < queue.size(); ++head) {
    const int32_t node = queue[head];
    Node& self = nodes_[node];
    const Node& fail = nodes_[self.fail];
    self.hit = self.hit || fail.hit;
    self.leadEnds[0] |= fail.leadEnds[0];
    self.leadEnds[1] |= fail.leadEnds[1];
    for (auto [token, child] : children[node]) {
      nodes_[child].fail = Step(nodes_[node].fail, token);
      queue.push_back(child);
    }
  }
}

int32_t SeedMatcher::Child(int32_t node, uint32_t token) const {
  auto it = edges_.find(EdgeKey(node, token));
  return it == edges_.end() ? -1 : it->second;
}

int32_t SeedMatcher::Step(int32_t node, uint32_t token) const {
  for (;;) {
    const int32_t next = Child(node, token);
    if (next >= 0) return next;
    if (node == kRoot) return kRoot;
    node = nodes_[node].fail;
  }
}

bool SeedMatcher::Matches(std::string_view line) const {
  if (line.empty()) return false;
  if (emptySeed_) return true;
  if (!anySeed_) return false;
  int32_t node = kRoot;
  const size_t n = line.size();
  for (size_t p = 0; p < n;) {
    const auto c = static_cast<unsigned char>(line[p]);
    uint32_t token;
    if (IsLeadByte(line[p])) {
      // A seed that ends in this lead byte needs nothing of the character but its first byte.
      if (HasLeadEnd(nodes_[node].leadEnds, c)) return true;
      if (p + 1 >= n) return false;  // a lead byte at the very end: no whole character is left
      token = PairToken(c, static_cast<unsigned char>(line[p + 1]));
      p += 2;
    } else {
      token = c;
      p += 1;
    }
    node = Step(node, token);
    if (nodes_[node].hit) return true;
  }
  return false;
}

}  // namespace kw
