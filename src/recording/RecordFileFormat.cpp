/*
 * Converts record-file headers and session records to and from little-endian byte images for each
 * supported version. A SessionLayout holds one version's field offsets. ForEachSessionField walks
 * a record's fields in file order with that layout, so one walker serves both EncodeWithLayout and
 * DecodeWithLayout. Fields ending beyond a layout's size are skipped, which is how version 2
 * reuses the version 210 offsets. Before version 212 each address is a text plus an IPv4 number;
 * version 212 appends four typed address blocks after the version 211 image. Images shorter than
 * their version's size decode as if zero-padded.
 */
#include "recording/RecordFileFormat.h"

#include "session/TextScan.h"
#include "support/Numbers.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace qm {

namespace {

constexpr std::size_t kVersionTextOffset = 4;  // after "QMR:"

// Offsets of every session field in one version's record; fields that end beyond `size`
// are absent from that version.
struct SessionLayout {
    std::size_t size;
    std::size_t counterWidth;  // the six byte and rate counters
    std::size_t srcAddrText, srcAddr, srcPort, dstAddrText, dstAddr, dstPort, protocol, expire, timeout;
    std::size_t bytesOut, bytesIn, rateOut, rateIn, baseOut, baseIn;
    std::size_t inIfIndex, outIfIndex, direction, sessionKey, sessionCount, seenThisPoll, expiring, pollsSeen;
    std::size_t firstSeen, policyId, mappedSrcText, mappedSrcAddr, mappedSrcPort, mappedDstText, mappedDstAddr;
    std::size_t mappedDstPort, toFirewall, plainFortiGate;
};

// Values follow the member order. The 8-byte counterWidth places the six counters eight apart,
// from bytesOut at 72 to baseIn at 112.
constexpr SessionLayout kLayout211{kSessionRecordSize, 8, 8, 24, 28, 32, 48, 52, 56, 60, 64, 72, 80, 88, 96,
                                   104, 112, 120, 124, 128, 132, 136, 140, 141, 144, 152, 160, 164, 180, 184,
                                   188, 204, 208, 212, 213};
// With 4-byte counters the six counters sit four apart, from 68 to 88, and every later field moves
// down accordingly.
constexpr SessionLayout kLayout210{kSessionRecordSize210, 4, 8, 24, 28, 32, 48, 52, 56, 60, 64, 68, 72, 76, 80,
                                   84, 88, 92, 96, 100, 104, 108, 112, 113, 116, 120, 128, 132, 148, 152,
                                   156, 172, 176, 180, 181};
// Version 2 is the first 136 bytes of the version 210 layout: everything after policyId is absent.
constexpr SessionLayout kLayout2 = [] {
    SessionLayout layout = kLayout210;
    layout.size = kSessionRecordSize2;
    return layout;
}();

// Versions other than 2 and 210 get the 211 layout, which includes 211, 212 and any unsupported
// number. Version 212 then adds its blocks after that image.
const SessionLayout& LayoutOf(int version)
{
    if (version == kRecordVersion2) return kLayout2;
    if (version == kRecordVersion210) return kLayout210;
    return kLayout211;
}

// Calls visit(offset, width, field) for every number field of a session and
// visitAddress(textOffset, numberOffset, address) for each of its four addresses, in file
// order. The layout is a template argument so offsets and widths are constants and each
// field becomes one load or store (a million records per file).
template <const SessionLayout& l, typename Record, typename Visitor, typename AddressVisitor>
void ForEachSessionField(Record& r, Visitor&& visit, AddressVisitor&& visitAddress)
{
    constexpr std::size_t c = l.counterWidth;
    visitAddress(l.srcAddrText, l.srcAddr, r.srcAddr);
    visit(l.srcPort, 4, r.srcPort);
    visitAddress(l.dstAddrText, l.dstAddr, r.dstAddr);
    visit(l.dstPort, 4, r.dstPort);
    visit(l.protocol, 4, r.protocol);
    visit(l.expire, 4, r.expire);
    visit(l.timeout, 4, r.timeout);
    visit(l.bytesOut, c, r.bytesOut);
    visit(l.bytesIn, c, r.bytesIn);
    visit(l.rateOut, c, r.rateOut);
    visit(l.rateIn, c, r.rateIn);
    visit(l.baseOut, c, r.baseOut);
    visit(l.baseIn, c, r.baseIn);
    visit(l.inIfIndex, 4, r.inIfIndex);
    visit(l.outIfIndex, 4, r.outIfIndex);
    visit(l.direction, 4, r.direction);
    visit(l.sessionKey, 4, r.sessionKey);
    visit(l.sessionCount, 4, r.sessionCount);
    visit(l.seenThisPoll, 1, r.seenThisPoll);
    visit(l.expiring, 1, r.expiring);
    visit(l.pollsSeen, 4, r.pollsSeen);
    visit(l.firstSeen, 8, r.firstSeen);
    visit(l.policyId, 4, r.policyId);
    visitAddress(l.mappedSrcText, l.mappedSrcAddr, r.mappedSrcAddr);
    visit(l.mappedSrcPort, 4, r.mappedSrcPort);
    visitAddress(l.mappedDstText, l.mappedDstAddr, r.mappedDstAddr);
    visit(l.mappedDstPort, 4, r.mappedDstPort);
    visit(l.toFirewall, 1, r.toFirewall);
    visit(l.plainFortiGate, 1, r.plainFortiGate);
}

// The four addresses of a session in the order of the version 212 address blocks.
template <typename Record>
auto AddressesOf(Record& r)
{
    // The pointers keep the constness of Record, so decoding writes through them and encoding only
    // reads.
    return std::array{&r.srcAddr, &r.dstAddr, &r.mappedSrcAddr, &r.mappedDstAddr};
}

std::uint64_t LoadLittleEndian(const std::uint8_t* bytes, std::size_t width)
{
    std::uint64_t value = 0;
    // Byte i supplies bits 8i to 8i+7. For example, bytes 0x34 0x12 at width 2 load as 0x1234.
    for (std::size_t i = 0; i < width; ++i) value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    return value;
}

void StoreLittleEndian(std::uint8_t* bytes, std::uint64_t value, std::size_t width)
{
    // Only the low width bytes of value are written; higher bits are dropped.
    for (std::size_t i = 0; i < width; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A text field: the text up to its first NUL, cut to width - 1 so a terminator always fits.
std::string_view TextIn(const std::uint8_t* bytes, std::size_t width)
{
    const char* text = reinterpret_cast<const char*>(bytes);
    const void* nul = std::memchr(text, '\0', width);
    const std::size_t length = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : width;
    // With no NUL in the field, width - 1 characters are taken, so the last byte is never part of
    // the text.
    return {text, std::min(length, width - 1)};
}

void PutText(std::uint8_t* bytes, std::size_t width, std::string_view text)
{
    // A longer text is cut, and at least one trailing byte is zeroed, so the field always ends in
    // NUL. The memcpy is skipped for an empty text because its data pointer may be null.
    const std::size_t length = std::min(text.size(), width - 1);
    if (length > 0) std::memcpy(bytes, text.data(), length);
    std::memset(bytes + length, 0, width - length);
}

template <typename Field>
void EncodeField(std::uint8_t* at, std::size_t width, const Field& field)
{
    // A signed value converts to its two's-complement bit pattern, and a bool to 0 or 1, before
    // the low width bytes are stored.
    StoreLittleEndian(at, static_cast<std::uint64_t>(field), width);
}

template <typename Field>
void DecodeField(const std::uint8_t* at, std::size_t width, Field& field)
{
    // Every signed field fills its width, so the conversion restores its sign; the 32-bit
    // counters of older versions widen with a zero high half.
    field = static_cast<Field>(LoadLittleEndian(at, width));
}

// An address as versions before 212 hold it: its text and its number. An IPv6 address has
// neither there.
void EncodeAddressFields(std::uint8_t* text, std::uint8_t* number, const IpAddress& address)
{
    // No address, and an IPv6 one, leave both fields zero. A text is at most 15 characters
    // and its NUL, written straight into its field (the rest of which is zero).
    if (address.IsNone() || address.IsIPv6()) return;
    WriteAddressText(address, reinterpret_cast<char*>(text));
    StoreLittleEndian(number, address.IPv4(), 4);
}

// The text decides, as it was what every older program showed; the number only ever
// repeated it. Nearly always the text is just the number's: that is settled by one compare,
// without reading the text.
IpAddress DecodeAddressFields(const std::uint8_t* text, const std::uint8_t* number, std::size_t* unreadable)
{
    // The four number bytes are read back in the order EncodeAddressFields stored them.
    const auto networkOrder = static_cast<std::uint32_t>(LoadLittleEndian(number, 4));
    if (HoldsDottedQuadOf(reinterpret_cast<const char*>(text), networkOrder)) return IpAddress::FromIPv4(networkOrder);

    // Otherwise the text is read on its own. An empty text means no address, whatever the number
    // holds.
    const std::string_view shown = TextIn(text, kAddressTextSize);
    if (shown.empty()) return {};
    std::uint32_t address = 0;
    // A readable dotted quad wins over a number that differs from it.
    if (ParseIPv4(shown, address)) return IpAddress::FromIPv4(address);
    if (shown == kSeveralAddressesText) return IpAddress::Several();
    // Any other text is counted as unreadable and decodes as no address.
    if (unreadable != nullptr) ++*unreadable;
    return {};
}

void EncodeAddressBlock(std::uint8_t* block, const IpAddress& address)
{
    // Byte 0 holds the kind. Bytes 1 to 3 stay zero from the memset in EncodeSessionRecord. The 16
    // address bytes start at offset 4, and the text starts at kAddressBlockTextOffset.
    block[0] = static_cast<std::uint8_t>(address.Kind());
    std::memcpy(block + 4, address.Bytes().data(), IpAddress::kIPv6Bytes);
    static_assert(kAddressBlockTextSize >= AddressText::kCapacity);
    WriteAddressText(address, reinterpret_cast<char*>(block + kAddressBlockTextOffset));
}

IpAddress DecodeAddressBlock(const std::uint8_t* block, std::size_t* unreadable)
{
    // An unknown kind byte falls out of the switch and is counted as unreadable. The block's text
    // is never read when decoding.
    switch (static_cast<AddressKind>(block[0])) {
    case AddressKind::None: return {};
    case AddressKind::IPv4: {
        std::uint32_t networkOrder;
        // Copying into a local avoids an unaligned 32-bit load from the byte image.
        std::memcpy(&networkOrder, block + 4, sizeof networkOrder);
        return IpAddress::FromIPv4(networkOrder);
    }
    case AddressKind::IPv6: return IpAddress::FromIPv6(std::span<const std::uint8_t, IpAddress::kIPv6Bytes>(block + 4, 16));
    case AddressKind::Several: return IpAddress::Several();
    }
    if (unreadable != nullptr) ++*unreadable;
    return {};
}

template <const SessionLayout& layout>
void EncodeWithLayout(const SessionRecord& record, std::uint8_t* bytes)
{
    // Zeroing first leaves the gaps between fields zero, along with every field the version lacks.
    std::memset(bytes, 0, layout.size);
    ForEachSessionField<layout>(
        record,
        [&](std::size_t offset, std::size_t width, const auto& field) {
            // A field ending past layout.size is absent from this version. For example, with
            // version 2's size, mappedSrcPort at 152 is skipped.
            if (offset + width <= layout.size) EncodeField(bytes + offset, width, field);
        },
        [&](std::size_t textOffset, std::size_t numberOffset, const IpAddress& address) {
            // Presence is judged by the number field. The text always lies before it, so the text
            // fits whenever the number does.
            if (numberOffset + 4 <= layout.size) EncodeAddressFields(bytes + textOffset, bytes + numberOffset, address);
        });
}

template <const SessionLayout& layout>
SessionRecord DecodeWithLayout(const std::uint8_t* bytes, bool addressBlocks, std::size_t* unreadable)
{
    // Value-initialised, so numeric fields the version lacks decode as zero.
    SessionRecord record{};
    ForEachSessionField<layout>(
        record,
        [&](std::size_t offset, std::size_t width, auto& field) {
            if (offset + width <= layout.size) DecodeField(bytes + offset, width, field);
        },
        [&](std::size_t textOffset, std::size_t numberOffset, IpAddress& address) {
            // When address blocks follow, the text and number fields in the 211 image are ignored,
            // and only the blocks set the addresses.
            if (!addressBlocks && numberOffset + 4 <= layout.size)
                address = DecodeAddressFields(bytes + textOffset, bytes + numberOffset, unreadable);
        });
    if (addressBlocks) {
        // The four blocks follow the fixed image directly, one kAddressBlockSize apart, in
        // AddressesOf order.
        const std::uint8_t* block = bytes + layout.size;
        for (IpAddress* address : AddressesOf(record)) {
            *address = DecodeAddressBlock(block, unreadable);
            block += kAddressBlockSize;
        }
    }
    return record;
}

// A short image reads as if padded with zeros.
template <std::size_t Size, typename Decode>
SessionRecord DecodePadded(std::span<const std::uint8_t> image, Decode decode)
{
    if (image.size() >= Size) return decode(image.data());
    // The short image is copied into a zeroed buffer of the full size, so decoding never reads
    // past the caller's bytes. An empty span may have a null data pointer, hence the guard.
    std::array<std::uint8_t, Size> padded{};
    if (!image.empty()) std::memcpy(padded.data(), image.data(), image.size());
    return decode(padded.data());
}

std::string HeaderText(std::span<const std::uint8_t, kHeaderSize> in, std::size_t offset, std::size_t width)
{
    return std::string(TextIn(in.data() + offset, width));
}

}  // namespace

int RecordVersionFor(bool holdsIPv6)
{
    // Files without IPv6 sessions use 211 and so carry no address blocks.
    return holdsIPv6 ? kRecordVersion212 : kRecordVersion211;
}

bool IsSupportedRecordVersion(int version)
{
    // Accepts 2 and every version from 210 through the current one. The 0 that RecordVersionOf
    // returns for a magic of four bytes or fewer fails.
    return version == kRecordVersion2 || (version > 209 && version <= kRecordVersionCurrent);
}

bool IsRecordMagic(std::span<const std::uint8_t> magic)
{
    if (magic.size() < kMagicSize) return false;
    if (std::memcmp(magic.data(), "QMR:", kVersionTextOffset) != 0 || magic[kMagicSize - 1] != 0) return false;
    // Every byte between the prefix and the last one must be a digit, so a version text ended
    // early by a NUL fails.
    return std::all_of(magic.begin() + kVersionTextOffset, magic.begin() + kMagicSize - 1,
                       [](std::uint8_t c) { return c >= '0' && c <= '9'; });
}

int RecordVersionOf(std::span<const std::uint8_t> magic)
{
    if (magic.size() <= kVersionTextOffset) return 0;
    const auto field = magic.subspan(kVersionTextOffset, std::min(magic.size(), kMagicSize) - kVersionTextOffset);
    const char* text = reinterpret_cast<const char*>(field.data());
    const void* nul = std::memchr(text, '\0', field.size());
    const std::size_t length = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : field.size();
    // The text after the prefix, up to the first NUL or the field's end, goes to LeadingInt32.
    return LeadingInt32(std::string_view(text, length));
}

std::string RecordMagicText(std::span<const std::uint8_t> magic)
{
    // Unlike IsRecordMagic, no form is checked: this is whatever text precedes the first NUL, at
    // most kMagicSize bytes.
    const auto field = magic.first(std::min(magic.size(), kMagicSize));
    const char* text = reinterpret_cast<const char*>(field.data());
    const void* nul = std::memchr(text, '\0', field.size());
    const std::size_t length = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : field.size();
    return std::string(text, length);
}

void EncodeRecordHeader(const RecordHeader& header, std::span<std::uint8_t, kHeaderSize> out)
{
    std::uint8_t* bytes = out.data();
    // Fields not written below, including those a version lacks, stay zero.
    std::memset(bytes, 0, kHeaderSize);
    char magic[kMagicSize + 6];
    // %05d pads the version to at least five digits, so 211 gives QMR:00211. PutText then cuts the
    // result to the field.
    std::snprintf(magic, sizeof magic, "QMR:%05d", header.version);
    PutText(bytes + kMagicOffset, kMagicSize, magic);
    PutText(bytes + kBuildOffset, kBuildSize, header.build);
    PutText(bytes + kFirmwareOffset, kFirmwareSize, header.firmware);
    PutText(bytes + kModelOffset, kModelSize, header.model);
    PutText(bytes + kSerialOffset, kSerialSize, header.serial);
    // The configured address goes into the short field for every version; versions after 2 also
    // write it into their own field below.
    PutText(bytes + kShortAddressOffset, kShortAddressSize, header.configuredAddress);
    PutText(bytes + kHostNameOffset, kHostNameSize, header.hostName);
    // The reserved bytes stay zero.
    StoreLittleEndian(bytes + kPollTimeOffset, static_cast<std::uint64_t>(header.pollTime), kPollTimeSize);
    PutText(bytes + kFilterOffset, kFilterSize, header.downloadFilter);
    if (header.version == kRecordVersion2) {
        // Version 2 has no record size or monitor fields; its spare area takes the first filler's
        // byte instead.
        std::memset(bytes + kVersion2SpareOffset, kHeaderFillers[0].byte, kVersion2SpareSize);
    } else {
        StoreLittleEndian(bytes + kRecordSizeOffset, header.recordSize, kRecordSizeSize);
        PutText(bytes + kConfiguredAddressOffset, kConfiguredAddressSize, header.configuredAddress);
        PutText(bytes + kMonitorAddressOffset, kMonitorAddressSize, header.monitorAddress);
        StoreLittleEndian(bytes + kMonitorPortOffset, static_cast<std::uint32_t>(header.monitorPort),
                          kMonitorPortSize);
        std::memset(bytes + kHeaderFillers[0].offset, kHeaderFillers[0].byte, kHeaderFillers[0].size);
    }
    // Index 0 was placed per version above; the remaining fillers apply to every version.
    for (std::size_t i = 1; i < std::size(kHeaderFillers); ++i)
        std::memset(bytes + kHeaderFillers[i].offset, kHeaderFillers[i].byte, kHeaderFillers[i].size);
}

std::optional<RecordHeader> DecodeRecordHeader(std::span<const std::uint8_t, kHeaderSize> in)
{
    RecordHeader header;
    header.version = RecordVersionOf(in.first(kMagicSize));
    // An unsupported version gives no header before any other field is read. The magic's prefix is
    // not checked here.
    if (!IsSupportedRecordVersion(header.version)) return std::nullopt;
    const std::uint8_t* bytes = in.data();
    header.build = HeaderText(in, kBuildOffset, kBuildSize);
    header.firmware = HeaderText(in, kFirmwareOffset, kFirmwareSize);
    header.model = HeaderText(in, kModelOffset, kModelSize);
    header.serial = HeaderText(in, kSerialOffset, kSerialSize);
    header.configuredAddress = HeaderText(in, kShortAddressOffset, kShortAddressSize);
    header.hostName = HeaderText(in, kHostNameOffset, kHostNameSize);
    header.pollTime = static_cast<std::int64_t>(LoadLittleEndian(bytes + kPollTimeOffset, kPollTimeSize));
    header.downloadFilter = HeaderText(in, kFilterOffset, kFilterSize);
    if (header.version == kRecordVersion2) {
        // Version 2 stores no record size, so its fixed image size is supplied.
        header.recordSize = static_cast<std::uint32_t>(kSessionRecordSize2);
        return header;
    }
    header.recordSize = static_cast<std::uint32_t>(LoadLittleEndian(bytes + kRecordSizeOffset, kRecordSizeSize));
    // Replaces the short-field value read above with the version's own configured-address field.
    header.configuredAddress = HeaderText(in, kConfiguredAddressOffset, kConfiguredAddressSize);
    header.monitorAddress = HeaderText(in, kMonitorAddressOffset, kMonitorAddressSize);
    // The four bytes are read unsigned, then converted to int32, so a negative port written as its
    // 32-bit pattern comes back negative.
    header.monitorPort =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(LoadLittleEndian(bytes + kMonitorPortOffset, 4)));
    return header;
}

std::size_t SessionImageSize(int version)
{
    // Version 212's image is the 211 image followed by the four address blocks; other versions use
    // their layout's size.
    return version == kRecordVersion212 ? kSessionRecordSize212 : LayoutOf(version).size;
}

void EncodeSessionRecord(const SessionRecord& record, int version, std::span<std::uint8_t> out)
{
    // An output span smaller than the version's image is left untouched, and no error is reported.
    if (out.size() < SessionImageSize(version)) return;
    if (version == kRecordVersion2) {
        EncodeWithLayout<kLayout2>(record, out.data());
    } else if (version == kRecordVersion210) {
        EncodeWithLayout<kLayout210>(record, out.data());
    } else {
        EncodeWithLayout<kLayout211>(record, out.data());
        // Version 211, and any other version that falls to the 211 layout, stops here; only 212
        // adds blocks.
        if (version != kRecordVersion212) return;
        std::uint8_t* block = out.data() + kSessionRecordSize;
        // Zeroing the whole block area first leaves each kind's padding and each text's tail zero.
        std::memset(block, 0, kSessionRecordSize212 - kSessionRecordSize);
        for (const IpAddress* address : AddressesOf(record)) {
            EncodeAddressBlock(block, *address);
            block += kAddressBlockSize;
        }
    }
}

SessionRecord DecodeSessionRecord(std::span<const std::uint8_t> image, int version, std::size_t* unreadableAddresses)
{
    std::size_t* unreadable = unreadableAddresses;
    // A version 2 image shorter than its 136 bytes is zero-padded before decoding, so absent
    // trailing fields read as zero.
    if (version == kRecordVersion2)
        return DecodePadded<kSessionRecordSize2>(
            image, [&](const std::uint8_t* bytes) { return DecodeWithLayout<kLayout2>(bytes, false, unreadable); });
    if (version == kRecordVersion210)
        return DecodePadded<kSessionRecordSize210>(
            image, [&](const std::uint8_t* bytes) { return DecodeWithLayout<kLayout210>(bytes, false, unreadable); });
    if (version == kRecordVersion212)
        return DecodePadded<kSessionRecordSize212>(
            image, [&](const std::uint8_t* bytes) { return DecodeWithLayout<kLayout211>(bytes, true, unreadable); });
    // Version 211 and any unrecognised version decode with the 211 layout, without address blocks.
    return DecodePadded<kSessionRecordSize>(
        image, [&](const std::uint8_t* bytes) { return DecodeWithLayout<kLayout211>(bytes, false, unreadable); });
}

}  // namespace qm
