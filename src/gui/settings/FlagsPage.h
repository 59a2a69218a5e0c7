#pragma once
// A page made of check boxes, each bound to one switch of the settings, under an optional
// heading and above an optional note: "Address Resolution" aside, most pages are one.

#include "gui/settings/SettingsPage.h"

#include <memory>
#include <vector>

class QCheckBox;

namespace qm::gui {

struct FlagBinding {
    const char* label;
    bool GlobalSettings::*member;
};

struct FlagsPageLayout {
    const char* title;
    const char* heading = nullptr;  // above the boxes
    std::vector<FlagBinding> flags;
    const char* note = nullptr;  // below the boxes
};

class FlagsPage : public SettingsPage {
    Q_OBJECT
public:
    FlagsPage(FlagsPageLayout layout, SettingsPageContext context, QWidget* parent = nullptr);

    // The box of a label, or null.
    QCheckBox* Box(const QString& label) const;

    void Store() override;
    void ResetToDefaults() override;

protected:
    const std::vector<QCheckBox*>& Boxes() const { return boxes_; }

private:
    FlagsPageLayout layout_;
    std::vector<QCheckBox*> boxes_;
};

// The pages that are nothing but switches.
std::unique_ptr<FlagsPage> MakeMonitoringConnectionPage(SettingsPageContext context);
std::unique_ptr<FlagsPage> MakeDoNotShowMessagesPage(SettingsPageContext context);
std::unique_ptr<FlagsPage> MakeCheckForUpdatesPage(SettingsPageContext context);
std::unique_ptr<FlagsPage> MakeFortiGateSettingsPage(SettingsPageContext context);
std::unique_ptr<FlagsPage> MakeExportPage(SettingsPageContext context);
std::unique_ptr<FlagsPage> MakeCumulativeTotalsPage(SettingsPageContext context);

}  // namespace qm::gui
