#include "serve/stop_signal.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

namespace vorn::serve {

namespace {

sigset_t stop_set() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

[[noreturn]] void die_of(int sig) {
  ::signal(sig, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  ::raise(sig);
  std::_Exit(128 + sig);  // not reached: the default action ends the process
}

}  // namespace

StopSignal::StopSignal() {
  const sigset_t set = stop_set();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // Detached: it lives as long as the process, waiting in the kernel.
  std::thread(watch, state_).detach();
}

StopSignal::~StopSignal() {
  std::lock_guard lock(state_->mu);
  state_->armed = false;
  state_->stop = nullptr;
}

void StopSignal::on_stop(std::function<void()> stop) {
  std::unique_lock lock(state_->mu);
  state_->stop = stop;
  const bool late = state_->received.load() != 0;
  lock.unlock();
  // A signal that came before there was anything to stop stops it now.
  if (late && stop) stop();
}

void StopSignal::watch(std::shared_ptr<State> state) {
  const sigset_t set = stop_set();
  int sig = 0;
  while (::sigwait(&set, &sig) != 0) {
  }
  {
    // Called under the lock: once `on_stop` has replaced it, it is never
    // called again, so it may refer to what its setter owns.
    std::lock_guard lock(state->mu);
    if (!state->armed) die_of(sig);
    state->received = sig;
    if (state->stop) state->stop();
  }
  // A second signal ends the process at once.
  while (::sigwait(&set, &sig) != 0) {
  }
  die_of(sig);
}

void StopSignal::end_process() const { die_of(state_->received.load()); }

}  // namespace vorn::serve
