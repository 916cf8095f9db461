// TAbsReportBaseForm's preparation of a report's run: on PostgreSQL the types of its columns
// asked for once (on the worker, the window waiting as for a page), so that its dates, times
// and time stamps are read as the server's own text (ServerTextColumnsUnit).
#include "AbsReportBaseUnit.h"

#include "ServerTextColumnsUnit.h"
#include "db/Exception.h"

bool TAbsReportBaseForm::StartPreparation()
{
    const QString probe = FRepository ? FRepository->ServerTextProbe(GridDef()) : QString();
    if (probe.isEmpty())
        return false;
    FServerTextProbe.Close();
    FServerTextProbe.SetSQL(probe);
    FServerTextProbe.AfterOpen = [this] {
        FRepository->SetServerTextColumns(GridDef(), ServerTextKinds(FServerTextProbe));
        FServerTextProbe.Close();
        PreparationEnded(QString());
    };
    FServerTextProbe.OnOpenError = [this](const QString& message) {
        const QString state = FServerTextProbe.LastErrorState();
        FServerTextProbe.Close();
        // A connection the server dropped is made anew once, as for a page.
        QString failure = message;
        try {
            if (ReconnectOnce(state) && StartPreparation())
                return;
        } catch (const Exception& e) {
            failure = e.Message();
        }
        PreparationEnded(failure);
    };
    FServerTextProbe.OpenAsync();
    return true;
}

bool TAbsReportBaseForm::CancelPreparation(std::chrono::milliseconds patience)
{
    return FServerTextProbe.TryClose(patience);
}

bool TAbsReportBaseForm::Preparing() const { return FServerTextProbe.Executing(); }
