// The export framework: the strategy sequence, the gauge and the progress dialog.
#include "ExportUnit.h"

#include "ExportExcelUnit.h"
#include "ExportPdfUnit.h"
#include "ExportPrintUnit.h"
#include "ExportTextUnit.h"
#include "db/DataSourceUnit.h"
#include "db/Exception.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <algorithm>

namespace {

// Finds the query behind a grid only when the grid's model is a TDataSource. A null grid, or any
// other model, gives nullptr, and PrepareExport then refuses the export.
TQuery* DataSetOfGrid(QTableView* grid)
{
    auto* source = grid ? dynamic_cast<TDataSource*>(grid->model()) : nullptr;
    return source ? source->DataSet() : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------
// TExportStrategyAbs

TExportStrategyAbs::TExportStrategyAbs(const RExportOptions& exportOpts, const TExportSource& aDataSource,
                                       TQuery* aDataSet)
    : FDataSource(aDataSource), FDataSet(aDataSet), FExportOpts(exportOpts)
{
    // A grid takes precedence over a data set when both are set. Its column count includes hidden
    // columns, for which GetExportField later answers nullptr. A source with neither throws, so no
    // strategy exists without a source.
    if (aDataSource.Grid)
        FldCount = aDataSource.Grid->model() ? aDataSource.Grid->model()->columnCount() : 0;
    else if (aDataSource.DataSet)
        FldCount = aDataSource.DataSet->FieldCount();
    else
        throw Exception(QStringLiteral("TExportForm.GetDataSet Not implenented!"));
}

TExportStrategyAbs::~TExportStrategyAbs() = default;

std::unique_ptr<TExportStrategyAbs> TExportStrategyAbs::GetInstance(const RExportOptions& exportOpts,
                                                                    const TExportSource& aDataSource,
                                                                    TQuery* aDataSet)
{
    // Each of the four kinds maps to its own strategy, which shares the same options, source and
    // data set.
    switch (exportOpts.ExportKind) {
    case ekTextFile: return std::make_unique<TExportTextStrategy>(exportOpts, aDataSource, aDataSet);
    case ekExcel: return std::make_unique<TExportExcelStrategy>(exportOpts, aDataSource, aDataSet);
    case ekPdf: return std::make_unique<TExportPdfStrategy>(exportOpts, aDataSource, aDataSet);
    case ekPrint: return std::make_unique<TExportPrintStrategy>(exportOpts, aDataSource, aDataSet);
    }
    // Reached only by a kind value that none of the cases names, such as an integer cast to
    // TExportKind.
    throw Exception(QStringLiteral("Not implemented Export Kind - Init"));
}

bool TExportStrategyAbs::Init(int aRecCount)
{
    // The base only stores the count and always accepts. FRecCount is also the position the gauge
    // is set to for "Finalizing".
    FRecCount = aRecCount;
    return true;
}

TField* TExportStrategyAbs::GetExportField(int index, int& width) const
{
    if (FDataSource.Grid) {
        if (FDataSource.Grid->isColumnHidden(index))
            return nullptr;
        // Pixels become characters, rounded up by eighths. For example, 100 px gives (100 + 7) / 8
        // = 13, and 0 px gives 0. A hidden column leaves width untouched.
        width = (FDataSource.Grid->columnWidth(index) + 7) / 8;
        TQuery* q = DataSetOfGrid(FDataSource.Grid);
        // A visible column beyond the query's fields still gets its width, but has no field.
        return q && index < q->FieldCount() ? &q->Fields(index) : nullptr;
    }
    if (FDataSource.DataSet) {
        // For a plain data set, the index is a field position, and the width is the field's
        // DisplayWidth.
        TField& f = FDataSource.DataSet->Fields(index);
        width = f.DisplayWidth;
        return &f;
    }
    throw Exception(QStringLiteral("TExportForm.SetDataField Not implenented!"));
}

void TExportStrategyAbs::ReportProgress(int progress, const QString& info)
{
    // With no listener, progress reports are dropped.
    if (OnReportProgress)
        OnReportProgress(progress, info);
}

void TExportStrategyAbs::PumpMessages()
{
    // The default event processing is what lets a Cancel click reach IsCanceled while the loop
    // runs.
    if (OnPumpMessages)
        OnPumpMessages();
    else
        QCoreApplication::processEvents();
}

void TExportStrategyAbs::ShowError(const QString& message)
{
    // A handler replaces the message box entirely.
    if (OnShowError) {
        OnShowError(message);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), message, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

bool TExportStrategyAbs::MakeExport()
{
    bool result = false;
    // A declined start returns before EndExport, so nothing BeginExport opened is closed here.
    if (!BeginExport())
        return false;
    if (FDataSource.DataSet)
        FldCount = FDataSource.DataSet->FieldCount(); // its statement may have run since
    // A cancel that came before the run leaves no open, empty target behind.
    if (IsCanceled) {
        EndExport(false);
        return false;
    }
    // The total is formatted once and reused in every "i/n" label.
    const QString n = QString::number(FRecCount);
    // Controls stay disabled for the whole walk over the records. Both the normal exit and the
    // exception path enable them again.
    FDataSet->DisableControls();
    try {
        ReportProgress(0, QStringLiteral("Preparing header"));
        PumpMessages();
        WriteHeader();
        ReportProgress(0, QStringLiteral("0 / ") + n);
        FDataSet->First();
        int i = 0;
        bool canceled = false;
        while (!FDataSet->Eof()) {
            if (IsCanceled) {
                canceled = true;
                break;
            }
            // Progress is reported before the record is written, at i = 0, 100, 200 and so on, so
            // the label shows the records already done. With 250 records, the last label in the
            // loop reads "200/250".
            if (i % 100 == 0) {
                ReportProgress(i, QString::number(i) + QLatin1Char('/') + n);
                PumpMessages();
            }
            // i counts the records handed to WriteRecord.
            ++i;
            WriteRecord();
            FDataSet->Next();
        }
        // A cancelled export is not an export: its partial target is removed.
        if (!canceled) {
            // The gauge jumps to the expected count, so it reads 100% whatever number of rows was
            // actually walked.
            ReportProgress(FRecCount, QStringLiteral("Finalizing"));
            PumpMessages();
            WriteFooter();
            result = true;
        }
    } catch (...) {
        // The cleanup's own exceptions are swallowed, so the original exception reaches RunExport
        // unchanged.
        FDataSet->EnableControls();
        try {
            EndExport(false);
        } catch (...) {
        }
        throw;
    }
    FDataSet->EnableControls();
    // A cancelled run reaches this point with result false, so the strategy discards its target.
    EndExport(result);
    return result;
}

QString FileNameOfTitle(const QString& title)
{
    // Trimming comes first, so surrounding spaces disappear. Each remaining offending character is
    // replaced one for one, so " a/b: " becomes "a_b_".
    QString name = title.trimmed();
    for (QChar& c : name)
        if (c.unicode() < 32 || QStringView(u"/\\:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    return name;
}

// ---------------------------------------------------------------------------------------
// TGauge

TGauge::TGauge(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

int TGauge::PercentDone() const
{
    // Equal bounds would divide by zero.
    if (FMax == FMin)
        return 0;
    // Clamping between the smaller and the larger bound also covers reversed bounds. Either way, p
    // - FMin and FMax - FMin have the same sign, so the result stays between 0 and 100.
    const int p = std::clamp(FProgress, std::min(FMin, FMax), std::max(FMin, FMax));
    // The result is truncated. For example, position 1 of 0..3 gives 33, and position 100 of
    // 0..250 gives 40.
    return int(100.0 * double(p - FMin) / double(FMax - FMin));
}

void TGauge::Changed(int oldPercent)
{
    // Only a change of whole percent repaints. With a maximum of 250, positions 1 and 2 both read
    // 0%, and neither triggers a repaint.
    if (PercentDone() != oldPercent) {
        ++FRepaints;
        update();
    }
}

void TGauge::SetMinValue(int v)
{
    const int old = PercentDone();
    FMin = v;
    Changed(old);
}

void TGauge::SetMaxValue(int v)
{
    const int old = PercentDone();
    FMax = v;
    Changed(old);
}

void TGauge::SetProgress(int v)
{
    const int old = PercentDone();
    FProgress = v;
    Changed(old);
}

void TGauge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The frame rectangle is one pixel smaller, so drawRect's border stays inside the widget.
    const QRect r = rect().adjusted(0, 0, -1, -1);
    p.fillRect(rect(), Qt::white);
    const int percent = PercentDone();
    // The filled width scales the frame's width. A 361-pixel gauge has a 360-pixel frame, so 50%
    // fills 180 pixels.
    const QRect filled(r.left(), r.top(), r.width() * percent / 100, r.height());
    p.fillRect(filled, Qt::black);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawRect(r);
    // The text reads on both parts: white over the filled part, black over the rest.
    const QString text = QStringLiteral("%1%").arg(percent);
    p.setClipRect(filled);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, text);
    // The second clip starts just right of the filled part, so no pixel of text is drawn in both
    // colours.
    p.setClipRect(QRect(filled.right() + 1, 0, width(), height()));
    p.setPen(Qt::black);
    p.drawText(rect(), Qt::AlignCenter, text);
}

// ---------------------------------------------------------------------------------------
// TExportForm

std::function<void(TExportForm&)> TExportForm::OnShowing;

// The defaults are the struct's own initializers.
RExportOptions TExportForm::GetDefaultOpts() { return RExportOptions(); }

RExportOptions TExportForm::GetReportOpts(TExportKind kind, const QString& title)
{
    RExportOptions opts = GetDefaultOpts();
    opts.ExportKind = kind;
    // ClmNames keeps its default of true. FileName is cleared, so the strategy has to obtain a
    // target itself.
    opts.Header = false;
    opts.PageBreaks = false;
    opts.ClmDelimiter = QStringLiteral("\t");
    opts.FixedWidth = false;
    opts.Title = title;
    opts.Footer = nullptr;
    opts.FileName.clear();
    return opts;
}

TExportForm::TExportForm()
{
    setObjectName(QStringLiteral("ExportForm"));
    setWindowTitle(QStringLiteral("Export"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // Cancel and OK share one geometry. Only one of them is shown at a time: Cancel until the run
    // ends, then OK.
    setFixedSize(361, 83);
    ExportProgress = new TGauge(this);
    ExportProgress->setObjectName(QStringLiteral("ExportProgress"));
    ExportProgress->setGeometry(0, 0, 361, 25);
    lblInfo = new QLabel(this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setAlignment(Qt::AlignCenter);
    lblInfo->setGeometry(0, 31, 359, 15);
    lblDetail = new QLabel(this);
    lblDetail->setObjectName(QStringLiteral("lblDetail"));
    lblDetail->setAlignment(Qt::AlignCenter);
    lblDetail->setWordWrap(true);
    lblDetail->hide();
    btnCancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(143, 52, 75, 25);
    btnOk = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(143, 52, 75, 25);
    btnOk->setDefault(true);
    setTabOrder(btnCancel, btnOk);
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
}

TExportForm::~TExportForm()
{
    // A statement given up on may still end later: it must not find this dialog.
    if (FDataSet && FStatement == TStatement::Running) {
        // Both handlers set in PrepareExport capture this dialog.
        FDataSet->AfterOpen = nullptr;
        FDataSet->OnOpenError = nullptr;
    }
}

std::optional<TExportForm::TDone> TExportForm::DoExport(const TExportSource& aDataSource, const RExportOptions& opts,
                                                       int aRecCount, std::function<bool(const QString& sqlState)> reopen)
{
    // The dialog lives on the stack. A refused preparation returns nothing without the dialog ever
    // being shown.
    TExportForm form;
    form.Reopen = std::move(reopen);
    if (!form.PrepareExport(aDataSource, opts, aRecCount))
        return std::nullopt;
    if (OnShowing)
        OnShowing(form);
    // The export itself starts from the event posted in showEvent, inside this modal loop.
    form.exec();
    return form.Done();
}

bool TExportForm::PrepareExport(const TExportSource& aDataSource, const RExportOptions& opts, int aRecCount)
{
    // A visible Cancel button marks a run that has not yet finished. showEvent and event both test
    // it before starting.
    btnOk->hide();
    btnCancel->show();
    RecCount = aRecCount;
    FExportOpts = opts;
    FDataSource = aDataSource;
    if (aDataSource.Grid) {
        FDataSet = DataSetOfGrid(aDataSource.Grid);
    } else if (aDataSource.DataSet) {
        FDataSet = aDataSource.DataSet;
    } else {
        return false;
    }
    if (!FDataSet)
        return false;
    // An inactive data set that is not executing cannot be exported. One still running its
    // statement gets both hooks, and the export waits for it.
    if (!FDataSet->Active()) {
        if (!FDataSet->Executing())
            return false;
        FStatement = TStatement::Running;
        FDataSet->AfterOpen = [this] { StatementOpened(); };
        FDataSet->OnOpenError = [this](const QString& message) { StatementFailed(message); };
    }
    // The strategy is created even while the statement runs. MakeExport re-reads a data set's
    // field count once the export starts.
    FExportStrat = TExportStrategyAbs::GetInstance(FExportOpts, FDataSource, FDataSet);
    FExportStrat->OnReportProgress = [this](int progress, const QString& info) {
        HandleReportProgress(progress, info);
    };
    setWindowTitle(FExportStrat->GetCaption());
    // Init's answer becomes PrepareExport's answer, so a strategy refusing here also keeps the
    // dialog from showing.
    return FExportStrat->Init(RecCount);
}

void TExportForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Posting the start means the run begins from exec's event loop after showEvent has returned.
    // A dialog shown again after its run has OK visible, so it does not export twice.
    if (!FRunning && btnCancel->isVisible())
        QCoreApplication::postEvent(this, new QEvent(WM_START_EXPORT));
}

bool TExportForm::event(QEvent* e)
{
    if (e->type() == WM_START_EXPORT) {
        // The conditions are tested again because the posted event arrives later than showEvent
        // checked them.
        if (!FRunning && FExportStrat && btnCancel->isVisible())
            RunExport();
        return true;
    }
    return QDialog::event(e);
}

void TExportForm::RunExport()
{
    ExportProgress->SetMinValue(0);
    ExportProgress->SetMaxValue(RecCount);
    lblInfo->setText(QStringLiteral("Initalizing Export"));
    // StatementOpened calls RunExport again later. By then FStatement is Ready, so the run passes
    // this check.
    if (FStatement == TStatement::Running) {
        FWaiting = true; // StatementOpened or StatementFailed go on
        return;
    }
    if (FStatement == TStatement::Failed) {
        ShowFailure(FStatementError);
        return;
    }
    // While FRunning is set, Escape becomes Cancel and closing is deferred.
    FRunning = true;
    // Lets the status text show before MakeExport takes over the thread.
    QCoreApplication::processEvents();
    try {
        const bool done = FExportStrat->MakeExport();
        lblInfo->setText(done ? QStringLiteral("Data was exported succesfully!") : QStringLiteral("Data was not exported!"));
        if (done) {
            ShowDetail(FExportStrat->Notice());
            // The record count comes from the data set when there is one, otherwise from the count
            // the caller passed.
            FDone = TDone{FExportStrat->TargetName(), FDataSet ? FDataSet->RecordCount() : RecCount,
                          FExportStrat->WrittenSha256()};
        }
    } catch (const Exception& e) {
        // Any failure is reported in the dialog. OK then replaces Cancel just as after a normal
        // end.
        lblInfo->setText(QStringLiteral("There was problem exporting data!"));
        ShowDetail(e.Message());
    } catch (const std::exception& e) {
        lblInfo->setText(QStringLiteral("There was problem exporting data!"));
        ShowDetail(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        lblInfo->setText(QStringLiteral("There was problem exporting data!"));
    }
    btnOk->show();
    btnCancel->hide();
    btnOk->setFocus();
    FRunning = false;
    // A close asked for during the run happens now. FDone is already set, so DoExport still
    // returns the outcome.
    if (FCloseRequested)
        done(QDialog::Rejected);
}

void TExportForm::StatementOpened()
{
    // If RunExport has not reached the wait yet, marking the statement Ready is enough for it to
    // proceed.
    FStatement = TStatement::Ready;
    if (FWaiting) {
        FWaiting = false;
        RunExport();
    }
}

void TExportForm::StatementFailed(const QString& message)
{
    // When Reopen starts the statement again, FStatement stays Running and FWaiting is unchanged,
    // so the next end is handled like the first.
    if (Reopen && Reopen(FDataSet->LastErrorState()))
        return; // running again; its end comes back here
    // A failure that arrives before RunExport is stored, and shown when RunExport reaches the
    // Failed check.
    FStatement = TStatement::Failed;
    FStatementError = message;
    if (FWaiting) {
        FWaiting = false;
        ShowFailure(message);
    }
}

void TExportForm::GiveUpStatement()
{
    // A server that does not answer the cancel keeps the statement on its worker; the
    // data set's owner waits for it, not the user.
    FWaiting = false;
    // Waits at most kGiveUpPatience for the statement to stop. FStatement stays Running, so the
    // destructor still detaches the hooks.
    FDataSet->TryClose(kGiveUpPatience);
    lblInfo->setText(QStringLiteral("Data was not exported!"));
    btnOk->show();
    btnCancel->hide();
    btnOk->setFocus();
}

void TExportForm::ShowFailure(const QString& message)
{
    lblInfo->setText(QStringLiteral("There was problem exporting data!"));
    ShowDetail(message);
    btnOk->show();
    btnCancel->hide();
    btnOk->setFocus();
}

void TExportForm::ShowDetail(const QString& text)
{
    // The dialog grows by the lines the text takes; the buttons move down under it.
    if (text.isEmpty())
        return;
    // kTop places the detail line just under lblInfo, which ends at 46. The label is 361 - 2 × 6 =
    // 349 pixels wide.
    constexpr int kTop = 47, kSide = 6, kWidth = 361;
    lblDetail->setText(text);
    const int h = lblDetail->heightForWidth(kWidth - 2 * kSide);
    lblDetail->setGeometry(kSide, kTop, kWidth - 2 * kSide, h);
    lblDetail->show();
    // For example, a detail 30 pixels high puts the buttons at 83 and makes the dialog 83 + 25 + 6
    // = 114 pixels tall.
    const int buttonsTop = kTop + h + 6;
    btnOk->move(btnOk->x(), buttonsTop);
    btnCancel->move(btnCancel->x(), buttonsTop);
    setFixedSize(kWidth, buttonsTop + 25 + 6);
}

void TExportForm::HandleReportProgress(int CurProgress, const QString& aInfo)
{
    ExportProgress->SetProgress(CurProgress);
    // The label changes on every report, even when the gauge does not repaint.
    lblInfo->setText(aInfo);
}

void TExportForm::btnCancelClick()
{
    // While the dialog waits for the statement, Cancel abandons the statement rather than the
    // export.
    if (FWaiting) {
        GiveUpStatement();
        return;
    }
    if (FExportStrat)
        FExportStrat->IsCanceled = true;
}

void TExportForm::closeEvent(QCloseEvent* e)
{
    // Closing while the run goes on takes effect when it returns.
    if (FRunning) {
        FCloseRequested = true;
        // The event is refused, and RunExport closes the dialog once MakeExport returns.
        e->ignore();
        return;
    }
    // Closing while the dialog waits for the statement abandons the statement first.
    if (FWaiting)
        GiveUpStatement();
    QDialog::closeEvent(e);
}

void TExportForm::reject()
{
    // Escape during the run is the Cancel button.
    if (FRunning) {
        // The dialog stays open and the run stops at its next check of IsCanceled.
        btnCancelClick();
        return;
    }
    if (FWaiting)
        GiveUpStatement();
    QDialog::reject();
}
