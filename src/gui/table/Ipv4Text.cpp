#include "gui/table/Ipv4Text.h"

#include "session/IpAddress.h"

#include <arpa/inet.h>

#include <string>

namespace qm::gui {

bool IsIpv4Address(std::string_view text)
{
    // inet_pton accepts only the four-part dotted decimal form, unlike inet_addr.
    if (text.empty() || text.size() > 15) return false;
    const std::string terminated(text);
    in_addr address{};
    return ::inet_pton(AF_INET, terminated.c_str(), &address) == 1;
}

bool IsIpAddressText(std::string_view text)
{
    return ParseIpAddress(text).has_value();
}

}  // namespace qm::gui
