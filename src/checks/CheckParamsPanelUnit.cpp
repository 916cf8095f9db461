// The parameter fields of a check window (see CheckParamsPanelUnit.h).
#include "CheckParamsPanelUnit.h"

#include "db/Exception.h"
#include "db/QueryUnit.h"
#include "db/SqlDataManagerUnit.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

constexpr int kFieldWidth = 171;

// Shown only when the parameters carry no opening hours; Read takes them back only if the box is
// then checked.
QTime DefaultOpensAt() { return QTime(8, 0); }
QTime DefaultClosesAt() { return QTime(21, 0); }

// Returns the texts of the checked items in list order; an empty list gives an empty result.
QStringList Checked(const QListWidget* list)
{
    QStringList chosen;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            chosen << list->item(i)->text();
    return chosen;
}

// The list shows `names`, the `chosen` among them checked.
void Fill(QListWidget* list, const QStringList& names, const QStringList& chosen)
{
    // Clearing drops every tick, so a caller that wants to keep the user's choice reads it with
    // Checked first, as SetActivityNames does.
    list->clear();
    for (const QString& name : names) {
        // A list item's text is plain text: a name that looks like markup is shown as stored.
        auto* item = new QListWidgetItem(name, list);
        // Checkable and selectable but not editable, so a name can only be ticked, never renamed
        // in place.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(chosen.contains(name) ? Qt::Checked : Qt::Unchecked);
        // The tooltip carries the whole name, because the list elides long ones. Escaping keeps a
        // Qt tooltip from rendering a name that looks like markup as rich text.
        item->setToolTip(name.toHtmlEscaped());
    }
}

// The names the list holds, with the chosen ones not among them.
QStringList WithChosen(QStringList names, const QStringList& chosen)
{
    // Chosen names missing from `names` are appended at the end. For example, names {A, B} and
    // chosen {C} give {A, B, C}, so a stored choice that the database no longer lists still shows
    // ticked and survives the next Read.
    for (const QString& c : chosen)
        if (!names.contains(c))
            names << c;
    return names;
}

} // namespace

// Only the fields whose flag is set in `which` are built, in the order below. Every other field
// pointer stays null, and each method here tests for null before touching one.
TCheckParamsPanel::TCheckParamsPanel(TCheckParamSet which, const QLabel* captionLook, QWidget* parent)
    : QWidget(parent), FWhich(which)
{
    setObjectName(QStringLiteral("CheckParamsPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 6, 4);
    layout->setSpacing(3);
    // Captions borrow captionLook's palette so they match the host window. A null captionLook
    // leaves the default palette.
    const auto caption = [&](const QString& text) {
        auto* label = new QLabel(text, this);
        if (captionLook)
            label->setPalette(captionLook->palette());
        label->setWordWrap(true);
        layout->addSpacing(4);
        layout->addWidget(label);
        return label;
    };
    if (which & cpTolerance) {
        caption(QStringLiteral("Допустима разлика, лв."));
        ToleranceField = new QLineEdit(this);
        ToleranceField->setObjectName(QStringLiteral("ToleranceField"));
        ToleranceField->setFixedWidth(80);
        ToleranceField->setAlignment(Qt::AlignRight);
        // Editing clears the red refusal mark set by a failed Read.
        QObject::connect(ToleranceField, &QLineEdit::textEdited, this, [this] { SetRefused(ToleranceField, false); });
        layout->addWidget(ToleranceField, 0, Qt::AlignLeft);
    }
    if (which & cpOpenMinutes) {
        caption(QStringLiteral("Най-много отворена, мин."));
        MinutesField = new QSpinBox(this);
        MinutesField->setObjectName(QStringLiteral("MinutesField"));
        MinutesField->setRange(1, 100000);
        MinutesField->setFixedWidth(80);
        layout->addWidget(MinutesField, 0, Qt::AlignLeft);
    }
    if (which & cpOpeningHours) {
        layout->addSpacing(4);
        OpeningHoursBox = new QCheckBox(QStringLiteral("Работно време"), this);
        OpeningHoursBox->setObjectName(QStringLiteral("OpeningHoursBox"));
        if (captionLook)
            OpeningHoursBox->setPalette(captionLook->palette());
        layout->addWidget(OpeningHoursBox);
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        const auto time = [&](const QString& name) {
            auto* t = new QTimeEdit(this);
            t->setObjectName(name);
            t->setDisplayFormat(QStringLiteral("HH:mm"));
            t->setFixedWidth(64);
            row->addWidget(t);
            return t;
        };
        OpensAtField = time(QStringLiteral("OpensAtField"));
        auto* dash = new QLabel(QStringLiteral("–"), this);
        if (captionLook)
            dash->setPalette(captionLook->palette());
        row->addWidget(dash);
        ClosesAtField = time(QStringLiteral("ClosesAtField"));
        row->addStretch(1);
        layout->addLayout(row);
        // toggled fires only on a change, so Show also sets the enabled state of both time fields
        // itself.
        QObject::connect(OpeningHoursBox, &QCheckBox::toggled, this, [this](bool on) {
            OpensAtField->setEnabled(on);
            ClosesAtField->setEnabled(on);
        });
    }
    // Both activity lists share this fixed size. Their items are filled later by SetActivityNames
    // or Show, not here.
    const auto activities = [&](const QString& text, const QString& name) {
        caption(text);
        auto* list = new QListWidget(this);
        list->setObjectName(name);
        list->setFixedSize(kFieldWidth, 110);
        list->setTextElideMode(Qt::ElideRight);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // long names elided, whole in tooltips
        list->setUniformItemSizes(true);
        layout->addWidget(list, 0, Qt::AlignLeft);
        return list;
    };
    if (which & cpReversalActivities)
        ActivitiesList = activities(QStringLiteral("Дейности от лога, които са сторно"), QStringLiteral("ActivitiesList"));
    if (which & cpOutlierScore) {
        caption(QStringLiteral("Праг на модифицираната z-оценка"));
        ScoreField = new QLineEdit(this);
        ScoreField->setObjectName(QStringLiteral("ScoreField"));
        ScoreField->setFixedWidth(80);
        ScoreField->setAlignment(Qt::AlignRight);
        QObject::connect(ScoreField, &QLineEdit::textEdited, this, [this] { SetRefused(ScoreField, false); });
        layout->addWidget(ScoreField, 0, Qt::AlignLeft);
    }
    if (which & cpOutlierActivities)
        OutlierActivitiesList = activities(QStringLiteral("Дейности от лога, броени на ден работа"),
                                           QStringLiteral("OutlierActivitiesList"));
    if (which & cpSampleSize) {
        caption(QStringLiteral("Размер на извадката"));
        SampleSizeField = new QSpinBox(this);
        SampleSizeField->setObjectName(QStringLiteral("SampleSizeField"));
        // The upper bound comes from TCheckParams, so the field cannot offer a size that the
        // parameters reject.
        SampleSizeField->setRange(1, TCheckParams::kMaxSampleSize);
        SampleSizeField->setFixedWidth(80);
        layout->addWidget(SampleSizeField, 0, Qt::AlignLeft);
    }
    if (which & cpSeed) {
        // An empty field is read back as seed 0, and Show writes seed 0 as an empty field.
        caption(QStringLiteral("Начално число на случайния избор (празно: ново)"));
        SeedField = new QLineEdit(this);
        SeedField->setObjectName(QStringLiteral("SeedField"));
        SeedField->setFixedWidth(110);
        SeedField->setAlignment(Qt::AlignRight);
        QObject::connect(SeedField, &QLineEdit::textEdited, this, [this] { SetRefused(SeedField, false); });
        layout->addWidget(SeedField, 0, Qt::AlignLeft);
    }
    if (which & cpLevel) {
        caption(QStringLiteral("Ниво на значимост"));
        LevelField = new QLineEdit(this);
        LevelField->setObjectName(QStringLiteral("LevelField"));
        LevelField->setFixedWidth(80);
        LevelField->setAlignment(Qt::AlignRight);
        QObject::connect(LevelField, &QLineEdit::textEdited, this, [this] { SetRefused(LevelField, false); });
        layout->addWidget(LevelField, 0, Qt::AlignLeft);
    }
    // Fills every built field from a default-constructed TCheckParams, so a new panel starts with
    // those values and with no ticked activities.
    Show(TCheckParams{});
}

// Keeps the user's ticks across a reload of the names. Ticked names that are absent from the new
// list stay, appended at the end.
void TCheckParamsPanel::SetActivityNames(const QStringList& names)
{
    for (QListWidget* list : {ActivitiesList, OutlierActivitiesList})
        if (list) {
            const QStringList chosen = Checked(list);
            Fill(list, WithChosen(names, chosen), chosen);
        }
}

// Puts `params` into the fields and clears any refusal mark. Decimal texts swap '.' for ',', so a
// tolerance text "0.01" shows as "0,01".
void TCheckParamsPanel::Show(const TCheckParams& params)
{
    if (ToleranceField) {
        ToleranceField->setText(TCheckParams::ToleranceText(params.ToleranceCents).replace(u'.', u','));
        SetRefused(ToleranceField, false);
    }
    if (ScoreField) {
        ScoreField->setText(TCheckParams::ScoreText(params.OutlierScore).replace(u'.', u','));
        SetRefused(ScoreField, false);
    }
    if (LevelField) {
        LevelField->setText(TCheckParams::ScoreText(params.Level).replace(u'.', u','));
        SetRefused(LevelField, false);
    }
    if (SampleSizeField)
        SampleSizeField->setValue(params.SampleSize);
    if (SeedField) {
        SeedField->setText(params.Seed != 0 ? QString::number(params.Seed) : QString());
        SetRefused(SeedField, false);
    }
    if (MinutesField)
        MinutesField->setValue(params.OpenMinutes);
    // Without opening hours the box is unchecked and the time fields show 08:00–21:00, disabled.
    if (OpeningHoursBox) {
        OpeningHoursBox->setChecked(params.HasOpeningHours());
        OpensAtField->setTime(params.HasOpeningHours() ? params.OpensAt : DefaultOpensAt());
        ClosesAtField->setTime(params.HasOpeningHours() ? params.ClosesAt : DefaultClosesAt());
        OpensAtField->setEnabled(params.HasOpeningHours());
        ClosesAtField->setEnabled(params.HasOpeningHours());
    }
    // The ticks become exactly those in `params`. Names already loaded are kept, and chosen names
    // that are not loaded are appended.
    const std::pair<QListWidget*, const QStringList*> lists[] = {{ActivitiesList, &params.ReversalActivities},
                                                                 {OutlierActivitiesList, &params.OutlierActivities}};
    for (const auto& [list, chosen] : lists)
        if (list) {
            QStringList names;
            for (int i = 0; i < list->count(); ++i)
                names << list->item(i)->text();
            Fill(list, WithChosen(names, *chosen), *chosen);
        }
}

// Works on a copy: only the fields this panel has are overwritten, and the rest of `params` passes
// through. The first text field that does not parse, in the order tolerance, score, level, seed,
// is marked refused and takes the focus. The result is then nullopt, and the caller's parameters
// stay as they were.
std::optional<TCheckParams> TCheckParamsPanel::Read(TCheckParams params)
{
    if (ToleranceField) {
        const std::optional<qint64> cents = TCheckParams::ParseTolerance(ToleranceField->text());
        if (!cents) {
            SetRefused(ToleranceField, true);
            return std::nullopt;
        }
        params.ToleranceCents = *cents;
        SetRefused(ToleranceField, false);
    }
    if (MinutesField) {
        // Commits any text still being typed, so value() matches what the field shows.
        MinutesField->interpretText();
        params.OpenMinutes = MinutesField->value();
    }
    if (OpeningHoursBox) {
        // Equal times count as no opening hours, just as an unchecked box does. For example,
        // 08:00–08:00 stores null times for both.
        const bool on = OpeningHoursBox->isChecked() && OpensAtField->time() != ClosesAtField->time();
        params.OpensAt = on ? OpensAtField->time() : QTime();
        params.ClosesAt = on ? ClosesAtField->time() : QTime();
    }
    if (ActivitiesList)
        params.ReversalActivities = Checked(ActivitiesList);
    if (ScoreField) {
        const std::optional<double> score = TCheckParams::ParseScore(ScoreField->text());
        if (!score) {
            SetRefused(ScoreField, true);
            return std::nullopt;
        }
        params.OutlierScore = *score;
        SetRefused(ScoreField, false);
    }
    if (OutlierActivitiesList)
        params.OutlierActivities = Checked(OutlierActivitiesList);
    if (LevelField) {
        const std::optional<double> level = TCheckParams::ParseLevel(LevelField->text());
        if (!level) {
            SetRefused(LevelField, true);
            return std::nullopt;
        }
        params.Level = *level;
        SetRefused(LevelField, false);
    }
    if (SampleSizeField) {
        SampleSizeField->interpretText();
        params.SampleSize = SampleSizeField->value();
    }
    if (SeedField) {
        const QString text = SeedField->text().trimmed();
        // Empty text is accepted as seed 0. Anything else must pass ParseSeed.
        const std::optional<quint32> seed = text.isEmpty() ? std::optional<quint32>(0) : TCheckParams::ParseSeed(text);
        if (!seed) {
            SetRefused(SeedField, true);
            return std::nullopt;
        }
        params.Seed = *seed;
        SetRefused(SeedField, false);
    }
    return params;
}

// Returns the built input widgets in a fixed order, leaving out those this panel's set did not
// create.
QList<QWidget*> TCheckParamsPanel::Fields() const
{
    QList<QWidget*> fields;
    for (QWidget* w : std::initializer_list<QWidget*>{ToleranceField, MinutesField, OpeningHoursBox, OpensAtField,
                                                      ClosesAtField, ActivitiesList, ScoreField,
                                                      OutlierActivitiesList, LevelField, SampleSizeField,
                                                      SeedField})
        if (w)
            fields << w;
    return fields;
}

// Marks a line edit through the "refused" property and a red border, or removes both. The tooltip
// names the rejected text. Any field other than tolerance, level or seed gets the threshold
// message, which here means ScoreField.
void TCheckParamsPanel::SetRefused(QLineEdit* field, bool refused)
{
    field->setProperty("refused", refused);
    // An empty style sheet restores the field's normal look.
    field->setStyleSheet(refused ? QStringLiteral("QLineEdit { border: 2px solid #d01010; }") : QString());
    const QString reason =
        field == ToleranceField ? QStringLiteral("„%1“ не е сума. Въведете сума в лева, напр. 0,01.")
        : field == LevelField
            ? QStringLiteral("„%1“ не е ниво на значимост. Въведете число между 0 и 1, напр. 0,01.")
        : field == SeedField
            ? QStringLiteral("„%1“ не е начално число. Въведете цяло число от 1 до 4294967295 или оставете полето празно.")
            : QStringLiteral("„%1“ не е праг. Въведете число, по-голямо от 0 и до 1000, напр. 3,5.");
    field->setToolTip(refused ? reason.arg(field->text()) : QString());
    // Focus and selection let the user type over the rejected text at once. With several refused
    // fields, the last one marked keeps the focus.
    if (refused) {
        field->setFocus();
        field->selectAll();
    }
}

// Does nothing when the panel has no activity list. Otherwise it reads, synchronously on the
// manager's connection, the distinct non-null operation names from OperationsAudit.
void LoadActivityNames(TCheckParamsPanel& panel, TSqlDataManager& manager)
{
    if (!panel.ActivitiesList && !panel.OutlierActivitiesList)
        return;
    TQuery names(&manager.Connection(), ckStatic);
    names.SetSQL(QStringLiteral("SELECT DISTINCT OperationName FROM OperationsAudit WHERE OperationName IS NOT NULL"));
    QStringList list;
    try {
        TSqlDataManager::OpenQueryClean(names);
        for (names.First(); !names.Eof(); names.Next())
            list << names.Fields(0).AsString();
    } catch (const Exception&) {
        list.clear();
    }
    // Sorted without regard to case before the ticked names are merged in by SetActivityNames.
    list.sort(Qt::CaseInsensitive);
    panel.SetActivityNames(list);
}
