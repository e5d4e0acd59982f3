// SPDX-License-Identifier: GPL-3.0-or-later
#include "RateScale.h"

#include <cmath>

namespace speech {

double SpeedForRate(int rate) { return std::pow(3.0, static_cast<double>(rate) / 10.0); }

}  // namespace speech
