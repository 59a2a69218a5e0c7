#include "session/AddressNameResolver.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace qm {
namespace {

using namespace std::chrono_literals;

std::string TextOf(const IpAddress& address)
{
    return std::string(FormatAddress(address).View());
}

// Answers from fixed tables and records every look-up; `during` runs inside each look-up,
// where the resolver must hold no lock.
class FakeLookup final : public ReverseLookup {
public:
    std::string HostByAddr(const IpAddress& address) override { return Answer("HostByAddr", dnsNames, address); }
    std::string NameInfo(const IpAddress& address) override { return Answer("NameInfo", hostNames, address); }

    std::vector<std::string> Calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    void ForgetCalls()
    {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

    std::map<std::string, std::string> dnsNames;   // address text -> name
    std::map<std::string, std::string> hostNames;
    std::function<void(const std::string& address)> during;

private:
    std::string Answer(const char* what, const std::map<std::string, std::string>& names, const IpAddress& address)
    {
        const std::string text = TextOf(address);
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(std::string(what) + " " + text);
        }
        if (during) during(text);
        const auto found = names.find(text);
        return found == names.end() ? std::string() : found->second;
    }

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

class AddressNameResolverTest : public ::testing::Test {
protected:
    AddressNameResolverTest() { Create(65536); }

    void Create(std::size_t limit)
    {
        auto lookup = std::make_unique<FakeLookup>();
        lookup_ = lookup.get();
        AddressNameResolverOptions options;
        options.idleAddressLimit = limit;
        options.pauseBetweenLookups = 0ms;
        options.lockWait = 2s;  // a lock wrongly held shows as a bare address, not a hang
        resolver_ = std::make_unique<AddressNameResolver>(std::move(lookup), options);
    }

    // The first load adds an address; the next one marks it active.
    void LoadTwice(const std::string& address)
    {
        resolver_->AddAddress(address);
        resolver_->AddAddress(address);
    }

    // Runs work on another thread, as the record reader or the display would, and gives
    // up waiting after a generous bound instead of hanging the test run.
    template <typename Work>
    auto FromOtherThread(Work work)
    {
        auto result = std::async(std::launch::async, std::move(work));
        EXPECT_EQ(result.wait_for(60s), std::future_status::ready);
        return result.get();
    }

    FakeLookup* lookup_ = nullptr;
    std::unique_ptr<AddressNameResolver> resolver_;
};

// ---- What GetDNSName shows

TEST_F(AddressNameResolverTest, ShowsParenthesesUntilResolvedAndUnknownTextsUnchanged)
{
    resolver_->AddAddress("10.0.0.1");
    resolver_->AddAddress("...");  // a summarised row's marker is no address
    resolver_->AddAddress("10.0.0.1.5");
    EXPECT_EQ(resolver_->AddressCount(), 1u);

    // Seen once: added, never active, so never looked up.
    resolver_->CovertIPTable();
    EXPECT_TRUE(lookup_->Calls().empty());
    EXPECT_EQ(resolver_->GetDNSName("10.0.0.1"), "(10.0.0.1)");
    EXPECT_EQ(resolver_->GetDNSName("10.0.0.2"), "10.0.0.2");
    EXPECT_EQ(resolver_->GetDNSName("..."), "...");
    EXPECT_EQ(resolver_->GetDNSName(""), "");
}

TEST_F(AddressNameResolverTest, NamingOffShowsEveryAddressBare)
{
    lookup_->hostNames["10.0.0.1"] = "web.example";
    LoadTwice("10.0.0.1");
    resolver_->AddAddress("10.0.0.2");
    resolver_->CovertIPTable();
    ASSERT_EQ(resolver_->GetDNSName("10.0.0.1"), "10.0.0.1 web.example");

    resolver_->SetAddressToName(0);
    EXPECT_EQ(resolver_->GetDNSName("10.0.0.1"), "10.0.0.1");
    EXPECT_EQ(resolver_->GetDNSName("10.0.0.2"), "10.0.0.2");
}

TEST_F(AddressNameResolverTest, LastApplicableNameWinsAndOnlyChosenLookupsRun)
{
    const std::string address = "192.0.2.10";
    const struct Case {
        int bits;
        std::string dnsName;
        std::string hostName;
        std::string firewallName;
        std::string expected;
        std::vector<std::string> calls;
    } cases[] = {
        {1, "dns.example", "host.example", "", "192.0.2.10 dns.example", {"HostByAddr 192.0.2.10"}},
        {2, "dns.example", "host.example", "", "192.0.2.10 host.example", {"NameInfo 192.0.2.10"}},
        {3, "dns.example", "host.example", "", "192.0.2.10 host.example",
         {"HostByAddr 192.0.2.10", "NameInfo 192.0.2.10"}},
        {3, "dns.example", "", "", "192.0.2.10 dns.example", {"HostByAddr 192.0.2.10", "NameInfo 192.0.2.10"}},
        {6, "dns.example", "host.example", "server1", "192.0.2.10 server1", {"NameInfo 192.0.2.10"}},
        {4, "dns.example", "host.example", "server1", "192.0.2.10 server1", {}},
        {4, "dns.example", "host.example", "", "192.0.2.10", {}},
        {2, "", "192.0.2.10", "", "192.0.2.10", {"NameInfo 192.0.2.10"}},  // a numeric answer is no name
        {7, "", "", "", "192.0.2.10", {"HostByAddr 192.0.2.10", "NameInfo 192.0.2.10"}},
    };
    for (const Case& c : cases) {
        Create(65536);
        resolver_->SetAddressToName(c.bits);
        lookup_->dnsNames[address] = c.dnsName;
        lookup_->hostNames[address] = c.hostName;
        if (!c.firewallName.empty()) resolver_->AddFirewallAddressItem(c.firewallName, address);
        LoadTwice(address);

        resolver_->CovertIPTable();
        EXPECT_EQ(resolver_->GetDNSName(address), c.expected) << "bits " << c.bits;
        EXPECT_EQ(lookup_->Calls(), c.calls) << "bits " << c.bits;
    }
}

TEST_F(AddressNameResolverTest, IPv6AddressesAreNamedLikeIPv4Ones)
{
    lookup_->hostNames["2001:db8::10"] = "v6.example";
    lookup_->hostNames["32.1.13.184"] = "v4.example";
    resolver_->AddFirewallAddressItem("web6", "2001:db8::80");
    SessionRecord session{};
    session.srcAddr = *ParseIpAddress("2001:db8::10");
    session.dstAddr = *ParseIpAddress("2001:db8::80");
    SessionRecord ipv4 = session;  // its first bytes are those of 2001:db8::
    ipv4.srcAddr = *ParseIpAddress("32.1.13.184");
    const std::vector<SessionRecord> record{session, ipv4};
    resolver_->AddRecordAddresses(record);
    resolver_->AddRecordAddresses(record);
    EXPECT_EQ(resolver_->AddressCount(), 3u);
    EXPECT_EQ(resolver_->GetDNSName(session.srcAddr), "(2001:db8::10)");

    resolver_->CovertIPTable();
    EXPECT_EQ(resolver_->GetDNSName(session.srcAddr), "2001:db8::10 v6.example");
    EXPECT_EQ(resolver_->GetDNSName(session.dstAddr), "2001:db8::80 web6");
    EXPECT_EQ(resolver_->GetDNSName(ipv4.srcAddr), "32.1.13.184 v4.example");
    // Any form of the address finds it; the text shown is the address's own.
    EXPECT_EQ(resolver_->GetDNSName("2001:DB8:0:0::10"), "2001:db8::10 v6.example");
    EXPECT_EQ(resolver_->GetDNSName("2001:db8::11"), "2001:db8::11");
    EXPECT_EQ(resolver_->LookupFirewallAddressTable("web6"), session.dstAddr);
    std::vector<std::string> calls = lookup_->Calls();
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"NameInfo 2001:db8::10", "NameInfo 2001:db8::80",
                                               "NameInfo 32.1.13.184"}));

    resolver_->ClearDNSTable();
    EXPECT_EQ(resolver_->AddressCount(), 0u);
    EXPECT_EQ(resolver_->GetDNSName(session.srcAddr), "2001:db8::10");
}

// ---- Which entries a pass resolves

TEST_F(AddressNameResolverTest, ResolvesOnlyActiveEntriesAndEachOnce)
{
    resolver_->AddAddress("10.0.0.1");  // seen once
    LoadTwice("10.0.0.2");
    LoadTwice("10.0.0.3");
    resolver_->ResetCurrentlyActive();  // a parse started ...
    resolver_->AddAddress("10.0.0.3");  // ... and the next record holds only this one

    resolver_->CovertIPTable();
    EXPECT_EQ(lookup_->Calls(), (std::vector<std::string>{"NameInfo 10.0.0.3"}));
    EXPECT_EQ(resolver_->GetDNSName("10.0.0.3"), "10.0.0.3");
    EXPECT_EQ(resolver_->GetDNSName("10.0.0.2"), "(10.0.0.2)");

    lookup_->ForgetCalls();
    resolver_->CovertIPTable();
    EXPECT_TRUE(lookup_->Calls().empty()) << "a resolved entry is not looked up again";

    resolver_->AddAddress("10.0.0.1");  // seen again: now active
    resolver_->CovertIPTable();
    EXPECT_EQ(lookup_->Calls(), (std::vector<std::string>{"NameInfo 10.0.0.1"}));
}

TEST_F(AddressNameResolverTest, ChangedFirewallNameIsResolvedAgainOnce)
{
    lookup_->hostNames["10.0.0.1"] = "host.example";
    LoadTwice("10.0.0.1");
    resolver_->CovertIPTable();
    ASSERT_EQ(resolver_->GetDNSName("10.0.0.1"), "10.0.0.1 host.example");

    // Two configured names for one address: the later line counts, and repeated passes
    // do not flip between them.
    resolver_->AddFirewallAddressItem("server1", "10.0.0.1");
    resolver_->AddFirewallAddressItem("server2", "10.0.0.1");
    lookup_->ForgetCalls();
    for (int pass = 0; pass < 3; ++pass) resolver_->CovertIPTable();
    EXPECT_EQ(resolver_->GetDNSName("10.0.0.1"), "10.0.0.1 server2");
    EXPECT_EQ(lookup_->Calls(), (std::vector<std::string>{"NameInfo 10.0.0.1"}));
}

// ---- A table for a million sessions, bounded, and clearing

// A record whose session k runs from 10.<block>.<k / 250>.<k % 250 + 1> to the same
// address in 192/8.
std::vector<SessionRecord> Record(int block, int count)
{
    std::vector<SessionRecord> sessions(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        const std::string tail =
            std::to_string(block) + "." + std::to_string(k / 250) + "." + std::to_string(k % 250 + 1);
        sessions[static_cast<std::size_t>(k)].srcAddr = *ParseIpAddress("10." + tail);
        sessions[static_cast<std::size_t>(k)].dstAddr = *ParseIpAddress("192." + tail);
    }
    return sessions;
}

TEST_F(AddressNameResolverTest, EveryAddressOfTheLiveListIsLookedUpOnceHoweverMany)
{
    Create(4);  // far fewer idle addresses kept than the live list holds
    const std::vector<SessionRecord> live = Record(0, 3000);
    for (int poll = 0; poll < 6; ++poll) {
        resolver_->ResetCurrentlyActive();
        resolver_->AddRecordAddresses(live);
        resolver_->CovertIPTable();
    }
    EXPECT_EQ(resolver_->AddressCount(), 6000u);
    EXPECT_EQ(lookup_->Calls().size(), 6000u) << "each address once, not once per poll";
    EXPECT_EQ(resolver_->GetDNSName("10.0.11.250"), "10.0.11.250");
    EXPECT_EQ(resolver_->GetDNSName("192.0.0.1"), "192.0.0.1");
}

TEST_F(AddressNameResolverTest, IdleAddressesBeyondTheLimitGoLongestUnseenFirst)
{
    Create(2);
    // Twelve records, each of addresses of its own: what the last two hold stays, of the
    // rest at most two (and what the table grew by since it was last trimmed).
    for (int record = 1; record <= 12; ++record) resolver_->AddRecordAddresses(Record(record, 1));
    EXPECT_LE(resolver_->AddressCount(), 2u * (2 + 2) + 4);
    for (const char* dropped : {"10.1.0.1", "192.1.0.1", "10.2.0.1"})
        EXPECT_EQ(resolver_->GetDNSName(dropped), dropped) << "long unseen: dropped";
    for (const char* kept : {"10.11.0.1", "192.11.0.1", "10.12.0.1", "192.12.0.1"})
        EXPECT_EQ(resolver_->GetDNSName(kept), "(" + std::string(kept) + ")");

    // An address loaded again is the newest once more, and seen twice it is looked up.
    resolver_->AddRecordAddresses(Record(11, 1));
    resolver_->CovertIPTable();
    std::vector<std::string> calls = lookup_->Calls();
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"NameInfo 10.11.0.1", "NameInfo 192.11.0.1"}));
}

TEST_F(AddressNameResolverTest, ClearRequestIsTakenOnceAndClearingStartsAfresh)
{
    EXPECT_FALSE(resolver_->TakeClearRequest());
    resolver_->RequestClear();
    EXPECT_TRUE(resolver_->TakeClearRequest());
    EXPECT_FALSE(resolver_->TakeClearRequest());

    lookup_->hostNames["10.0.0.1"] = "old.example";
    LoadTwice("10.0.0.1");
    resolver_->CovertIPTable();
    resolver_->ClearDNSTable();
    EXPECT_EQ(resolver_->AddressCount(), 0u);
    EXPECT_EQ(resolver_->GetDNSName("10.0.0.1"), "10.0.0.1");

    lookup_->hostNames["10.0.0.1"] = "new.example";
    LoadTwice("10.0.0.1");
    EXPECT_EQ(resolver_->GetDNSName("10.0.0.1"), "(10.0.0.1)");
    resolver_->CovertIPTable();
    EXPECT_EQ(resolver_->GetDNSName("10.0.0.1"), "10.0.0.1 new.example");
}

// ---- Look-ups run without the table lock

TEST_F(AddressNameResolverTest, OtherThreadsReadAndAddWhileALookupRuns)
{
    LoadTwice("10.0.0.1");
    lookup_->hostNames["10.0.0.1"] = "web.example";
    std::string seenDuringLookup;
    lookup_->during = [&](const std::string&) {
        seenDuringLookup = FromOtherThread([&] {
            resolver_->AddAddress("10.0.0.9");
            return resolver_->GetDNSName("10.0.0.1");
        });
    };
    resolver_->CovertIPTable();

    EXPECT_EQ(seenDuringLookup, "(10.0.0.1)");  // a held lock would have given the bare address
    EXPECT_EQ(resolver_->GetDNSName("10.0.0.1"), "10.0.0.1 web.example");
    EXPECT_EQ(resolver_->GetDNSName("10.0.0.9"), "(10.0.0.9)");
}

TEST_F(AddressNameResolverTest, ClearDuringALookupIsNotUndoneByItsResult)
{
    LoadTwice("10.0.0.1");
    lookup_->hostNames["10.0.0.1"] = "old.example";
    lookup_->during = [&](const std::string&) {
        FromOtherThread([&] {
            resolver_->ClearDNSTable();
            resolver_->AddAddress("10.0.0.1");
            return 0;
        });
    };
    resolver_->CovertIPTable();
    EXPECT_EQ(resolver_->GetDNSName("10.0.0.1"), "(10.0.0.1)");
}

TEST_F(AddressNameResolverTest, ParseStartedDuringALookupKeepsTheEntryInactive)
{
    LoadTwice("10.0.0.1");
    lookup_->during = [&](const std::string&) {
        FromOtherThread([&] {
            resolver_->ResetCurrentlyActive();
            return 0;
        });
    };
    resolver_->CovertIPTable();
    lookup_->during = nullptr;
    lookup_->ForgetCalls();

    // A new firewall name unresolves the entry; being inactive, it must not be looked up.
    resolver_->AddFirewallAddressItem("server1", "10.0.0.1");
    resolver_->CovertIPTable();
    EXPECT_TRUE(lookup_->Calls().empty());
}

TEST_F(AddressNameResolverTest, StopEndsThePassAndLeavesTheEntryUnresolved)
{
    LoadTwice("10.0.0.1");
    LoadTwice("10.0.0.2");
    lookup_->hostNames["10.0.0.1"] = "a.example";
    lookup_->hostNames["10.0.0.2"] = "b.example";
    lookup_->during = [&](const std::string&) { resolver_->Stop(); };

    resolver_->CovertIPTable();
    EXPECT_TRUE(resolver_->Stopping());
    EXPECT_EQ(lookup_->Calls().size(), 1u);
    EXPECT_EQ(resolver_->GetDNSName("10.0.0.1"), "(10.0.0.1)");
    EXPECT_EQ(resolver_->GetDNSName("10.0.0.2"), "(10.0.0.2)");
}

}  // namespace
}  // namespace qm
