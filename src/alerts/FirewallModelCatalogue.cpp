/*
 * Holds the fixed table of model names and answers whether a given text is one of them.
 * IsKnownModel scans the whole table in order. It first compares lengths, then compares byte by
 * byte with only the ASCII letters A to Z folded to lower case, so a match needs the complete name
 * and never a prefix. Records hands out the same static table unchanged. Because any single match
 * is enough, names listed twice or differing only in case change no answer of IsKnownModel, yet
 * Records still returns each of them as its own entry. Blanks count as characters, so "ASA 5520"
 * and "ASA5520" are separate entries.
 */
#include "alerts/FirewallModelCatalogue.h"

#include <algorithm>
#include <iterator>

namespace qm {

namespace {

// In the order the catalogue has always had; a few names appear twice or differ only in case.
constexpr FirewallModelRecord kModels[] = {
    {"Fortigate-20C"}, {"FortiWiFi-20C"}, {"Fortigate-30B"}, {"FortiWiFi-30B"}, {"Fortigate-30D"},
    {"FortiWiFi-30D"}, {"Fortigate-30D-POE"}, {"FortiWiFi-30D-POE"}, {"Fortigate-30E"}, {"FortiWiFi-30E"},
    {"Fortigate-30E-MI"}, {"FortiWiFi-30E-MI"}, {"Fortigate-30E-MN"}, {"FortiWiFi-30E-MN"}, {"Fortigate-40C"},
    {"FortiWiFi-40C"}, {"Fortigate-50"}, {"Fortigate-50A"}, {"Fortigate-50B"}, {"FortiWiFi-50B"},
    {"Fortigate-50E"}, {"FortiWiFi-50E"}, {"FortiWiFi-50E-2R"}, {"Fortigate-51E"}, {"FortiWiFi-51E"},
    {"Fortigate-50B-HD"}, {"Fortigate-51B"}, {"Fortigate-51B-LENC"}, {"Fortigate-52E"}, {"Fortigate-60ADSL"},
    {"FortiWiFi-60CX-ADSL"}, {"Fortigate-60"}, {"Fortigate-60B"}, {"Fortigate-60B"}, {"Fortigate-60C"},
    {"Fortigate-60C-POE"}, {"FortiGate-60C"}, {"FortiGate-60D"}, {"FortiGate-60D-POE"}, {"FortiGate-60E"},
    {"FortiGate-61E"}, {"Fortigate-60M"}, {"FortiWiFi-60"}, {"FortiWiFi-60A"}, {"FortiWiFi-60AM"},
    {"FortiWiFi-60M"}, {"FortiWiFi-60B"}, {"FortiWiFi-60C"}, {"FortiWiFi-60D"}, {"FortiWiFi-60E"},
    {"FortiWiFi-61E"}, {"FortiWiFi-60D-POE"}, {"FortiWiFi-60CM"}, {"FortiGate-70D"}, {"FortiGate-70D-POE"},
    {"FortiGate-70D-LENC"}, {"Fortigate-80C"}, {"FortiGate-80C"}, {"Fortigate-80CM"}, {"FortiWiFi-80CM"},
    {"FortiGate-80D"}, {"FortiGate-80E"}, {"FortiWifi-Voice-80C"}, {"Fortigate-81CM"}, {"FortiWifi-81CM"},
    {"Fortigate-81E"}, {"Fortigate-81E-POE"}, {"Fortigate-82C"}, {"Fortigate-90D"}, {"FortiWifi-90D"},
    {"FortiGate-90D-POE"}, {"FortiWifi-90D-POE"}, {"Fortigate-90E"}, {"Fortigate-91E"}, {"FortiGate-92D"},
    {"FortiWiFi-92D"}, {"FortiGate-94D-POE"}, {"FortiGate-98D-POE"}, {"freeGuard100"}, {"Fortigate-100"},
    {"Fortigate-100A"}, {"Fortigate-100D"}, {"Fortigate-100E"}, {"Fortigate-100EF"}, {"Fortigate-101E"},
    {"Fortigate-110C"}, {"Fortigate-111C"}, {"Fortigate-140D"}, {"FortiGate-140D-POE"}, {"Fortigate-200"},
    {"Fortigate-200A"}, {"Fortigate-200B"}, {"FortiGate-200B"}, {"Fortigate-200B-POE"}, {"FortiGate-200D"},
    {"FortiGate-200E"}, {"FortiGate-200D-POE"}, {"FortiGate-201E"}, {"Fortigate-224B"}, {"Fortigate-240D"},
    {"FortiGate-240D-POE"}, {"FortiGate-280D-POE"}, {"Fortigate-300"}, {"Fortigate-300A"}, {"Fortigate-300C"},
    {"FortiGate-300C"}, {"FortiGate-300D"}, {"Fortigate-310B"}, {"Fortigate-311B"}, {"Fortigate-310B-DC"},
    {"Fortigate-400"}, {"Fortigate-400A"}, {"FortiGate-400D"}, {"Fortigate-500"}, {"FortiGate-500D"},
    {"Fortigate-500A"}, {"Fortigate-600C"}, {"FortiGate-600D"}, {"Fortigate-620B"}, {"Fortigate-621B"},
    {"Fortigate-620B-DC"}, {"Fortigate-800"}, {"Fortigate-800"}, {"Fortigate-800C"}, {"Fortigate-800D"},
    {"Fortigate-800F"}, {"FortiGate-900D"}, {"Fortigate-1000"}, {"Fortigate-1000A"}, {"Fortigate-1000AFA2"},
    {"Fortigate-1000C"}, {"Fortigate-1000C"}, {"Fortigate-1000D"}, {"Fortigate-1200D"}, {"Fortigate-1240B"},
    {"FortiGate-1500D"}, {"FortiGate-1500DT"}, {"FortiGate-2000E"}, {"FortiGate-2500E"}, {"Fortigate-3000"},
    {"Fortigate-3000D"}, {"FortiGate-3000D-DC"}, {"Fortigate-3016B"}, {"Fortigate-3040B"},
    {"FortiGate-3100D-DC"}, {"Fortigate-3100D"}, {"Fortigate-3140B"}, {"Fortigate-3200D"}, {"FortiGate-3240C"},
    {"Fortigate-3600"}, {"Fortigate-3600A"}, {"FortiGate-3600C"}, {"FortiGate-3700D"}, {"FortiGate-3700DX"},
    {"FortiGate-3800D"}, {"Fortigate-3810A"}, {"Fortigate-3810D"}, {"Fortigate-3815D"}, {"FortiCarrier-3810A"},
    {"Fortigate-3950B"}, {"Fortigate-3951B"}, {"Fortigate-5001"}, {"Fortigate-5001A"}, {"Fortigate-5001C"},
    {"Fortigate-5001D"}, {"Fortigate-5001FA2"}, {"Fortigate-5060SM"}, {"Fortigate-5060FA"},
    {"Fortigate-5060SAP"}, {"FortiGate-VM64"}, {"FortiGate-VM32"}, {"FortiGate-VM"}, {"FortiGate-VM64-HV"},
    {"FortiGate-VM32-HV"}, {"FortiGate-VM64-Xen"}, {"FortiGate-VM32-Xen"}, {"PIX-501"}, {"PIX-506"},
    {"PIX-506E"}, {"PIX-515"}, {"PIX-515E"}, {"PIX-520"}, {"SE440BX2"}, {"AL440LX"}, {"PIX-525"}, {"PIX-535"},
    {"ASA5506"}, {"ASA5506-X"}, {"ASA5506H"}, {"ASA5506H-X"}, {"ASA5506W-X"}, {"ASA5506W"}, {"ASA5506-K8"},
    {"ASA5505"}, {"ASA5505-K8"}, {"ASA5508"}, {"ASA5508-X"}, {"ASA5508-K8"}, {"ASA5510"}, {"ASA5510-K8"},
    {"ASA5512"}, {"ASA5512-X"}, {"ASA5515-X"}, {"ASA5515"}, {"ASA5516"}, {"ASA5516-X"}, {"ASA5520"},
    {"ASA5520-K8"}, {"ASA 5520"}, {"ASA5525-X"}, {"ASA5525"}, {"ASA5525-K7"}, {"ASA5530"}, {"ASA5530-K8"},
    {"ASA5540"}, {"ASA5540-K8"}, {"ASA5545"}, {"ASA5545-X"}, {"ASA5550"}, {"ASA5550-K8"}, {"ASA5555-X"},
    {"ASA5555"}, {"ASA5580-20"}, {"ASA5580-40"}, {"ASA5585-SSP-10"}, {"ASA5585-SSP-20"}, {"ASA5585-SSP-40"},
    {"ASA5585-SSP-60"}, {"ASA5585-X"}, {"WS-SVC-FWM-1"}, {"WS-SVC-FWM-1-K9"}, {"ASAv"},
};

// Folds only A to Z and leaves every other byte, including those above 0x7f, unchanged, so the
// result never depends on the locale.
char AsciiLower(char c)
{
    // For example, 'G' becomes 'G' - 'A' + 'a', which is 'g', while '-', digits and lower-case
    // letters come back as they are.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The size test comes first for two reasons: std::equal reads b only as far as a's length, and a
// shorter text such as "ASA5506" must never match "ASA5506-X".
bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    // For example, "fortigate-60b" and "Fortigate-60B" are equal here, but "Fortigate-60B " with a
    // trailing blank is not, because the lengths differ.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

}  // namespace

// Stops at the first matching record, so the cost grows with the table only on a miss. An empty
// model matches nothing, since no catalogue name is empty.
bool CFirewallModel::IsKnownModel(std::string_view model) const
{
    // The lambda holds a copy of the view, not of the text, so the caller's characters need to
    // stay alive only for this call.
    return std::any_of(std::begin(kModels), std::end(kModels),
                       [model](const FirewallModelRecord& record) { return EqualIgnoringCase(record.name, model); });
}

// Returns the records in table order, duplicates included.
std::span<const FirewallModelRecord> CFirewallModel::Records() const
{
    // The array converts to a span covering all of its elements, with no copy of the records.
    return kModels;
}

}  // namespace qm
