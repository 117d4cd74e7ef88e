/*
 * Forks a child to run a function, drains its output through two pipes until both close, then
 * reaps it and decodes its wait status.
 */
#include "corvane/bridge/testing/child_process.hpp"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace corvane::testing {

ChildResult RunInChild(const std::function<int()>& body, bool combined) {
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return {};
  std::cout.flush();
  // Text still buffered at the fork would be copied into the child and written a second time.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(combined ? out_pipe[1] : err_pipe[1], STDERR_FILENO);
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    const int rc = body();
    std::cout.flush();
    std::fflush(nullptr);
    // Skips exit handlers and static destructors inherited from the parent, hence the explicit
    // flushes before it.
    _exit(rc);
  }
  // End of file arrives only once every write end is closed, the parent's copies included.
  close(out_pipe[1]);
  close(err_pipe[1]);
  ChildResult result;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.Out, &result.Err};
  int open_count = 2;
  while (open_count > 0 && poll(fds, 2, -1) > 0) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        // poll ignores a negative descriptor, so the other pipe can still be drained.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  result.Exited = WIFEXITED(wstatus);
  result.Status = result.Exited ? WEXITSTATUS(wstatus) : WTERMSIG(wstatus);
  return result;
}

}  // namespace corvane::testing
