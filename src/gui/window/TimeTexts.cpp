/*
 * Formats Unix seconds as local "HH:mm:ss " followed by a short date in the given or system
 * locale. It also reads a poll time from a record file's name through RecordFileTime.
 */
#include "gui/window/TimeTexts.h"

#include "recording/RecordPaths.h"

#include <QDateTime>
#include <QLocale>

#include <cctype>
#include <ctime>
#include <string>

namespace qm::gui {

namespace {

QString TimeAndDate(std::int64_t seconds, const QLocale& locale, const QString& between)
{
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(seconds);
    // The time format already ends in a blank, so the field's extra " " gives two blanks before
    // the date, while the question's empty text gives one.
    return moment.toString(QStringLiteral("HH:mm:ss ")) + between +
           locale.toString(moment.date(), QLocale::ShortFormat);
}

}  // namespace

QString FieldTimeText(std::int64_t seconds, const QLocale& locale)
{
    // 0 means no record was read yet, so the placeholder is shown instead of the epoch moment.
    if (seconds == 0) return QString::fromLatin1(kNoFocusTimeText);
    return TimeAndDate(seconds, locale, QStringLiteral(" "));
}

QString FieldTimeText(std::int64_t seconds) { return FieldTimeText(seconds, QLocale::system()); }

QString QuestionTimeText(std::int64_t seconds) { return TimeAndDate(seconds, QLocale::system(), QString()); }

std::optional<std::int64_t> RecordNameTime(const std::filesystem::path& recordFile)
{
    const std::optional<std::time_t> time = RecordFileTime(recordFile);
    if (!time) return std::nullopt;
    return static_cast<std::int64_t>(*time);
}

}  // namespace qm::gui
