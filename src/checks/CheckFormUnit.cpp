// The window of one audit check (see CheckFormUnit.h).
#include "CheckFormUnit.h"

#include "CheckChartUnit.h"
#include "CheckComputeUnit.h"
#include "CheckEvidenceUnit.h"
#include "CheckParamsPanelUnit.h"
#include "CheckQueryUnit.h"
#include "CheckSqlUnit.h"
#include "db/DataSourceUnit.h"
#include "db/Exception.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

// The panels are built in this order because BuildCharts takes GridPanel out of FSplitter, which
// BuildEvidence creates; FInputs reports back through AfterOpen (InputsArrived) or OnOpenError,
// and on an error the findings are dropped so that no later run reuses them.
TCheckForm::TCheckForm(QWidget* AOwner, const TSqlDBModel* aDBModel, TRepository* aRepository, const TCheckDef& def)
    : TAbsReportBaseForm(AOwner, aDBModel, aRepository), FDef(def)
{
    setWindowTitle(QString::fromUtf16(def.Title));
    FInputs.SetConnection(&FSqlManager->Connection());
    FInputs.AfterOpen = [this] { InputsArrived(); };
    FInputs.OnOpenError = [this](const QString& message) {
        FInputs.Close();
        FComputed.reset();
        PreparationEnded(message);
    };
    BuildParamsPanel();
    BuildEvidence();
    BuildCharts();
    FormCreate();
}

// Builds the window the usual way first, so the remembered filters are in place before the fields
// from `filters` overwrite them.
TCheckForm::TCheckForm(QWidget* AOwner, const TSqlDBModel* aDBModel, TRepository* aRepository, const TCheckDef& def,
                       const TReportFilters& filters)
    : TCheckForm(AOwner, aDBModel, aRepository, def)
{
    SetFilterFields(filters);
}

TCheckForm::~TCheckForm() = default;

TReportUIFilters TCheckForm::GetReportUIFilters() const { return FDef.Filters; }

const TReportDef& TCheckForm::GridDef() const { return FDef.Grid; }

// FComputed may be null here; the query then gets no findings to read.
void TCheckForm::FillReportQuery(QString& reportSql, QString& recCountSql)
{
    TCheckQuery query(*FRepository, QDate::currentDate());
    query.SetComputed(FComputed);
    query.FillQuery(FDef, FCurrentFilters, FParams, reportSql, recCountSql);
}

QString TCheckForm::TotalsSql(const TReportFilters& filters) const
{
    // Before the findings of `filters` are computed the sums have no statement yet: the key
    // stands for it (the sums make their statement again once the page has come).
    if (FDef.Computation && (!FComputed || ComputedKey(filters) != FComputedKey))
        return ComputedKey(filters);
    TCheckQuery query(*FRepository, QDate::currentDate());
    query.SetComputed(FComputed);
    return query.TotalsSql(FDef, filters, FParams);
}

// ---------------------------------------------------------------------------------------
// Checks computed in the program

QString TCheckForm::ComputedKey(const TReportFilters& filters) const
{
    // Fields are joined with a trailing space each, then today's ISO date, then the check's own
    // parameters as compact JSON. For example, FromDate 100, ToDate 130, StoreN 5 and no device or
    // operator give "100 130 5 0 0 <today> " followed by the JSON. Any change of filter, parameter
    // or day gives a new key, and with it a new reading of the inputs.
    return QStringLiteral("%1 %2 %3 %4 %5 %6 ")
               .arg(filters.FromDate)
               .arg(filters.ToDate)
               .arg(filters.StoreN)
               .arg(filters.FiscalDeviceN)
               .arg(filters.UserN)
               .arg(QDate::currentDate().toString(Qt::ISODate)) +
           QString::fromUtf8(QJsonDocument(ParamsJson(FParams, FDef.Params)).toJson(QJsonDocument::Compact));
}

// False means there is nothing to prepare and the page can be read at once. The new key is held in
// FPreparingKey and becomes FComputedKey only in FindingsComputed, so a failed or cancelled run
// leaves the old key unmatched with no findings.
bool TCheckForm::StartPreparation()
{
    if (!FDef.Computation)
        return false;
    const QString key = ComputedKey(FCurrentFilters);
    if (FComputed && key == FComputedKey && !FRecompute)
        return false; // a page move: the findings stay
    FRecompute = false;
    FPreparingKey = key;
    // Closing first drops any earlier reading that is still open before the new statement is set.
    FInputs.Close();
    FInputs.SetSQL(TCheckQuery(*FRepository, QDate::currentDate()).InputsSql(FDef, FCurrentFilters, FParams));
    FInputs.SetRunMode(FSqlManager->QuickSelectSwitch());
    FInputs.OpenAsync();
    return true;
}

// Whatever time closing the inputs takes is subtracted from the pass's budget, clamped at zero.
// With 500 ms of patience and 200 ms spent, the pass gets 300 ms; with 600 ms spent it gets 0.
// StopWithin is written first in the && so it is called even when the inputs did not stop, and the
// result is true only if both stopped.
bool TCheckForm::CancelPreparation(std::chrono::milliseconds patience)
{
    const auto started = std::chrono::steady_clock::now();
    const bool inputsStopped = FInputs.TryClose(patience);
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    return FPass.StopWithin(std::max(std::chrono::milliseconds(0), patience - spent)) && inputsStopped;
}

// Runs when FInputs has opened. The findings are computed from the open rows, so Close comes only
// after ComputeFindings.
void TCheckForm::InputsArrived()
{
    std::shared_ptr<const TComputedFindings> computed;
    try {
        TCheckSql sql(*FRepository, FCurrentFilters, FParams, QDate::currentDate());
        computed = ComputeFindings(FDef, sql, FInputs);
        FInputs.Close();
        // The rest of the findings from a pass over the rows, on a worker of its own.
        if (TCheckPass pass = PassOf(FDef, sql, *computed); !pass.Sql.isEmpty()) {
            // The findings arrive later through PassEnded, so preparation does not end here.
            FPass.Start(FSqlManager->Connection(), std::move(pass), *computed, FSqlManager->QuickSelectSwitch());
            return;
        }
    } catch (const Exception& e) {
        FInputs.Close();
        FComputed.reset();
        PreparationEnded(e.Message());
        return;
    }
    FindingsComputed(std::move(computed));
}

void TCheckForm::PassEnded()
{
    std::shared_ptr<const TComputedFindings> findings;
    QString failure;
    // A false result means the pass was given up and there is nothing to report. A true result
    // with null findings carries the failure text.
    if (!FPass.TakeFindings(findings, failure))
        return; // a pass given up
    if (!findings) {
        FComputed.reset();
        PreparationEnded(failure);
        return;
    }
    FindingsComputed(std::move(findings));
}

// Commits the key under which the findings were prepared, so that TotalsSql and StartPreparation
// now match it.
void TCheckForm::FindingsComputed(std::shared_ptr<const TComputedFindings> findings)
{
    FComputed = std::move(findings);
    FComputedKey = FPreparingKey;
    if (FCharts) {
        FCharts->Show(FComputed->Charts);
        FCharts->setVisible(!FComputed->Charts.empty()); // a sample draws nothing
    }
    PreparationEnded({});
}

QStringList TCheckForm::FilterWords() const
{
    // The check's parameters are added to the base filter words; ExportConditions puts the check's
    // purpose in front of both.
    return TAbsReportBaseForm::FilterWords() + FParams.Words(FDef.Params);
}

QStringList TCheckForm::ExportConditions() const
{
    return QStringList{QString::fromUtf16(FDef.Purpose)} + FilterWords();
}

// ---------------------------------------------------------------------------------------
// The parameters

void TCheckForm::BuildParamsPanel()
{
    // A check without parameters has no panel and FParamsPanel stays null; SetParams,
    // CommitRunExtra and RecallRunExtra test for that.
    if (FDef.Params == 0)
        return;
    // The captions of the filters lend the fields' captions their look.
    const QLabel* look = PeriodFilterPanel->findChild<QLabel*>();
    FParamsPanel = new TCheckParamsPanel(FDef.Params, look, FiltersPanel);
    auto* layout = static_cast<QVBoxLayout*>(FiltersPanel->layout());
    // The fields go just above the report buttons in the filters column, and each one is
    // registered as a filter field.
    layout->insertWidget(layout->indexOf(ReportButtonPanel), FParamsPanel);
    for (QWidget* field : FParamsPanel->Fields())
        AddFilterField(field);
    // The activity names are read from the database only for checks that take an activity list.
    if (FDef.Params & (cpReversalActivities | cpOutlierActivities))
        LoadActivityNames(*FParamsPanel, *FSqlManager);
    FParamsPanel->Show(FParams);
}

void TCheckForm::SetParams(const TCheckParams& params)
{
    FParams = params;
    if (FParamsPanel)
        FParamsPanel->Show(FParams);
}

bool TCheckForm::CommitRunExtra()
{
    // Set before the fields are read, so even a refused read leaves the next run reading the
    // database anew.
    FRecompute = true; // the Report button reads the database anew
    if (!FParamsPanel)
        return true;
    const std::optional<TCheckParams> read = FParamsPanel->Read(FParams);
    if (!read) {
        // The refused field is shown, with the focus on it.
        if (FiltersPanel->isHidden()) {
            QEvent toggle(WM_TOGGLE_FILTERS);
            QCoreApplication::sendEvent(this, &toggle);
            FParamsPanel->Read(FParams);
        }
        return false;
    }
    FParams = *read;
    // A sample's seed left empty is chosen now and shown: the run can be made again with it.
    if ((FDef.Params & cpSeed) && FParams.Seed == 0) {
        FParams.Seed = TCheckParams::RandomSeed();
        FParamsPanel->Show(FParams);
    }
    return true;
}

// Only the parameters in `which` get a key. Opening hours that are not set are stored as empty
// strings, and the seed is widened to qint64 so the full quint32 range fits.
QJsonObject TCheckForm::ParamsJson(const TCheckParams& params, TCheckParamSet which)
{
    QJsonObject extra;
    if (which & cpTolerance)
        extra[QStringLiteral("tolerance")] = params.ToleranceCents;
    if (which & cpOpenMinutes)
        extra[QStringLiteral("minutes")] = params.OpenMinutes;
    if (which & cpOpeningHours) {
        const bool set = params.HasOpeningHours();
        extra[QStringLiteral("opens")] = set ? params.OpensAt.toString(QStringLiteral("HH:mm")) : QString();
        extra[QStringLiteral("closes")] = set ? params.ClosesAt.toString(QStringLiteral("HH:mm")) : QString();
    }
    if (which & cpReversalActivities)
        extra[QStringLiteral("activities")] = QJsonArray::fromStringList(params.ReversalActivities);
    if (which & cpOutlierScore)
        extra[QStringLiteral("outlierScore")] = params.OutlierScore;
    if (which & cpOutlierActivities)
        extra[QStringLiteral("outlierActivities")] = QJsonArray::fromStringList(params.OutlierActivities);
    if (which & cpLevel)
        extra[QStringLiteral("level")] = params.Level;
    if (which & cpSampleSize)
        extra[QStringLiteral("sampleSize")] = params.SampleSize;
    if (which & cpSeed)
        extra[QStringLiteral("seed")] = qint64(params.Seed);
    return extra;
}

// Each value is taken only when present and in range; otherwise the default of a fresh
// TCheckParams stays. For example, {"level": 1.0} keeps the default level, {"seed": 4294967296}
// keeps the default seed, and a missing "tolerance" reads as -1 and is ignored.
TCheckParams TCheckForm::ParamsFromJson(const QJsonObject& extra)
{
    TCheckParams params;
    const qint64 cents = extra.value(QStringLiteral("tolerance")).toInteger(-1);
    if (cents >= 0)
        params.ToleranceCents = cents;
    const int minutes = extra.value(QStringLiteral("minutes")).toInt(0);
    if (minutes >= 1)
        params.OpenMinutes = minutes;
    const QTime opens = QTime::fromString(extra.value(QStringLiteral("opens")).toString(), QStringLiteral("HH:mm"));
    const QTime closes = QTime::fromString(extra.value(QStringLiteral("closes")).toString(), QStringLiteral("HH:mm"));
    // Hours are taken only as a pair of valid times that differ.
    if (opens.isValid() && closes.isValid() && opens != closes) {
        params.OpensAt = opens;
        params.ClosesAt = closes;
    }
    // A list is replaced only when its key holds an array, so an empty array clears the list while
    // a missing key keeps the default. Entries that are not strings are skipped.
    const auto names = [&extra](const QString& key, QStringList& into) {
        if (!extra.value(key).isArray())
            return;
        into.clear();
        for (const QJsonValue& v : extra.value(key).toArray())
            if (v.isString())
                into << v.toString();
    };
    names(QStringLiteral("activities"), params.ReversalActivities);
    const double score = extra.value(QStringLiteral("outlierScore")).toDouble(0);
    if (score > 0 && score <= 1000)
        params.OutlierScore = score;
    names(QStringLiteral("outlierActivities"), params.OutlierActivities);
    const double level = extra.value(QStringLiteral("level")).toDouble(0);
    if (level > 0 && level < 1)
        params.Level = level;
    const int size = extra.value(QStringLiteral("sampleSize")).toInt(0);
    if (size >= 1 && size <= TCheckParams::kMaxSampleSize)
        params.SampleSize = size;
    const qint64 seed = extra.value(QStringLiteral("seed")).toInteger(0);
    if (seed >= 1 && seed <= 4294967295ll)
        params.Seed = quint32(seed);
    return params;
}

QJsonObject TCheckForm::RunExtra() const { return ParamsJson(FParams, FDef.Params); }

// Every parameter is replaced, not merged: one missing from `extra` falls back to its default.
void TCheckForm::RecallRunExtra(const QJsonObject& extra)
{
    FParams = ParamsFromJson(extra);
    if (FParamsPanel)
        FParamsPanel->Show(FParams);
}

void TCheckForm::SetFilterFields(const TReportFilters& filters)
{
    // The dates change only when both ends are given.
    if (filters.FromDate != 0 && filters.ToDate != 0) {
        FromDateFilterPicker->setDate(DaysToDate(filters.FromDate));
        ToDateFilterPicker->setDate(DaysToDate(filters.ToDate));
    }
    const std::pair<QComboBox*, int32_t> keyed[] = {{StoreFilterLookup, filters.StoreN},
                                                    {FiscalDeviceFilterLookup, filters.FiscalDeviceN},
                                                    {UserFilterLookup, filters.UserN}};
    // A key of 0 selects index 0. A key not found by its text gives -1 from findData and is
    // clamped to index 0 as well; for example, StoreN 42 with no such entry selects index 0.
    for (const auto& [lookup, key] : keyed) {
        const int index = key != 0 ? lookup->findData(QString::number(key)) : 0;
        lookup->setCurrentIndex(std::max(index, 0));
    }
}

// ---------------------------------------------------------------------------------------
// The rows behind a finding

void TCheckForm::BuildCharts()
{
    // Needs FSplitter from BuildEvidence. The grid's place in that splitter is taken by a
    // horizontal splitter, with the grid on the left and the charts on the right in a 3:2 ratio.
    if (!FDef.Computation)
        return;
    // The pictures beside the grid, in a splitter of their own above the rows behind a finding.
    FCharts = new TCheckChartPanel(MainPanel);
    auto* beside = new QSplitter(Qt::Horizontal);
    beside->setObjectName(QStringLiteral("ChartSplitter"));
    beside->setChildrenCollapsible(false);
    FSplitter->replaceWidget(FSplitter->indexOf(GridPanel), beside);
    beside->addWidget(GridPanel);
    beside->addWidget(FCharts);
    GridPanel->show(); // hidden when it left the splitter
    beside->setStretchFactor(0, 3);
    beside->setStretchFactor(1, 2);
}

void TCheckForm::BuildEvidence()
{
    // Stays hidden until a finding's rows are first asked for (OpenEvidencePanel).
    FEvidence = new TCheckEvidencePanel(FDbModel, *FRepository, this);
    FEvidence->hide();
    // The grid and the pager above, the rows behind a finding below, in a splitter.
    auto* mainLayout = static_cast<QHBoxLayout*>(MainPanel->layout());
    FSplitter = new QSplitter(Qt::Vertical, MainPanel);
    FSplitter->setObjectName(QStringLiteral("EvidenceSplitter"));
    FSplitter->setChildrenCollapsible(false);
    mainLayout->replaceWidget(GridPanel, FSplitter);
    FSplitter->addWidget(GridPanel);
    FSplitter->addWidget(FEvidence);
    FSplitter->setStretchFactor(0, 3);
    FSplitter->setStretchFactor(1, 2);

    EvidenceButton = new QPushButton(QStringLiteral("Покажи записите"), PagingPanel);
    EvidenceButton->setObjectName(QStringLiteral("EvidenceButton"));
    EvidenceButton->setToolTip(QStringLiteral("Записите от справките зад избраната находка (Enter, двукратно щракване)"));
    EvidenceButton->setEnabled(false);
    auto* paging = static_cast<QHBoxLayout*>(PagingPanel->layout());
    // The spacing and button take places 2 and 3 of the paging row, so they sit after its first
    // two items.
    paging->insertSpacing(2, 12);
    paging->insertWidget(3, EvidenceButton);
    QObject::connect(EvidenceButton, &QPushButton::clicked, this, [this] { ShowEvidence(); });

    EvidenceAction = new QAction(QStringLiteral("Покажи записите"), ReportDBGrid);
    EvidenceAction->setObjectName(QStringLiteral("EvidenceAction"));
    QObject::connect(EvidenceAction, &QAction::triggered, this, [this] { ShowEvidence(); });
    const QList<QAction*> actions = ReportDBGrid->actions();
    // The action goes before the grid's existing first action. The separator is also inserted
    // before that first action, so it falls between the new action and the older ones.
    ReportDBGrid->insertAction(actions.isEmpty() ? nullptr : actions.first(), EvidenceAction);
    if (!actions.isEmpty()) {
        auto* separator = new QAction(ReportDBGrid);
        separator->setSeparator(true);
        ReportDBGrid->insertAction(actions.first(), separator);
    }

    // The button and action are enabled only while a valid row is current on a non-empty page.
    // They are refreshed on a model reset and on every move of the current cell.
    const auto update = [this] {
        const bool row = ReportDBGrid->currentIndex().isValid() && ReportDataSource->rowCount() > 0;
        EvidenceButton->setEnabled(row);
        EvidenceAction->setEnabled(row);
    };
    QObject::connect(ReportDataSource, &QAbstractItemModel::modelReset, this, update);
    QObject::connect(ReportDBGrid->selectionModel(), &QItemSelectionModel::currentChanged, this, update);
    QObject::connect(ReportDBGrid, &QTableView::doubleClicked, this, [this] { ShowEvidence(); });
    // Lets eventFilter turn Enter on the grid into ShowEvidence.
    ReportDBGrid->installEventFilter(this);
    FEvidence->OnClose = [this] {
        FEvidence->hide();
        ReportDBGrid->setFocus();
    };
}

bool TCheckForm::ShowEvidence()
{
    const QModelIndex current = ReportDBGrid->currentIndex();
    TQuery* page = ReportDataSource->DataSet();
    if (!current.isValid() || !page || !page->Active() || current.row() >= ReportDataSource->rowCount())
        return false;
    // Positions the page on the selected row so that Fields reads that row's values.
    page->MoveTo(current.row());
    // The finding's values the rows behind it are found by, as they are typed.
    std::vector<QVariant> keys;
    QStringList shown;
    QString findingKind;
    // The finding's kind comes from the grid column named Kind, if there is one; otherwise it
    // stays empty.
    for (int c = 0; c < FDef.Grid.ColumnCount && c < page->FieldCount(); ++c)
        if (QStringView(FDef.Grid.Columns[c].Column) == u"Kind")
            findingKind = page->Fields(c).AsString();
    const QStringList columns = QString::fromUtf16(FDef.EvidenceColumns).split(u',', Qt::SkipEmptyParts);
    // EvidenceColumns is a comma-separated list of grid column names, trimmed before they are
    // compared.
    if (FDef.EvidenceQuery) {
        // Found by a condition on the run's filters and the finding's values, each in its place.
        std::vector<QVariant> values;
        // One value is added per matching alias, in the list's order: null as an empty QVariant,
        // whole numbers as integers, and everything else as text. The shown words are the leading
        // key columns.
        for (const QString& alias : columns)
            for (int c = 0; c < FDef.Grid.ColumnCount && c < page->FieldCount(); ++c)
                if (alias.trimmed() == QStringView(FDef.Grid.Columns[c].Column)) {
                    const TField& field = page->Fields(c);
                    values.push_back(field.IsNull() ? QVariant()
                                     : IsNumericFieldType(field.DataType()) && field.Scale() == 0
                                         ? QVariant(field.AsLargeInt())
                                         : QVariant(field.AsString()));
                }
        for (int c = 0; c < FDef.KeyColumnCount && c < page->FieldCount(); ++c)
            shown << page->Fields(c).AsString();
        const TCheckSql sql(*FRepository, FCurrentFilters, FParams, QDate::currentDate());
        const TEvidenceQuery query = FDef.EvidenceQuery(sql, values);
        OpenEvidencePanel();
        FEvidence->Load(FDef.Evidence, query.Params, shown, query.Condition);
        return true;
    }
    // Here, null values are skipped (the break ends only that alias's search), and values with the
    // same text are taken once. In unp-doubles, for example, equal FirstUNP and LastUNP give a
    // single key.
    for (const QString& alias : columns) {
        for (int c = 0; c < FDef.Grid.ColumnCount && c < page->FieldCount(); ++c) {
            if (alias.trimmed() != QStringView(FDef.Grid.Columns[c].Column))
                continue;
            const TField& field = page->Fields(c);
            if (field.IsNull())
                break;
            const QVariant value = IsNumericFieldType(field.DataType()) && field.Scale() == 0
                                       ? QVariant(field.AsLargeInt())
                                       : QVariant(field.AsString());
            if (!shown.contains(field.AsString())) {
                keys.push_back(value);
                shown << field.AsString();
            }
        }
    }
    OpenEvidencePanel();
    FEvidence->Load(EvidenceKindOf(FDef.Evidence, findingKind), keys, shown);
    return true;
}

// Sizes the splitter only when the panel first opens, so a split the user has dragged since is
// kept. A height of 600 gives 330 for the grid and 270 for the rows.
void TCheckForm::OpenEvidencePanel()
{
    if (!FEvidence->isHidden())
        return;
    // The grid keeps the larger part of the window.
    FEvidence->show();
    const int height = FSplitter->height();
    FSplitter->setSizes({height * 55 / 100, height - height * 55 / 100});
}

bool TCheckForm::eventFilter(QObject* watched, QEvent* e)
{
    // Enter and Return on the grid are consumed here; every other event goes to the base form.
    if (watched == ReportDBGrid && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ShowEvidence();
            return true;
        }
    }
    return TAbsReportBaseForm::eventFilter(watched, e);
}

void TCheckForm::closeEvent(QCloseEvent* e)
{
    // The rows panel is given up within kClosePatience before the base form closes.
    FEvidence->Abandon(kClosePatience);
    TAbsReportBaseForm::closeEvent(e);
}
