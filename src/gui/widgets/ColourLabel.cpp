/*
 * Sets a label's text and background colours through its palette. The text stays plain, so it is
 * never read as markup.
 */
#include "gui/widgets/ColourLabel.h"

namespace qm::gui {

ColourLabel::ColourLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

// Delegating first makes sure the plain-text format is set before the text.
ColourLabel::ColourLabel(const QString& text, const QColor& textColour, QWidget* parent) : ColourLabel(parent)
{
    setText(text);
    SetTextColour(textColour);
}

void ColourLabel::SetTextColour(const QColor& colour)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, colour);
    setPalette(palette);
}

void ColourLabel::SetBackgroundColour(const QColor& colour)
{
    background_ = colour;
    // Auto-fill follows validity, so an invalid colour turns off a background set earlier while
    // the palette's Window colour stays as it was.
    setAutoFillBackground(colour.isValid());
    if (!colour.isValid()) return;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, colour);
    setPalette(palette);
}

QColor ColourLabel::TextColour() const
{
    return palette().color(QPalette::WindowText);
}

// Byte 0 is red, byte 1 green and byte 2 blue, and the top byte is ignored. For example,
// 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF.
QColor ColourFromBgr(std::uint32_t bgr)
{
    return QColor(static_cast<int>(bgr & 0xFFu), static_cast<int>((bgr >> 8) & 0xFFu),
                  static_cast<int>((bgr >> 16) & 0xFFu));
}

}  // namespace qm::gui
