/*
 * Declares the page that edits the address-to-name option bits through three check boxes. The
 * accessors return the boxes by fixed index, in the order of the option table in the matching
 * source file.
 */
#pragma once
// "Address Resolution": the address-to-name option bits.

#include "gui/settings/SettingsPage.h"

#include <array>

class QCheckBox;

namespace qm::gui {

class AddressResolutionPage : public SettingsPage {
    Q_OBJECT
public:
    explicit AddressResolutionPage(SettingsPageContext context, QWidget* parent = nullptr);

    QCheckBox* NetBiosAndReverseDnsBox() const { return boxes_[0]; }
    QCheckBox* ReverseDnsBox() const { return boxes_[1]; }
    QCheckBox* FirewallConfigBox() const { return boxes_[2]; }

    void Store() override;
    void ResetToDefaults() override;

private:
    void ShowBits(std::int32_t bits);

    // The constructor fills all three entries, so the accessors return non-null boxes once it has
    // run.
    std::array<QCheckBox*, 3> boxes_{};
};

}  // namespace qm::gui
