/*
 * Builds generic settings pages from a table of labelled switches, each bound through a pointer to
 * a bool member of GlobalSettings. The constructor creates one box per binding in table order, so
 * box i belongs to layout_.flags[i]. Store and ResetToDefaults walk that shared index. The factory
 * functions at the end supply such tables for pages that have nothing but switches.
 */
#include "gui/settings/FlagsPage.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace qm::gui {

namespace {

QLabel* PlainLabel(const char* text, QWidget* owner)
{
    auto* label = new QLabel(QString::fromLatin1(text), owner);
    // Plain text shows the label characters literally instead of reading them as rich-text markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

}  // namespace

FlagsPage::FlagsPage(FlagsPageLayout layout, SettingsPageContext context, QWidget* parent)
    : SettingsPage(QString::fromLatin1(layout.title), context, parent), layout_(std::move(layout))
{
    // A null heading or note adds no label at all.
    if (layout_.heading != nullptr) Body()->addWidget(PlainLabel(layout_.heading, this));
    for (const FlagBinding& flag : layout_.flags) {
        auto* box = new QCheckBox(QString::fromLatin1(flag.label), this);
        // Each box starts from the bound bool of the edited settings.
        box->setChecked(Edited().*flag.member);
        Body()->addWidget(box);
        boxes_.push_back(box);
    }
    if (layout_.note != nullptr) Body()->addWidget(PlainLabel(layout_.note, this));
}

QCheckBox* FlagsPage::Box(const QString& label) const
{
    // Labels are compared exactly. If two boxes share a label, the first one is returned.
    for (QCheckBox* box : boxes_)
        if (box->text() == label) return box;
    return nullptr;
}

void FlagsPage::Store()
{
    // Every box is written back, ticked or not, including boxes a subclass has disabled.
    for (std::size_t i = 0; i < boxes_.size(); ++i) Edited().*layout_.flags[i].member = boxes_[i]->isChecked();
}

void FlagsPage::ResetToDefaults()
{
    // Only the boxes change. Edited() keeps its values until Store.
    for (std::size_t i = 0; i < boxes_.size(); ++i) boxes_[i]->setChecked(Defaults().*layout_.flags[i].member);
}

// Each factory passes title, heading (or nullptr), bindings and an optional note, in the field
// order of FlagsPageLayout.
std::unique_ptr<FlagsPage> MakeMonitoringConnectionPage(SettingsPageContext context)
{
    return std::make_unique<FlagsPage>(
        FlagsPageLayout{"Monitoring Connection",
                        nullptr,
                        {{"Hide Quillmarten's own monitoring connection", &GlobalSettings::hideMonitorConnection}},
                        "Only works with non NATed connections."},
        context);
}

std::unique_ptr<FlagsPage> MakeDoNotShowMessagesPage(SettingsPageContext context)
{
    return std::make_unique<FlagsPage>(
        FlagsPageLayout{"Do Not Show Messages",
                        "Do not show:",
                        {{"warning about using SSH instead of Telnet", &GlobalSettings::doNotShowSshRecommended},
                         {"warning about effects of QMR maximum file count", &GlobalSettings::doNotShowMaxCount},
                         {"warning about disk space management", &GlobalSettings::doNotShowSpace},
                         {"warning about Left Mouse Click Zoom", &GlobalSettings::doNotShowZoom}}},
        context);
}

std::unique_ptr<FlagsPage> MakeCheckForUpdatesPage(SettingsPageContext context)
{
    return std::make_unique<FlagsPage>(
        FlagsPageLayout{"Check for Updates",
                        nullptr,
                        {{"Automatically check for Quillmarten updates", &GlobalSettings::autoUpdateCheck}}},
        context);
}

std::unique_ptr<FlagsPage> MakeFortiGateSettingsPage(SettingsPageContext context)
{
    return std::make_unique<FlagsPage>(
        FlagsPageLayout{
            "FortiGate Settings", nullptr, {{"Check for Access Banner", &GlobalSettings::fgtAccessBannerCheck}}},
        context);
}

std::unique_ptr<FlagsPage> MakeExportPage(SettingsPageContext context)
{
    return std::make_unique<FlagsPage>(
        FlagsPageLayout{"Export",
                        nullptr,
                        {{"Automatic export of data to .csv", &GlobalSettings::autoExport},
                         {"Delete exported data inline with .qmr files", &GlobalSettings::autoExportDelete},
                         {"Open target folder after manual export", &GlobalSettings::exportOpenFolder}}},
        context);
}

std::unique_ptr<FlagsPage> MakeCumulativeTotalsPage(SettingsPageContext context)
{
    return std::make_unique<FlagsPage>(
        FlagsPageLayout{"Cumulative Totals",
                        nullptr,
                        {{"Reset cumulative totals when Quillmarten starts", &GlobalSettings::cumTotalsReset}}},
        context);
}

}  // namespace qm::gui
