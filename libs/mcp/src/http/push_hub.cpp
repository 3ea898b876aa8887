// Push hub ring, wake-up primitive and the event stream fed from them.
#include "mcp/push_hub.hpp"

#include <algorithm>
#include <atomic>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace mcp {

namespace asio = boost::asio;

struct PushWaiter::State {
  explicit State(asio::any_io_executor ex) : timer(std::move(ex)) {}
  asio::steady_timer timer;  // touched only on its executor
  std::atomic<bool> fired{false};
};

PushWaiter::PushWaiter(asio::any_io_executor ex) : state_(std::make_shared<State>(std::move(ex))) {}

void PushWaiter::reset() { state_->fired.store(false, std::memory_order_release); }

void PushWaiter::fire() {
  state_->fired.store(true, std::memory_order_release);
  // The timer belongs to the waiter's executor: cancel it there. A cancel
  // that lands when no wait is pending does nothing; `wait` looks at the
  // flag first, so a wake-up that comes before the wait is not lost.
  asio::post(state_->timer.get_executor(), [s = state_] { s->timer.cancel(); });
}

asio::awaitable<bool> PushWaiter::wait(std::chrono::steady_clock::duration timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (state_->fired.load(std::memory_order_acquire)) co_return true;
    state_->timer.expires_at(deadline);
    auto [ec] = co_await state_->timer.async_wait(asio::as_tuple(asio::use_awaitable));
    if (state_->fired.load(std::memory_order_acquire)) co_return true;
    // A cancel left over from an earlier wake-up: keep waiting.
    if (ec != asio::error::operation_aborted) co_return false;
  }
}

std::uint64_t PushHub::push(std::string data) {
  std::uint64_t id;
  {
    std::lock_guard lock(mu_);
    id = next_id_++;
    ring_.push_back(PushEvent{id, std::move(data)});
    while (ring_.size() > kRingCapacity) ring_.pop_front();
  }
  wake_all();
  return id;
}

std::vector<PushEvent> PushHub::replay_after(std::uint64_t last_id) const {
  std::lock_guard lock(mu_);
  auto first = std::find_if(ring_.begin(), ring_.end(),
                            [&](const PushEvent& e) { return e.id > last_id; });
  return std::vector<PushEvent>(first, ring_.end());
}

bool PushHub::attach_stream() {
  std::lock_guard lock(mu_);
  if (attached_) return false;
  attached_ = true;
  return true;
}

void PushHub::detach_stream() {
  std::lock_guard lock(mu_);
  attached_ = false;
}

bool PushHub::attached() const {
  std::lock_guard lock(mu_);
  return attached_;
}

void PushHub::close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  wake_all();
}

bool PushHub::closed() const {
  std::lock_guard lock(mu_);
  return closed_;
}

void PushHub::add_waiter(const std::shared_ptr<PushWaiter>& w) {
  std::lock_guard lock(waiters_mu_);
  if (std::find(waiters_.begin(), waiters_.end(), w) == waiters_.end()) waiters_.push_back(w);
}

void PushHub::remove_waiter(const std::shared_ptr<PushWaiter>& w) {
  std::lock_guard lock(waiters_mu_);
  std::erase(waiters_, w);
}

void PushHub::wake_all() {
  std::vector<std::shared_ptr<PushWaiter>> woken;
  {
    std::lock_guard lock(waiters_mu_);
    woken.swap(waiters_);
  }
  for (auto& w : woken) w->fire();
}

std::string format_push_events(const std::vector<PushEvent>& events) {
  std::string out;
  for (const auto& e : events) {
    out += "id: ";
    out += std::to_string(e.id);
    out += "\ndata: ";
    out += e.data;
    out += "\n\n";
  }
  return out;
}

EventStream::EventStream(asio::any_io_executor ex, StreamGuard guard, std::uint64_t last_id,
                         std::chrono::steady_clock::duration keep_alive)
    : guard_(std::move(guard)),
      last_id_(last_id),
      keep_alive_(keep_alive),
      waiter_(std::make_shared<PushWaiter>(std::move(ex))) {}

EventStream::~EventStream() { guard_.hub().remove_waiter(waiter_); }

asio::awaitable<std::optional<std::string>> EventStream::next() {
  PushHub& hub = guard_.hub();
  for (;;) {
    if (stopped_) co_return std::nullopt;
    // Register before reading the ring, so a push between the read and the
    // wait still wakes this step.
    waiter_->reset();
    hub.add_waiter(waiter_);
    auto events = hub.replay_after(last_id_);
    if (!events.empty()) {
      last_id_ = events.back().id;
      co_return format_push_events(events);
    }
    if (hub.closed()) co_return std::nullopt;
    const bool woken = co_await waiter_->wait(keep_alive_);
    if (stopped_) co_return std::nullopt;
    if (!woken) co_return std::string(": keep-alive\n\n");
  }
}

void EventStream::stop() {
  stopped_ = true;
  waiter_->fire();
}

}  // namespace mcp
