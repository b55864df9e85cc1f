/*
 * Implements Runtime over an asio thread pool kept behind the Pool struct, so asio stays out of
 * the header. spawn posts to that pool, spawn_after arms a timer on it, and abandon or destruction
 * stop it.
 */
#include "common/runtime.h"

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>
#include <exception>
#include <thread>

namespace velmarune {

struct Runtime::Pool {
  explicit Pool(std::size_t threads) : pool(threads) {}
  asio::thread_pool pool;
};

Runtime::Runtime(std::unique_ptr<Pool> pool) : pool_(std::move(pool)) {}

Runtime::~Runtime() {
  // A pool whose workers may still be busy with abandoned tasks is left to the process exit
  // rather than joined.
  if (pool_) {
    pool_->pool.stop();
    (void)pool_.release();
  }
}

Result<std::unique_ptr<Runtime>> Runtime::create() {
  try {
    const unsigned processors = std::thread::hardware_concurrency();
    // hardware_concurrency may report 0 when unknown; one thread is used then.
    auto pool = std::make_unique<Pool>(processors == 0 ? 1 : processors);
    return std::unique_ptr<Runtime>(new Runtime(std::move(pool)));
  } catch (const std::exception& failure) {
    // Thread start failures arrive as exceptions and become an Error with their text.
    return Error(failure.what());
  }
}

void Runtime::spawn(std::function<void()> task) { asio::post(pool_->pool, std::move(task)); }

void Runtime::spawn_after(std::chrono::milliseconds delay, std::function<void()> task) {
  // The handler holds the shared timer, keeping it alive until the wait ends; a stopped pool's
  // wait does not run the task.
  auto timer = std::make_shared<asio::steady_timer>(pool_->pool, delay);
  timer->async_wait([timer, task = std::move(task)](const std::error_code& cancelled) {
    if (!cancelled) task();
  });
}

void Runtime::abandon() { pool_->pool.stop(); }

}  // namespace velmarune
