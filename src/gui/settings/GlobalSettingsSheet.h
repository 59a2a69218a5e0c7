#pragma once
// The "Global Settings" sheet: every page filled from the stored settings, written when
// confirmed (OK or Apply) and handed to the main window to apply what can be applied at
// once. Closing it, by OK or Cancel, tells the user that most changes wait for a restart.

#include "config/GlobalSettings.h"
#include "gui/settings/SettingsServices.h"
#include "gui/widgets/PropertySheet.h"

#include <filesystem>

namespace qm::gui {

class StartupPasswordPage;

inline constexpr const char* kGlobalSettingsTitle = "Global Settings";
inline constexpr const char* kRestartMessage =
    "Changes to Global Settings require Quillmarten to be restarted to take afffect.";
inline constexpr int kRestartMessageSeconds = 10;

// The page titles, in tree order.
QStringList GlobalSettingsPageTitles();

class GlobalSettingsSheet : public PropertySheet {
    Q_OBJECT
public:
    // stored: the settings as stored (LoadGlobalSettings); dataFolder gives the defaults.
    GlobalSettingsSheet(const GlobalSettings& stored, const std::filesystem::path& dataFolder,
                        SettingsServices services, SettingsApplied applied = {}, QWidget* parent = nullptr);
    ~GlobalSettingsSheet() override;

    // The settings with every confirmed change.
    const GlobalSettings& Edited() const { return edited_; }
    const GlobalSettings& Defaults() const { return defaults_; }

    // The first page of this type.
    template <typename T>
    T* FindPageOf() const
    {
        for (int i = 0; i < PageCount(); ++i)
            if (auto* page = qobject_cast<T*>(Page(i))) return page;
        return nullptr;
    }

public slots:
    void done(int result) override;

protected:
    bool Commit() override;

private:
    GlobalSettings edited_;
    GlobalSettings defaults_;
    SettingsServices services_;
    SettingsApplied applied_;
    StartupPasswordPage* passwordPage_ = nullptr;
};

// The menu command "Global Settings": reads the stored settings, shows the sheet and, on
// confirmation, hands the new settings to applied. True when confirmed.
bool OpenGlobalSettings(QWidget* parent, const std::filesystem::path& dataFolder, SettingsServices services,
                        SettingsApplied applied);

}  // namespace qm::gui
