/*
 * Shows three address-to-name option bits of the edited settings as check boxes and writes them
 * back. The constructor builds one box per entry of kBits and kLabels, matched by index, then
 * shows the edited value. Store merges the ticks into that value. ResetToDefaults changes only the
 * boxes, so the defaults reach the settings only through a later Store.
 */
#include "gui/settings/AddressResolutionPage.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>

namespace qm::gui {

namespace {

// Index i of kBits, kLabels and boxes_ describes the same option, so all three must keep the same
// order and length.
constexpr std::array<std::int32_t, 3> kBits = {kNameNetBiosAndReverseDns, kNameReverseDns, kNameFirewallConfig};
constexpr std::array<const char*, 3> kLabels = {"NetBIOS and Reverse DNS", "Reverse DNS",
                                                "Firewall configuration lookup (Cisco only)"};

}  // namespace

AddressResolutionPage::AddressResolutionPage(SettingsPageContext context, QWidget* parent)
    : SettingsPage(QStringLiteral("Address Resolution"), context, parent)
{
    auto* group = new QGroupBox(QStringLiteral("Address to Name options:"), this);
    auto* layout = new QVBoxLayout(group);
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        boxes_[i] = new QCheckBox(QString::fromLatin1(kLabels[i]), group);
        layout->addWidget(boxes_[i]);
    }
    Body()->addWidget(group);
    // This runs only after the loop, because ShowBits touches every box.
    ShowBits(Edited().addressToName);
}

void AddressResolutionPage::ShowBits(std::int32_t bits)
{
    // A box is ticked when any bit of its mask is set in bits.
    for (std::size_t i = 0; i < boxes_.size(); ++i) boxes_[i]->setChecked((bits & kBits[i]) != 0);
}

void AddressResolutionPage::Store()
{
    // Bits the page does not show are kept as they were.
    std::int32_t bits = Edited().addressToName;
    // Each box sets or clears its whole mask. If two masks shared a bit, the later box in the
    // array would decide that bit.
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        if (boxes_[i]->isChecked()) {
            bits |= kBits[i];
        } else {
            bits &= ~kBits[i];
        }
    }
    Edited().addressToName = bits;
}

// Only the boxes change. The edited settings keep their value until Store runs.
void AddressResolutionPage::ResetToDefaults()
{
    ShowBits(Defaults().addressToName);
}

}  // namespace qm::gui
