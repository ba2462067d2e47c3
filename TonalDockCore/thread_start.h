#pragma once

#include <exception>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace tonaldock {

// The system refused another thread: too many run already, for the process or its user, or
// no address space is left for the new one's stack. Carries the German message.
class ThreadStartError : public std::exception {
 public:
  explicit ThreadStartError(int errnoValue);

  int errnoValue() const { return errno_; }
  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  int errno_;
  std::string message_;
};

namespace detail {
// Throws as a thread's constructor does when the system refuses, once refuseThreadStartsAfter()
// has used up what it allowed.
void checkThreadStartAllowed();
}  // namespace detail

// A thread started as the constructor of `Thread` (std::thread or std::jthread) starts it;
// a refusal of the system comes as ThreadStartError. Whoever starts several threads must, when
// one is refused, stop and join those already running before the error leaves the scope that
// holds them: a joinable std::thread destroyed on the way out ends the process.
template <class Thread = std::thread, class... Args>
Thread startThread(Args&&... args) {
  try {
    detail::checkThreadStartAllowed();
    return Thread(std::forward<Args>(args)...);
  } catch (const std::system_error& error) {
    throw ThreadStartError(error.code().value());
  }
}

// For tests: the next `allowed` thread starts through startThread() succeed and every one
// after them is refused as the system refuses it (EAGAIN), from whichever thread it comes. A
// negative count allows all again.
void refuseThreadStartsAfter(int allowed);

}  // namespace tonaldock
