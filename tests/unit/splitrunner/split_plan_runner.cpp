// Reads {"class_count", "train", "validation", "seed", "reserved": {session: role index},
// "items": [[session, hash, class index], ...]} from the file named by the argument and prints
// {"error", "groups", "roles": [role index per item], "counts": [[per class] x 3]} as one JSON line.
#include "common/BoundedRead.h"
#include "common/Json.h"
#include "dataset/SplitPlanner.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 64;
    QJsonObject input;
    if (!parseJsonObject(readFileOrEmpty(QString::fromLocal8Bit(argv[1]), 256 * 1024 * 1024), &input))
        return 2;
    QVector<SplitItem> items;
    for (const QJsonValue &value : input.value("items").toArray()) {
        const QJsonArray item = value.toArray();
        items.append({item.at(0).toString(), item.at(1).toString(), item.at(2).toInt()});
    }
    QHash<QString, int> reserved;
    const QJsonObject reservedJson = input.value("reserved").toObject();
    for (auto it = reservedJson.begin(); it != reservedJson.end(); ++it)
        reserved.insert(it.key(), it.value().toInt());
    const GroupedSplit split = planGroupedSplit(
        items, input.value("class_count").toInt(),
        {input.value("train").toInt(), input.value("validation").toInt()},
        std::uint32_t(input.value("seed").toDouble()), reserved);
    QJsonArray roles;
    for (const int role : split.itemRoles)
        roles.append(role);
    QJsonArray counts;
    for (const QVector<int> &roleCounts : split.counts) {
        QJsonArray row;
        for (const int count : roleCounts)
            row.append(count);
        counts.append(row);
    }
    const QJsonObject output{{"error", split.error}, {"groups", split.groupCount}, {"roles", roles},
                             {"counts", split.hasCounts() ? counts : QJsonArray()}};
    std::fputs(QJsonDocument(output).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputs("\n", stdout);
    return 0;
}
