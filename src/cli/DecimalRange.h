#pragma once
// CLI11 validator for the command line's integer options.

#include <CLI/CLI.hpp>

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace velatrix::cli {

// An integer option's value: plain decimal digits with an optional sign.
// Leading zeros are allowed and change nothing ("010" is 10); "0x10", "1e3",
// " 5" and "abc" are not numbers. The value is handed on to CLI11 in its
// canonical form, so CLI11's own conversion (which would read "010" as octal)
// never sees anything else. The description matches CLI::Range's, so --help
// reads as before.
class DecimalRange : public CLI::Validator {
public:
    DecimalRange(std::int32_t min, std::int32_t max)
        : CLI::Validator("INT in [" + std::to_string(min) + " - " + std::to_string(max) + "]") {
        func_ = [min, max](std::string& input) {
            std::string_view digits = input;
            if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
                digits.remove_prefix(1);
            }
            if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
                return "Value " + input + " is not a number (decimal digits expected)";
            }
            std::int64_t value = 0;
            const char* first = input.data() + (input.front() == '+' ? 1 : 0);
            const auto [end, ec] = std::from_chars(first, input.data() + input.size(), value, 10);
            if (ec != std::errc{} || end != input.data() + input.size() || value < min || value > max) {
                return "Value " + input + " not in range " + std::to_string(min) + " to " + std::to_string(max);
            }
            input = std::to_string(value);
            return std::string{};
        };
    }
};

}  // namespace velatrix::cli
