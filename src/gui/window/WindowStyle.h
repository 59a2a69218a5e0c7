#pragma once
// The few colours and helpers the main window's parts share.

#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QString>
#include <QWidget>

namespace qm::gui {

// The Connect caption and the three status fields.
inline QColor StatusTextColour() { return QColor(255, 69, 0); }

inline void UseStatusTextColour(QWidget& widget)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::ButtonText, StatusTextColour());
    palette.setColor(QPalette::Text, StatusTextColour());
    palette.setColor(QPalette::WindowText, StatusTextColour());
    widget.setPalette(palette);
}

// A caption that never interprets what it shows.
inline QLabel* PlainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A read-only field for values that come from the firewall or the engine.
inline QLineEdit* ReadOnlyField(QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::ClickFocus);
    return field;
}

}  // namespace qm::gui
