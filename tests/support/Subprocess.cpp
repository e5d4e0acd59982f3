// SPDX-License-Identifier: GPL-3.0-or-later
#include "Subprocess.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "TempDir.h"

namespace testsupport {

pid_t Start(const std::string& program, const std::vector<std::string>& args, const std::string& outFile,
            const std::string& errFile, const RunOptions& options) {
  TempDir scratch;  // only for the input file; the child has it open before it goes
  const std::string inFile = scratch / "stdin";
  WriteFile(inFile, options.input);
  std::vector<std::string> argvStore{program};
  argvStore.insert(argvStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int in = open(inFile.c_str(), O_RDONLY);
  const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // All three files are opened before fork, so a failure to open one throws here rather than in
  // the child.
  if (in < 0 || out < 0 || err < 0) throw std::runtime_error("cannot open the files of a subprocess");
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // The variables are set only in the child, after fork, so this process's environment is
    // unchanged.
    for (const auto& [k, v] : options.env) setenv(k.c_str(), v.c_str(), 1);
    // Status 126 marks a failed chdir and 127 a failed exec. execv takes `program` as given, with
    // no PATH search.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // The parent closes its copies whether or not fork worked.
  close(in);
  close(out);
  close(err);
  if (pid < 0) throw std::runtime_error("fork failed");
  return pid;
}

// Retries waitpid on EINTR; any other error gives -1. A signal gives 128 plus its number, so
// SIGKILL (9) gives 137.
int Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

Outcome Run(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
  TempDir scratch;
  Outcome o;
  o.status = Wait(Start(program, args, scratch / "out", scratch / "err", options));
  o.out = ReadFile(scratch / "out");
  o.err = ReadFile(scratch / "err");
  return o;
}

std::set<pid_t> ChildrenOf(pid_t parent) {
  // Reads the kernel's space-separated list of children of the main thread's task; if the file is
  // missing, the set is empty.
  std::ifstream in("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
  std::set<pid_t> kids;
  for (pid_t pid = 0; in >> pid;) kids.insert(pid);
  return kids;
}

}  // namespace testsupport
