#pragma once

#include "training/MetricRow.h"

#include <QVector>
#include <QWidget>

// Learning curves of one CNN run (solid) against another (dashed): loss on the left half, accuracy on the
// right, train and validation series in their own colours.
class TrainingPlot : public QWidget
{
    Q_OBJECT
public:
    explicit TrainingPlot(QWidget *parent = nullptr);

    void setHistories(const QVector<MetricRow> &primary, const QVector<MetricRow> &comparison);
    // One epoch's row of the run in progress.
    void appendPrimary(const MetricRow &row);
    void clear() { setHistories({}, {}); }

    const QVector<MetricRow> &primary() const { return m_primary; }
    const QVector<MetricRow> &comparison() const { return m_comparison; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVector<MetricRow> m_primary;
    QVector<MetricRow> m_comparison;
};
