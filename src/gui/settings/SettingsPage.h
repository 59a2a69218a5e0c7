#pragma once
// A page of the global settings sheet: its controls above, a "Reset" button and the page's
// help link below. The page edits the sheet's copy of the settings; Reset sets the controls
// to the defaults after asking, and nothing is stored before the sheet is confirmed.

#include "config/GlobalSettings.h"
#include "gui/settings/SettingsServices.h"
#include "gui/widgets/PropertySheet.h"

class QPushButton;
class QVBoxLayout;

namespace qm::gui {

class HyperlinkLabel;

inline constexpr const char* kResetQuestion = "Reset values to defaults?";

// What every page shares: the copy being edited, the defaults and the services.
struct SettingsPageContext {
    GlobalSettings& edited;
    const GlobalSettings& defaults;
    SettingsServices& services;
};

class SettingsPage : public PropertyPage {
    Q_OBJECT
public:
    SettingsPage(const QString& title, SettingsPageContext context, QWidget* parent = nullptr);

    QPushButton* ResetButton() const { return reset_; }
    HyperlinkLabel* HelpLink() const { return help_; }

    // Asks "Reset values to defaults?" and on Yes sets the controls to the defaults.
    void AskReset();
    // Sets the controls to the defaults without asking.
    virtual void ResetToDefaults() = 0;

protected:
    // Where the page puts its controls.
    QVBoxLayout* Body() const { return body_; }
    GlobalSettings& Edited() const { return context_.edited; }
    const GlobalSettings& Defaults() const { return context_.defaults; }
    SettingsServices& Services() const { return context_.services; }
    // A page whose Reset does nothing shows the button disabled.
    void DisableReset();

private:
    SettingsPageContext context_;
    QVBoxLayout* body_ = nullptr;
    QPushButton* reset_ = nullptr;
    HyperlinkLabel* help_ = nullptr;
};

}  // namespace qm::gui
