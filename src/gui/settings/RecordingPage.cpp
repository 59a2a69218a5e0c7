/*
 * Builds the "Recording" page and guards its folder field. Text that is typed or browsed is kept
 * only when Acceptable passes it; otherwise RefuseFolder puts back acceptedFolder_, the last text
 * accepted, and warns. refusing_ stops the warning's focus change from running the check again.
 * Validate repeats the check when the sheet is confirmed, and Store copies all three controls into
 * the edited copy.
 */
#include "gui/settings/RecordingPage.h"

#include "gui/widgets/MessageBox.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace qm::gui {

RecordingPage::RecordingPage(SettingsPageContext context, QWidget* parent)
    : SettingsPage(QStringLiteral("Recording"), context, parent)
{
    maxFileCount_ = new QSpinBox(this);
    maxFileCount_->setRange(0, kMaxRecordFileCount);
    folder_ = new QLineEdit(this);
    browse_ = new QPushButton(QStringLiteral("Browse"), this);
    useProfileName_ = new QCheckBox(QStringLiteral("Use Profile name in Recorded Data path"), this);

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(folder_, 1);
    folderRow->addWidget(browse_);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Maximum file count:"), maxFileCount_);
    form->addRow(QStringLiteral("Recorded data folder:"), folderRow);
    Body()->addLayout(form);
    Body()->addWidget(useProfileName_);

    maxFileCount_->setValue(Edited().maxFileCount);
    // acceptedFolder_ starts as the stored folder, so a refused entry falls back to it even if
    // that folder no longer exists.
    acceptedFolder_ = QString::fromStdString(Edited().recordedDataLocation);
    folder_->setText(acceptedFolder_);
    useProfileName_->setChecked(Edited().useProfileNameInPath);

    connect(folder_, &QLineEdit::editingFinished, this, &RecordingPage::CheckFolderField);
    connect(browse_, &QPushButton::clicked, this, &RecordingPage::Browse);
}

bool RecordingPage::Acceptable(const QString& folder) const
{
    // The default is matched as exact text with no disk check, so the same path written with a
    // trailing separator still has to pass isDir.
    if (folder == QString::fromStdString(Defaults().recordedDataLocation)) return true;
    return !folder.isEmpty() && QFileInfo(folder).isDir();
}

void RecordingPage::RefuseFolder(const QString& folder)
{
    // Showing the message moves the focus, which would report leaving the field again.
    refusing_ = true;
    folder_->setText(acceptedFolder_);
    Services().messages.Ask(
        this, WarningMessage(QStringLiteral("Path %1 does not exist. Please Browse to a valid path.").arg(folder)));
    // Cleared only after Ask returns, so any editingFinished raised while the message was open was
    // ignored.
    refusing_ = false;
}

void RecordingPage::CheckFolderField()
{
    if (refusing_) return;
    const QString folder = folder_->text();
    if (Acceptable(folder)) {
        acceptedFolder_ = folder;
    } else {
        RefuseFolder(folder);
    }
}

void RecordingPage::Browse()
{
    const QString chosen =
        Services().chooseFolder(this, QString::fromLatin1(kRecordFolderBrowseTitle), folder_->text());
    // An empty choice leaves the field and acceptedFolder_ as they were.
    if (chosen.isEmpty()) return;
    folder_->setText(chosen);
    // setText does not emit editingFinished, so the check that leaving the field would run is
    // called here directly.
    CheckFolderField();
}

bool RecordingPage::Validate()
{
    // The field's current text is checked rather than acceptedFolder_, because text still being
    // edited may never have been checked.
    if (Acceptable(folder_->text())) return true;
    RefuseFolder(folder_->text());
    return false;
}

void RecordingPage::Store()
{
    Edited().maxFileCount = maxFileCount_->value();
    Edited().recordedDataLocation = folder_->text().toStdString();
    Edited().useProfileNameInPath = useProfileName_->isChecked();
}

void RecordingPage::ResetToDefaults()
{
    maxFileCount_->setValue(Defaults().maxFileCount);
    acceptedFolder_ = QString::fromStdString(Defaults().recordedDataLocation);
    folder_->setText(acceptedFolder_);
    useProfileName_->setChecked(Defaults().useProfileNameInPath);
}

}  // namespace qm::gui
