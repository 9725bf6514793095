// Base64 (RFC 4648, with padding): how the protocol carries a picture inside JSON.
#pragma once
#include <string>
#include <string_view>

namespace sim::mcp {

std::string base64(std::string_view bytes);

}  // namespace sim::mcp
