/*
 * Photographs the dialogs of the user guide, each filled from the stored settings, into a folder
 * of PNG files without storing anything. WriteDialogScreenshots creates the folder and reads the
 * first stored connection and filter profile once. It then runs the Take steps in a fixed order
 * through one DialogCamera, and the && chain stops at the first step that fails. The camera shares
 * the outcome with its caller: each file it writes is appended, and a failed write sets the error,
 * while a step's own failure comes back through a separate error string. Messages go to a scripted
 * service, so no dialog waits for a user.
 */
#include "gui/window/DialogScreenshots.h"

#include "config/ConnectionProfile.h"
#include "config/GlobalSettings.h"
#include "config/SettingsStore.h"
#include "gui/editors/AlertProfileEditor.h"
#include "gui/editors/ConnectProfileEditor.h"
#include "gui/editors/ConnectionProfileEditor.h"
#include "gui/editors/SessionFilterProfileEditor.h"
#include "gui/settings/GlobalSettingsSheet.h"
#include "gui/settings/StartupPasswordPrompt.h"
#include "gui/widgets/MessageBoxDialog.h"
#include "gui/widgets/ScriptedMessageService.h"
#include "session/FilterProfiles.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPixmap>
#include <QWidget>

#include <system_error>

namespace qm::gui {

namespace {

constexpr const char* kPictureSuffix = ".png";
// Rounds of event processing after show(): layout requests post further events.
constexpr int kSettleRounds = 3;

// Shows a dialog (never exec()), photographs it into the folder and closes it again.
class DialogCamera {
public:
    // The outcome is held by reference, so it must outlive the camera; every picture taken and the
    // first write error are recorded in it.
    DialogCamera(std::filesystem::path folder, DialogScreenshotOutcome& outcome)
        : folder_(std::move(folder)), outcome_(outcome)
    {
    }

    // False (with the outcome's error set) when the picture could not be written.
    bool Show(QWidget& dialog, const std::string& name)
    {
        // show(), not exec(): exec() would run its own event loop until the dialog closed, and
        // nothing here ever closes it.
        dialog.show();
        return Photograph(dialog, name);
    }

    // The dialog as it stands, already shown.
    bool Photograph(QWidget& dialog, const std::string& name)
    {
        // Settling first lets the layout and paint events posted by show() or SelectPage run, so
        // the grab shows the finished dialog.
        Settle();
        // For example, the name "message-box" with the folder "shots" gives the file
        // shots/message-box.png.
        const std::filesystem::path file = folder_ / (name + kPictureSuffix);
        // grab() renders the widget into a pixmap; save() returns false when the file cannot be
        // written, and the outcome then carries its path.
        if (!dialog.grab().save(QString::fromStdString(file.string()), "PNG")) {
            outcome_.error = "cannot write " + file.string();
            return false;
        }
        // Only files actually written are listed, in the order they were taken.
        outcome_.written.push_back(file);
        return true;
    }

    // Static because closing needs neither the folder nor the outcome; the settle rounds let the
    // close events run before the dialog's scope ends and it is destroyed.
    static void Close(QWidget& dialog)
    {
        dialog.close();
        Settle();
    }

private:
    // Each round handles what is pending; the rounds are repeated because handling layout requests
    // posts new events.
    static void Settle()
    {
        for (int round = 0; round < kSettleRounds; ++round) QCoreApplication::processEvents();
    }

    std::filesystem::path folder_;
    DialogScreenshotOutcome& outcome_;
};

// What the store holds to fill the dialogs with: the first stored profile of each kind.
struct StoredSamples {
    std::optional<ConnectionProfile> connection;
    SessionFilterRecord filter;  // as applied; the defaults when none is stored
};

// Loads the store once. With no stored connection profiles the connection stays unset; with no
// filter profiles, or a first filter profile that cannot be read, the default SessionFilterRecord
// is used.
StoredSamples ReadSamples(const SettingsStore& store)
{
    const SettingsData data = store.Load().data;
    StoredSamples samples;
    const std::vector<std::string> connections = ListConnectionProfiles(data);
    // front() is the first name ListConnectionProfiles returns, so the picture depends on that
    // list's order.
    if (!connections.empty()) samples.connection = ReadConnectionProfile(data, connections.front());
    const std::vector<std::string> filters = FilterProfileNames(data);
    if (!filters.empty()) samples.filter = ReadFilterProfile(data, filters.front()).value_or(SessionFilterRecord{});
    return samples;
}

// Position 0 of each editor's list is its "new" or "active" entry; 1 the first stored profile.
void ChooseFirstStored(QComboBox& list)
{
    // With only the new or active entry (count 1) or an empty list, the selection is left as it
    // is.
    if (list.count() > 1) list.setCurrentIndex(1);
}

// One picture per page, in PageTitles order, on a single shown sheet. The address opener does
// nothing and the current-password check always refuses, so nothing shown here can open a browser
// or pass that check. For example, a page titled "Disk Space" would be saved as
// settings-disk-space.png.
bool TakeSettingsPages(DialogCamera& camera, SettingsStore& store, MessageService& messages,
                       const std::filesystem::path& dataFolder, std::string& error)
{
    SettingsServices services{store, messages};
    services.openAddress = [](const QUrl&) {};
    services.confirmCurrentPassword = [](QWidget*) { return false; };
    const GlobalSettings stored = LoadGlobalSettings(store.Load().data, dataFolder, false);
    GlobalSettingsSheet sheet(stored, dataFolder, std::move(services));
    // Shown once here rather than through camera.Show, because each page is photographed on the
    // same shown sheet.
    sheet.show();
    for (const QString& title : sheet.PageTitles()) {
        // A title that cannot be selected is this step's own error; the camera never sets it, so
        // WriteDialogScreenshots copies it into the outcome.
        if (!sheet.SelectPage(title)) {
            error = "the settings page \"" + title.toStdString() + "\" cannot be selected";
            return false;
        }
        // On a failed write the camera has already set the outcome's error, so error is left
        // untouched.
        if (!camera.Photograph(sheet, SettingsPageScreenshotName(title))) return false;
    }
    // The sheet is closed only when every page was taken; on an early return it is destroyed as
    // the function leaves.
    DialogCamera::Close(sheet);
    return true;
}

// Two pictures. The inner block destroys the first editor before the second is built, so the two
// never stand together.
bool TakeConnectionEditors(DialogCamera& camera, SettingsStore& store, MessageService& messages,
                           const StoredSamples& samples)
{
    {
        ConnectionProfileEditor editor(store, messages);
        ChooseFirstStored(*editor.ProfileList());
        if (!camera.Show(editor, "connection-profile-editor")) return false;
        DialogCamera::Close(editor);
    }
    // Offered after a quick connect: the typed entries, named after the address.
    const ConnectionProfile typed = samples.connection.value_or(ConnectionProfile{});
    // Without a stored connection profile the editor gets a default ConnectionProfile and that
    // profile's address as the suggested name.
    ConnectProfileEditor editor(store, messages, typed, QString::fromStdString(typed.address));
    if (!camera.Show(editor, "connect-profile-editor")) return false;
    DialogCamera::Close(editor);
    return true;
}

// The same filter record fills both editors: first in Profiles mode with the first stored profile
// chosen, then in ActiveFilter mode.
bool TakeFilterEditors(DialogCamera& camera, SettingsStore& store, MessageService& messages,
                       const StoredSamples& samples)
{
    {
        SessionFilterProfileEditor editor(store, messages, FilterEditorMode::Profiles, samples.filter);
        ChooseFirstStored(*editor.ProfileList());
        if (!camera.Show(editor, "session-filter-profile-editor")) return false;
        DialogCamera::Close(editor);
    }
    // As if the stored profile were the filter in force.
    SessionFilterProfileEditor editor(store, messages, FilterEditorMode::ActiveFilter, samples.filter);
    if (!camera.Show(editor, "edit-active-filter")) return false;
    DialogCamera::Close(editor);
    return true;
}

bool TakeAlertEditor(DialogCamera& camera, SettingsStore& store, MessageService& messages)
{
    AlertProfileEditor editor(store, messages);
    ChooseFirstStored(*editor.ProfileList());
    if (!camera.Show(editor, "alert-profile-editor")) return false;
    DialogCamera::Close(editor);
    return true;
}

bool TakeStartupPasswordPrompt(DialogCamera& camera, MessageService& messages)
{
    // Never asked to check anything: it is closed without OK.
    StartupPasswordPrompt prompt([](const std::string&) { return false; }, messages);
    if (!camera.Show(prompt, "startup-password")) return false;
    DialogCamera::Close(prompt);
    return true;
}

bool TakeMessageBox(DialogCamera& camera)
{
    // The message closing the settings sheet: check box and countdown both shown.
    MessageSpec sample = InformationMessage(QString::fromLatin1(kRestartMessage));
    // Both optional parts are switched on, so the picture shows the message box in its fullest
    // form.
    sample.offerDoNotDisplay = true;
    sample.countdownSeconds = kRestartMessageSeconds;
    MessageBoxDialog box(sample);
    if (!camera.Show(box, "message-box")) return false;
    DialogCamera::Close(box);
    return true;
}

}  // namespace

// Every argument is scanned and each occurrence of the option is removed, in either form; given
// more than once, the last folder wins. index advances only past other arguments, because after an
// erase the next argument has moved into index. For example, {"-x", "--dialog-screenshots", "out",
// "-y"} becomes {"-x", "-y"} and "out" is returned. On an error, occurrences already removed stay
// removed.
std::optional<std::filesystem::path> TakeDialogScreenshotsOption(std::vector<std::string>& arguments,
                                                                 std::string& error)
{
    const std::string option = kDialogScreenshotsOption;
    const std::string withValue = option + "=";
    std::optional<std::filesystem::path> folder;
    for (std::size_t index = 0; index < arguments.size();) {
        const std::string& argument = arguments[index];
        std::size_t taken = 0;
        std::string value;
        if (argument == option) {
            // The option as the last argument has no folder after it.
            if (index + 1 >= arguments.size()) {
                error = option + " needs a folder";
                return std::nullopt;
            }
            // The separate form takes the next argument whatever it holds, even when it looks like
            // another option.
            value = arguments[index + 1];
            taken = 2;
        } else if (argument.compare(0, withValue.size(), withValue) == 0) {
            value = argument.substr(withValue.size());
            taken = 1;
        } else {
            ++index;
            continue;
        }
        // Both "--dialog-screenshots=" and a separate empty argument end up here.
        if (value.empty()) {
            error = option + " needs a folder";
            return std::nullopt;
        }
        folder = value;
        // Removes one argument for the "=" form and two for the separate form, starting at index.
        arguments.erase(arguments.begin() + static_cast<std::ptrdiff_t>(index),
                        arguments.begin() + static_cast<std::ptrdiff_t>(index + taken));
    }
    return folder;
}

std::string SettingsPageScreenshotName(const QString& pageTitle)
{
    // Only blanks become '-'; every other character is kept, lower-cased. "Data Folder" gives
    // "settings-data-folder".
    QString name = pageTitle.toLower();
    name.replace(QLatin1Char(' '), QLatin1Char('-'));
    return "settings-" + name.toStdString();
}

DialogScreenshotOutcome WriteDialogScreenshots(const ProgramEnvironment& environment,
                                               const std::filesystem::path& folder)
{
    DialogScreenshotOutcome outcome;
    std::error_code failure;
    // create_directories also succeeds when the folder already exists; the error_code form reports
    // a failure instead of throwing.
    std::filesystem::create_directories(folder, failure);
    if (failure) {
        outcome.error = "cannot create " + folder.string() + ": " + failure.message();
        return outcome;
    }
    SettingsStore store(environment.settingsFile);
    // Answers every message at once with its default and remembers nothing.
    ScriptedMessageService messages;
    const StoredSamples samples = ReadSamples(store);
    DialogCamera camera(folder, outcome);
    std::string error;
    // The order of the calls is the order of outcome.written, and && skips every later step once
    // one returns false.
    const bool done = TakeSettingsPages(camera, store, messages, environment.dataFolder, error) &&
                      TakeConnectionEditors(camera, store, messages, samples) &&
                      TakeFilterEditors(camera, store, messages, samples) &&
                      TakeAlertEditor(camera, store, messages) && TakeStartupPasswordPrompt(camera, messages) &&
                      TakeMessageBox(camera);
    // A failed write has already filled outcome.error; otherwise the failing step's own message,
    // such as an unselectable settings page, is used.
    if (!done && outcome.error.empty()) outcome.error = error;
    return outcome;
}

}  // namespace qm::gui
