/*
 * These tests check how control bytes and invalid UTF-8 are escaped. NeutraliseControls writes
 * each such byte as a lowercase \xNN. LineBreaks::Keep leaves LF and CR LF as they are but still
 * escapes a lone CR. HasControlCharacters must report exactly whether escaping would change the
 * text. NeutraliseFixedText escapes a fixed char field in place, cuts the result to fit with its
 * terminator, and drops an escape that would not fit whole.
 */
#include "support/ControlCharacters.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qm {
namespace {

// One input with both expected outputs, one for each line-break mode; note only names the case in
// the trace.
struct EscapeCase {
    const char* note;
    std::string text;
    std::string oneLine;    // LineBreaks::Escape
    std::string multiLine;  // LineBreaks::Keep
};

TEST(ControlCharactersTest, ControlBytesAndInvalidUtf8AreEscapedEverythingElsePasses)
{
    // A tab passes in both modes. A C1 control is escaped byte by byte even when it is valid
    // UTF-8, and so is each byte of an overlong or cut sequence.
    const EscapeCase cases[] = {
        {.note = "plain text",
         .text = "FortiGate-60E v6.2.5",
         .oneLine = "FortiGate-60E v6.2.5",
         .multiLine = "FortiGate-60E v6.2.5"},
        {.note = "escape sequences",
         .text = "v6\x1b[2J\x1b]0;owned\x07",
         .oneLine = "v6\\x1b[2J\\x1b]0;owned\\x07",
         .multiLine = "v6\\x1b[2J\\x1b]0;owned\\x07"},
        {.note = "line ends",
         .text = "a\r\nb\nc\rd",
         .oneLine = "a\\x0d\\x0ab\\x0ac\\x0dd",
         .multiLine = "a\r\nb\nc\\x0dd"},
        {.note = "tab, DEL, backspace",
         .text = "a\tb\x7f\x08",
         .oneLine = "a\tb\\x7f\\x08",
         .multiLine = "a\tb\\x7f\\x08"},
        {.note = "UTF-8 letters pass",
         .text = "Zürich 東京 🙂",
         .oneLine = "Zürich 東京 🙂",
         .multiLine = "Zürich 東京 🙂"},
        {.note = "C1 control CSI as UTF-8",
         .text = "a\xc2\x9b"
                 "2J",
         .oneLine = "a\\xc2\\x9b2J",
         .multiLine = "a\\xc2\\x9b2J"},
        {.note = "raw 8-bit CSI",
         .text = "a\x9b"
                 "2J",
         .oneLine = "a\\x9b2J",
         .multiLine = "a\\x9b2J"},
        {.note = "overlong and cut sequences",
         .text = "\xc0\xaf|\xe2\x82",
         .oneLine = "\\xc0\\xaf|\\xe2\\x82",
         .multiLine = "\\xc0\\xaf|\\xe2\\x82"},
        {.note = "NUL", .text = std::string("a\0b", 3), .oneLine = "a\\x00b", .multiLine = "a\\x00b"},
    };
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(NeutraliseControls(c.text), c.oneLine);
        EXPECT_EQ(NeutraliseControls(c.text, LineBreaks::Keep), c.multiLine);
        // HasControlCharacters must be true exactly when escaping in the same mode would change
        // the text.
        EXPECT_EQ(HasControlCharacters(c.text), c.oneLine != c.text);
        EXPECT_EQ(HasControlCharacters(c.text, LineBreaks::Keep), c.multiLine != c.text);
    }
}

TEST(ControlCharactersTest, AFixedFieldKeepsItsWidthAndNeverHalfAnEscape)
{
    char model[20] = {};
    std::strcpy(model, "FGT\x1b[31mRED");
    NeutraliseFixedText(model);
    EXPECT_STREQ(model, "FGT\\x1b[31mRED");

    // A field of 10 holds 9 characters. The escaped text is 12 long, so it is cut to its first 9:
    // "\x1b" fits whole, at positions 4 to 7, and "[" fills the last place.
    char firmware[10] = {};
    std::strcpy(firmware, "v6.2\x1b[2J");  // escaped: 12 characters, the field holds 9
    NeutraliseFixedText(firmware);
    EXPECT_STREQ(firmware, "v6.2\\x1b[");

    // A field of 5 holds 4 characters. "12" plus the 4-character "\x1b" would need 6, so the
    // escape is dropped rather than cut to "12\x".
    char build[5] = {};
    std::strcpy(build, "12\x1b");  // the escape would not fit whole
    NeutraliseFixedText(build);
    EXPECT_STREQ(build, "12");

    // The field has no NUL at all, so its last byte becomes the terminator and only 3 characters
    // are kept.
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    NeutraliseFixedText(unterminated);
    EXPECT_STREQ(unterminated, "abc");
}

}  // namespace
}  // namespace qm
