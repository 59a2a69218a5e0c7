#pragma once
// "Default Profiles": the connection, session filter and alert profiles loaded at start-up,
// each chosen from "None" and the stored profiles.

#include "gui/settings/SettingsPage.h"

#include <string>
#include <vector>

class QComboBox;

namespace qm::gui {

inline constexpr const char* kNoProfileEntry = "None";

struct StoredProfileNames {
    std::vector<std::string> connections;
    std::vector<std::string> filters;
    std::vector<std::string> alerts;
};

class DefaultProfilesPage : public SettingsPage {
    Q_OBJECT
public:
    DefaultProfilesPage(SettingsPageContext context, const StoredProfileNames& names, QWidget* parent = nullptr);

    QComboBox* ConnectionList() const { return connection_; }
    QComboBox* FilterList() const { return filter_; }
    QComboBox* AlertList() const { return alert_; }

    void Store() override;
    void ResetToDefaults() override;

private:
    QComboBox* connection_ = nullptr;
    QComboBox* filter_ = nullptr;
    QComboBox* alert_ = nullptr;
};

}  // namespace qm::gui
