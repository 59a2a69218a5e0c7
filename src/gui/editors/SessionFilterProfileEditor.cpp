/*
 * Shows, checks and stores session filters in one of two modes. The constructor builds the form,
 * fills the profile list and shows the filter in force; in active-filter mode it then locks the
 * profile controls and turns Save into Apply. The six list fields are driven from one table of
 * member pointers, so showing, reading and checking them share loops. CurrentValues gathers every
 * control into a record and CheckAllFields validates it and writes the normalised texts back. Save
 * then hands the record to the settings store, while Apply keeps it in applied_ and accepts the
 * dialog; choosing a list entry only reads the store.
 */
#include "gui/editors/SessionFilterProfileEditor.h"

#include "config/SettingsStore.h"
#include "gui/editors/EditorMessages.h"
#include "gui/editors/FocusOutWatcher.h"
#include "gui/editors/ProfileList.h"
#include "gui/editors/ProfileRenames.h"
#include "session/FilterProfiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qm::gui {

namespace {

// One list field. Its position in kTextFields is cast to FilterTextField, so the table order must
// match the enum's order.
struct TextFieldSpec {
    const char* caption;  // beside the field
    const char* label;    // in the field's messages
    bool addresses;       // an address list, else a number list
    // Points at the record's string for this field, so a single loop can copy every field in or
    // out with filter.*member.
    std::string SessionFilterRecord::*member;
};

// In FilterTextField order.
constexpr std::array<TextFieldSpec, kFilterTextFieldCount> kTextFields = {{
    {"Service/Dest Port:", kLabelServicePort, false, &SessionFilterRecord::dstSvcFlt},
    {"Source IP:", kLabelSourceIP, true, &SessionFilterRecord::srcIPFlt},
    {"Source Port:", kLabelSourcePort, false, &SessionFilterRecord::sourcePrtFlt},
    {"Destination IP:", kLabelDestinationIP, true, &SessionFilterRecord::dstIPFlt},
    {"IP Protocol:", kLabelProtocol, false, &SessionFilterRecord::ipProtFlt},
    {"Policy ID:", kLabelPolicyId, false, &SessionFilterRecord::policyIDFlt},
}};

// A direction entry: text is what the list shows, and code is what the record keeps in origIntFlt.
struct DirectionChoice {
    const char* text;
    const char* code;
};
// The array index is the list position: "Both" stores an empty code, "Inbound" stores "0" and
// "Outbound" stores "1".
constexpr std::array<DirectionChoice, 3> kDirections = {{{"Both", ""}, {"Inbound", "0"}, {"Outbound", "1"}}};

constexpr const char* kNoSortEntry = "No sort";

// Finds the list position of a stored code by exact text match; for example "1" gives 2.
int DirectionIndex(const std::string& code)
{
    for (std::size_t i = 0; i < kDirections.size(); ++i)
        if (code == kDirections[i].code) return static_cast<int>(i);
    return 0;  // any other text shows as both directions
}

// List position of a sort code: 0 "No sort", else the code's value plus one.
int SortIndex(const std::string& sortFields, std::size_t level)
{
    // A level the sort string does not reach shows "No sort"; with one code in sortFields, level 1
    // gives 0.
    if (level >= sortFields.size()) return 0;
    const auto value = SortFieldValue(sortFields[level]);
    // A code that SortFieldValue does not know also shows as "No sort"; a code of value 2 selects
    // position 3.
    return value ? *value + 1 : 0;
}

// The filter store reports its refusals as a list.
StoreOutcome OutcomeOf(const FilterProfileResult& result)
{
    // The first value is true only when the filter store accepted the change; its messages go
    // along either way, so ReportChange can show them.
    return {static_cast<bool>(result), result.messages};
}

QComboBox* SortList(QWidget* owner)
{
    // Position 0 is always "No sort", and position i is SortFieldChoices()[i - 1]. SortFieldsShown
    // relies on this when it turns positions back into codes.
    auto* list = new QComboBox(owner);
    list->addItem(QString::fromLatin1(kNoSortEntry));
    for (const SortFieldChoice& choice : SortFieldChoices()) list->addItem(QString::fromLatin1(choice.text));
    return list;
}

}  // namespace

SessionFilterProfileEditor::SessionFilterProfileEditor(SettingsStore& store, MessageService& messages,
                                                       FilterEditorMode mode, const SessionFilterRecord& active,
                                                       QWidget* parent)
    : ProfileEditorDialog(store, messages, parent), mode_(mode), active_(active), applied_(active)
{
    setWindowTitle(QStringLiteral("Session Filter Profile Editor"));
    // The order matters: the controls must exist before the list is filled and the filter is
    // shown, and the mode switch comes last so that it relabels buttons that already exist.
    BuildLayout();
    RefillProfiles({});
    ShowFilter(active_);
    if (mode_ == FilterEditorMode::ActiveFilter) EnterActiveFilterMode();
}

void SessionFilterProfileEditor::BuildLayout()
{
    QFormLayout* form = NewProfileForm(QStringLiteral("Session Filter Profile to Manage"),
                                       QStringLiteral("Session Filter Profile Name:"));

    // Each field is checked when focus leaves it. The lambda carries the field's enum value, so
    // the watcher needs nothing from the table.
    for (std::size_t i = 0; i < kTextFields.size(); ++i) {
        textFields_[i] = new QLineEdit(this);
        form->addRow(QString::fromLatin1(kTextFields[i].caption), textFields_[i]);
        const auto field = static_cast<FilterTextField>(i);
        FocusOutWatcher::Watch(textFields_[i], [this, field] { CheckField(field); });
    }
    direction_ = new QComboBox(this);
    for (const DirectionChoice& choice : kDirections) direction_->addItem(QString::fromLatin1(choice.text));
    form->addRow(QStringLiteral("Direction:"), direction_);

    summary_ = new QComboBox(this);
    for (const SummaryChoice& choice : SummaryChoices()) summary_->addItem(QString::fromLatin1(choice.text));
    form->addRow(QStringLiteral("Summarise Table by:"), summary_);

    firstSort_ = SortList(this);
    form->addRow(QStringLiteral("Sort Fields"), firstSort_);
    secondSort_ = SortList(this);
    form->addRow(QStringLiteral("and then"), secondSort_);
    sortAscending_ = new QCheckBox(QStringLiteral("Sort Ascending"), this);
    form->addRow(QString(), sortAscending_);
    viewMode_ = new QComboBox(this);
    viewMode_->addItems({QStringLiteral("Basic"), QStringLiteral("Advanced")});
    form->addRow(QStringLiteral("View Mode:"), viewMode_);
    pauseOnMatch_ = new QCheckBox(QStringLiteral("Pause on Session Filter Match"), this);
    form->addRow(QString(), pauseOnMatch_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(NewButtonRow());

    // The second sort list is enabled only while a first sort level is chosen.
    connect(firstSort_, &QComboBox::currentIndexChanged, this, [this](int) { ShowSecondSortState(); });
    // The one button has two meanings: in active-filter mode it applies the values, otherwise it
    // saves them as a profile.
    connect(saveButton_, &QPushButton::clicked, this, [this] {
        if (mode_ == FilterEditorMode::ActiveFilter) {
            Apply();
        } else {
            Save();
        }
    });
}

void SessionFilterProfileEditor::EnterActiveFilterMode()
{
    setWindowTitle(QStringLiteral("Edit Active Filter"));
    saveButton_->setText(QStringLiteral("Apply"));
    closeButton_->setText(QStringLiteral("Cancel"));
    // With these controls disabled, only the filter in force can be edited; no stored profile can
    // be chosen, named, renamed or deleted.
    for (QWidget* control : std::initializer_list<QWidget*>{profileList_, profileName_, renameButton_, deleteButton_})
        control->setEnabled(false);
}

void SessionFilterProfileEditor::RefillProfiles(const QString& select)
{
    // Rebuilds the list from what the store holds now, with the "Active Filter" entry ahead of the
    // stored names, and passes select on so that the named entry can be chosen.
    FillNamedList(*profileList_, QString::fromLatin1(kActiveFilterEntry), FilterProfileNames(store_.Load().data),
                  select);
}

void SessionFilterProfileEditor::ShowChosenProfile(const QString& name)
{
    // An empty name stands for the "Active Filter" entry: the name box is cleared and the filter
    // in force is shown again.
    if (name.isEmpty()) {
        profileName_->clear();
        ShowFilter(active_);
        return;
    }
    profileName_->setText(name);
    // Only read: a profile without Control shows the editor's defaults and stays as stored.
    const auto stored =
        ReadFilterProfile(store_.Load().data, name.toStdString(), FilterProfileDefaults::EditorDisplay);
    // This is the fallback when no stored profile is read: a default record with summarise set to
    // kSummaryNone.
    SessionFilterRecord shown;
    shown.summarise = kSummaryNone;
    ShowFilter(stored.value_or(shown));
}

void SessionFilterProfileEditor::ShowTexts(const SessionFilterRecord& filter)
{
    for (std::size_t i = 0; i < kTextFields.size(); ++i)
        textFields_[i]->setText(QString::fromStdString(filter.*kTextFields[i].member));
}

void SessionFilterProfileEditor::ShowFilter(const SessionFilterRecord& filter)
{
    ShowTexts(filter);
    // A view mode other than kViewBasic shows as "Advanced", and a direction code not in
    // kDirections shows as "Both".
    direction_->setCurrentIndex(DirectionIndex(filter.origIntFlt));
    summary_->setCurrentIndex(static_cast<int>(SummaryChoiceIndex(filter.summarise)));
    firstSort_->setCurrentIndex(SortIndex(filter.sortFields, 0));
    secondSort_->setCurrentIndex(SortIndex(filter.sortFields, 1));
    sortAscending_->setChecked(filter.sortAscending);
    viewMode_->setCurrentIndex(filter.viewMode == kViewBasic ? 0 : 1);
    pauseOnMatch_->setChecked(filter.pauseOnMatch);
    // This call is needed here as well, because setting firstSort_ to the index it already has
    // sends no currentIndexChanged. Without it, the second list's enabled state could stay stale.
    ShowSecondSortState();
}

void SessionFilterProfileEditor::ShowSecondSortState()
{
    secondSort_->setEnabled(firstSort_->currentIndex() > 0);
}

std::string SessionFilterProfileEditor::SortFieldsShown() const
{
    const auto& choices = SortFieldChoices();
    std::string fields;
    // Example: with the first list at position 2 and the second at 0, the result is the one code
    // choices[1].code. With the first list at 0, the result is empty whatever the second list
    // shows.
    if (firstSort_->currentIndex() <= 0) return fields;  // the second level is then ignored
    fields.push_back(choices[static_cast<std::size_t>(firstSort_->currentIndex() - 1)].code);
    if (secondSort_->currentIndex() > 0)
        fields.push_back(choices[static_cast<std::size_t>(secondSort_->currentIndex() - 1)].code);
    return fields;
}

SessionFilterRecord SessionFilterProfileEditor::CurrentValues() const
{
    SessionFilterRecord filter;
    for (std::size_t i = 0; i < kTextFields.size(); ++i)
        filter.*kTextFields[i].member = textFields_[i]->text().toStdString();
    // The max(..., 0) keeps a list with no current entry (index -1) from indexing before the
    // array; such a list reads as its first entry.
    filter.origIntFlt = kDirections[static_cast<std::size_t>(std::max(direction_->currentIndex(), 0))].code;
    filter.summarise = SummaryChoices()[static_cast<std::size_t>(std::max(summary_->currentIndex(), 0))].code;
    filter.sortFields = SortFieldsShown();
    filter.sortColumn = SortColumnFor(filter.sortFields);
    filter.sortAscending = sortAscending_->isChecked();
    filter.viewMode = viewMode_->currentIndex() == 0 ? kViewBasic : kViewAdvanced;
    filter.pauseOnMatch = pauseOnMatch_->isChecked();
    // No control in this dialog sets this flag; it passes through unchanged from the filter in
    // force.
    filter.alertOnFilterMatchEnabled = active_.alertOnFilterMatchEnabled;
    return filter;
}

bool SessionFilterProfileEditor::CheckField(FilterTextField field)
{
    const auto index = static_cast<std::size_t>(field);
    const TextFieldSpec& spec = kTextFields[index];
    std::string text = textFields_[index]->text().toStdString();
    std::vector<std::string> messages;
    // The validators may rewrite text to normalise it, so the text is written back into the field
    // even when it is valid.
    const bool valid = spec.addresses ? ValidateAddressList(text, spec.label, messages)
                                      : ValidateNumberList(text, spec.label, messages);
    textFields_[index]->setText(QString::fromStdString(text));
    ShowRefusals(messages);
    return valid;
}

bool SessionFilterProfileEditor::CheckAllFields(SessionFilterRecord& filter)
{
    std::vector<std::string> messages;
    // ValidateSessionFilter checks and normalises the record's texts in place. Showing them
    // afterwards keeps the fields in step with what would be stored.
    const bool valid = ValidateSessionFilter(filter, messages);
    ShowTexts(filter);
    ShowRefusals(messages);
    return valid;
}

bool SessionFilterProfileEditor::Save()
{
    // The checks run in this order: a name, then valid fields, then an overwrite question that is
    // asked only when a profile of that name exists.
    const auto name = CheckedNewName("Filter profile name cannot be blank");
    if (!name) return false;
    SessionFilterRecord filter = CurrentValues();
    if (!CheckAllFields(filter)) return false;

    const bool exists = ReadFilterProfile(store_.Load().data, *name).has_value();
    if (exists && !AskYesNo(messages_, this, QStringLiteral("Filter profile already exists, overwrite?"))) return false;
    // Not asked about: a profile made elsewhere in the meantime is not overwritten.
    const FilterProfileResult saved = SaveFilterProfile(
        store_, *name, filter, exists ? ExistingFilterProfile::Overwrite : ExistingFilterProfile::Refuse);
    if (!ReportChange(OutcomeOf(saved), "Profile saved")) return false;
    // Reloads the list and selects the saved name, so a new profile appears as the chosen entry.
    RefillProfiles(QString::fromStdString(*name));
    return true;
}

bool SessionFilterProfileEditor::Apply()
{
    // Nothing reaches the store here. The caller reads the result through AppliedFilter once the
    // dialog has been accepted.
    SessionFilterRecord filter = CurrentValues();
    if (!CheckAllFields(filter)) return false;
    filter.sortColumn = SortColumnFor(filter.sortFields);
    filter.alertOnFilterMatchEnabled = active_.alertOnFilterMatchEnabled;
    // applied_ changes only on a valid Apply, so a cancelled dialog leaves it equal to the filter
    // in force.
    applied_ = filter;
    accept();
    return true;
}

bool SessionFilterProfileEditor::Rename()
{
    const auto renamed = RenameChosen({
        .cannotRename = "Cannot rename default 'Active Filter'",
        .overwriteQuestion = "Filter already exists, overwrite %s with %s?",
        .renamed = "Filter renamed",
        .checkedName = [this] { return CheckedNewName("Filter name cannot be blank"); },
        .exists = [this](const std::string& name) { return ReadFilterProfile(store_.Load().data, name).has_value(); },
        .rename = [this](const std::string& source, const std::string& target) {
            // The rename copies the profile as it is stored, so edits not yet saved in the form
            // are not carried over.
            return OutcomeOf(RenameFilterProfile(store_, source, target));
        },
    });
    if (!renamed) return false;
    RefillProfiles(QString::fromStdString(*renamed));
    // Shows the renamed profile's stored values in the form.
    ChooseProfile(profileList_->currentIndex());
    return true;
}

bool SessionFilterProfileEditor::Delete()
{
    const bool deleted = DeleteChosen({
        .cannotDelete = "Cannot delete default 'Active Filter'",
        .question = "Delete Filter %s?",
        .deleted = "Filter deleted",
        .remove = [this](const std::string& source) { return OutcomeOf(DeleteFilterProfile(store_, source)); },
    });
    if (!deleted) return false;
    // The deleted entry is gone, so the form falls back to the filter in force with an empty name.
    RefillProfiles({});
    profileName_->clear();
    ShowFilter(active_);
    return true;
}

void SessionFilterProfileEditor::Help()
{
    // The help topic follows the mode the dialog was opened in.
    ShowHelpOn(mode_ == FilterEditorMode::ActiveFilter ? HelpTopic::ActiveFilter : HelpTopic::SessionFilterProfiles);
}

}  // namespace qm::gui
