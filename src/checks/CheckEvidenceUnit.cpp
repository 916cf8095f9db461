// The rows behind a finding (see CheckEvidenceUnit.h).
#include "CheckEvidenceUnit.h"

#include "db/DataSourceUnit.h"
#include "db/Exception.h"
#include "db/QueryUnit.h"
#include "db/SqlDataManagerUnit.h"
#include "reports/LoadingAnimationUnit.h"
#include "reports/ReportListUnit.h"
#include "reports/RepositoryUnit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <thread>

namespace {

// How long a load given up (Esc, "Отказ", another finding) waits for its statement on the
// window's thread; a server slower to take the cancel is not waited for.
constexpr std::chrono::milliseconds kCancelPatience{20};

// One tab's source: the report whose view is read, and the column the key list is matched against
// with IN. The column is a UTF-16 literal that Load turns into a QString when it builds the tab.
struct TSource {
    TReportKind Kind;
    const char16_t* KeyColumn;
};

// The views behind a finding of each kind, and the column its key is found in.
std::vector<TSource> SourcesOf(TEvidenceKind kind)
{
    // A kind with no case here gets the empty list after the switch, so Load builds no tabs for
    // it. Item and ItemOrPartner share the two item views. A Sales finding opens six tabs, all
    // keyed by UNP.
    switch (kind) {
    case TEvidenceKind::Sales:
        return {{rkSalesSummary, u"UNP"},  {rkSalesDetail, u"UNP"},  {rkPayments, u"UNP"},
                {rkReversedSales, u"UNP"}, {rkRevokedSales, u"UNP"}, {rkUsersLog, u"UNP"}};
    case TEvidenceKind::Item:
    case TEvidenceKind::ItemOrPartner: return {{rkItems, u"ItemCode"}, {rkSalesDetail, u"ItemCode"}};
    case TEvidenceKind::Partner: return {{rkPartners, u"Bulstat"}};
    case TEvidenceKind::Operator: return {{rkUsers, u"UserID"}, {rkUsersLog, u"UserID"}};
    case TEvidenceKind::Store: return {{rkStores, u"PartnerCode"}};
    // The empty key column goes unused: an AmountDigits load carries a condition, and RunNext puts
    // that condition in the WHERE instead of a key IN list.
    case TEvidenceKind::AmountDigits: return {{rkSalesSummary, u""}}; // by the load's condition
    }
    return {};
}

// Only Sales changes its caption word with the count: one key gives the singular, any other count
// the plural. Every other kind uses the same word for any count.
QString KeyName(TEvidenceKind kind, int count)
{
    switch (kind) {
    case TEvidenceKind::Sales: return count == 1 ? QStringLiteral("УНП") : QStringLiteral("УНП-та");
    case TEvidenceKind::Item:
    case TEvidenceKind::ItemOrPartner: return QStringLiteral("Стока");
    case TEvidenceKind::Partner: return QStringLiteral("Клиент / доставчик");
    case TEvidenceKind::Operator: return QStringLiteral("Оператор");
    case TEvidenceKind::Store: return QStringLiteral("Търговски обект");
    case TEvidenceKind::AmountDigits: return QStringLiteral("Продажби по първи цифри");
    }
    return {};
}

// A query given up that its server has not let go of: kept, with the connection it runs on,
// until its worker ends, then freed.
class TQueryReaper : public QObject {
public:
    // Takes ownership of the stuck queries and of one share of the session, so the connection
    // outlives them. The reaper has no parent and frees itself.
    TQueryReaper(std::vector<std::unique_ptr<TQuery>> queries, std::shared_ptr<void> session)
        : FQueries(std::move(queries)), FSession(std::move(session))
    {
        auto* timer = new QTimer(this);
        // The timer fires every 250 ms. While any query still reports Executing, the reaper stays.
        // The first tick on which none does schedules deleteLater.
        connect(timer, &QTimer::timeout, this, [this] {
            for (const auto& q : FQueries)
                if (q && q->Executing())
                    return;
            deleteLater();
        });
        timer->start(250);
    }
    // Members are destroyed in reverse order, which would release FSession before FQueries.
    // Clearing here frees the queries while their connection is still held.
    ~TQueryReaper() override { FQueries.clear(); } // before the connection they ran on

private:
    std::vector<std::unique_ptr<TQuery>> FQueries;
    std::shared_ptr<void> FSession;
};

} // namespace

// The panel, the connecting worker and a reaper may all hold a share of this. Connected is set
// only on the window's thread, by the callback the worker queues there.
struct TCheckEvidencePanel::TSession {
    std::unique_ptr<TSqlDataManager> Manager;
    bool Connected = false;
};

TCheckEvidencePanel::TCheckEvidencePanel(const TSqlDBModel* dbModel, const TRepository& repository, QWidget* parent)
    : QWidget(parent), FDbModel(dbModel), FRepository(repository)
{
    setObjectName(QStringLiteral("EvidencePanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(2);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(6, 0, 4, 0);
    CaptionLabel = new QLabel(this);
    CaptionLabel->setObjectName(QStringLiteral("EvidenceCaption"));
    CaptionLabel->setTextFormat(Qt::PlainText);
    QFont bold = CaptionLabel->font();
    bold.setBold(true);
    CaptionLabel->setFont(bold);
    CloseButton = new QPushButton(QStringLiteral("Затвори"), this);
    CloseButton->setObjectName(QStringLiteral("EvidenceCloseButton"));
    CloseButton->setToolTip(QStringLiteral("Затваря записите зад находката"));
    head->addWidget(CaptionLabel, 1);
    head->addWidget(CloseButton);
    layout->addLayout(head);

    // The stack's page order matters, because Load selects the loading page by index: the tabs are
    // 0, the message label is 1 and the loading page is 2.
    Stack = new QStackedWidget(this);
    TabWidget = new QTabWidget(Stack);
    TabWidget->setObjectName(QStringLiteral("EvidenceTabs"));
    TabWidget->setDocumentMode(true);
    MessageLabel = new QLabel(Stack);
    MessageLabel->setObjectName(QStringLiteral("EvidenceMessage"));
    MessageLabel->setTextFormat(Qt::PlainText);
    MessageLabel->setAlignment(Qt::AlignCenter);
    MessageLabel->setWordWrap(true);
    auto* loadingPage = new QWidget(Stack);
    auto* loadingLayout = new QVBoxLayout(loadingPage);
    loadingLayout->setContentsMargins(0, 0, 0, 0);
    LoadingImage = new TLoadingAnimation(loadingPage);
    LoadingImage->setObjectName(QStringLiteral("EvidenceLoading"));
    loadingLayout->addWidget(LoadingImage);
    CancelButton = new QPushButton(QStringLiteral("Отказ"), LoadingImage);
    CancelButton->setObjectName(QStringLiteral("EvidenceCancelButton"));
    CancelButton->setToolTip(QStringLiteral("Прекратява зареждането на записите (Esc)"));
    CancelButton->setFocusPolicy(Qt::NoFocus);
    LoadingImage->PlaceBelow(CancelButton);
    Stack->addWidget(TabWidget);
    Stack->addWidget(MessageLabel);
    Stack->addWidget(loadingPage);
    layout->addWidget(Stack, 1);

    // The load is given up before the owner is told, so no statement of it goes on filling the
    // tabs after the close.
    QObject::connect(CloseButton, &QPushButton::clicked, this, [this] {
        CancelLoad();
        if (OnClose)
            OnClose();
    });
    QObject::connect(CancelButton, &QPushButton::clicked, this, [this] { CancelLoad(); });
    // Enabled only while a load is under way. Load turns it on; Finish, CancelLoad and a failed
    // connection turn it off.
    FEsc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    FEsc->setContext(Qt::WindowShortcut); // wherever the focus is in the check window
    FEsc->setEnabled(false);
    QObject::connect(FEsc, &QShortcut::activated, this, [this] { CancelLoad(); });
}

// Waits at most half a second for a running statement. One its server still holds passes to a
// reaper together with the session.
TCheckEvidencePanel::~TCheckEvidencePanel() { Abandon(std::chrono::milliseconds(500)); }

// True while a load waits for the connection or its first statement (FWaiting), or while a tab's
// statement runs (FRunning holds that tab's index).
bool TCheckEvidencePanel::Loading() const { return FWaiting || FRunning >= 0; }

void TCheckEvidencePanel::ShowMessage(const QString& text)
{
    MessageLabel->setText(text);
    Stack->setCurrentWidget(MessageLabel);
}

void TCheckEvidencePanel::Load(TEvidenceKind kind, const std::vector<QVariant>& keys, const QStringList& shown,
                               const QString& condition)
{
    // Order matters here. DropQueries detaches each tab's data source through FTabs, so it must
    // run before the tabs are deleted. Bumping the generation afterwards makes any late callback
    // of the old load return early. DropQueries may also reset FSession, in which case a new one
    // is made below.
    CancelLoad();
    DropQueries(kCancelPatience);
    ++FGeneration;
    TabWidget->clear();
    for (TTab& tab : FTabs)
        delete tab.Page;
    FTabs.clear();
    FKeys = keys;
    FCondition = condition;
    CaptionLabel->setText(QStringLiteral("Записи зад находката · %1: %2").arg(KeyName(kind, int(shown.size())),
                                                                               shown.join(QStringLiteral(", "))));
    // With no keys there is nothing to bind, so the message page replaces the tabs and nothing is
    // read, even when a condition was given.
    if (keys.empty()) {
        CaptionLabel->setText(QStringLiteral("Записи зад находката"));
        ShowMessage(QStringLiteral("Находката няма стойност (%1), по която да се намерят записите.")
                        .arg(KeyName(kind, 1)));
        return;
    }
    Stack->setCurrentIndex(2); // the loading picture over the tabs until they are read
    // Each tab starts with Count -1, which SetTabCaption shows as "…", and with its Empty label
    // hidden until the tab's rows are known.
    for (const TSource& source : SourcesOf(kind)) {
        TTab tab{source.Kind, QString::fromUtf16(source.KeyColumn)};
        tab.Page = new QWidget(TabWidget);
        auto* pageLayout = new QVBoxLayout(tab.Page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        tab.Empty = new QLabel(tab.Page);
        tab.Empty->setTextFormat(Qt::PlainText);
        tab.Empty->setAlignment(Qt::AlignCenter);
        tab.Empty->hide();
        tab.Source = new TDataSource(tab.Page);
        tab.Grid = new QTableView(tab.Page);
        tab.Grid->setObjectName(QStringLiteral("EvidenceGrid"));
        tab.Grid->setModel(tab.Source);
        tab.Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        tab.Grid->setAlternatingRowColors(true);
        tab.Grid->setWordWrap(false);
        tab.Grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        tab.Grid->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
        pageLayout->addWidget(tab.Empty, 1);
        pageLayout->addWidget(tab.Grid, 1);
        FTabs.push_back(tab);
        TabWidget->addTab(tab.Page, QString());
        SetTabCaption(int(FTabs.size()) - 1);
    }
    Stack->setCurrentIndex(2);
    LoadingImage->Start();
    FWaiting = true;
    FEsc->setEnabled(true);
    // There are three cases. A connected session runs at once. A worker already connecting picks
    // this load up in Connected, because FWaiting is true again. Otherwise a new worker is
    // started.
    if (!FSession) {
        // The connection is made on a worker: the window does not wait for the server.
        FSession = std::make_shared<TSession>();
        FSession->Manager = TSqlDataModule::CreateManager(FDbModel);
    }
    if (FSession->Connected) {
        RunNext();
        return;
    }
    if (FConnecting)
        return; // the connection on its way runs the load when it comes
    FConnecting = true;
    std::shared_ptr<TSession> session = FSession;
    QPointer<TCheckEvidencePanel> self(this);
    // The worker holds its own share of the session, so the manager lives on even if the panel
    // drops FSession meanwhile. It touches the panel only through the QPointer, checked on the
    // window's thread.
    std::thread([session, self]() mutable {
        QString failure;
        try {
            session->Manager->OpenConnection();
        } catch (const Exception& e) {
            failure = e.Message();
        } catch (const std::exception& e) {
            failure = QString::fromLocal8Bit(e.what());
        }
        // The session goes back to the window's thread, and is freed there should the panel
        // be gone.
        QMetaObject::invokeMethod(
            qApp,
            [session, self, failure] {
                if (!self)
                    return;
                // Connected is marked only on success. On failure the panel drops the session in
                // Connected, and the next Load makes a new manager.
                if (failure.isEmpty())
                    session->Connected = true;
                self->Connected(failure);
            },
            Qt::QueuedConnection);
        session.reset();
    }).detach();
}

// A failure is shown only if the load is still wanted. A given-up load just loses its session, and
// the next Load tries again from scratch.
void TCheckEvidencePanel::Connected(const QString& failure)
{
    FConnecting = false;
    if (!failure.isEmpty()) {
        FSession.reset();
        if (!FWaiting)
            return;
        FWaiting = false;
        FEsc->setEnabled(false);
        LoadingImage->Stop();
        ShowMessage(QStringLiteral("Записите не могат да бъдат прочетени: %1").arg(failure));
        return;
    }
    if (FWaiting) // not given up meanwhile
        RunNext();
}

// Picks the first tab not yet Done. Each tab takes up to two passes: a count statement, then a
// rows statement when the count is above zero. A tab counted at 0 is Done after its first pass.
void TCheckEvidencePanel::RunNext()
{
    int next = -1;
    for (int i = 0; i < int(FTabs.size()); ++i)
        if (!FTabs[i].Done) {
            next = i;
            break;
        }
    if (next < 0) {
        Finish();
        return;
    }
    // Once a statement is issued, FRunning, not FWaiting, tracks the load.
    FWaiting = false;
    const TTab& tab = FTabs[next];
    const TReportDef& def = ReportDef(tab.Kind);
    // One "?" per key: three keys give "UNP IN (?, ?, ?)". With a condition, FKeys fill the
    // condition's own "?" marks instead.
    QStringList marks;
    for (size_t i = 0; i < FKeys.size(); ++i)
        marks << QStringLiteral("?");
    const QString where = !FCondition.isEmpty()
                              ? QStringLiteral("WHERE ") + FCondition
                              : QStringLiteral("WHERE %1 IN (%2)").arg(tab.KeyColumn, marks.join(QStringLiteral(", ")));
    // The page size caps the rows statement at kRowLimit rows. FillQueryFrom builds both the rows
    // and the count statement from the report's definition.
    TReportFilters page;
    page.RecordsPerPage = kRowLimit;
    QString rowsSql, countSql;
    FRepository.FillQueryFrom(def, QString::fromUtf16(def.View), where, rowsSql, countSql, page);
    // The count first, then the rows, one statement after another on the one connection.
    const bool counted = tab.Count >= 0;
    // Every pass makes a new query on the session's connection. It stays in FQueries until the
    // next load or Abandon, because the tab's grid reads from it.
    auto query = std::make_unique<TQuery>(&FSession->Manager->Connection(), ckStatic);
    query->SetSQL(counted ? rowsSql : countSql);
    query->SetComputedTypes(FRepository.ComputedTypes(def)); // the columns it reads as text
    query->Params = FKeys;
    query->SetRunMode(FSession->Manager->QuickSelectSwitch());
    TQuery* q = query.get();
    const int generation = FGeneration;
    // The captured generation and tab index make a callback from a given-up load, or one not for
    // the running tab, do nothing.
    q->AfterOpen = [this, q, next, counted, generation] {
        if (generation != FGeneration || FRunning != next)
            return;
        try {
            if (counted) {
                TSqlDataManager::FetchAllQuery(*q);
                FTabs[next].Source->SetDataSet(q);
                FTabs[next].Done = true;
            } else {
                // The count is the first field of the result, and an empty result counts as 0. A
                // count of 0 ends the tab with no rows statement.
                FTabs[next].Count = q->IsEmpty() ? 0 : int(q->Fields(0).AsLargeInt());
                if (FTabs[next].Count == 0)
                    FTabs[next].Done = true;
            }
        } catch (const Exception& e) {
            TabFailed(e.Message());
            return;
        }
        TabArrived();
    };
    q->OnOpenError = [this, next, generation](const QString& message) {
        if (generation != FGeneration || FRunning != next)
            return;
        TabFailed(message);
    };
    FQueries.push_back(std::move(query));
    FRunning = next;
    // OpenAsync returns at once. The result comes back through AfterOpen or OnOpenError.
    q->OpenAsync();
}

// After a count pass, the caption shows the number and RunNext issues the same tab's rows
// statement. After the rows pass, the tab shows either its grid or its empty text.
void TCheckEvidencePanel::TabArrived()
{
    const int index = FRunning;
    FRunning = -1;
    SetTabCaption(index);
    TTab& tab = FTabs[index];
    if (tab.Done) {
        const bool empty = tab.Count == 0;
        tab.Empty->setText(QStringLiteral("Няма записи в „%1“ за тази находка.").arg(ReportTitle(tab.Kind)));
        tab.Empty->setVisible(empty);
        tab.Grid->setVisible(!empty);
        if (!empty)
            tab.Grid->resizeColumnsToContents();
    }
    RunNext();
}

// Count -2 marks an error, which SetTabCaption shows as "грешка". Done makes RunNext move on to
// the next tab rather than read this one again.
void TCheckEvidencePanel::TabFailed(const QString& message)
{
    const int index = FRunning;
    FRunning = -1;
    TTab& tab = FTabs[index];
    tab.Done = true;
    tab.Count = -2;
    tab.Empty->setText(QStringLiteral("Записите не могат да бъдат прочетени: %1").arg(message));
    tab.Empty->show();
    tab.Grid->hide();
    SetTabCaption(index);
    RunNext();
}

// If no tab holds rows, the current tab is left as it was.
void TCheckEvidencePanel::Finish()
{
    FWaiting = false;
    FEsc->setEnabled(false);
    LoadingImage->Stop();
    Stack->setCurrentWidget(TabWidget);
    // The first view that holds rows comes first.
    for (int i = 0; i < int(FTabs.size()); ++i)
        if (FTabs[i].Count > 0) {
            TabWidget->setCurrentIndex(i);
            break;
        }
}

// Count maps to the caption suffix: -2 is an error, other negatives are not yet read, 0 is none. A
// count above kRowLimit, such as 2500, reads as the first 1000 of 2500, with numbers in Bulgarian
// format.
void TCheckEvidencePanel::SetTabCaption(int index)
{
    const TTab& tab = FTabs[index];
    const QLocale bg(QLocale::Bulgarian);
    QString count;
    if (tab.Count == -2)
        count = QStringLiteral("грешка");
    else if (tab.Count < 0)
        count = QStringLiteral("…");
    else if (tab.Count == 0)
        count = QStringLiteral("няма");
    else if (tab.Count > kRowLimit)
        count = QStringLiteral("първите %1 от %2").arg(bg.toString(kRowLimit), bg.toString(tab.Count));
    else
        count = bg.toString(tab.Count);
    TabWidget->setTabText(index, QStringLiteral("%1 (%2)").arg(ReportTitle(tab.Kind), count));
}

void TCheckEvidencePanel::CancelLoad()
{
    // The generation is bumped first, so callbacks already queued return. `was` is taken before
    // the flags below are cleared.
    ++FGeneration;
    const bool was = Loading();
    FWaiting = false; // a connection still on its way runs nothing
    FEsc->setEnabled(false);
    // A statement its server holds on to is dropped when it ends; the next load, finding it
    // still running, leaves the panel's connection to it and makes another.
    if (FRunning >= 0 && !FQueries.empty())
        FQueries.back()->TryClose(kCancelPatience);
    FRunning = -1;
    // With nothing loading, the tabs are left alone, so a finished load stays on screen.
    if (!was)
        return;
    LoadingImage->Stop();
    Stack->setCurrentWidget(TabWidget);
    // Tabs not yet read say the load was stopped and are captioned as not loaded. Tabs already
    // read keep their rows.
    for (int i = 0; i < int(FTabs.size()); ++i)
        if (!FTabs[i].Done) {
            FTabs[i].Empty->setText(QStringLiteral("Зареждането е прекратено."));
            FTabs[i].Empty->show();
            FTabs[i].Grid->hide();
            TabWidget->setTabText(i, QStringLiteral("%1 (не е заредено)").arg(ReportTitle(FTabs[i].Kind)));
        }
}

// Data sources are detached first, so no grid goes on reading from a query about to be closed.
void TCheckEvidencePanel::DropQueries(std::chrono::milliseconds patience)
{
    for (TTab& tab : FTabs)
        if (tab.Source)
            tab.Source->SetDataSet(nullptr);
    bool stuck = false;
    for (const auto& q : FQueries)
        if (!q->TryClose(patience))
            stuck = true;
    // When any query will not close in time, all of them go to a reaper together with the session.
    // Resetting FSession makes the next Load open a new connection, so it is never queued behind
    // the stuck statement.
    if (stuck) {
        // Freed with the connection once its worker has let go; the panel makes a new one.
        new TQueryReaper(std::move(FQueries), std::static_pointer_cast<void>(FSession));
        FSession.reset();
    }
    // After a handover FQueries is already moved-from; otherwise this frees the closed queries.
    FQueries.clear();
}

// Like CancelLoad, but it leaves the widgets untouched and waits at most `patience` for every
// query of the load.
void TCheckEvidencePanel::Abandon(std::chrono::milliseconds patience)
{
    ++FGeneration;
    FWaiting = false;
    FRunning = -1;
    DropQueries(patience);
}
