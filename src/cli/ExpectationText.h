#pragma once
// Shared by the expectation file's reader and its checks: how a key or name
// from the file is quoted in a message.

#include <string>
#include <string_view>

namespace velatrix::cli {

// `text` as a JSON string, cut short when long: "values", "a\"b".
std::string jsonString(std::string_view text);

}  // namespace velatrix::cli
