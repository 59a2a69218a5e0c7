/*
 * Escapes control bytes and invalid UTF-8 in outside text. PassingLength decides, at each
 * position, how many bytes pass unchanged, with PrintableSequenceLength judging multi-byte
 * sequences. HasControlCharacters and NeutraliseControls walk the text with it, and
 * NeutraliseFixedText applies the result to a fixed char field.
 */
#include "support/ControlCharacters.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace qm {

namespace {

// Length of the valid UTF-8 sequence starting at text[at] that encodes a printable
// character (no C1 control), or 0 when the bytes there must be escaped.
std::size_t PrintableSequenceLength(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    std::uint32_t code = 0;
    // Leads 0xC0, 0xC1 and 0xF5 upward can only start overlong or out-of-range forms, so they fall
    // to the escape branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0u) != 0x80u) return 0;
        code = (code << 6) | (byte(at + i) & 0x3Fu);
    }
    // Overlong forms, surrogates, beyond Unicode and the C1 controls are escaped.
    static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // E0 80 80, for example, decodes to 0, which is below 0x800, so it is overlong and is escaped
    // byte by byte.
    if (code < kSmallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    // C2 85 is valid UTF-8 but decodes to U+0085, a C1 control.
    if (code >= 0x80 && code <= 0x9F) return 0;
    return length;
}

// Bytes at text[at] that pass unchanged: 0 when the byte there is escaped.
std::size_t PassingLength(std::string_view text, std::size_t at, LineBreaks lineBreaks)
{
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x20 && c < 0x7F) return 1;
    if (c == '\t') return 1;
    if (lineBreaks == LineBreaks::Keep) {
        if (c == '\n') return 1;
        // A lone CR is escaped even in Keep mode; only CR followed by LF passes, as one 2-byte
        // step.
        if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') return 2;
    }
    if (c < 0x80) return 0;
    return PrintableSequenceLength(text, at);
}

void AppendEscaped(std::string& out, unsigned char c)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    out += "\\x";
    // 0x1B becomes "\x1b"; an escape is always four bytes.
    out += kDigits[c >> 4];
    out += kDigits[c & 0x0F];
}

}  // namespace

bool HasControlCharacters(std::string_view text, LineBreaks lineBreaks)
{
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t passing = PassingLength(text, at, lineBreaks);
        if (passing == 0) return true;
        at += passing;
    }
    return false;
}

std::string NeutraliseControls(std::string_view text, LineBreaks lineBreaks)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t passing = PassingLength(text, at, lineBreaks);
        if (passing == 0) {
            AppendEscaped(out, static_cast<unsigned char>(text[at]));
            // Only the first byte of a rejected sequence is escaped. The walk restarts at the next
            // byte, so its continuation bytes are then escaped one by one.
            ++at;
            continue;
        }
        out.append(text.substr(at, passing));
        at += passing;
    }
    return out;
}

void NeutraliseFixedText(char* field, std::size_t width)
{
    if (width == 0) return;
    const void* nul = std::memchr(field, '\0', width);
    // With no NUL in the field, the last byte is dropped to make room for one.
    const std::size_t length = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : width - 1;
    const std::string_view text(field, length);
    if (!HasControlCharacters(text)) {
        field[length] = '\0';
        return;
    }
    const std::string escaped = NeutraliseControls(text);
    // Cut to the field, backing off so no escape or UTF-8 sequence is left half.
    std::size_t keep = std::min(escaped.size(), width - 1);
    if (keep < escaped.size()) {
        const std::size_t escape = escaped.rfind("\\x", keep);
        // A width-5 field holding "a" and 0x01 escapes to "a\x01", which is 5 bytes. keep 4 would
        // cut into the escape that starts at 1, so the field ends as "a".
        if (escape != std::string::npos && escape + 4 > keep) keep = escape;
        while (keep > 0 && (static_cast<unsigned char>(escaped[keep]) & 0xC0u) == 0x80u) --keep;
    }
    std::memcpy(field, escaped.data(), keep);
    std::memset(field + keep, 0, width - keep);
}

}  // namespace qm
