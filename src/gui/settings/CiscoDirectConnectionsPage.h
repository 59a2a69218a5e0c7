#pragma once
// "Cisco Direct Connections": which sessions to the firewall itself the table hides. The
// "any" box hides them all and disables the eight others, which keep their ticks.

#include "gui/settings/FlagsPage.h"

namespace qm::gui {

class CiscoDirectConnectionsPage : public FlagsPage {
    Q_OBJECT
public:
    explicit CiscoDirectConnectionsPage(SettingsPageContext context, QWidget* parent = nullptr);

    QCheckBox* AnyBox() const { return Boxes().back(); }
    void ResetToDefaults() override;

private:
    void EnableSingleBoxes();
};

}  // namespace qm::gui
