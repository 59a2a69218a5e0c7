/*
 * Builds the upgrade-check dialog from an UpdateOffer. It shows up to three text lines from
 * UpgradeDialogTextsFor, an optional download-link row, and two check boxes preset from the
 * offer's stored skips. Every way of closing goes through done, which writes both boxes to the
 * SettingsStore before the dialog ends, so the choice persists however it is closed. The store is
 * held by reference, so it must outlive the dialog.
 */
#include "gui/window/UpgradeCheckDialog.h"

#include "config/SettingsStore.h"
#include "gui/widgets/HyperlinkLabel.h"
#include "gui/window/WindowStyle.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::gui {

UpgradeCheckDialog::UpgradeCheckDialog(const UpdateOffer& offer, QUrl downloadPage, SettingsStore& store,
                                       QWidget* parent)
    : QDialog(parent), store_(store)
{
    setWindowTitle(QString::fromLatin1(kUpgradeCheckTitle));
    auto* column = new QVBoxLayout(this);
    const UpgradeDialogTexts texts = UpgradeDialogTextsFor(offer);
    for (const std::string& line : {texts.versionLine, texts.releaseLine, texts.betaLine}) {
        QLabel* label = PlainLabel(QString::fromStdString(line), this);
        // An empty line stays as a hidden label, so lines_ always holds three labels in a fixed
        // order; Lines leaves the empty ones out.
        label->setVisible(!line.empty());
        column->addWidget(label);
        lines_.append(label);
    }
    // An empty URL leaves out the whole sentence, not just the link.
    if (!downloadPage.isEmpty()) {
        auto* row = new QHBoxLayout;
        row->addWidget(PlainLabel(QStringLiteral("Click"), this));
        row->addWidget(new HyperlinkLabel(QStringLiteral("here"), downloadPage, this));
        row->addWidget(PlainLabel(QStringLiteral("to download your FREE upgrade."), this));
        row->addStretch(1);
        column->addLayout(row);
    }
    auto* skips = new QHBoxLayout;
    skips->addWidget(PlainLabel(QStringLiteral("Do not remind me again about upgrades:"), this));
    released_ = new QCheckBox(QStringLiteral("Released"), this);
    beta_ = new QCheckBox(QStringLiteral("Beta"), this);
    released_->setChecked(offer.skips.release);
    beta_->setChecked(offer.skips.beta);
    skips->addWidget(released_);
    skips->addWidget(beta_);
    skips->addStretch(1);
    column->addLayout(skips);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close maps to rejected; Escape and the title-bar close also end in reject, which goes
    // through done.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
}

QStringList UpgradeCheckDialog::Lines() const
{
    QStringList lines;
    // Leaves out labels with empty text; an offer without a beta line, for example, gives two
    // lines.
    for (const QLabel* label : lines_)
        if (!label->text().isEmpty()) lines.append(label->text());
    return lines;
}

void UpgradeCheckDialog::done(int result)
{
    // Both boxes are saved on every close, changed or not, before the base class ends the dialog.
    SaveUpdateSkips(store_, UpdateSkips{released_->isChecked(), beta_->isChecked()});
    QDialog::done(result);
}

}  // namespace qm::gui
