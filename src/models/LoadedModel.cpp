/*
 * Turns a loaded model into display text: the digest of its clip-model bytes, its band-pass band,
 * and the one- or two-line summary shown as the model line.
 */
#include "models/LoadedModel.h"

#include "models/ValidationAcceptance.h"

#include "models/ModelFiles.h"

QString LoadedModel::clipModelSha256() const
{
    return modelfiles::sha256Hex(clipModel);
}

QString metadataBandPair(const QJsonObject &metadata)
{
    const QJsonValue hz = metadata.value(QStringLiteral("bandpass")).toObject().value(QStringLiteral("hz"));
    const QJsonArray pair = hz.toArray();
    // Any other shape gives "unknown" instead of a partial band, whether the key is missing, holds
    // three numbers or holds strings.
    if (!hz.isArray() || pair.size() != 2 || !pair[0].isDouble() || !pair[1].isDouble())
        return QStringLiteral("unknown");
    // QString::number drops trailing zeros, so [300.0, 3400.0] prints as "300-3400".
    return QString::number(pair[0].toDouble()) + QLatin1Char('-') + QString::number(pair[1].toDouble());
}

QString modelBandText(const LoadedModel &model)
{
    return model.filter.enabled ? metadataBandPair(model.metadata) : QStringLiteral("off");
}

QString modelSummary(const LoadedModel &model)
{
    // A missing or non-numeric validation_accuracy reads as 0, and the summary then shows
    // "validation 0.0%".
    const double validation = model.metadata.value(QStringLiteral("validation_accuracy")).toDouble();
    QString text = model.sourceLabel
        + QStringLiteral(" | %1 classes | validation %2%")
              .arg(model.classCount)
              .arg(QString::number(validation * 100.0, 'f', 1));
    if (!model.filter.enabled) {
        text += QStringLiteral(" | band-pass OFF");
    } else {
        const QString band = metadataBandPair(model.metadata);
        text += QStringLiteral(" | band-pass ON: ") + band;
        if (band != QLatin1String("unknown"))
            text += QStringLiteral(" Hz");
    }
    // What decides use, on a line of its own so a long source path does not break it apart.
    const QString accepted = acceptanceText(validationAcceptance(model.trainingReport));
    if (!accepted.isEmpty())
        text += QStringLiteral("\nValidation ") + accepted;
    return text;
}
