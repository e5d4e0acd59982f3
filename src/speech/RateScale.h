// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rate scale: rate r speaks at 3^(r/10) times normal speed, done by
// time-stretching whatever the engine speaks.

namespace speech {

inline constexpr int kSlowestRate = -10;
inline constexpr int kFastestRate = 10;

// The speed factor of a rate in kSlowestRate..kFastestRate; exactly 1 for 0.
double SpeedForRate(int rate);

}  // namespace speech
