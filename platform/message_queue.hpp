// SPDX-License-Identifier: MIT
// The posted-message queue of the layer's one thread: first in, first out,
// never longer than MESSAGE_QUEUE_LIMIT but for a small reserve. When it is
// full a new message makes room by pushing out an older one that loses
// nothing the user cannot repeat: a pointer move (the next move carries the
// position on) or a key's auto-repeat. When none is left, a key or button
// release pushes out the oldest press or application message; a close,
// destroy or quit request and the focus loss take one of RESERVED_PLACES
// places beyond the limit. Releases and those requests are never pushed out.
// Moves and repeats waiting at the back also merge with a new one of their
// kind. Every operation is constant time except the searches a caller makes
// itself. Builds on the Win32 message record only; the message part
// (messages.cpp) owns the one instance.
#pragma once

#include <cstddef>
#include <list>
#include <string>

#include "platform/win32_types.hpp"

namespace platform::detail {

// Win32 refuses posts beyond 10000 messages per queue; ours holds as many.
inline constexpr std::size_t MESSAGE_QUEUE_LIMIT = 10000;
// Places beyond the limit kept for the requests that end a run or take the
// keyboard away (close, destroy, quit, focus loss).
inline constexpr std::size_t RESERVED_PLACES = 16;

class MessageQueue {
 public:
  // How a message may be treated when the queue is full.
  enum class Worth {
    replaceable,  // a pointer move or an auto-repeat: the oldest goes first
    ordinary,  // a press, a character, an application's own message
    vital,  // a release, close, destroy, quit or focus loss: never pushed out
  };
  static Worth worth_of(const MSG& msg);
  // Close, destroy, quit and focus loss: these may use the reserved places.
  static bool reserved(const MSG& msg);

  // Appends (or, for push_front, puts first) a message, making room if the
  // queue is full. False when there was no room: a replaceable or ordinary
  // message finds none when nothing replaceable is queued; a release finds
  // none only when nothing but releases and reserved requests is queued; a
  // reserved request only when the reserve is used up as well.
  bool push_back(const MSG& msg);
  bool push_front(const MSG& msg);

  // Merging at the back: the newest pointer move, and the newest auto-repeat,
  // among the replaceable messages that end the queue (null when there is
  // none). A new move or repeat may be folded into these: nothing but moves
  // and repeats lie behind them.
  MSG* trailing_move();
  MSG* trailing_repeat();

  struct Entry;
  using Items = std::list<Entry>;
  using iterator = Items::iterator;
  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  iterator erase(iterator it);
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }

 private:
  bool make_room(const MSG& msg, Worth incoming);
  void forget_trailing(iterator it);

  Items items_;
  // The replaceable and the ordinary entries, each oldest first.
  std::list<iterator> replaceable_, ordinary_;
  iterator trailing_move_ = items_.end(), trailing_repeat_ = items_.end();
};

struct MessageQueue::Entry {
  MSG msg;
  Worth worth;
  std::list<iterator>::iterator listed;  // in replaceable_ or ordinary_; unused when vital
  // A key-down's characters as the keyboard layout typed them (Windows-1252
  // bytes), for TranslateMessage; empty when the driver gave none.
  std::string typed;
};

}  // namespace platform::detail
