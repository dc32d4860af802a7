// SPDX-License-Identifier: MIT
// The bounded posted-message queue (see message_queue.hpp). Each entry knows
// its place in the list of its worth, so pushing one out, taking one from
// anywhere and finding the oldest replaceable or newest ordinary entry all
// take constant time, however long a flood of input lasts.
#include "platform/message_queue.hpp"

namespace platform::detail {

namespace {

bool auto_repeat(const MSG& msg) { return (static_cast<std::uint32_t>(msg.lParam) & (1u << 30)) != 0; }

bool key_down(UINT message) {
  return message == WM_KEYDOWN || message == WM_SYSKEYDOWN || message == WM_CHAR || message == WM_SYSCHAR;
}

}  // namespace

MessageQueue::Worth MessageQueue::worth_of(const MSG& msg) {
  switch (msg.message) {
    case WM_MOUSEMOVE: return Worth::replaceable;
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_CLOSE:
    case WM_DESTROY:
    case WM_QUIT:
    case WM_KILLFOCUS:
      // Lost, a key or button would stay down for good, or the program could
      // not be ended: the user has no way to send any of these again.
      return Worth::vital;
    default:
      // A key held down repeats it again by itself.
      return key_down(msg.message) && auto_repeat(msg) ? Worth::replaceable : Worth::ordinary;
  }
}

bool MessageQueue::reserved(const MSG& msg) {
  return msg.message == WM_CLOSE || msg.message == WM_DESTROY || msg.message == WM_QUIT ||
         msg.message == WM_KILLFOCUS;
}

bool MessageQueue::make_room(const MSG& msg, Worth incoming) {
  if (items_.size() < MESSAGE_QUEUE_LIMIT) return true;
  if (!replaceable_.empty()) {
    // The oldest move or repeat: a later one of its kind stands for it.
    erase(replaceable_.front());
    return true;
  }
  // Whatever fills the queue, the requests that end the run or take the keys
  // away get through: they are few and come once.
  if (reserved(msg) && items_.size() < MESSAGE_QUEUE_LIMIT + RESERVED_PLACES) return true;
  if (incoming == Worth::vital && !ordinary_.empty()) {
    // The oldest press or application message: the newest ones (an Escape
    // just pressed) are the likeliest still to matter.
    erase(ordinary_.front());
    return true;
  }
  return false;
}

bool MessageQueue::push_back(const MSG& msg) {
  const Worth worth = worth_of(msg);
  if (!make_room(msg, worth)) return false;
  const iterator it = items_.insert(items_.end(), Entry{msg, worth, {}, {}});
  if (worth == Worth::replaceable) {
    it->listed = replaceable_.insert(replaceable_.end(), it);
    if (msg.message == WM_MOUSEMOVE)
      trailing_move_ = it;
    else
      trailing_repeat_ = it;
  } else {
    if (worth == Worth::ordinary) it->listed = ordinary_.insert(ordinary_.end(), it);
    // Nothing may merge across a message that is not itself replaceable.
    trailing_move_ = trailing_repeat_ = items_.end();
  }
  return true;
}

bool MessageQueue::push_front(const MSG& msg) {
  const Worth worth = worth_of(msg);
  if (!make_room(msg, worth)) return false;
  const bool was_empty = items_.empty();
  const iterator it = items_.insert(items_.begin(), Entry{msg, worth, {}, {}});
  if (worth == Worth::replaceable) it->listed = replaceable_.insert(replaceable_.begin(), it);
  if (worth == Worth::ordinary) it->listed = ordinary_.insert(ordinary_.begin(), it);
  // Only an entry that is also the last one can start or end the trailing run.
  if (was_empty && worth == Worth::replaceable) {
    if (msg.message == WM_MOUSEMOVE)
      trailing_move_ = it;
    else
      trailing_repeat_ = it;
  }
  return true;
}

MSG* MessageQueue::trailing_move() { return trailing_move_ == items_.end() ? nullptr : &trailing_move_->msg; }

MSG* MessageQueue::trailing_repeat() { return trailing_repeat_ == items_.end() ? nullptr : &trailing_repeat_->msg; }

void MessageQueue::forget_trailing(iterator it) {
  if (it == trailing_move_) trailing_move_ = items_.end();
  if (it == trailing_repeat_) trailing_repeat_ = items_.end();
}

MessageQueue::iterator MessageQueue::erase(iterator it) {
  forget_trailing(it);
  if (it->worth == Worth::replaceable) replaceable_.erase(it->listed);
  if (it->worth == Worth::ordinary) ordinary_.erase(it->listed);
  return items_.erase(it);
}

}  // namespace platform::detail
