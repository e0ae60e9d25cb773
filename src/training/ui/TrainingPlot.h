#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QWidget>

// Learning curves of one CNN run (solid) against another (dashed): loss on the left half, accuracy on the
// right, train and validation series in their own colours.
class TrainingPlot : public QWidget
{
    Q_OBJECT
public:
    explicit TrainingPlot(QWidget *parent = nullptr);

    void setHistories(const QJsonArray &primary, const QJsonArray &comparison);
    // One epoch's row of the run in progress.
    void appendPrimary(const QJsonObject &row);
    void clear() { setHistories({}, {}); }

    const QJsonArray &primary() const { return m_primary; }
    const QJsonArray &comparison() const { return m_comparison; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QJsonArray m_primary;
    QJsonArray m_comparison;
};
