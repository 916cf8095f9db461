// The checks' parameters: defaults, reading and words (see CheckParamsUnit.h).
#include "CheckParamsUnit.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

// Zero-padded 24-hour form, so an opening at half past eight reads 08:30 in the summary words.
QString TimeText(QTime t) { return t.toString(QStringLiteral("HH:mm")); }

} // namespace

QString TCheckParams::ToleranceText(qint64 cents)
{
    // Integer division gives the whole part and the remainder is padded to two digits: 105 gives
    // "1.05" and 7 gives "0.07".
    return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

// Six significant digits in the shortest form, so 3.5 stays "3.5" and 0.01 stays "0.01", with no
// trailing zeros.
QString TCheckParams::ScoreText(double score) { return QString::number(score, 'g', 6); }

// Each set bit adds one line, tested in the enum's bit order. Decimal points become commas only in
// these words; ToleranceText and ScoreText keep the point the command line reads.
QStringList TCheckParams::Words(TCheckParamSet which) const
{
    const auto quotedList = [](const QStringList& names) {
        QStringList quoted;
        for (const QString& a : names)
            quoted << QStringLiteral("„%1“").arg(a);
        // An empty list reads as a word for none rather than as an empty string.
        return quoted.isEmpty() ? QStringLiteral("няма") : quoted.join(QStringLiteral(", "));
    };
    QStringList words;
    if (which & cpTolerance)
        words << QStringLiteral("Допуск: %1 лв.").arg(ToleranceText(ToleranceCents).replace(u'.', u','));
    if (which & cpOpenMinutes)
        words << QStringLiteral("Най-много отворена: %1 мин.").arg(OpenMinutes);
    if (which & cpOpeningHours)
        words << (HasOpeningHours()
                      ? QStringLiteral("Работно време: %1 – %2").arg(TimeText(OpensAt), TimeText(ClosesAt))
                      : QStringLiteral("Работно време: не е зададено"));
    if (which & cpReversalActivities)
        words << QStringLiteral("Дейности за сторно: %1").arg(quotedList(ReversalActivities));
    if (which & cpOutlierScore)
        words << QStringLiteral("Праг на модифицираната z-оценка: %1").arg(ScoreText(OutlierScore).replace(u'.', u','));
    if (which & cpOutlierActivities)
        words << QStringLiteral("Дейности от дневника: %1").arg(quotedList(OutlierActivities));
    if (which & cpLevel)
        words << QStringLiteral("Ниво на значимост: %1").arg(ScoreText(Level).replace(u'.', u','));
    if (which & cpSampleSize)
        words << QStringLiteral("Размер на извадката: %1").arg(SampleSize);
    if (which & cpSeed)
        words << (Seed != 0 ? QStringLiteral("Начално число на случайния избор: %1").arg(Seed)
                            : QStringLiteral("Начално число на случайния избор: избира се при изпълнение"));
    return words;
}

std::optional<qint64> TCheckParams::ParseTolerance(QStringView text)
{
    // Up to nine whole digits and at most two decimals after a point or comma. A third decimal
    // fails the match; it is not rounded.
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,9})(?:[.,](\\d{1,2}))?\\s*$"));
    const QRegularExpressionMatch m = form.match(text.toString());
    if (!m.hasMatch())
        return std::nullopt;
    qint64 cents = m.capturedView(1).toLongLong() * 100;
    if (m.hasCaptured(2)) {
        const QStringView frac = m.capturedView(2);
        // A single decimal digit means tenths: "0,5" gives 50 cents, while "0.05" gives 5 and "2"
        // gives 200.
        cents += frac.size() == 1 ? frac.toInt() * 10 : frac.toInt();
    }
    return cents;
}

std::optional<int> TCheckParams::ParseMinutes(QStringView text)
{
    bool ok = false;
    const int minutes = text.trimmed().toInt(&ok);
    // A text that is not a whole number, or that falls outside 1 to 100000, is refused.
    if (!ok || minutes < 1 || minutes > 100000)
        return std::nullopt;
    return minutes;
}

std::optional<double> TCheckParams::ParseScore(QStringView text)
{
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,4})(?:[.,](\\d{1,6}))?\\s*$"));
    const QRegularExpressionMatch m = form.match(text.toString());
    if (!m.hasMatch())
        return std::nullopt;
    // The parts are joined again with a point, so the conversion does not depend on the comma:
    // "3,5" becomes "3.5", and a text with no decimals gets "0" appended.
    const double score = (m.captured(1) + u'.' + (m.hasCaptured(2) ? m.captured(2) : QStringLiteral("0"))).toDouble();
    // The negated test also refuses zero, such as "0,000".
    if (!(score > 0) || score > 1000)
        return std::nullopt;
    return score;
}

std::optional<double> TCheckParams::ParseLevel(QStringView text)
{
    // The leading zero is optional, so ",05" reads like "0,05". A whole part other than 0 never
    // matches.
    static const QRegularExpression form(QStringLiteral("^\\s*0?[.,](\\d{1,6})\\s*$"));
    const QRegularExpressionMatch m = form.match(text.toString());
    if (!m.hasMatch())
        return std::nullopt;
    const double level = (QStringLiteral("0.") + m.captured(1)).toDouble();
    // Decimals that are all zero give 0, which is refused.
    if (!(level > 0) || level >= 1)
        return std::nullopt;
    return level;
}

std::optional<int> TCheckParams::ParseSampleSize(QStringView text)
{
    bool ok = false;
    const int size = text.trimmed().toInt(&ok);
    if (!ok || size < 1 || size > kMaxSampleSize)
        return std::nullopt;
    return size;
}

std::optional<quint32> TCheckParams::ParseSeed(QStringView text)
{
    bool ok = false;
    const qulonglong seed = text.trimmed().toULongLong(&ok);
    // The text is read as 64 bits, so a value above the 32-bit range is refused here instead of
    // wrapping in the cast below.
    if (!ok || seed < 1 || seed > 4294967295ull)
        return std::nullopt;
    return quint32(seed);
}

// bounded gives 0 to 4294967294, so adding 1 covers 1 to 4294967295 and never yields 0, the value
// that means "not chosen".
quint32 TCheckParams::RandomSeed() { return 1 + QRandomGenerator::system()->bounded(4294967295u); }

std::optional<std::pair<QTime, QTime>> TCheckParams::ParseOpeningHours(QStringView text)
{
    // Blank text means no opening hours: two null times, which HasOpeningHours reports as not set.
    if (text.trimmed().isEmpty())
        return std::pair<QTime, QTime>{};
    static const QRegularExpression form(
        QStringLiteral("^\\s*(\\d{1,2}):(\\d{2})\\s*[-–]\\s*(\\d{1,2}):(\\d{2})\\s*$"));
    const QRegularExpressionMatch m = form.match(text.toString());
    if (!m.hasMatch())
        return std::nullopt;
    const QTime from(m.capturedView(1).toInt(), m.capturedView(2).toInt());
    const QTime to(m.capturedView(3).toInt(), m.capturedView(4).toInt());
    // QTime refuses hours above 23 and minutes above 59, so "24:00-08:00" fails. Equal ends span
    // no time and are refused, while "22:00-06:00" passes as a night over midnight.
    if (!from.isValid() || !to.isValid() || from == to)
        return std::nullopt;
    return std::pair{from, to};
}
