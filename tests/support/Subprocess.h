// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Running a built program as its user would, and seeing what it left.

#include <sys/types.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace testsupport {

struct Outcome {
  int status = -1;  // exit status; 128 + signal number when a signal ended it
  std::string out, err;
};

struct RunOptions {
  std::string input;                        // standard input
  std::map<std::string, std::string> env;   // added to this process's environment
  std::string cwd;                          // empty: this process's
};

// Runs `program` with `args` and waits for it; output goes through files, so
// neither side blocks on a full pipe.
Outcome Run(const std::string& program, const std::vector<std::string>& args, const RunOptions& options = {});

// Starts it without waiting; standard output and error go to `outFile`/`errFile`.
pid_t Start(const std::string& program, const std::vector<std::string>& args, const std::string& outFile,
            const std::string& errFile, const RunOptions& options = {});
// Waits for a started process: its exit status as Outcome::status says.
int Wait(pid_t pid);

// The processes `parent`'s main thread has started and not yet reaped.
std::set<pid_t> ChildrenOf(pid_t parent);

}  // namespace testsupport
