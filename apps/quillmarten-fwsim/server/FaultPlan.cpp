/*
 * Turns one --fault item, a name with an optional "=value", into settings on a FaultPlan, or into
 * an error text. Numeric faults get their own range checks, "token" and "stray-prompt" work both
 * bare and with a value, and every other known name is a plain flag that takes no value. Items are
 * applied one by one into the same plan, so a later value replaces an earlier one, while a flag
 * can only be switched on.
 */
#include "server/FaultPlan.h"

#include <charconv>

#include "support/Numbers.h"

namespace qm::fwsim {
namespace {

std::optional<double> ParseSeconds(std::string_view text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number; "1.5s" stops at 's' and is refused, as is any value below 0
    // or above 86400.
    if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > 86400) return std::nullopt;
    return value;
}

}  // namespace

std::string_view FaultNamesHelp()
{
    return "read-only, drop-after-bytes=K, silent-after-command=N, trickle, refuse-for=T, stray-prompt[=T], "
           "tricky-banner, nul-bytes, echo-password, endless-listing, escape-texts, access-banner, auto-backup, token[=CODE], ha, "
           "auto-enable, enable-username, no-ipv6";
}

std::optional<std::string> ApplyFault(std::string_view item, FaultPlan& plan)
{
    // Only the first '=' splits, so "token=a=b" gives the code "a=b"; with no '=' the name is the
    // whole item.
    const std::size_t equals = item.find('=');
    const std::string_view name = item.substr(0, equals);
    const bool hasValue = equals != std::string_view::npos;
    const std::string_view value = hasValue ? item.substr(equals + 1) : std::string_view();
    const auto needNoValue = [&]() -> std::optional<std::string> {
        if (hasValue) return "fault " + std::string(name) + " takes no value";
        return std::nullopt;
    };
    // Names the whole item, value included, so "refuse-for=x" is quoted exactly as it was given.
    const auto bad = [&]() { return "fault " + std::string(item) + ": bad or missing value"; };

    if (name == "drop-after-bytes") {
        // A missing value reaches ParseInt64 as an empty view; bytes start at 1, because 0 means
        // the fault is off.
        const auto bytes = ParseInt64(value, 1, INT64_MAX);
        if (!bytes) return bad();
        plan.dropAfterBytes = static_cast<std::uint64_t>(*bytes);
        return std::nullopt;
    }
    if (name == "silent-after-command") {
        const auto count = ParseInt64(value, 1, 1000000);
        if (!count) return bad();
        plan.silentAfterCommand = static_cast<int>(*count);
        return std::nullopt;
    }
    if (name == "refuse-for") {
        const auto seconds = ParseSeconds(value);
        if (!seconds) return bad();
        plan.refuseForSeconds = *seconds;
        return std::nullopt;
    }
    // A bare "token" skips this branch and is handled by the flag table, which accepts any code;
    // "token=" is refused.
    if (name == "token" && hasValue) {
        if (value.empty()) return bad();
        plan.token = true;
        plan.tokenCode = std::string(value);
        return std::nullopt;
    }
    if (name == "stray-prompt") {
        if (!hasValue) {
            plan.strayPromptSeconds = kDefaultStrayPromptSeconds;
            return std::nullopt;
        }
        const auto seconds = ParseSeconds(value);
        // Unlike refuse-for, 0 is refused here, since 0 turns the stray prompt off.
        if (!seconds || *seconds <= 0) return bad();
        plan.strayPromptSeconds = *seconds;
        return std::nullopt;
    }
    // Pairs each value-less name with the FaultPlan member it sets, so a single loop handles them
    // all.
    struct Flag {
        std::string_view name;
        bool FaultPlan::*member;
    };
    static constexpr Flag kFlags[] = {
        {"read-only", &FaultPlan::readOnly},         {"trickle", &FaultPlan::trickle},
        {"tricky-banner", &FaultPlan::trickyBanner}, {"nul-bytes", &FaultPlan::nulBytes},
        {"echo-password", &FaultPlan::echoPassword}, {"endless-listing", &FaultPlan::endlessListing},
        {"escape-texts", &FaultPlan::escapeTexts},
        {"access-banner", &FaultPlan::accessBanner}, {"auto-backup", &FaultPlan::autoBackup},
        {"token", &FaultPlan::token},                {"ha", &FaultPlan::haActiveActive},
        {"auto-enable", &FaultPlan::autoEnable},     {"enable-username", &FaultPlan::enableAsksUsername},
        {"no-ipv6", &FaultPlan::noIPv6},
    };
    for (const Flag& flag : kFlags) {
        if (name != flag.name) continue;
        // "trickle=1" is refused rather than having its value ignored.
        if (auto error = needNoValue()) return error;
        plan.*flag.member = true;
        return std::nullopt;
    }
    // The error lists every known name, so a mistyped name can be corrected from the message.
    return "unknown fault '" + std::string(name) + "' (known: " + std::string(FaultNamesHelp()) + ")";
}

}  // namespace qm::fwsim
