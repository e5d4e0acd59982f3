// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// glibc's rand() and random() sequence, without glibc's lock. eSpeak NG takes
// the noise of every other sample from rand(), and glibc guards the one
// state of a process with a lock on every call: about a tenth of the
// engine's time. The program's own rand() (Espeak.cpp) keeps this state per
// thread instead. The numbers and their order are glibc's own, so a process
// forked to write files (which speaks on the thread that forked it) makes the
// very samples it made before; a thread started to speak now begins the
// sequence afresh, where glibc's one sequence ran on from the last text.

#include <array>
#include <cstdint>

namespace engines {

// glibc's default generator: additive feedback over 31 words, taps 3 apart,
// seeded by a Lehmer generator and run 310 steps before its first number.
class GlibcRandom {
 public:
  constexpr explicit GlibcRandom(unsigned seed = 1) { Seed(seed); }

  // As srand(seed): 0 seeds as 1.
  constexpr void Seed(unsigned seed) {
    auto word = static_cast<std::int32_t>(seed == 0 ? 1 : seed);
    table_[0] = word;
    for (std::size_t i = 1; i < table_.size(); ++i) {
      // 16807 * word mod (2^31 - 1), without overflow (Schrage).
      const std::int32_t hi = word / 127773, lo = word % 127773;
      word = 16807 * lo - 2836 * hi;
      if (word < 0) word += 2147483647;
      table_[i] = word;
    }
    front_ = 3;
    rear_ = 0;
    for (int i = 0; i < 310; ++i) Next();
  }

  // The next number in [0, 2^31).
  constexpr std::int32_t Next() {
    const std::uint32_t sum = static_cast<std::uint32_t>(table_[front_]) + static_cast<std::uint32_t>(table_[rear_]);
    table_[front_] = static_cast<std::int32_t>(sum);
    if (++front_ == table_.size()) front_ = 0;
    if (++rear_ == table_.size()) rear_ = 0;
    return static_cast<std::int32_t>(sum >> 1);
  }

 private:
  std::array<std::int32_t, 31> table_{};
  std::size_t front_ = 3, rear_ = 0;
};

}  // namespace engines
