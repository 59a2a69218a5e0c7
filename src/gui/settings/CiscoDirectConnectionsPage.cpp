/*
 * Builds the Cisco Direct Connections page as a flags page whose last box, the "any" switch,
 * disables the other eight while it is ticked. AnyBox takes the back of the box list, so the "any"
 * entry must stay last in the layout. The enabled state is refreshed on each toggle of that box,
 * once after construction and again after a reset to defaults.
 */
#include "gui/settings/CiscoDirectConnectionsPage.h"

#include <QCheckBox>

namespace qm::gui {

namespace {

// The order of these flags is the order of the boxes, and Store and ResetToDefaults pair them by
// index.
FlagsPageLayout CiscoLayout()
{
    using GS = GlobalSettings;
    return {"Cisco Direct Connections",
            "Do not show the following connections directly to Cisco firewalls:",
            {{"ESP (IP Protocol 50)", &GS::hideCiscoEsp},
             {"SysLog (514)", &GS::hideCiscoSysLog},
             {"SSH (TCP/22)", &GS::hideCiscoSsh},
             {"Telnet (TCP/23)", &GS::hideCiscoTelnet},
             {"HTTP (TCP/80)", &GS::hideCiscoHttp},
             {"HTTPS (TCP/443)", &GS::hideCiscoHttps},
             {"Ping (ICMP)", &GS::hideCiscoPing},
             {"SNMP (UDP/161)", &GS::hideCiscoSnmp},
             {"Do not show any connections directly to Cisco firewalls", &GS::hideCiscoAny}},
            "Feature available with ASA/PIX firmware 8 and above."};
}

}  // namespace

CiscoDirectConnectionsPage::CiscoDirectConnectionsPage(SettingsPageContext context, QWidget* parent)
    : FlagsPage(CiscoLayout(), context, parent)
{
    connect(AnyBox(), &QCheckBox::toggled, this, [this] { EnableSingleBoxes(); });
    // toggled fires only when the tick changes, so the state loaded from the settings needs this
    // first pass.
    EnableSingleBoxes();
}

void CiscoDirectConnectionsPage::ResetToDefaults()
{
    FlagsPage::ResetToDefaults();
    EnableSingleBoxes();
}

void CiscoDirectConnectionsPage::EnableSingleBoxes()
{
    const bool single = !AnyBox()->isChecked();
    // Disabled boxes keep their ticks, and FlagsPage::Store still writes them.
    for (QCheckBox* box : Boxes())
        if (box != AnyBox()) box->setEnabled(single);
}

}  // namespace qm::gui
