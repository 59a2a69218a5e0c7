#pragma once
// "Session Filter Profile Editor". In profile mode it saves, renames and deletes the stored
// filter profiles, its first entry "Active Filter" showing the filter in force; in
// active-filter mode ("Edit Active Filter") it edits a copy of the filter in force and hands
// the values back on Apply. It never changes the filter in force by itself, and showing a
// stored profile never changes the store.

#include "gui/editors/ProfileEditorDialog.h"
#include "session/SessionFilter.h"

#include <array>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace qm::gui {

inline constexpr const char* kActiveFilterEntry = "Active Filter";

enum class FilterEditorMode { Profiles, ActiveFilter };

// The six list fields, in the order a save checks them.
enum class FilterTextField { ServicePort, SourceIP, SourcePort, DestinationIP, Protocol, PolicyId };
inline constexpr std::size_t kFilterTextFieldCount = 6;

class SessionFilterProfileEditor : public ProfileEditorDialog {
    Q_OBJECT
public:
    // active is the filter in force: shown first, and the base of what Apply hands back.
    SessionFilterProfileEditor(SettingsStore& store, MessageService& messages, FilterEditorMode mode,
                               const SessionFilterRecord& active, QWidget* parent = nullptr);

    FilterEditorMode Mode() const { return mode_; }

    // The buttons' actions. Save and Rename and Delete are true when they changed the store;
    // Apply is true when the values were valid and the dialog accepted them.
    bool Save() override;
    bool Apply();
    bool Rename() override;
    bool Delete() override;
    void Help() override;

    // As when the field is left: normalises its text, says what is wrong with it, and
    // whether it is valid.
    bool CheckField(FilterTextField field);
    // The filter the fields describe (texts as they stand), with the sort column worked out
    // from the sort fields and the active filter's alert-on-filter-match flag.
    SessionFilterRecord CurrentValues() const;
    // What Apply accepted.
    const SessionFilterRecord& AppliedFilter() const { return applied_; }

    QLineEdit* TextField(FilterTextField field) const { return textFields_[static_cast<std::size_t>(field)]; }
    QComboBox* Direction() const { return direction_; }
    QComboBox* Summary() const { return summary_; }
    QComboBox* FirstSortField() const { return firstSort_; }
    QComboBox* SecondSortField() const { return secondSort_; }
    QCheckBox* SortAscending() const { return sortAscending_; }
    QComboBox* ViewMode() const { return viewMode_; }
    QCheckBox* PauseOnMatch() const { return pauseOnMatch_; }

private:
    void BuildLayout();
    void EnterActiveFilterMode();
    void RefillProfiles(const QString& select);
    // The list's entry: none shows the active filter, else a stored profile.
    void ShowChosenProfile(const QString& name) override;
    void ShowFilter(const SessionFilterRecord& filter);
    void ShowTexts(const SessionFilterRecord& filter);
    void ShowSecondSortState();
    std::string SortFieldsShown() const;
    // Validates every field as a save does; shows the normalised texts and the messages.
    bool CheckAllFields(SessionFilterRecord& filter);

    FilterEditorMode mode_;
    SessionFilterRecord active_;
    SessionFilterRecord applied_;

    std::array<QLineEdit*, kFilterTextFieldCount> textFields_{};
    QComboBox* direction_ = nullptr;
    QComboBox* summary_ = nullptr;
    QComboBox* firstSort_ = nullptr;
    QComboBox* secondSort_ = nullptr;
    QCheckBox* sortAscending_ = nullptr;
    QComboBox* viewMode_ = nullptr;
    QCheckBox* pauseOnMatch_ = nullptr;
};

}  // namespace qm::gui
