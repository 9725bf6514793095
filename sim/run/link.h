// Share links: the page's address with a script packed into its fragment,
//   https://HOST/PATH/#s=DATA&play=1&speed=X&embed=1
// where DATA is the script's UTF-8 text compressed as raw deflate and written in
// base64url without padding. The other fields are the page's; a run takes the script.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace sim {

// The most a link's script may inflate to: a short link must not fill the memory.
constexpr std::size_t kMaxLinkScript = std::size_t{1} << 20;

// The bytes of base64url `text` (RFC 4648's URL alphabet; '=' padding allowed at the
// end); false with the offending character and where it is.
bool decode_base64url(std::string_view text, std::string* bytes, std::string* why);

// The script of `link`: a whole address, its fragment (with or without the '#'), or
// the fragment's fields alone. False with a one-line reason.
bool script_from_link(std::string_view link, std::string* script, std::string* why);

}  // namespace sim
