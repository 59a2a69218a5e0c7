/*
 * Lays out each settings page: the subclass fills Body(), and a stretch pushes the Reset button
 * and help link to the bottom. Reset asks first and then calls the subclass's ResetToDefaults. The
 * help link opens through the services' openAddress, not through the label itself.
 */
#include "gui/settings/SettingsPage.h"

#include "gui/settings/SettingsHelp.h"
#include "gui/widgets/HyperlinkLabel.h"
#include "gui/widgets/MessageBox.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::gui {

SettingsPage::SettingsPage(const QString& title, SettingsPageContext context, QWidget* parent)
    : PropertyPage(title, parent), context_(context)
{
    auto* layout = new QVBoxLayout(this);
    body_ = new QVBoxLayout;
    layout->addLayout(body_);
    layout->addStretch(1);

    auto* row = new QHBoxLayout;
    reset_ = new QPushButton(QStringLiteral("Reset"), this);
    connect(reset_, &QPushButton::clicked, this, &SettingsPage::AskReset);
    row->addWidget(reset_);
    row->addStretch(1);
    help_ = new HyperlinkLabel(this);
    // The address is built once, here, from the edited copy's productWebSite; when
    // SettingsHelpAddress gives no value, the label stays without a link.
    if (auto address = SettingsHelpAddress(context_.edited.productWebSite, title)) {
        // A local file is labelled "Help", and a web address "Online Help".
        help_->SetLink(address->isLocalFile() ? QStringLiteral("Help") : QStringLiteral("Online Help"), *address);
        help_->SetOpensAddress(false);
        connect(help_, &HyperlinkLabel::Activated, this,
                [this](const QUrl& url) { context_.services.openAddress(url); });
    }
    row->addWidget(help_);
    layout->addLayout(row);
}

void SettingsPage::AskReset()
{
    const MessageResult answer =
        context_.services.messages.Ask(this, QuestionMessage(QString::fromLatin1(kResetQuestion)));
    if (answer == MessageResult::Yes) ResetToDefaults();
}

void SettingsPage::DisableReset()
{
    reset_->setEnabled(false);
}

}  // namespace qm::gui
