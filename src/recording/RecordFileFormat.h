#pragma once
// The byte layout of a record file: a 5370-byte header followed by fixed-size session
// records up to the end of the file (no count, no trailer). Every field is encoded on its
// own, little-endian, so the file never depends on the compiler's struct layout.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "session/SessionRecord.h"

namespace qm {

// Versions: 211 is written for a poll whose sessions are all between IPv4 addresses, 212
// (211's records, each followed by its four addresses in full) for a poll holding an IPv6
// one; 210 and 2 are still read.
inline constexpr int kRecordVersion2 = 2;
inline constexpr int kRecordVersion210 = 210;
inline constexpr int kRecordVersion211 = 211;
inline constexpr int kRecordVersion212 = 212;
inline constexpr int kRecordVersionCurrent = kRecordVersion212;  // the newest read
inline constexpr const char* kRecordMagicCurrent = "QMR:00212";

// Header layout (all versions have the same size and the same fields up to the filter).
inline constexpr std::size_t kHeaderSize = 5370;
inline constexpr std::size_t kMagicOffset = 0, kMagicSize = 10;
inline constexpr std::size_t kBuildOffset = 10, kBuildSize = 5;
inline constexpr std::size_t kFirmwareOffset = 15, kFirmwareSize = 10;
inline constexpr std::size_t kModelOffset = 25, kModelSize = 20;
inline constexpr std::size_t kSerialOffset = 45, kSerialSize = 128;
inline constexpr std::size_t kShortAddressOffset = 173, kShortAddressSize = 16;
inline constexpr std::size_t kHostNameOffset = 189, kHostNameSize = 40;
inline constexpr std::size_t kReservedOffset = 229, kReservedSize = 13;
inline constexpr std::size_t kPollTimeOffset = 242, kPollTimeSize = 8;
inline constexpr std::size_t kFilterOffset = 250, kFilterSize = 1024;
// Versions 210 and 211 only; version 2 has one 1024-byte spare block from 1274 to 2297.
inline constexpr std::size_t kRecordSizeOffset = 1274, kRecordSizeSize = 4;
inline constexpr std::size_t kConfiguredAddressOffset = 1278, kConfiguredAddressSize = 256;
inline constexpr std::size_t kMonitorAddressOffset = 1534, kMonitorAddressSize = 16;
inline constexpr std::size_t kMonitorPortOffset = 1550, kMonitorPortSize = 4;
inline constexpr std::size_t kVersion2SpareOffset = 1274, kVersion2SpareSize = 1024;

// Fillers at the end of the header.
struct HeaderFiller {
    std::size_t offset;
    std::size_t size;
    std::uint8_t byte;
};
inline constexpr HeaderFiller kHeaderFillers[] = {
    {1554, 744, 0x42}, {2298, 1024, 0x43}, {3322, 1024, 0x44}, {4346, 1024, 0x45}};

// Session record sizes as written by each version.
inline constexpr std::size_t kSessionRecordSize = 216;  // version 211
// Version 212: the version 211 record (an IPv6 address has an empty text and number 0
// there), then one block per address: source, destination, mapped source, mapped
// destination. A block is the address's kind (0 none, 4 IPv4, 6 IPv6, 255 several), three
// zero bytes, the 16 address bytes (IPv4 in the first four, network byte order) and its
// text in 48 bytes, NUL-terminated ("2001:db8::5", "192.0.2.1", "...", "").
inline constexpr std::size_t kAddressBlockSize = 68;
inline constexpr std::size_t kAddressBlockTextOffset = 20, kAddressBlockTextSize = 48;
inline constexpr std::size_t kSessionRecordSize212 = kSessionRecordSize + 4 * kAddressBlockSize;
inline constexpr std::size_t kSessionRecordSize210 = 184;
inline constexpr std::size_t kSessionRecordSize2 = 136;
// Record sizes a header may declare; anything else marks a damaged file.
inline constexpr std::size_t kMinRecordSize = kSessionRecordSize2;
inline constexpr std::size_t kMaxRecordSize = 65536;

// The header's values. Texts longer than their field are cut to the field's width less one,
// so every field keeps its terminating NUL.
struct RecordHeader {
    int version = kRecordVersion211;
    std::string build;
    std::string firmware;
    std::string model;
    std::string serial;
    // Written to both address fields (the 16-byte one cut short). Read back as the address
    // to show: the 256-byte field, or the 16-byte one in a version 2 file.
    std::string configuredAddress;
    std::string hostName;
    std::int64_t pollTime = 0;  // seconds since 1970
    std::string downloadFilter;
    std::string monitorAddress;  // absent (empty, port 0) in a version 2 file
    std::int32_t monitorPort = 0;
    std::uint32_t recordSize = static_cast<std::uint32_t>(kSessionRecordSize);
};

// 2, or above 209 and not above the current version.
bool IsSupportedRecordVersion(int version);

// The whole magic field is well formed: "QMR:", five digits and a NUL.
bool IsRecordMagic(std::span<const std::uint8_t> magic);

// The version number in the magic field: the decimal number after "QMR:", read as atoi
// reads it from the bytes that are there (at most the 10-byte field).
int RecordVersionOf(std::span<const std::uint8_t> magic);

// The magic field as text for messages: up to its first NUL, at most 10 characters.
std::string RecordMagicText(std::span<const std::uint8_t> magic);

// The version a poll's record is written in: 212 when a session holds an IPv6 address, else
// 211, byte for byte as ever.
int RecordVersionFor(bool holdsIPv6);

// Encodes the header of header.version (212, 211, 210 or 2) into exactly kHeaderSize bytes.
// The record size field holds header.recordSize.
void EncodeRecordHeader(const RecordHeader& header, std::span<std::uint8_t, kHeaderSize> out);

// Decodes a complete header; the version comes from its magic and must be supported
// (otherwise nothing). Version 2 gives record size 136.
std::optional<RecordHeader> DecodeRecordHeader(std::span<const std::uint8_t, kHeaderSize> in);

// Size of one session record as written by that version (488, 216, 184, 136).
std::size_t SessionImageSize(int version);

// Writes the session's image in that version's layout into out, which must hold
// SessionImageSize(version) bytes. Links and padding are zero; versions 210 and 2 keep the
// low 32 bits of the six counters, and version 2 stops after policyId. Versions before 212
// hold IPv4 addresses only: an IPv6 one is written as no address.
void EncodeSessionRecord(const SessionRecord& record, int version, std::span<std::uint8_t> out);

// Reads a session from the bytes of one record of that version. Bytes missing at the end
// (a short last record) read as zero; bytes beyond the version's layout are ignored.
// Before version 212 an address is its text: a dotted quad, "..." for several, and any other
// text (such as a name or part of an IPv6 address that older programs kept) no address;
// unreadableAddresses, when given, counts those. Version 212 takes the address blocks.
SessionRecord DecodeSessionRecord(std::span<const std::uint8_t> image, int version,
                                  std::size_t* unreadableAddresses = nullptr);

}  // namespace qm
