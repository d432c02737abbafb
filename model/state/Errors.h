#pragma once

#include <stdexcept>

namespace arvel {

// The run-time error the station classes raise; 9 is "subscript out of range".
class RunTimeError : public std::runtime_error {
public:
    explicit RunTimeError(int number)
        : std::runtime_error("run-time error " + std::to_string(number)), number_(number)
    {
    }
    int number() const noexcept { return number_; }

private:
    int number_;
};

inline constexpr int kSubscriptOutOfRange = 9;

[[noreturn]] inline void raiseSubscriptOutOfRange()
{
    throw RunTimeError(kSubscriptOutOfRange);
}

// Runs one statement of a region that ignores errors statement by statement:
// a failing step is abandoned and the caller goes on with its next step.
template <typename Step> void ignoreFailure(Step &&step) noexcept
{
    try {
        step();
    } catch (...) {
    }
}

} // namespace arvel
