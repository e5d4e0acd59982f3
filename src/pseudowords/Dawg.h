// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A minimal acyclic automaton over byte strings (a DAWG): a trie whose equal
// subtrees are stored once. Russian word forms share their endings, so the
// 1.26 million forms of the dictionary fit in a few megabytes, and walking
// it with an edit-distance row finds near neighbours without reading every
// form.

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pseudowords {

class Dawg {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  Dawg();  // accepts nothing

  // The automaton of `sorted`: strings in ascending byte order without
  // repeats (std::sort and std::unique give that). Throws std::invalid_argument
  // when they are not.
  static Dawg Build(const std::vector<std::string>& sorted);

  std::uint32_t Root() const { return 0; }
  bool IsFinal(std::uint32_t state) const { return final_[state] != 0; }
  // The edges of a state, labels ascending; targets in the same order.
  std::span<const std::uint8_t> Labels(std::uint32_t state) const {
    return {labels_.data() + first_[state], first_[state + 1] - first_[state]};
  }
  std::span<const std::uint32_t> Targets(std::uint32_t state) const {
    return {targets_.data() + first_[state], first_[state + 1] - first_[state]};
  }
  // The state after `label`, or kNone.
  std::uint32_t Next(std::uint32_t state, std::uint8_t label) const;
  // The state after `path` from the root, or kNone.
  std::uint32_t Walk(std::string_view path) const;
  bool Contains(std::string_view s) const;

  std::size_t States() const { return final_.size(); }
  std::size_t Edges() const { return labels_.size(); }

  // Plain arrays, in this machine's byte order; Read checks what it can and
  // throws std::runtime_error on a short or inconsistent stream.
  void Write(std::ostream& out) const;
  static Dawg Read(std::istream& in);

 private:
  std::vector<std::uint32_t> first_;  // States() + 1 offsets into the edges
  std::vector<std::uint8_t> labels_;
  std::vector<std::uint32_t> targets_;
  std::vector<std::uint8_t> final_;
};

}  // namespace pseudowords
