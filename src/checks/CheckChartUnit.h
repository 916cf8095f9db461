#pragma once
// TCheckChartPanel: the pictures of a computed check beside its grid (bars or lines with the
// marks across them), one shown at a time and picked from a list, with their figures in
// tooltips, saved as PNG or SVG.

#include "CheckComputeUnit.h"

#include <QWidget>
#include <vector>

class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QPushButton;

class TCheckChartPanel : public QWidget {
public:
    explicit TCheckChartPanel(QWidget* parent);

    // The pictures of a run, the first of them shown; none: a word that there is none.
    void Show(const std::vector<TCheckChart>& charts);
    const std::vector<TCheckChart>& Charts() const { return FCharts; }
    // The picture shown (its index in Charts(), -1 for none) and its chart.
    int Current() const;
    void SetCurrent(int index);
    QChart* CurrentChart() const;

    // The picture shown written to `file`; false (with nothing left there) when it cannot be.
    bool SavePng(const QString& file) const;
    bool SaveSvg(const QString& file) const;

    QComboBox* ChartList = nullptr;
    QChartView* View = nullptr;
    QLabel* EmptyLabel = nullptr;
    QPushButton* SavePngButton = nullptr;
    QPushButton* SaveSvgButton = nullptr;

private:
    void ShowChart(int index);
    void AskAndSave(bool svg);

    std::vector<TCheckChart> FCharts;
};
