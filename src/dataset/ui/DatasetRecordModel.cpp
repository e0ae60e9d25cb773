/*
 * Builds the table's rows from index records in a single model reset, then answers the view's
 * display, tooltip and sort queries from cached cells. fill must run before anything is read. The
 * proxy filters through records() and splitView(), so both stay in step with the rows.
 */
#include "dataset/ui/DatasetRecordModel.h"

#include "dataset/SessionLabels.h"

#include <limits>

namespace {

// Duration (s), Hz, Ch and Clipped hold numbers.
bool isNumericColumn(int column)
{
    return column == 2 || column == 3 || column == 4 || column == 7;
}

} // namespace

void DatasetRecordModel::fill(const QVector<SampleRecord> &records, const QVector<ClassRecord> &vocabulary,
                              const SplitView &view)
{
    // The begin/end reset pair brackets the swap, so attached views and the proxy drop stale
    // indexes and remap afterwards.
    beginResetModel();
    m_records = records;
    m_view = view;
    m_rows.clear();
    m_rows.reserve(records.size());
    for (const SampleRecord &record : records)
        m_rows.append(datasetRow(record, vocabulary, view));
    m_sessionLabels = sessionLabels(records, view.sessionRoles);
    endResetModel();
}

int DatasetRecordModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

int DatasetRecordModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : datasetTableHeaders().size();
}

QVariant DatasetRecordModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const DatasetRow &row = m_rows.at(index.row());
    const QString &cell = row.cells.at(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return index.column() == kSessionColumn ? cell.left(8) : cell;
    case Qt::ToolTipRole:
        if (index.column() == kSessionColumn && !cell.isEmpty())
            return m_sessionLabels.value(cell, cell) + QLatin1Char('\n') + cell;
        return index.column() == kSplitColumn && !row.splitTooltip.isEmpty() ? QVariant(row.splitTooltip)
                                                                              : QVariant();
    case kSortRole:
        if (!isNumericColumn(index.column()))
            return cell;
        // Empty numeric cells sort as minus infinity, so a blank duration comes before 0 in
        // ascending order. Text columns sort as plain strings.
        return cell.isEmpty() ? -std::numeric_limits<double>::infinity() : cell.toDouble();
    default:
        return QVariant();
    }
}

QVariant DatasetRecordModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers, other roles and out-of-range sections get the base class default.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0
        || section >= datasetTableHeaders().size())
        return QAbstractTableModel::headerData(section, orientation, role);
    return datasetTableHeaders().at(section);
}
