// Feeds arbitrary bytes to the record file reader. A whole header is longer than the inputs
// the fuzzer tries first, so the first byte picks how the input becomes a file:
//   0  the input is the file
//   1  the input overwrites the start of a valid header (damaged header fields)
//   2  a valid header of a version and record size the input chooses, the input as records
//   3  as 1 with a header of version 212 (records with IPv6 addresses)
// Crashes and sanitizer reports are the findings; a broken reader invariant traps.

#include "recording/RecordFileFormat.h"
#include "recording/RecordFileReader.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition) __builtin_trap();
}

std::vector<std::uint8_t> ValidHeader(int version, std::uint32_t recordSize)
{
    qm::RecordHeader header;
    header.version = version;
    header.recordSize = recordSize;
    header.model = "FGT60E";
    header.configuredAddress = "192.0.2.1";
    header.downloadFilter = "filter";
    std::vector<std::uint8_t> bytes(qm::kHeaderSize);
    qm::EncodeRecordHeader(header, std::span<std::uint8_t, qm::kHeaderSize>(bytes.data(), qm::kHeaderSize));
    return bytes;
}

std::vector<std::uint8_t> FileFrom(std::span<const std::uint8_t> input)
{
    const std::uint8_t mode = input[0] % 4;
    input = input.subspan(1);
    if (mode == 0) return {input.begin(), input.end()};
    if (mode == 1 || mode == 3) {
        const int version = mode == 1 ? qm::kRecordVersion211 : qm::kRecordVersion212;
        std::vector<std::uint8_t> file =
            ValidHeader(version, static_cast<std::uint32_t>(qm::SessionImageSize(version)));
        std::copy_n(input.begin(), std::min(input.size(), file.size()), file.begin());
        if (input.size() > file.size()) file.insert(file.end(), input.begin() + file.size(), input.end());
        return file;
    }
    if (input.size() < 3) return {};
    static constexpr int kVersions[] = {qm::kRecordVersion2, qm::kRecordVersion210, qm::kRecordVersion211,
                                        qm::kRecordVersion212};
    const int version = kVersions[input[0] % 4];
    // Mostly plausible sizes, sometimes any 16-bit value (out of range ones are refused).
    const std::uint32_t raw = input[1] | (input[2] << 8);
    const std::uint32_t recordSize =
        (raw & 0x8000) ? raw : static_cast<std::uint32_t>(qm::SessionImageSize(version)) - 8 + raw % 72;
    std::vector<std::uint8_t> file = ValidHeader(version, recordSize);
    file.insert(file.end(), input.begin() + 3, input.end());
    return file;
}

void CheckContents(const qm::RecordFileContents& contents, std::size_t fileSize)
{
    if (!contents.ok) {
        Check(!contents.message.empty());
        Check(contents.sessions.empty());
        return;
    }
    const qm::RecordHeader& header = contents.header;
    Check(qm::IsSupportedRecordVersion(header.version));
    Check(header.recordSize >= qm::kMinRecordSize && header.recordSize <= qm::kMaxRecordSize);
    Check(fileSize >= qm::kHeaderSize);
    Check(contents.sessions.size() == (fileSize - qm::kHeaderSize + header.recordSize - 1) / header.recordSize);
    Check(header.build.size() < qm::kBuildSize && header.firmware.size() < qm::kFirmwareSize);
    Check(header.model.size() < qm::kModelSize && header.serial.size() < qm::kSerialSize);
    Check(header.hostName.size() < qm::kHostNameSize && header.downloadFilter.size() < qm::kFilterSize);
    Check(header.configuredAddress.size() < qm::kConfiguredAddressSize);
    Check(header.monitorAddress.size() < qm::kMonitorAddressSize);
    std::array<std::uint8_t, qm::kHeaderSize> headerBytes{};
    qm::EncodeRecordHeader(header, headerBytes);
    const std::optional<qm::RecordHeader> again = qm::DecodeRecordHeader(headerBytes);
    Check(again && again->version == header.version && again->recordSize == header.recordSize);
    Check(again->build == header.build && again->firmware == header.firmware && again->model == header.model);
    Check(again->serial == header.serial && again->hostName == header.hostName);
    Check(again->configuredAddress == header.configuredAddress && again->pollTime == header.pollTime);
    Check(again->downloadFilter == header.downloadFilter && again->monitorAddress == header.monitorAddress);
    Check(again->monitorPort == header.monitorPort);

    for (const qm::SessionRecord& session : contents.sessions) {
        // Every address read is one of the kinds, with nothing in the bytes its kind leaves
        // unused (IpAddress equality and hashing rely on that).
        for (const qm::IpAddress* address :
             {&session.srcAddr, &session.dstAddr, &session.mappedSrcAddr, &session.mappedDstAddr}) {
            const auto bytes = address->Bytes();
            const std::size_t used = address->IsIPv6() ? 16 : address->IsIPv4() ? 4 : 0;
            Check(std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(used), bytes.end(),
                              [](std::uint8_t b) { return b == 0; }));
        }
        // What was read is written back to the same image, in either version written.
        for (const int version : {qm::kRecordVersion211, qm::kRecordVersion212}) {
            std::array<std::uint8_t, qm::kSessionRecordSize212> first{};
            std::array<std::uint8_t, qm::kSessionRecordSize212> second{};
            qm::EncodeSessionRecord(session, version, first);
            qm::EncodeSessionRecord(qm::DecodeSessionRecord(first, version), version, second);
            Check(first == second);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size == 0) return 0;
    const std::vector<std::uint8_t> file = FileFrom(std::span(bytes, size));
    CheckContents(qm::ReadRecordBytes(file, "fuzz.qmr"), file.size());
    return 0;
}
