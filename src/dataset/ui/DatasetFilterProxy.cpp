/*
 * Sits between the record model and the table view, listing only the records that pass the current
 * RecordFilter and sorting them by the model's sort role. Callers convert between listed rows and
 * record positions with recordAt and rowOfRecord.
 */
#include "dataset/ui/DatasetFilterProxy.h"

#include "dataset/ui/DatasetRecordModel.h"

DatasetFilterProxy::DatasetFilterProxy(DatasetRecordModel *records, QObject *parent)
    : QSortFilterProxyModel(parent), m_records(records)
{
    setSourceModel(records);
    setSortRole(DatasetRecordModel::kSortRole);
}

void DatasetFilterProxy::setRecordFilter(const RecordFilter &filter)
{
    m_filter = filter;
    // Without this call the proxy keeps its old accepted rows. With it, filterAcceptsRow is asked
    // again for every source row.
    invalidateFilter();
}

int DatasetFilterProxy::recordAt(int row) const
{
    const QModelIndex source = mapToSource(index(row, 0));
    return source.isValid() ? source.row() : -1;
}

int DatasetFilterProxy::rowOfRecord(int record) const
{
    // A negative or out-of-range position never reaches mapFromSource.
    if (record < 0 || record >= m_records->rowCount())
        return -1;
    const QModelIndex listed = mapFromSource(m_records->index(record, 0));
    return listed.isValid() ? listed.row() : -1;
}

bool DatasetFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    // The source model is flat, so the parent is ignored and sourceRow indexes records() directly.
    return recordPassesFilter(m_records->records().at(sourceRow), m_filter, m_records->splitView());
}
