// SPDX-License-Identifier: GPL-3.0-or-later
#include "Dawg.h"

#include <algorithm>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <unordered_map>

namespace pseudowords {

// An empty automaton of one state: first_ {0, 0} gives the root an empty range of edges and final_
// {0} makes it non-final, so Contains is false for every string, the empty one too.
Dawg::Dawg() : first_{0, 0}, final_{0} {}

namespace {

// Daciuk's construction from sorted input: the trie is built along the
// latest string only, and each finished branch is replaced by an equal
// state already registered, so only the minimal automaton stays.
class Builder {
 public:
  // State 0 is the root and is never merged away. path_ starts as {0}, so path_[d] is the state
  // reached after d bytes of the latest string.
  Builder() { states_.emplace_back(); }

  void Add(std::string_view s) {
    // std::string compares its bytes as unsigned char.
    if (any_ && !(std::string_view(last_) < s)) throw std::invalid_argument("strings not sorted or repeated");
    // The length of the prefix shared with the previous string. Every state of the previous string
    // deeper than this can no longer gain edges, because all later strings are greater and leave
    // that path at or before this depth. For example, after "cat" comes "cow": common is 1, so the
    // states after "ca" and "cat" are minimized.
    std::size_t common = 0;
    while (common < s.size() && common < last_.size() && s[common] == last_[common]) ++common;
    Minimize(common);
    // Drops the minimized states from the path. path_[common] stays, and the new branch hangs from
    // it.
    path_.resize(common + 1);
    for (std::size_t i = common; i < s.size(); ++i) {
      const std::uint32_t fresh = NewState();
      // Input is sorted, so this byte is greater than any edge path_[i] already has. Each state's
      // labels therefore stay ascending, which the binary search in Next depends on.
      states_[path_[i]].edges.emplace_back(static_cast<std::uint8_t>(s[i]), fresh);
      path_.push_back(fresh);
    }
    // The strictly-ascending check means this state was just created, unless s is empty, in which
    // case the root becomes final.
    states_[path_[s.size()]].final = true;
    last_.assign(s);
    any_ = true;
  }

  void Finish(std::vector<std::uint32_t>& first, std::vector<std::uint8_t>& labels,
              std::vector<std::uint32_t>& targets, std::vector<std::uint8_t>& finals) {
    // Registers every remaining state of the last string except the root, which has no parent to
    // redirect.
    Minimize(0);
    // Number the states reachable from the root, root first.
    std::vector<std::uint32_t> number(states_.size(), Dawg::kNone), order{0};
    number[0] = 0;
    for (std::size_t k = 0; k < order.size(); ++k)
      for (const auto& [label, target] : states_[order[k]].edges)
        if (number[target] == Dawg::kNone) {
          number[target] = static_cast<std::uint32_t>(order.size());
          order.push_back(target);
        }
    // Compressed layout: the edges of the k-th numbered state occupy [first[k], first[k+1]) in
    // labels and targets. first ends with one more entry than there are states.
    first.assign(1, 0);
    for (const std::uint32_t s : order) {
      for (const auto& [label, target] : states_[s].edges) {
        labels.push_back(label);
        targets.push_back(number[target]);
      }
      first.push_back(static_cast<std::uint32_t>(labels.size()));
      finals.push_back(states_[s].final ? 1 : 0);
    }
  }

 private:
  struct State {
    std::vector<std::pair<std::uint8_t, std::uint32_t>> edges;
    bool final = false;
  };

  // Reuses a slot freed by Minimize and clears its old edges, so merged-away states do not make
  // states_ grow.
  std::uint32_t NewState() {
    if (!free_.empty()) {
      const std::uint32_t s = free_.back();
      free_.pop_back();
      states_[s] = State{};
      return s;
    }
    states_.emplace_back();
    return static_cast<std::uint32_t>(states_.size() - 1);
  }

  // A key that is equal exactly when two states have the same finality and the same labelled edges
  // to the same targets. Children are registered before their parents, so target ids are already
  // canonical. The raw target bytes are only compared in memory, never stored.
  std::string Signature(const State& s) const {
    std::string key(1, s.final ? '\1' : '\0');
    for (const auto& [label, target] : s.edges) {
      key += static_cast<char>(label);
      key.append(reinterpret_cast<const char*>(&target), sizeof target);
    }
    return key;
  }

  // Registers, or replaces by their registered twins, the states of the
  // last string below depth `down`.
  void Minimize(std::size_t down) {
    // Works from the deepest state upward, so a parent's signature is computed only after its
    // child's edge has been redirected to the registered twin.
    for (std::size_t i = path_.size() - 1; i > down; --i) {
      const std::uint32_t child = path_[i];
      const auto [it, inserted] = register_.try_emplace(Signature(states_[child]), child);
      if (!inserted) {
        // The child lies on the latest path, so it is always the target of its parent's last edge.
        states_[path_[i - 1]].edges.back().second = it->second;
        free_.push_back(child);
      }
    }
  }

  std::vector<State> states_;
  std::vector<std::uint32_t> free_;
  std::unordered_map<std::string, std::uint32_t> register_;
  std::vector<std::uint32_t> path_{0};
  std::string last_;
  bool any_ = false;
};

}  // namespace

// Add throws std::invalid_argument on unsorted or repeated input before the Dawg is filled. Finish
// appends to the cleared arrays.
Dawg Dawg::Build(const std::vector<std::string>& sorted) {
  Builder b;
  for (const std::string& s : sorted) b.Add(s);
  Dawg d;
  d.first_.clear();
  d.final_.clear();
  b.Finish(d.first_, d.labels_, d.targets_, d.final_);
  return d;
}

std::uint32_t Dawg::Next(std::uint32_t state, std::uint8_t label) const {
  const auto labels = Labels(state);
  // Labels are ascending per state, so a binary search finds the edge. Its index also selects the
  // target.
  const auto it = std::lower_bound(labels.begin(), labels.end(), label);
  if (it == labels.end() || *it != label) return kNone;
  return Targets(state)[static_cast<std::size_t>(it - labels.begin())];
}

// An empty path returns the root. The first missing edge stops the walk with kNone.
std::uint32_t Dawg::Walk(std::string_view path) const {
  std::uint32_t s = Root();
  for (const char c : path) {
    s = Next(s, static_cast<std::uint8_t>(c));
    if (s == kNone) return kNone;
  }
  return s;
}

bool Dawg::Contains(std::string_view s) const {
  const std::uint32_t state = Walk(s);
  return state != kNone && IsFinal(state);
}

namespace {

template <typename T>
void WriteArray(std::ostream& out, const std::vector<T>& v) {
  // Each array is written as a 64-bit element count followed by the raw elements, in this
  // machine's byte order.
  const std::uint64_t n = v.size();
  out.write(reinterpret_cast<const char*>(&n), sizeof n);
  out.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(n * sizeof(T)));
}

template <typename T>
std::vector<T> ReadArray(std::istream& in) {
  std::uint64_t n = 0;
  // A count above 2^32 is refused before the vector is allocated, and so is a stream that ends
  // before the count.
  if (!in.read(reinterpret_cast<char*>(&n), sizeof n) || n > (std::uint64_t{1} << 32))
    throw std::runtime_error("truncated automaton");
  std::vector<T> v(static_cast<std::size_t>(n));
  if (!in.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(n * sizeof(T))))
    throw std::runtime_error("truncated automaton");
  return v;
}

}  // namespace

// The order of the arrays must match Read.
void Dawg::Write(std::ostream& out) const {
  WriteArray(out, first_);
  WriteArray(out, labels_);
  WriteArray(out, targets_);
  WriteArray(out, final_);
}

Dawg Dawg::Read(std::istream& in) {
  Dawg d;
  d.first_ = ReadArray<std::uint32_t>(in);
  d.labels_ = ReadArray<std::uint8_t>(in);
  d.targets_ = ReadArray<std::uint32_t>(in);
  d.final_ = ReadArray<std::uint8_t>(in);
  // These checks keep every later access in range: at least one state, so Root() exists; states +
  // 1 offsets; paired labels and targets; a last offset equal to the edge count; non-decreasing
  // offsets; and every target naming an existing state.
  const std::size_t states = d.final_.size();
  if (states == 0 || d.first_.size() != states + 1 || d.labels_.size() != d.targets_.size() ||
      d.first_.back() != d.labels_.size())
    throw std::runtime_error("inconsistent automaton");
  for (std::size_t s = 0; s < states; ++s)
    if (d.first_[s] > d.first_[s + 1]) throw std::runtime_error("inconsistent automaton");
  for (const std::uint32_t t : d.targets_)
    if (t >= states) throw std::runtime_error("inconsistent automaton");
  return d;
}

}  // namespace pseudowords
