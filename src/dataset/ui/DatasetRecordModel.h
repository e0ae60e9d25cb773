#pragma once

#include "dataset/DatasetTable.h"
#include "dataset/EffectiveSplit.h"
#include "dataset/SampleRecord.h"

#include <QAbstractTableModel>
#include <QMap>
#include <QVector>

// The rows of the dataset table: one per index record, in index order, with the 13 cells computed once
// per fill. The sort role gives numbers for the numeric columns so that they sort by value. The Session
// column shows a session by the first eight characters of its id, with its label and whole id as tooltip.
class DatasetRecordModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int kSortRole = Qt::UserRole;
    static constexpr int kSessionColumn = 1;
    static constexpr int kSplitColumn = 8;

    using QAbstractTableModel::QAbstractTableModel;

    // Takes a (shared) copy of the records, so the rows stay valid while the index is rebuilt.
    void fill(const QVector<SampleRecord> &records, const QVector<ClassRecord> &vocabulary, const SplitView &view);

    const QVector<SampleRecord> &records() const { return m_records; }
    const SplitView &splitView() const { return m_view; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QVector<SampleRecord> m_records;
    QVector<DatasetRow> m_rows;
    SplitView m_view;
    QMap<QString, QString> m_sessionLabels;
};
