#pragma once
// How record files enter the store when more than one program records into it (the window
// and a headless monitor of the same unit and profile): every writer writes under a
// temporary name of its own, holds its file locked while it writes, and moves the finished
// file to its final name only where no file is, so no record ever replaces another.

#include <filesystem>
#include <string>
#include <system_error>

namespace qm {

// "<stem>.<process id>.tmp": no two running writers share a temporary name.
std::filesystem::path TemporaryRecordPath(const std::filesystem::path& stem);

enum class MoveOutcome {
    Moved,      // the file now has its final name
    NameTaken,  // another file has that name already; nothing was moved
    Failed,     // see the error
};

// Renames from to to unless to exists, atomically where the file system can (rename without
// replacing, else a hard link); the check and the rename are separate steps only on file
// systems that offer neither.
MoveOutcome MoveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to,
                                 std::error_code& error);

// A temporary record file whose writer has gone (it crashed or was killed): nobody holds it
// locked, and it has not changed for a while (a writer locks its file the moment it creates
// it, but not in the same instant).
bool IsAbandonedTemporaryFile(const std::filesystem::path& file);

}  // namespace qm
