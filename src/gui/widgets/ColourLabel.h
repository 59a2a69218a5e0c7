#pragma once
// A plain-text label in a chosen text colour, optionally on a chosen background.

#include <QColor>

#include <cstdint>
#include <QLabel>

namespace qm::gui {

class ColourLabel : public QLabel {
    Q_OBJECT
public:
    explicit ColourLabel(QWidget* parent = nullptr);
    ColourLabel(const QString& text, const QColor& textColour, QWidget* parent = nullptr);

    void SetTextColour(const QColor& colour);
    // An invalid colour leaves the background to the style.
    void SetBackgroundColour(const QColor& colour);
    QColor TextColour() const;
    QColor BackgroundColour() const { return background_; }

private:
    QColor background_;
};

// The colour of a 0x00BBGGRR value, as colours are stored.
QColor ColourFromBgr(std::uint32_t bgr);

}  // namespace qm::gui
