// The process's asynchronous run time: a pool of worker threads (one per logical processor)
// with timers, on which background tasks are spawned detached. The main thread never runs on
// the pool; it only spawns. `spawn` and `spawn_after` are safe from any thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "common/result.h"

namespace velmarune {

class Runtime {
 public:
  // Builds the worker pool; fails when its threads cannot be started.
  static Result<std::unique_ptr<Runtime>> create();
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Runs `task` on a worker thread; nobody waits for it.
  void spawn(std::function<void()> task);
  // Runs `task` on a worker thread once `delay` has passed (unless the run time stopped).
  void spawn_after(std::chrono::milliseconds delay, std::function<void()> task);
  // Stops handing out work. Tasks already running are not waited for; the process is expected
  // to end right after this.
  void abandon();

 private:
  struct Pool;
  explicit Runtime(std::unique_ptr<Pool> pool);
  std::unique_ptr<Pool> pool_;
};

}  // namespace velmarune
