#pragma once
// The texts of the "Focus Time/Date" and "Real Time/Date" fields and of the time-point
// question: the local time "HH:MM:SS ", then a blank and the user's short date.

#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>

class QLocale;

namespace qm::gui {

// What the focus field shows before any record was read.
inline constexpr const char* kNoFocusTimeText = "00:00:00  00/00/0000";

// "%H:%M:%S " + " " + short date (two blanks between time and date); kNoFocusTimeText for 0.
QString FieldTimeText(std::int64_t seconds, const QLocale& locale);
QString FieldTimeText(std::int64_t seconds);
// "%H:%M:%S " followed by the short date, as the time-point question shows it.
QString QuestionTimeText(std::int64_t seconds);

// The poll time a record file's name gives ("yymmdd-HHMMSS.qmr", local time), or no value
// for a name without that form.
std::optional<std::int64_t> RecordNameTime(const std::filesystem::path& recordFile);

}  // namespace qm::gui
