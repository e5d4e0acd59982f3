// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Checking that a call fails the way a user is told: with the program's own
// error, blaming the input or the world, and naming what went wrong.

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <initializer_list>
#include <string>

#include "Error.h"

namespace testsupport {

// Use as EXPECT_TRUE(ThrowsErrorNaming(...)) so a failure points at the
// caller; it is a plain bool too, for a forked child that reports by exit code.
inline ::testing::AssertionResult ThrowsErrorNaming(const std::function<void()>& call, kelvora::Fault fault,
                                                    std::initializer_list<std::string> needles) {
  try {
    call();
  } catch (const kelvora::Error& e) {
    const std::string message = e.what();
    if (e.fault() != fault)
      return ::testing::AssertionFailure()
             << "blames the " << (e.fault() == kelvora::Fault::Input ? "input" : "world") << ": " << message;
    for (const std::string& needle : needles)
      if (message.find(needle) == std::string::npos)
        return ::testing::AssertionFailure() << "does not name " << needle << ": " << message;
    return ::testing::AssertionSuccess() << message;
  } catch (const std::exception& e) {
    return ::testing::AssertionFailure() << "threw something other than kelvora::Error: " << e.what();
  } catch (...) {
    return ::testing::AssertionFailure() << "threw something that is not an exception";
  }
  return ::testing::AssertionFailure() << "did not fail";
}

}  // namespace testsupport
