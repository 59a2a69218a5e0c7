#pragma once
// The editors' drop-down lists of stored profiles: a fixed first entry ("New Connection",
// "Active Filter", "New profile", "None") followed by the stored names.

#include <QString>

#include <string>
#include <vector>

class QComboBox;
class QLineEdit;

namespace qm::gui {

// Clears the list, adds firstEntry and the names, and selects the entry whose name equals
// select without regard to letter case (as stored names match), else entry 0. True when
// select was found. Emits no change signals.
bool FillNamedList(QComboBox& list, const QString& firstEntry, const std::vector<std::string>& names,
                   const QString& select = {});

// The stored name of the selected entry; empty for the fixed first entry.
QString SelectedProfileName(const QComboBox& list);

// The name typed in a name field with blanks at both ends removed; the field shows it so.
std::string TakeTrimmedName(QLineEdit& field);

}  // namespace qm::gui
