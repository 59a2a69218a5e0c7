#pragma once
// "Recording": the record store's root folder, the number of record files kept and whether
// the folders carry the profile name. A folder that does not exist is refused when the
// field is left (the previous text comes back) and when the sheet is confirmed; the default
// folder is always accepted, the record store creating it.

#include "gui/settings/SettingsPage.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace qm::gui {

inline constexpr const char* kRecordFolderBrowseTitle = "Select the root folder for the browse dialog:";

class RecordingPage : public SettingsPage {
    Q_OBJECT
public:
    explicit RecordingPage(SettingsPageContext context, QWidget* parent = nullptr);

    QSpinBox* MaxFileCountField() const { return maxFileCount_; }
    QLineEdit* FolderField() const { return folder_; }
    QPushButton* BrowseButton() const { return browse_; }
    QCheckBox* UseProfileNameBox() const { return useProfileName_; }

    // What leaving the folder field does.
    void CheckFolderField();
    void Browse();

    bool Validate() override;
    void Store() override;
    void ResetToDefaults() override;

private:
    bool Acceptable(const QString& folder) const;
    void RefuseFolder(const QString& folder);

    QSpinBox* maxFileCount_ = nullptr;
    QLineEdit* folder_ = nullptr;
    QPushButton* browse_ = nullptr;
    QCheckBox* useProfileName_ = nullptr;
    QString acceptedFolder_;
    bool refusing_ = false;
};

}  // namespace qm::gui
