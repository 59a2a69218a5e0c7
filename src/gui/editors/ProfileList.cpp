/*
 * Fills and reads the editors' profile drop-downs and trims typed names. Each stored entry carries
 * its name as item data and the fixed first entry carries none; SelectedProfileName reads the
 * data, and returns empty for entry 0 or when nothing is selected.
 */
#include "gui/editors/ProfileList.h"

#include "config/ProfileName.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

namespace qm::gui {

bool FillNamedList(QComboBox& list, const QString& firstEntry, const std::vector<std::string>& names,
                   const QString& select)
{
    const QSignalBlocker quiet(&list);
    list.clear();
    list.addItem(firstEntry);
    int selected = 0;
    for (const std::string& name : names) {
        const QString text = QString::fromStdString(name);
        list.addItem(text, text);  // the data marks a stored name
        // The first match wins: with select "home" and names "Home" and "HOME", "Home" is selected
        // as entry 1, since the count is 2 right after it is added.
        if (selected == 0 && !select.isEmpty() && text.compare(select, Qt::CaseInsensitive) == 0)
            selected = list.count() - 1;
    }
    list.setCurrentIndex(selected);
    return selected != 0;
}

QString SelectedProfileName(const QComboBox& list)
{
    // Index -1 (no entry selected) and index 0 both mean no stored profile.
    if (list.currentIndex() <= 0) return {};
    return list.currentData().toString();
}

std::string TakeTrimmedName(QLineEdit& field)
{
    std::string name = TrimProfileName(field.text().toStdString());
    field.setText(QString::fromStdString(name));
    return name;
}

}  // namespace qm::gui
