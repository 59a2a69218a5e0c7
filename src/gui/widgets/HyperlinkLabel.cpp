/*
 * A rich-text label showing one link whose click goes to Activate instead of Qt's own link
 * opening. This lets the address be checked, reported and opened only when allowed.
 */
#include "gui/widgets/HyperlinkLabel.h"

#include <QDesktopServices>

namespace qm::gui {

HyperlinkLabel::HyperlinkLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // Qt's own opening stays off so that every click passes through Activate, where
    // SetOpensAddress can block it.
    setOpenExternalLinks(false);
    connect(this, &QLabel::linkActivated, this, [this] { Activate(); });
    // The label stays hidden until SetLink gives it a valid, non-empty address.
    setVisible(false);
}

HyperlinkLabel::HyperlinkLabel(const QString& text, const QUrl& address, QWidget* parent) : HyperlinkLabel(parent)
{
    SetLink(text, address);
}

void HyperlinkLabel::SetLink(const QString& text, const QUrl& address)
{
    text_ = text;
    address_ = address;
    // The address itself never goes into the markup; only the escaped text does.
    setText(QStringLiteral("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped()));
    setToolTip(address.toDisplayString());
    setVisible(!address.isEmpty() && address.isValid());
}

void HyperlinkLabel::Activate()
{
    // Activate can be called directly, so it checks the address again rather than relying on the
    // label being hidden.
    if (address_.isEmpty() || !address_.isValid()) return;
    emit Activated(address_);
    if (opensAddress_) QDesktopServices::openUrl(address_);
}

}  // namespace qm::gui
