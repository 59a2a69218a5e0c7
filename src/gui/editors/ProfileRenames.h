#pragma once
// Giving a stored profile another name, as one change of the settings store: the profile
// under the new name and the removal of the old one are saved together or not at all.
// Names match without regard to letter case, so a rename that only changes the case keeps
// the profile and takes the new spelling.

#include <string>
#include <string_view>

namespace qm {
class SettingsStore;
struct ConnectionProfile;
}  // namespace qm

namespace qm::gui {

struct RenameResult {
    bool done = false;
    std::string error;  // in the user's words
    explicit operator bool() const { return done; }
};

// Writes values (the editor's current ones) under newName and removes source. A profile
// already stored under newName is overwritten.
RenameResult RenameConnectionProfile(SettingsStore& store, std::string_view source, std::string_view newName,
                                     const ConnectionProfile& values);

// Copies the stored values of source (all but the hand-set AlertOnFilterMatchEnabled, which
// stays only when the name is the same) to newName, replacing a profile stored there, and
// removes source.
RenameResult RenameFilterProfile(SettingsStore& store, std::string_view source, std::string_view newName);

// Copies the nine stored values of source to newName, replacing a profile stored there, and
// removes source.
RenameResult RenameAlertProfile(SettingsStore& store, std::string_view source, std::string_view newName);

}  // namespace qm::gui
