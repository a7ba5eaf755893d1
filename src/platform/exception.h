// The exception every layer raises: it carries the exact user-visible message.
#pragma once

#include <exception>
#include <string>

namespace tarvik {

// Base of all failures of the system; the message is what the user sees.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const noexcept { return message_; }

private:
    std::string message_;
};

// A class mismatch where an operand or element must be of a given class.
class EInvalidCast : public Exception {
public:
    EInvalidCast() : Exception("Invalid class typecast") {}
};

// An internal limit was hit (stack depth, nesting, allocation).
class EOutOfResources : public Exception {
public:
    using Exception::Exception;
};

}  // namespace tarvik
