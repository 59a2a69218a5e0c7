#pragma once
// Text from outside the program (a firewall's output, a record file of unknown origin) may
// carry terminal escape sequences and other control bytes. Shown raw, they repaint a
// console, forge log lines or hide text; shown escaped ("\x1b"), they are harmless and
// still tell the reader what was sent.

#include <string>
#include <string_view>

namespace qm {

enum class LineBreaks {
    Escape,  // one-line fields: every control byte escaped
    Keep,    // multi-line text (a log line's dump of output): line feeds, CR LF and tabs kept
};

// True when text holds a byte that NeutraliseControls would escape.
bool HasControlCharacters(std::string_view text, LineBreaks lineBreaks = LineBreaks::Escape);

// Copies text with every control byte (below 0x20, DEL, the C1 controls U+0080 to U+009F)
// and every byte that is not part of valid UTF-8 written as "\xNN". Tabs are kept.
std::string NeutraliseControls(std::string_view text, LineBreaks lineBreaks = LineBreaks::Escape);

// The same in place, for a fixed NUL-terminated field: the escaped text cut to the field's
// width (never in the middle of an escape).
template <std::size_t N>
void NeutraliseFixedText(char (&field)[N]);

// Implementation detail of NeutraliseFixedText.
void NeutraliseFixedText(char* field, std::size_t width);

template <std::size_t N>
void NeutraliseFixedText(char (&field)[N])
{
    NeutraliseFixedText(field, N);
}

}  // namespace qm
