/*
 * Lets the user pick a default connection, session filter and alert profile from lists whose first
 * entry stands for none. FillList maps a stored name to an index and Chosen maps the index back to
 * a name. The empty string stands for none in both directions.
 */
#include "gui/settings/DefaultProfilesPage.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

namespace qm::gui {

namespace {

// "None" and the names; the stored name is selected, or "None" when it no longer exists
// (names match without regard to case, as stored profiles do).
void FillList(QComboBox& list, const std::vector<std::string>& names, const std::string& selected)
{
    list.addItem(QString::fromLatin1(kNoProfileEntry));
    for (const std::string& name : names) list.addItem(QString::fromStdString(name));
    // MatchFixedString compares whole names without regard to case, and an empty name skips the
    // search. Entry 0 is "None" itself, so found > 0 accepts only a real profile. A not-found -1
    // falls back to 0. A stored name "none" would also match entry 0 first and show None.
    const int found = selected.empty() ? -1 : list.findText(QString::fromStdString(selected), Qt::MatchFixedString);
    list.setCurrentIndex(found > 0 ? found : 0);
}

std::string Chosen(const QComboBox& list)
{
    // Index 0 ("None") and -1 (no selection) both give an empty name, which FillList turns back
    // into "None".
    return list.currentIndex() <= 0 ? std::string{} : list.currentText().toStdString();
}

QComboBox* AddList(QWidget* owner, QVBoxLayout* body, const char* label)
{
    auto* caption = new QLabel(QString::fromLatin1(label), owner);
    auto* list = new QComboBox(owner);
    caption->setBuddy(list);
    body->addWidget(caption);
    body->addWidget(list);
    return list;
}

}  // namespace

DefaultProfilesPage::DefaultProfilesPage(SettingsPageContext context, const StoredProfileNames& names, QWidget* parent)
    : SettingsPage(QStringLiteral("Default Profiles"), context, parent)
{
    connection_ = AddList(this, Body(), "Select default Connection Profile to load");
    filter_ = AddList(this, Body(), "Select default Session Filter Profile to load");
    alert_ = AddList(this, Body(), "Select default Alert Profile to load");
    FillList(*connection_, names.connections, Edited().defaultProfile);
    FillList(*filter_, names.filters, Edited().defaultSessionFilterProfile);
    FillList(*alert_, names.alerts, Edited().defaultAlertProfile);
}

void DefaultProfilesPage::Store()
{
    Edited().defaultProfile = Chosen(*connection_);
    Edited().defaultSessionFilterProfile = Chosen(*filter_);
    Edited().defaultAlertProfile = Chosen(*alert_);
}

void DefaultProfilesPage::ResetToDefaults()
{
    // All three lists go back to "None" without consulting Defaults(). Nothing reaches the
    // settings until Store.
    for (QComboBox* list : {connection_, filter_, alert_}) list->setCurrentIndex(0);
}

}  // namespace qm::gui
