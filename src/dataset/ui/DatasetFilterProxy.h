#pragma once

#include "dataset/DatasetTable.h"

#include <QSortFilterProxyModel>

class DatasetRecordModel;

// The listed rows of the dataset table: the records that pass the four filters, sorted by the sort role.
class DatasetFilterProxy : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit DatasetFilterProxy(DatasetRecordModel *records, QObject *parent = nullptr);

    void setRecordFilter(const RecordFilter &filter);
    // The index position of the record behind a listed row, or -1.
    int recordAt(int row) const;
    // The listed row of an index position, or -1 when it is filtered out.
    int rowOfRecord(int record) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    DatasetRecordModel *m_records;
    RecordFilter m_filter;
};
