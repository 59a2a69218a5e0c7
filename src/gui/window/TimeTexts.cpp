#include "gui/window/TimeTexts.h"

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
    return moment.toString(QStringLiteral("HH:mm:ss ")) + between +
           locale.toString(moment.date(), QLocale::ShortFormat);
}

}  // namespace

QString FieldTimeText(std::int64_t seconds, const QLocale& locale)
{
    if (seconds == 0) return QString::fromLatin1(kNoFocusTimeText);
    return TimeAndDate(seconds, locale, QStringLiteral(" "));
}

QString FieldTimeText(std::int64_t seconds) { return FieldTimeText(seconds, QLocale::system()); }

QString QuestionTimeText(std::int64_t seconds) { return TimeAndDate(seconds, QLocale::system(), QString()); }

std::optional<std::int64_t> RecordNameTime(const std::filesystem::path& recordFile)
{
    const std::string stem = recordFile.stem().string();
    // yymmdd-HHMMSS
    if (stem.size() != 13 || stem[6] != '-') return std::nullopt;
    for (std::size_t k = 0; k < stem.size(); ++k)
        if (k != 6 && std::isdigit(static_cast<unsigned char>(stem[k])) == 0) return std::nullopt;
    const auto two = [&stem](std::size_t at) { return (stem[at] - '0') * 10 + (stem[at + 1] - '0'); };
    std::tm fields{};
    fields.tm_year = 100 + two(0);
    fields.tm_mon = two(2) - 1;
    fields.tm_mday = two(4);
    fields.tm_hour = two(7);
    fields.tm_min = two(9);
    fields.tm_sec = two(11);
    fields.tm_isdst = -1;
    const std::time_t time = std::mktime(&fields);
    if (time == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<std::int64_t>(time);
}

}  // namespace qm::gui
