#include "platform/LocalDate.h"

#include <cmath>
#include <mutex>

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

namespace dates {

namespace {

constexpr std::int64_t kMsPerDay = 86400000;

// The C library guards its time-zone state with a lock the thread sanitizer cannot see; taking
// our own around every local-time conversion keeps its reports about real races.
std::mutex& ZoneLock() {
    static std::mutex lock;
    return lock;
}

QDate BaseDate() {
    return QDate(1899, 12, 30);
}

// The calendar date and the milliseconds into it of a valid day number.
void Split(double date, QDate& day, int& msOfDay) {
    double whole = std::trunc(date);
    // Whole days count from the base either way; the time of day always runs forwards.
    std::int64_t total = static_cast<std::int64_t>(whole) * kMsPerDay +
                         std::llround(std::fabs(date - whole) * kMsPerDay);
    std::int64_t days = total / kMsPerDay, rest = total % kMsPerDay;
    if (rest < 0) {
        rest += kMsPerDay;
        --days;
    }
    day = BaseDate().addDays(days);
    msOfDay = static_cast<int>(rest);
}

// The locale's short date with a four-digit year (a two-digit one reads back a century
// early) and its long time without the time-zone fields, which a reader cannot take back.
QString DateTimeFormat(const QLocale& locale) {
    QString date = locale.dateFormat(QLocale::ShortFormat);
    if (!date.contains(QStringLiteral("yyyy")))
        date.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    QString time;
    bool quoted = false;
    for (QChar c : locale.timeFormat(QLocale::LongFormat)) {
        if (c == '\'')
            quoted = !quoted;
        if (!quoted && c == 't')
            continue;
        time += c;
    }
    return date + " " + time.simplified();
}

}  // namespace

bool IsValidDate(double date) {
    return std::isfinite(date) && date >= kMinDate && date <= kMaxDate;
}

double LocalDateFromUnixMs(std::int64_t ms) {
    QDateTime moment;
    {
        std::lock_guard guard(ZoneLock());
        moment = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    }
    auto days = static_cast<double>(BaseDate().daysTo(moment.date()));
    double fraction = moment.time().msecsSinceStartOfDay() / static_cast<double>(kMsPerDay);
    return days >= 0 ? days + fraction : days - fraction;
}

double LocalNow() {
    return LocalDateFromUnixMs(QDateTime::currentMSecsSinceEpoch());
}

std::optional<std::int64_t> UnixMsFromLocalDate(double date) {
    if (!IsValidDate(date))
        return std::nullopt;
    QDate day;
    int msOfDay = 0;
    Split(date, day, msOfDay);
    std::lock_guard guard(ZoneLock());
    QDateTime moment(day, QTime::fromMSecsSinceStartOfDay(msOfDay), Qt::LocalTime);
    if (!moment.isValid())
        return std::nullopt;
    return moment.toMSecsSinceEpoch();
}

std::string LocalDateText(double date) {
    if (!IsValidDate(date))
        return {};
    QDate day;
    int msOfDay = 0;
    Split(date, day, msOfDay);
    // Refusal reasons are written on download threads: one at a time through the locale.
    std::lock_guard guard(ZoneLock());
    return QLocale::system().toString(day, QLocale::ShortFormat).toStdString();
}

std::string LocalDateTimeText(std::int64_t unixMs) {
    std::lock_guard guard(ZoneLock());
    QLocale locale = QLocale::system();
    QDateTime moment = QDateTime::fromMSecsSinceEpoch(unixMs, Qt::LocalTime);
    if (!moment.isValid())
        return {};
    return locale.toString(moment, DateTimeFormat(locale)).toStdString();
}

std::optional<std::int64_t> ParseLocalDateTimeText(const std::string& text) {
    std::lock_guard guard(ZoneLock());
    QLocale locale = QLocale::system();
    QDateTime moment = locale.toDateTime(QString::fromStdString(text), DateTimeFormat(locale));
    if (!moment.isValid())
        return std::nullopt;
    moment.setTimeSpec(Qt::LocalTime);
    return moment.toMSecsSinceEpoch();
}

}  // namespace dates
