#pragma once
// TCheckForm: the window of one audit check, a report window whose rows are the check's
// findings: its filters and parameters, the findings paged, sorted, searched, summed and
// exported as a report's rows, and the rows behind the finding chosen.

#include "CheckCatalogueUnit.h"
#include "CheckParamsUnit.h"
#include "CheckPassUnit.h"
#include "reports/AbsReportBaseUnit.h"

#include "db/QueryUnit.h"

#include <memory>
#include <optional>

struct TComputedFindings;
class QAction;
class QSplitter;
class TCheckChartPanel;
class TCheckEvidencePanel;
class TCheckParamsPanel;

class TCheckForm : public TAbsReportBaseForm {
public:
    // The window of `def` (kept by pointer: a catalogue entry) with the filters and parameters
    // of its last run on the data source.
    TCheckForm(QWidget* AOwner, const TSqlDBModel* aDBModel, TRepository* aRepository, const TCheckDef& def);
    // The same, with `filters` (period, store, device, operator) in place of the remembered.
    TCheckForm(QWidget* AOwner, const TSqlDBModel* aDBModel, TRepository* aRepository, const TCheckDef& def,
               const TReportFilters& filters);
    ~TCheckForm() override;

    const TCheckDef& Def() const { return FDef; }
    // The parameters of the latest run (before one: those the window opened with).
    const TCheckParams& Params() const { return FParams; }
    // The fields show `params` (those the check takes), for the next run.
    void SetParams(const TCheckParams& params);
    TCheckParamsPanel* ParamsPanel() const { return FParamsPanel; }
    TCheckEvidencePanel* Evidence() const { return FEvidence; }
    // The pictures beside the grid of a check computed in the program; null for the others.
    TCheckChartPanel* Charts() const { return FCharts; }
    // Puts the period, store, device and operator of `filters` into the filter fields (those
    // the check offers; a number not in its list leaves "every one").
    void SetFilterFields(const TReportFilters& filters);
    // Opens the rows behind the selected finding under the grid; false when no finding is
    // selected.
    bool ShowEvidence();

    // The parameters `which` as the memory of runs keeps them, and back (a value that is no
    // such value gives the default).
    static QJsonObject ParamsJson(const TCheckParams& params, TCheckParamSet which);
    static TCheckParams ParamsFromJson(const QJsonObject& extra);

    TReportUIFilters GetReportUIFilters() const override;
    void FillReportQuery(QString& reportSql, QString& recCountSql) override;

    // A check computed in the program is reading its inputs, or passing over the rows.
    bool Preparing() const override { return FInputs.Executing() || FPass.Executing(); }

    QPushButton* EvidenceButton = nullptr;
    QAction* EvidenceAction = nullptr;

protected:
    const TReportDef& GridDef() const override;
    QString TotalsSql(const TReportFilters& filters) const override;
    QStringList FilterWords() const override;
    QStringList ExportConditions() const override;
    QJsonObject RunExtra() const override;
    void RecallRunExtra(const QJsonObject& extra) override;
    bool CommitRunExtra() override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool StartPreparation() override;
    bool CancelPreparation(std::chrono::milliseconds patience) override;

private:
    void BuildParamsPanel();
    void BuildEvidence();
    void BuildCharts();
    void OpenEvidencePanel();
    // What a computed check's findings rest on: the filters that reach its inputs and
    // computation, its parameters and the day.
    QString ComputedKey(const TReportFilters& filters) const;
    void InputsArrived();
    void PassEnded();
    void FindingsComputed(std::shared_ptr<const TComputedFindings> findings);

    const TCheckDef& FDef;
    TCheckParams FParams;
    TCheckParamsPanel* FParamsPanel = nullptr;
    TCheckEvidencePanel* FEvidence = nullptr;
    QSplitter* FSplitter = nullptr;
    TCheckChartPanel* FCharts = nullptr;
    // A check computed in the program: its inputs' statement, the findings computed for the
    // run shown (with their key), and a new reading asked for by the Report button.
    TQuery FInputs{nullptr, ckStatic};
    TCheckPassRun FPass{[this] { PassEnded(); }};
    std::shared_ptr<const TComputedFindings> FComputed;
    QString FComputedKey;
    QString FPreparingKey;
    bool FRecompute = false;
};
