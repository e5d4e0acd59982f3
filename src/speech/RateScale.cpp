#include "RateScale.h"

#include <array>
#include <cmath>
#include <utility>

namespace SpeechLib {
namespace {

// Speed of eSpeak NG's Russian voice, relative to 175 wpm, measured on a long
// Russian text: the setting is far from linear, jumps at 450 wpm where the
// engine switches to its own time-stretcher, and stops slowing below ~100 wpm.
constexpr std::array<std::pair<int, double>, 22> kMeasured{{
    {100, 0.616}, {110, 0.666}, {120, 0.725}, {130, 0.772}, {140, 0.826}, {150, 0.876},
    {160, 0.926}, {175, 1.000}, {200, 1.126}, {225, 1.226}, {250, 1.343}, {275, 1.428},
    {300, 1.507}, {325, 1.626}, {350, 1.700}, {375, 1.809}, {400, 1.952}, {425, 2.106},
    {449, 2.261}, {500, 2.716}, {550, 2.992}, {600, 3.273},
}};

}  // namespace

EngineSpeed SpeedForRate(long rate) {
  const double factor = std::pow(3.0, static_cast<double>(rate) / 10.0);
  const auto& slowest = kMeasured.front();
  if (factor <= slowest.second) return {slowest.first, factor / slowest.second};
  for (std::size_t i = 1; i < kMeasured.size(); ++i) {
    const auto [w0, f0] = kMeasured[i - 1];
    const auto [w1, f1] = kMeasured[i];
    if (factor <= f1) {
      const double wpm = w0 + (factor - f0) / (f1 - f0) * (w1 - w0);
      return {static_cast<int>(std::lround(wpm)), 1.0};
    }
  }
  const auto& fastest = kMeasured.back();
  return {fastest.first, factor / fastest.second};
}

}  // namespace SpeechLib
