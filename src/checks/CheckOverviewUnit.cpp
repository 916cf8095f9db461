// The overview of the audit checks (see CheckOverviewUnit.h).
#include "CheckOverviewUnit.h"

#include "CheckFormUnit.h"
#include "CheckParamsPanelUnit.h"
#include "CheckComputeUnit.h"
#include "CheckQueryUnit.h"
#include "CheckSqlUnit.h"
#include "common/MessageBoxUnit.h"
#include "db/Exception.h"
#include "db/SqlDataManagerUnit.h"
#include "reports/DateFieldUnit.h"
#include "reports/DecimalSumUnit.h"
#include "reports/LookupModelUnit.h"
#include "reports/ReportListUnit.h"
#include "reports/ReportMemoryUnit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// How long closing the window waits for the running statement and pass to stop before it detaches
// itself.
constexpr std::chrono::milliseconds kCancelPatience{500};

// The colour of a line with findings: a red that reads on the table's background.
QColor WarningColour(const QPalette& palette)
{
    // A dark table background (lightness below one half) gets the lighter red, and a light
    // background gets the darker one.
    const QColor base = palette.color(QPalette::Base);
    return base.lightnessF() < 0.5 ? QColor(0xff, 0x8a, 0x80) : QColor(0xb0, 0x1c, 0x1c);
}

// "Без филтър по оператор" for the filters set that the check does not take.
QString FiltersLeftOut(const TCheckDef& def, const TReportFilters& f)
{
    // Only the start date is tested for the period, since a set period always has one. With
    // nothing left out, the note is an empty string.
    QStringList out;
    if (!(def.Filters & rfPeriod) && f.FromDate != 0)
        out << QStringLiteral("период");
    if (!(def.Filters & rfStore) && f.StoreN != 0)
        out << QStringLiteral("търговски обект");
    if (!(def.Filters & rfFP) && f.FiscalDeviceN != 0)
        out << QStringLiteral("фискално устройство");
    if (!(def.Filters & rfUser) && f.UserN != 0)
        out << QStringLiteral("оператор");
    return out.isEmpty() ? QString() : QStringLiteral("Без филтър по ") + out.join(QStringLiteral(", "));
}

// The filters of `f` the check takes.
TReportFilters FiltersFor(const TCheckDef& def, TReportFilters f)
{
    // Clearing a filter the check does not take means its statements see no filter for that column
    // at all.
    if (!(def.Filters & rfPeriod))
        f.FromDate = f.ToDate = 0;
    if (!(def.Filters & rfStore))
        f.StoreN = 0;
    if (!(def.Filters & rfFP))
        f.FiscalDeviceN = 0;
    if (!(def.Filters & rfUser))
        f.UserN = 0;
    return f;
}

// Every parameter some check takes: the overview's fields.
TCheckParamSet AllCheckParams()
{
    // The union of every check's parameter flags, so one panel can hold the fields of all checks.
    TCheckParamSet all = 0;
    for (const TCheckDef& def : CheckList())
        all |= def.Params;
    return all;
}

} // namespace

TCheckOverviewForm::TCheckOverviewForm(QWidget* AOwner, const TSqlDBModel* aDBModel, TRepository* aRepository)
    : QWidget(AOwner), FDbModel(aDBModel), FRepository(aRepository)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Обобщение на проверките"));
    FSqlManager = TSqlDataModule::CreateManager(aDBModel);
    FQuery.SetConnection(&FSqlManager->OpenConnection());
    // Both callbacks must be set before any check opens asynchronously. A late call after a cancel
    // is ignored through FCurrent < 0.
    FQuery.AfterOpen = [this] { CheckArrived(); };
    FQuery.OnOpenError = [this](const QString& message) { CheckFailed(message); };
    // FLines must be filled before BuildWidgets, which sizes the progress bar and the table rows
    // by its count.
    for (const TCheckDef& def : CheckList())
        FLines.push_back(TLine{&def});
    // Parameters remembered from an earlier run are recalled only when the model names a DSN.
    if (FDbModel && !FDbModel->DSN.isEmpty())
        FRunParams = TCheckForm::ParamsFromJson(TReportMemory::RecallExtra(FDbModel->DSN, MemoryDef()));
    BuildWidgets();
    FillLookups();
    LoadActivityNames(*ParamsPanel, *FSqlManager);
    ParamsPanel->Show(FRunParams);
    for (int i = 0; i < int(FLines.size()); ++i)
        ShowLine(i);
    FitColumns();
    // It polls only after a cancel the server did not honour. Once nothing is being read, it ends
    // the held transaction and makes the window idle again.
    FAbandonedWatch = new QTimer(this);
    FAbandonedWatch->setInterval(TAbsReportBaseForm::kGiveUpPoll);
    QObject::connect(FAbandonedWatch, &QTimer::timeout, this, [this] {
        if (Reading())
            return;
        FAbandonedWatch->stop();
        if (FTransaction) {
            FSqlManager->EndReadTransaction();
            FTransaction = false;
        }
        SetIdle(true);
    });
}

// The query is closed before the members are destroyed.
TCheckOverviewForm::~TCheckOverviewForm() { FQuery.Close(); }

void TCheckOverviewForm::BuildWidgets()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    root->setSpacing(6);
    auto* filters = new QHBoxLayout;
    filters->setSpacing(6);
    const auto caption = [&](const QString& text) { filters->addWidget(new QLabel(text, this)); };
    const auto date = [&](const QString& name) {
        auto* d = new TDateField(this);
        d->setObjectName(name);
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        d->setDate(QDate::currentDate());
        // The event filter lets Enter in a field start a run.
        d->installEventFilter(this);
        filters->addWidget(d);
        return d;
    };
    const auto lookup = [&](const QString& name) {
        auto* c = new QComboBox(this);
        c->setObjectName(name);
        c->setMinimumWidth(120);
        c->setMaximumWidth(200);
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->installEventFilter(this);
        filters->addWidget(c, 1);
        return c;
    };
    caption(QStringLiteral("От дата"));
    FromDateField = date(QStringLiteral("FromDateField"));
    caption(QStringLiteral("До дата"));
    ToDateField = date(QStringLiteral("ToDateField"));
    caption(QStringLiteral("Търговски обект"));
    StoreLookup = lookup(QStringLiteral("StoreLookup"));
    caption(QStringLiteral("ФУ"));
    DeviceLookup = lookup(QStringLiteral("DeviceLookup"));
    caption(QStringLiteral("Потребител"));
    UserLookup = lookup(QStringLiteral("UserLookup"));
    RunButton = new QPushButton(QStringLiteral("Провери"), this);
    RunButton->setObjectName(QStringLiteral("RunButton"));
    RunButton->setDefault(true);
    RunButton->setToolTip(QStringLiteral("Изпълнява всички проверки за избраните филтри"));
    filters->addWidget(RunButton);
    root->addLayout(filters);

    auto* progress = new QHBoxLayout;
    ProgressLabel = new QLabel(QStringLiteral("Изберете филтрите и натиснете „Провери“."), this);
    ProgressLabel->setObjectName(QStringLiteral("ProgressLabel"));
    ProgressLabel->setTextFormat(Qt::PlainText);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, int(FLines.size()));
    ProgressBar->setValue(0);
    ProgressBar->setFixedWidth(220);
    CancelButton = new QPushButton(QStringLiteral("Отказ"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setToolTip(QStringLiteral("Прекратява проверките (Esc)"));
    CancelButton->setEnabled(false);
    progress->addWidget(ProgressLabel, 1);
    progress->addWidget(ProgressBar);
    progress->addWidget(CancelButton);
    root->addLayout(progress);

    // colCount_ is the number of columns. The header captions below must follow the col enum's
    // order.
    Model = new QStandardItemModel(0, colCount_, this);
    Model->setHorizontalHeaderLabels({QStringLiteral("Група"), QStringLiteral("Проверка"),
                                      QStringLiteral("Какво търси"), QStringLiteral("Находки"),
                                      QStringLiteral("Сума, лв."), QStringLiteral("Бележка")});
    Table = new QTableView(this);
    Table->setObjectName(QStringLiteral("OverviewTable"));
    Table->setModel(Model);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::SingleSelection);
    Table->setAlternatingRowColors(true);
    Table->setWordWrap(false);
    Table->setTextElideMode(Qt::ElideRight);
    Table->verticalHeader()->hide();
    Table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    // What a check looks for takes the room left; its whole sentence is its tooltip.
    Table->horizontalHeader()->setSectionResizeMode(colPurpose, QHeaderView::Stretch);
    Table->horizontalHeader()->setHighlightSections(false);
    // colCount here is the findings count column, not the number of columns (colCount_).
    Table->setColumnWidth(colCount, 110);
    Table->setColumnWidth(colAmount, 110);
    Table->setColumnWidth(colNote, 240);
    Table->installEventFilter(this);
    // The parameters, as a check window has them beside its filters, on the table's left.
    auto* body = new QHBoxLayout;
    body->setSpacing(6);
    auto* side = new QVBoxLayout;
    side->setSpacing(0);
    auto* heading = new QLabel(QStringLiteral("Параметри на проверките"), this);
    heading->setObjectName(QStringLiteral("ParamsHeading"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    side->addWidget(heading);
    // The panel holds every parameter of every check, and the run reads them all at once.
    ParamsPanel = new TCheckParamsPanel(AllCheckParams(), nullptr, this);
    ParamsPanel->layout()->setContentsMargins(0, 0, 0, 0);
    for (QWidget* field : ParamsPanel->Fields())
        field->installEventFilter(this);
    side->addWidget(ParamsPanel);
    side->addStretch(1);
    body->addLayout(side);
    body->addWidget(Table, 1);
    root->addLayout(body, 1);

    QObject::connect(RunButton, &QPushButton::clicked, this, [this] { Run(); });
    QObject::connect(CancelButton, &QPushButton::clicked, this, [this] { CancelRun(); });
    QObject::connect(Table, &QTableView::doubleClicked, this, [this](const QModelIndex& index) { OpenLine(index.row()); });
    FEsc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    FEsc->setContext(Qt::WidgetWithChildrenShortcut);
    FEsc->setEnabled(false);
    QObject::connect(FEsc, &QShortcut::activated, this, [this] { CancelRun(); });
    // The empty rows exist so that ShowLine can set items by row index from the start.
    for (int i = 0; i < int(FLines.size()); ++i)
        Model->appendRow(QList<QStandardItem*>{});
    Model->setRowCount(int(FLines.size()));
}

void TCheckOverviewForm::FillLookups()
{
    // As the report windows fill them: on the window's connection, when it opens.
    const std::pair<QComboBox*, TLookupKind> lookups[] = {
        {StoreLookup, TLookupKind::Stores}, {DeviceLookup, TLookupKind::FiscalDevices}, {UserLookup, TLookupKind::Operators}};
    for (const auto& [box, kind] : lookups) {
        // Each lookup is read synchronously on the window's own connection, before any run holds a
        // transaction.
        TQuery query(&FSqlManager->Connection(), ckStatic);
        query.SetSQL(QString::fromUtf16(LookupListItem(kind).Sql));
        TSqlDataManager::OpenQueryClean(query);
        TLookupModel::FillBox(box, query);
    }
}

TReportFilters TCheckOverviewForm::FieldFilters() const
{
    TReportFilters f;
    f.FromDate = DateToDays(FromDateField->date());
    f.ToDate = DateToDays(ToDateField->date());
    // An item with no data, or data that is not a number, reads as 0, which means no filter.
    f.StoreN = StoreLookup->currentData().toString().toInt();
    f.FiscalDeviceN = DeviceLookup->currentData().toString().toInt();
    f.UserN = UserLookup->currentData().toString().toInt();
    return f;
}

// After a run, opening a line uses the filters that were counted, not whatever the fields show
// now.
TReportFilters TCheckOverviewForm::RunFilters() const { return FHasRun ? FRunFilters : FieldFilters(); }

void TCheckOverviewForm::SetIdle(bool idle)
{
    RunButton->setEnabled(idle);
    ParamsPanel->setEnabled(idle);
    // Cancel and Esc are offered only while a check is current; after an abandoned cancel,
    // FCurrent is -1.
    CancelButton->setEnabled(!idle && FCurrent >= 0);
    FEsc->setEnabled(!idle && FCurrent >= 0);
}

void TCheckOverviewForm::Run()
{
    // The enabled test also covers the wait after an abandoned cancel, when the Run button stays
    // disabled.
    if (Running() || !RunButton->isEnabled())
        return;
    for (TDateField* field : {FromDateField, ToDateField})
        if (!field->Commit()) {
            field->setFocus();
            return;
        }
    const std::optional<TCheckParams> params = ParamsPanel->Read(FRunParams);
    // When the panel rejects a value, the run does not start and nothing is reset.
    if (!params)
        return; // the field that holds no such value is shown, with the focus on it
    FRunParams = *params;
    // The samples' seed left empty is chosen now and shown with the run.
    if (FRunParams.Seed == 0) {
        // The chosen seed is stored with the run parameters, so reopening a sample check from the
        // overview repeats the same draw.
        FRunParams.Seed = TCheckParams::RandomSeed();
        ParamsPanel->Show(FRunParams);
    }
    FRunFilters = FieldFilters();
    FHasRun = true;
    if (FDbModel && !FDbModel->DSN.isEmpty())
        TReportMemory::Remember(FDbModel->DSN, MemoryDef(), FRunFilters,
                                TCheckForm::ParamsJson(FRunParams, AllCheckParams()));
    // Each line is reset to NotRun with no count, amount or note, keeping only its definition.
    for (TLine& line : FLines)
        line = TLine{line.Def};
    for (int i = 0; i < int(FLines.size()); ++i)
        ShowLine(i);
    try {
        // Every check sees the same state of the database, where the engine allows.
        FSqlManager->OpenConnection();
        FSqlManager->HoldReadTransaction();
        FTransaction = true;
    } catch (const Exception& e) {
        ProgressLabel->setText(e.Message());
        return;
    }
    ProgressBar->setValue(0);
    FCurrent = 0;
    SetIdle(false);
    Table->setFocus();
    StartCheck(0);
}

// A computed check takes two statements: its inputs, read into FComputed, and then the overview
// count over the computed rows. Any other check takes only the overview count.
void TCheckOverviewForm::StartCheck(int index)
{
    FCurrent = index;
    TLine& line = FLines[size_t(index)];
    line.State = TLine::TState::Running;
    line.Note = FiltersLeftOut(*line.Def, FRunFilters);
    if ((line.Def->Params & cpOpeningHours) && !FRunParams.HasOpeningHours()) {
        const QString unset = QStringLiteral("Работното време не е зададено");
        line.Note = line.Note.isEmpty() ? unset : unset + QStringLiteral("; ") + line.Note;
    }
    ShowLine(index);
    ProgressLabel->setText(QStringLiteral("Проверка %1 от %2: %3")
                               .arg(index + 1)
                               .arg(FLines.size())
                               .arg(QString::fromUtf16(line.Def->Title)));
    ProgressBar->setValue(index);
    try {
        FQuery.Close();
        const TCheckQuery query(*FRepository, QDate::currentDate());
        // Clearing FComputed first keeps a previous check's findings from reaching this one's
        // statements.
        FComputed.reset();
        FReadingInputs = line.Def->Computation != nullptr;
        FQuery.SetSQL(FReadingInputs ? query.InputsSql(*line.Def, FiltersFor(*line.Def, FRunFilters), FRunParams)
                                     : query.OverviewSql(*line.Def, FiltersFor(*line.Def, FRunFilters), FRunParams));
        FQuery.SetRunMode(FSqlManager->QuickSelectSwitch());
        FQuery.OpenAsync();
    } catch (const Exception& e) {
        CheckFailed(e.Message());
    }
}

void TCheckOverviewForm::InputsArrived()
{
    // The inputs query is still open here, because ComputeFindings reads its rows before it is
    // closed.
    const TCheckDef& def = *FLines[size_t(FCurrent)].Def;
    const TReportFilters filters = FiltersFor(def, FRunFilters);
    try {
        const TCheckSql sql(*FRepository, filters, FRunParams, QDate::currentDate());
        FComputed = ComputeFindings(def, sql, FQuery);
        FQuery.Close();
        FReadingInputs = false;
        // The rest of the findings from a pass over the rows, on a worker of its own.
        if (TCheckPass pass = PassOf(def, sql, *FComputed); !pass.Sql.isEmpty()) {
            FPass.Start(FSqlManager->Connection(), std::move(pass), *FComputed, FSqlManager->QuickSelectSwitch());
            return;
        }
        CountComputed();
    } catch (const Exception& e) {
        FQuery.Close();
        CheckFailed(e.Message());
    }
}

void TCheckOverviewForm::PassEnded()
{
    std::shared_ptr<const TComputedFindings> findings;
    QString failure;
    // A false result means the pass had nothing for this run. FCurrent < 0 means the run was
    // cancelled or the window closed.
    if (!FPass.TakeFindings(findings, failure) || FCurrent < 0)
        return; // a pass given up
    // A pass that failed hands back no findings and a message instead.
    if (!findings) {
        CheckFailed(failure);
        return;
    }
    FComputed = std::move(findings);
    try {
        CountComputed();
    } catch (const Exception& e) {
        FQuery.Close();
        CheckFailed(e.Message());
    }
}

// The second stage. Its result returns through CheckArrived with FReadingInputs false and is read
// as the line's count.
void TCheckOverviewForm::CountComputed()
{
    const TCheckDef& def = *FLines[size_t(FCurrent)].Def;
    TCheckQuery query(*FRepository, QDate::currentDate());
    query.SetComputed(FComputed);
    FQuery.SetSQL(query.OverviewSql(def, FiltersFor(def, FRunFilters), FRunParams));
    FQuery.SetRunMode(FSqlManager->QuickSelectSwitch());
    FQuery.OpenAsync();
}

// Both the query and the pass are stopped, sharing one patience budget. Example: with 500 ms
// patience, if closing the query takes 300 ms, the pass gets 200 ms. The result is true only when
// both have stopped.
bool TCheckOverviewForm::StopReading(std::chrono::milliseconds patience)
{
    const auto started = std::chrono::steady_clock::now();
    const bool queryStopped = FQuery.TryClose(patience);
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    return FPass.StopWithin(std::max(std::chrono::milliseconds(0), patience - spent)) && queryStopped;
}

// Routes the callback: inputs go to the compute step, and anything else is the overview row of
// count, sum and two left-out counts.
void TCheckOverviewForm::CheckArrived()
{
    if (FCurrent < 0)
        return;
    if (FReadingInputs) {
        InputsArrived();
        return;
    }
    TLine& line = FLines[size_t(FCurrent)];
    try {
        if (!FQuery.Active() || FQuery.IsEmpty())
            throw Exception(QStringLiteral("Проверката не върна резултат."));
        line.Count = FQuery.Fields(0).AsLargeInt();
        line.Amount.clear();
        // The sum is read only for checks with an amount column whose statement returned all four
        // fields.
        if (line.Def->AmountColumn >= 0 && FQuery.FieldCount() >= 4) {
            const TField& sum = FQuery.Fields(1);
            TDecimal value;
            if (!sum.IsNull()) {
                // Depending on the repository, the sum arrives either as hundredths or as decimal
                // text. A null sum is not parsed.
                const bool read = FRepository->TotalsInHundredths() ? TDecimal::FromHundredths(sum.AsString(), value)
                                                                    : TDecimal::Parse(sum.AsString(), value);
                if (!read)
                    throw Exception(QStringLiteral("Сумата \"%1\" не е число.").arg(sum.AsString()));
            }
            line.Amount = value.Text(2);
            // Fields 2 and 3 count values that could not be added into the sum, and are shown in
            // the line's note.
            const qint64 leftOut = FQuery.Fields(2).AsLargeInt() + FQuery.Fields(3).AsLargeInt();
            if (leftOut > 0) {
                const QString note = QStringLiteral("%1 стойности не са пресметнати в сумата").arg(leftOut);
                line.Note = line.Note.isEmpty() ? note : line.Note + QStringLiteral("; ") + note;
            }
        }
        line.State = TLine::TState::Done;
    } catch (const Exception& e) {
        FQuery.Close();
        CheckFailed(e.Message());
        return;
    }
    FQuery.Close();
    ShowLine(FCurrent);
    Next();
}

// Ignored once the run has ended or been cancelled, so a late error does not mark another line.
void TCheckOverviewForm::CheckFailed(const QString& message)
{
    if (FCurrent < 0)
        return;
    TLine& line = FLines[size_t(FCurrent)];
    line.State = TLine::TState::Failed;
    line.Note = QStringLiteral("Грешка: ") + message;
    ShowLine(FCurrent);
    // A failed statement ends the transaction on some engines: the checks after it run in one
    // of their own.
    try {
        FQuery.Close();
        // The transaction is renewed after every failure. If that is not possible, the run ends
        // and the remaining lines stay as they are.
        FSqlManager->EndReadTransaction();
        FSqlManager->HoldReadTransaction();
    } catch (const Exception& e) {
        EndRun(e.Message());
        return;
    }
    Next();
}

void TCheckOverviewForm::Next()
{
    if (FCurrent + 1 < int(FLines.size())) {
        StartCheck(FCurrent + 1);
        return;
    }
    int withFindings = 0;
    // Failed lines and sample lines never count as having findings.
    for (const TLine& line : FLines)
        withFindings += line.State == TLine::TState::Done && line.Count > 0 && line.Def->Group != TCheckGroup::Sample;
    ProgressBar->setValue(int(FLines.size()));
    EndRun(QStringLiteral("Готово. Проверки: %1, с находки: %2.").arg(FLines.size()).arg(withFindings));
}

void TCheckOverviewForm::FitColumns()
{
    // Wide enough for the titles in bold, with the warning mark.
    for (int c : {int(colGroup), int(colTitle)}) {
        Table->resizeColumnToContents(c);
        // Each width grows by 8 pixels for the bold text and icon, and is capped at 360.
        Table->setColumnWidth(c, std::min(Table->columnWidth(c) + 8, 360));
    }
}

void TCheckOverviewForm::EndRun(const QString& progress)
{
    // FCurrent is set to -1 first, so any callback still on its way returns early.
    FCurrent = -1;
    if (FTransaction) {
        FSqlManager->EndReadTransaction();
        FTransaction = false;
    }
    ProgressLabel->setText(progress);
    FitColumns();
    SetIdle(true);
}

void TCheckOverviewForm::CancelRun()
{
    if (!Running())
        return;
    const int stoppedAt = FCurrent;
    // FCurrent is set to -1 before stopping, so late results of the stopped statement or pass are
    // ignored.
    FCurrent = -1;
    // The running statement is cancelled; one its server does not let go of keeps the
    // connection (and the Run button) until it does.
    const bool stopped = StopReading(TAbsReportBaseForm::kGiveUpPatience);
    // The check that was running is marked Cancelled too, along with every check after it.
    for (int i = stoppedAt; i < int(FLines.size()); ++i) {
        FLines[size_t(i)].State = TLine::TState::Cancelled;
        FLines[size_t(i)].Note.clear();
        ShowLine(i);
    }
    ProgressLabel->setText(QStringLiteral("Прекратено при проверка %1 от %2.").arg(stoppedAt + 1).arg(FLines.size()));
    if (stopped) {
        if (FTransaction) {
            FSqlManager->EndReadTransaction();
            FTransaction = false;
        }
        SetIdle(true);
    } else {
        // While the server still holds the statement, neither a new run nor another cancel is
        // possible. FAbandonedWatch restores idle once reading ends.
        RunButton->setEnabled(false);
        CancelButton->setEnabled(false);
        FEsc->setEnabled(false);
        FAbandonedWatch->start();
    }
}

void TCheckOverviewForm::ShowLine(int index)
{
    // Every call replaces the row's items, so state, font, colour and icon are always rebuilt from
    // the line.
    const TLine& line = FLines[size_t(index)];
    const TCheckDef& def = *line.Def;
    // A sample's sales are what was asked for, not findings: its line does not stand out.
    const bool found = line.State == TLine::TState::Done && line.Count > 0 && def.Group != TCheckGroup::Sample;
    const QLocale bg(QLocale::Bulgarian);
    QString count;
    switch (line.State) {
    case TLine::TState::NotRun: break;
    case TLine::TState::Running: count = QStringLiteral("…"); break;
    case TLine::TState::Done: count = bg.toString(line.Count); break;
    case TLine::TState::Failed: count = QStringLiteral("грешка"); break;
    case TLine::TState::Cancelled: count = QStringLiteral("не е проверено"); break;
    }
    // The text order must follow the column order. The amount is shown only for a finished line.
    const QString texts[colCount_] = {CheckGroupCaption(def.Group), QString::fromUtf16(def.Title),
                                      QString::fromUtf16(def.Purpose), count,
                                      line.State == TLine::TState::Done ? line.Amount : QString(), line.Note};
    QFont font = Table->font();
    font.setBold(found);
    const QColor warning = WarningColour(Table->palette());
    for (int c = 0; c < colCount_; ++c) {
        auto* item = new QStandardItem(texts[c]);
        // Tooltips are HTML-escaped, so note text with markup characters shows as written.
        item->setToolTip(texts[c].toHtmlEscaped());
        item->setFont(font);
        if (c == colCount || c == colAmount)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (found && (c == colTitle || c == colCount))
            item->setForeground(warning);
        if (line.State == TLine::TState::Failed && c == colNote)
            item->setForeground(warning);
        if (found && c == colTitle)
            item->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
        Model->setItem(index, c, item);
    }
}

const TReportDef& TCheckOverviewForm::MemoryDef()
{
    // The key under which the overview's filters and parameters are remembered. It is one static
    // definition for all windows.
    static const TReportDef def{rkSalesSummary, u"check:overview", nullptr, nullptr, 0, u""};
    return def;
}

void TCheckOverviewForm::OpenLine(int row)
{
    // Nothing happens for a row outside the lines or when no handler is set.
    if (row < 0 || row >= int(FLines.size()) || !OnOpenCheck)
        return;
    try {
        OnOpenCheck(*FLines[size_t(row)].Def, RunFilters(), FRunParams);
    } catch (const Exception& e) {
        ShowErrorBox(e.Message());
    }
}

bool TCheckOverviewForm::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Enter on the table opens the selected check. In any other watched widget, Enter starts a
        // run when Run is enabled; otherwise the key is passed on.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == Table) {
                OpenLine(Table->currentIndex().row());
                return true;
            }
            if (RunButton->isEnabled()) {
                Run();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, e);
}

void TCheckOverviewForm::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // The warning colour follows the palette (a light or a dark one).
    if (e->type() == QEvent::PaletteChange && Model)
        for (int i = 0; i < int(FLines.size()); ++i)
            ShowLine(i);
}

void TCheckOverviewForm::closeEvent(QCloseEvent* e)
{
    // FCurrent is set to -1 so that results arriving while the window closes are ignored.
    FCurrent = -1;
    const bool stopped = StopReading(kCancelPatience);
    // When the statement will not stop, the window is hidden and detached from its parent, and a
    // timer polls every 250 ms, deleting the window once nothing is being read.
    if (!stopped && parentWidget()) {
        // The server does not answer the cancel: the window goes at once and is freed once its
        // worker has let go of the query and the connection.
        hide();
        setAttribute(Qt::WA_DeleteOnClose, false);
        setParent(nullptr);
        auto* reaper = new QTimer(this);
        connect(reaper, &QTimer::timeout, this, [this] {
            if (!Reading())
                deleteLater();
        });
        reaper->start(250);
    }
    QWidget::closeEvent(e);
}
