// The catalogue of checks: the groups' lists put together in ribbon order.
#include "CheckCatalogueUnit.h"

#include "CheckDigitsUnit.h"
#include "CheckFirstDigitsUnit.h"
#include "CheckNumberingUnit.h"
#include "CheckOperatorsUnit.h"
#include "CheckPeopleUnit.h"
#include "CheckReversalsUnit.h"
#include "CheckRoundAmountsUnit.h"
#include "CheckSampleUnit.h"
#include "CheckSumsUnit.h"
#include "CheckTimesUnit.h"

#include <QStringList>
#include <vector>

// Each group's caption for the ribbon; a value outside the enum falls past the switch and gets an
// empty string.
QString CheckGroupCaption(TCheckGroup group)
{
    switch (group) {
    case TCheckGroup::Numbering: return QStringLiteral("Номерация");
    case TCheckGroup::Sums: return QStringLiteral("Суми");
    case TCheckGroup::Reversals: return QStringLiteral("Сторно");
    case TCheckGroup::Times: return QStringLiteral("Време");
    case TCheckGroup::People: return QStringLiteral("Оператори и номенклатури");
    case TCheckGroup::Patterns: return QStringLiteral("Закономерности");
    case TCheckGroup::Sample: return QStringLiteral("Извадка");
    }
    return {};
}

std::span<const TCheckDef> CheckList()
{
    // Built once, on the first call, as a function-local static. The span returned points into it
    // and stays valid for the rest of the run. The lists are appended in the order written here,
    // so this order is the ribbon order.
    static const std::vector<TCheckDef> all = [] {
        std::vector<TCheckDef> list;
        for (const std::span<const TCheckDef> group :
             {NumberingChecks(), SumsChecks(), ReversalsChecks(), TimesChecks(), PeopleChecks(),
              OperatorPatternChecks(), RoundAmountChecks(), DigitPatternChecks(), FirstDigitChecks(), SampleChecks()})
            list.insert(list.end(), group.begin(), group.end());
        return list;
    }();
    return all;
}

const TCheckDef* FindCheckByKey(QStringView key)
{
    // Linear search with an exact, case-sensitive comparison. Where two checks share a key, the
    // earlier one in ribbon order wins.
    for (const TCheckDef& def : CheckList())
        if (key == QLatin1StringView(def.Key))
            return &def;
    return nullptr;
}

QString CheckKeys()
{
    QStringList keys;
    // Keys come in ribbon order and are joined with ", ". An empty catalogue gives an empty
    // string.
    for (const TCheckDef& def : CheckList())
        keys << QString::fromLatin1(def.Key);
    return keys.join(QStringLiteral(", "));
}
