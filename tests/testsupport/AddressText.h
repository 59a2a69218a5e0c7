/*
 * Converts between test text and IpAddress values, with a bad address becoming a test failure
 * rather than an exception.
 */
#pragma once
// Addresses as tests write them: "10.0.0.1", "2001:db8::5", "..." for several, "" for none.

#include "session/IpAddress.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace qm::testing {

inline IpAddress IpOf(std::string_view text)
{
    if (text.empty()) return {};
    if (text == "...") return IpAddress::Several();
    const std::optional<IpAddress> address = ParseIpAddress(text);
    // A bad address marks the test failed but lets it go on, with an empty address in its place.
    if (!address) ADD_FAILURE() << "not an address: " << text;
    return address.value_or(IpAddress{});
}

inline std::string TextOf(const IpAddress& address)
{
    return std::string(FormatAddress(address).View());
}

}  // namespace qm::testing
