#pragma once

// Reading the numbers of the offline tools' command lines. A value that is malformed or out
// of range goes to the tool's own `fail`, which prints its usage and ends the program, so
// every tool words these refusals alike.

#include <cmath>
#include <cstdint>
#include <exception>
#include <string>

namespace korvane::tools {

using UsageFailure = void (*)(const std::string& message);

inline double parse_real(const std::string& text,
                         const std::string& flag,
                         double low,
                         double high,
                         UsageFailure fail) {
    std::size_t used = 0;
    double value = 0;
    try {
        value = std::stod(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || !(value >= low && value <= high))
        fail(flag + " takes a number from " + std::to_string(low) + " to " + std::to_string(high)
             + ", not '" + text + "'");
    return value;
}

inline std::int64_t parse_count(const std::string& text,
                                const std::string& flag,
                                std::int64_t low,
                                std::int64_t high,
                                UsageFailure fail) {
    const double value = parse_real(text, flag, double(low), double(high), fail);
    if (value != std::floor(value))
        fail(flag + " takes a whole number, not '" + text + "'");
    return std::int64_t(value);
}

}  // namespace korvane::tools
