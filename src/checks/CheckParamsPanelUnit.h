#pragma once
// TCheckParamsPanel: the fields of a check's parameters in the filter panel of its window
// (tolerance, minutes, opening hours, the activity types that mean a reversal, the outlier score
// and the activity types counted), each with its
// caption and default, and reading them back into the parameters of a run.

#include "CheckParamsUnit.h"

#include <QList>
#include <QWidget>
#include <optional>

class QCheckBox;
class TSqlDataManager;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QTimeEdit;

class TCheckParamsPanel : public QWidget {
public:
    // Fields for the parameters in `which` only; `captionLook` lends its palette to the captions
    // (those of the filters beside them).
    TCheckParamsPanel(TCheckParamSet which, const QLabel* captionLook, QWidget* parent);

    TCheckParamSet Which() const { return FWhich; }
    // The names of the log's activity types to choose from (database texts, shown as plain
    // text); the chosen ones not among them stay in the list.
    void SetActivityNames(const QStringList& names);
    // The fields show `params`.
    void Show(const TCheckParams& params);
    // The fields read into a copy of `params`; nullopt when one holds no such value: it is
    // framed in red with the reason as its tooltip and has the focus.
    std::optional<TCheckParams> Read(TCheckParams params);
    // The fields Enter runs the check from.
    QList<QWidget*> Fields() const;

    QLineEdit* ToleranceField = nullptr;
    QSpinBox* MinutesField = nullptr;
    QCheckBox* OpeningHoursBox = nullptr;
    QTimeEdit* OpensAtField = nullptr;
    QTimeEdit* ClosesAtField = nullptr;
    QListWidget* ActivitiesList = nullptr;
    QLineEdit* ScoreField = nullptr;
    QListWidget* OutlierActivitiesList = nullptr;
    QLineEdit* LevelField = nullptr;
    QSpinBox* SampleSizeField = nullptr;
    QLineEdit* SeedField = nullptr;

private:
    // A field framed in red with the reason as its tooltip and the focus, or plain again.
    void SetRefused(QLineEdit* field, bool refused);

    TCheckParamSet FWhich;
};

// Fills the panel's list of activity types from the log's (OperationsAudit) on the connection
// of `manager`, as the filter lookups are filled; a view that cannot be read leaves the chosen
// names alone in the list.
void LoadActivityNames(TCheckParamsPanel& panel, TSqlDataManager& manager);
